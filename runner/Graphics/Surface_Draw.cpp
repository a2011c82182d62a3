// Drawing a surface's page; every core answers false for an id without a surface.
#include "runner/Graphics/Surface.h"

#include "runner/Graphics/TexturePage_Draw.h"

namespace {
// Callers give degrees and the texture page calls get radians: 90 becomes about 1.5708.
constexpr float kDegToRad = 0.017453292f;

// Answers -2 only when there is no record, which keeps that case apart from the -1 of a surface
// that has no texture at the moment. The drawing cores answer false for -2 alone; a page of -1 is
// still handed on to the page drawing and counts as drawn.
int PageOf(int32_t id)
{
    const SurfaceRecord* s = Surface_Find(id);
    return s ? s->textureId : -2;
}
}  // namespace

bool Surface_Draw(int32_t id, float x, float y)
{
    const int page = PageOf(id);
    if (page == -2) return false;
    TexturePage_DrawSimple(page, x, y);
    return true;
}

bool Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     float alpha)
{
    const int page = PageOf(id);
    if (page == -2) return false;
    TexturePage_DrawExt(page, 0, 0, x, y, xscale, yscale, angle * kDegToRad, colour, alpha);
    return true;
}

// Turns the wanted size into scale factors over the surface's own size: a width of 200 for a
// surface 100 wide gives an x scale of 2.
bool Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    const int page = PageOf(id);
    if (page == -2) return false;
    const int32_t w = Surface_GetWidth(id), h = Surface_GetHeight(id);
    // The surface exists, so an empty size is a success that draws nothing. The test on w and h
    // also keeps a zero out of the divisions below.
    if (width <= 0 || height <= 0 || w <= 0 || h <= 0) return true;
    TexturePage_DrawExt(page, 0, 0, x, y, width / float(w), height / float(h), 0, colour, alpha);
    return true;
}

bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, uint32_t colour, float alpha)
{
    const int page = PageOf(id);
    if (page == -2) return false;
    TexturePage_DrawPart(page, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
    return true;
}

bool Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha)
{
    const int page = PageOf(id);
    if (page == -2) return false;
    TexturePage_DrawGeneral(page, left, top, width, height, x, y, xscale, yscale, angle * kDegToRad, c1, c2, c3, c4,
                            alpha);
    return true;
}

bool Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                       float left, float top, float width, float height, uint32_t colour, float alpha)
{
    const int page = PageOf(id);
    if (page == -2) return false;
    TexturePage_DrawTiled(page, 0, 0, x, y, xscale, yscale, tileAcross, tileDown, left, top, width, height, colour,
                          alpha);
    return true;
}
