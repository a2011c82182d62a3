/*
 * Turns draws of pages, page entries and bare textures into textured vertices written straight
 * into the vertex builder's memory. Most calls resolve the page, work out the corners with Place,
 * the texture coordinates with EntryUV, WholeUV or the part helpers, and the colours, then hand
 * all three to Quad; the tiled calls write their vertices themselves. Corners and colours share
 * one order throughout: top-left, top-right, bottom-right, bottom-left. Depth comes from the
 * global GR_Depth at the time of the call. A missing page or a refused allocation ends the draw
 * with false, unless earlier tiles are already in.
 */
#include "runner/Graphics/TexturePage_Draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runner/Graphics/Colour.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Draw_Internal.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/VertexBuilder.h"

namespace {

struct Corner {
    float x, y;
};

// Texture coordinates as fractions of the texture: u0, v0 for the top-left corner, u1, v1 for the
// bottom-right.
struct UVRect {
    float u0, v0, u1, v1;
};

// Two triangles: top-left, top-right, bottom-right, then bottom-right, bottom-left, top-left.
bool Quad(GPUTexture* texture, const Corner* c, const UVRect& uv, const uint32_t* colours)
{
    // Reserves six vertices of 24 bytes, the stride of Vertex24. The memory is filled below,
    // before anything else is allocated.
    auto* v = static_cast<Vertex24*>(VertexBuilder_Alloc(PRIM_TRIANGLELIST, texture, 24, 6));
    if (!v) return false;
    const float z = GR_Depth;
    const Vertex24 tl{uv.u0, uv.v0, colours[0], c[0].x, c[0].y, z};
    const Vertex24 tr{uv.u1, uv.v0, colours[1], c[1].x, c[1].y, z};
    const Vertex24 br{uv.u1, uv.v1, colours[2], c[2].x, c[2].y, z};
    const Vertex24 bl{uv.u0, uv.v1, colours[3], c[3].x, c[3].y, z};
    v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
    return true;
}

// The corners of the box (left, top)-(right, bottom) around the anchor, turned by angle unless
// it is below the member's threshold.
void Place(float x, float y, float left, float top, float right, float bottom, float angle, float threshold,
           Corner* out)
{
    // Offsets from the anchor, already scaled by the caller, so scaling happens before turning.
    const Corner rel[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    if (std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; ++i) out[i] = {x + rel[i].x, y + rel[i].y};
        return;
    }
    // Screen y grows downwards, hence the minus on the sine in y. With a quarter turn, c = 0 and s
    // = 1, so a corner 10 to the right of the anchor lands 10 above it.
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 4; ++i)
        out[i] = {x + rel[i].x * c + rel[i].y * s, y - rel[i].x * s + rel[i].y * c};
}

// Truncated, 255 from 256 on, 0 below 0.
uint32_t TruncatedColour(uint32_t colour, float alpha) { return Colour_WithAlphaFloat(colour, alpha); }

uint32_t RoundedAlphaByte(float alpha)
{
    // Clamped before the conversion, so 2.0 gives 255 and -1.0 gives 0. An alpha of 0.5 is 127.5
    // and rounds to 128.
    return uint32_t(std::lround(std::clamp(alpha * 255.0f, 0.0f, 255.0f)));
}

void Fill(uint32_t* out, uint32_t c) { std::fill_n(out, 4, c); }

// A live page, or null; an entry whose page is gone draws nothing.
TexturePage* PageOf(const TexturePageEntry* entry) { return entry ? TexturePage_Get(entry->texture) : nullptr; }

// Uses the entry's area on the page, width and height, not its crop size; where the two differ the
// image is stretched to the crop. With x = 32, width = 16 and a 256-wide texture, u runs from
// 0.125 to 0.1875.
UVRect EntryUV(const TexturePageEntry* e, const TexturePage* p)
{
    return {float(e->x) * p->invWidth, float(e->y) * p->invHeight, float(e->x + e->width) * p->invWidth,
            float(e->y + e->height) * p->invHeight};
}

UVRect WholeUV(const TexturePage* p)
{
    // The image may fill only part of its texture, so the far edge can be below 1: 100 pixels of
    // 128 end at 0.78125.
    return {0, 0, float(p->width) * p->invWidth, float(p->height) * p->invHeight};
}

// Zero-sized crops are drawn, and kept, as 1.
void FixCrop(TexturePageEntry* e)
{
    if (e->cropWidth == 0) e->cropWidth = 1;
    if (e->cropHeight == 0) e->cropHeight = 1;
}

// Moves an entry part into the cropped area; false when nothing of it is left.
bool ClipPart(const TexturePageEntry* e, float angle, float xscale, float yscale, float* left, float* top,
              float* width, float* height, float* x, float* y)
{
    const float c = std::cos(angle), s = std::sin(angle);
    // left and top arrive measured from the full image's corner and leave measured from the
    // crop's. With xOffset 4, left 10 becomes 6. A part starting at 0 loses 4 of its width
    // instead, its left becomes 0, and at angle 0 and xscale 2 its x moves right by 8, so the
    // visible pixels keep their place.
    if (*left < float(e->xOffset)) {
        const float cut = float(e->xOffset) - *left;
        *width -= cut;
        *left = 0;
        *x += cut * xscale * c;
        *y -= cut * yscale * s;
    } else {
        *left -= float(e->xOffset);
    }
    if (*top < float(e->yOffset)) {
        const float cut = float(e->yOffset) - *top;
        *height -= cut;
        *top = 0;
        *x += cut * xscale * s;
        *y += cut * yscale * c;
    } else {
        *top -= float(e->yOffset);
    }
    *width = std::min(*width, float(e->cropWidth) - *left);
    *height = std::min(*height, float(e->cropHeight) - *top);
    // The far edges were trimmed just above. A part wholly past the crop ends up negative:
    // cropWidth 20 with left 24 leaves a width of -4, and nothing is drawn.
    return *width > 0 && *height > 0;
}

bool EntryPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
               float xscale, float yscale, float angle, float threshold, const uint32_t* colours)
{
    TexturePage* page = PageOf(entry);
    if (!page) return false;
    // Works on this call's own copies of the values, so the entry and the caller's numbers are
    // untouched.
    if (!ClipPart(entry, angle, xscale, yscale, &left, &top, &width, &height, &x, &y)) return false;
    Corner c[4];
    // The box starts at 0, 0, so the part turns about its own top-left corner, not about the
    // image's origin.
    Place(x, y, 0, 0, width * xscale, height * yscale, angle, threshold, c);
    // After ClipPart left and top count from the crop's corner, which lies at entry->x, entry->y
    // on the page. One crop pixel is taken as one texel here, where EntryUV maps the crop onto the
    // entry's whole area.
    const float px = float(entry->x) + left, py = float(entry->y) + top;
    const UVRect uv{px * page->invWidth, py * page->invHeight, (px + width) * page->invWidth,
                    (py + height) * page->invHeight};
    return Quad(page->texture, c, uv, colours);
}

// The page counterpart of EntryPart. A page has no crop, so the rectangle is used as given, with
// no clipping and no shift of x and y.
bool PagePart(int id, float left, float top, float width, float height, float x, float y, float xscale,
              float yscale, float angle, float threshold, const uint32_t* colours)
{
    TexturePage* page = TexturePage_Get(id);
    if (!page) return false;
    Corner c[4];
    Place(x, y, 0, 0, width * xscale, height * yscale, angle, threshold, c);
    const UVRect uv{left * page->invWidth, top * page->invHeight, (left + width) * page->invWidth,
                    (top + height) * page->invHeight};
    return Quad(page->texture, c, uv, colours);
}

}  // namespace

bool TexturePage_DrawSimple(int id, float x, float y)
{
    TexturePage* page = TexturePage_Get(id);
    if (!page) return false;
    uint32_t colours[4];
    // A white tint leaves the image's colours alone; only the global draw alpha applies.
    Fill(colours, Colour_WithAlpha(0xFFFFFF, Draw_GetAlphaByte()));
    const Corner c[4] = {{x, y},
                         {x + float(page->width), y},
                         {x + float(page->width), y + float(page->height)},
                         {x, y + float(page->height)}};
    return Quad(page->texture, c, WholeUV(page), colours);
}

// x, y is where the full image's corner would be, and the crop is drawn at its offset from there.
// With x = 100, xOffset 3 and cropWidth 10, the quad spans 103 to 113.
bool TexturePageEntry_DrawSimple(TexturePageEntry* entry, float x, float y)
{
    TexturePage* page = PageOf(entry);
    if (!page) return false;
    // Has to come before the corners are worked out, since they read the crop size.
    FixCrop(entry);
    uint32_t colours[4];
    Fill(colours, Colour_WithAlpha(0xFFFFFF, Draw_GetAlphaByte()));
    const float l = x + float(entry->xOffset), t = y + float(entry->yOffset);
    const float r = l + float(entry->cropWidth), b = t + float(entry->cropHeight);
    const Corner c[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    return Quad(page->texture, c, EntryUV(entry, page), colours);
}

bool TexturePage_DrawExt(int id, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha)
{
    TexturePage* page = TexturePage_Get(id);
    if (!page) return false;
    // A page without a size is given 8 × 8 here. The change is stored in the page, so later draws
    // and size queries see it too; 8 × 0.125 makes the quad span the whole texture.
    if (page->width == 0 || page->height == 0) {
        page->width = page->height = 8;
        page->invWidth = page->invHeight = 0.125f;
    }
    // Puts the origin on x, y, which is also the point the image turns about. With xorigin 16,
    // xscale 2 and a 32-wide page, left is -32 and right is 32, so the image is centred on x.
    const float left = -xorigin * xscale, top = -yorigin * yscale;
    Corner c[4];
    Place(x, y, left, top, left + float(page->width) * xscale, top + float(page->height) * yscale, angle, 0.001f, c);
    uint32_t colours[4];
    Fill(colours, TruncatedColour(colour, alpha));
    return Quad(page->texture, c, WholeUV(page), colours);
}

bool TexturePageEntry_DrawExt(TexturePageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour, float alpha)
{
    TexturePage* page = PageOf(entry);
    if (!page) return false;
    FixCrop(entry);
    // The crop's distance from the origin, scaled: xOffset 4, xorigin 16 and xscale 2 give -24.
    // Trimmed borders thus do not shift the image or its turning point.
    const float left = (float(entry->xOffset) - xorigin) * xscale;
    const float top = (float(entry->yOffset) - yorigin) * yscale;
    Corner c[4];
    Place(x, y, left, top, left + float(entry->cropWidth) * xscale, top + float(entry->cropHeight) * yscale, angle,
          0.001f, c);
    return Quad(page->texture, c, EntryUV(entry, page), Colour_CornerColours(colour, alpha));
}

bool TexturePage_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xscale,
                          float yscale, float angle, uint32_t colour, float alpha)
{
    // One colour for all four corners, where the entry version takes four from
    // Colour_CornerColours.
    uint32_t colours[4];
    Fill(colours, TruncatedColour(colour, alpha));
    return PagePart(id, left, top, width, height, x, y, xscale, yscale, angle, 0.001f, colours);
}

bool TexturePageEntry_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                               float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    if (!PageOf(entry)) return false;
    const uint32_t* corners = Colour_CornerColours(colour, alpha);
    // Copied so that the draw does not depend on the returned storage staying unchanged.
    const uint32_t colours[4] = {corners[0], corners[1], corners[2], corners[3]};
    return EntryPart(entry, left, top, width, height, x, y, xscale, yscale, angle, 0.001f, colours);
}

// Like TexturePage_DrawPart but with a colour per corner, c1 to c4 running clockwise from
// top-left. Its threshold is finer too: an angle of 0.0005 is ignored there and applied here.
bool TexturePage_DrawGeneral(int id, float left, float top, float width, float height, float x, float y,
                             float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha)
{
    const uint32_t colours[4] = {TruncatedColour(c1, alpha), TruncatedColour(c2, alpha), TruncatedColour(c3, alpha),
                                 TruncatedColour(c4, alpha)};
    return PagePart(id, left, top, width, height, x, y, xscale, yscale, angle, 0.0001f, colours);
}

bool TexturePageEntry_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                                  float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                  uint32_t c3, uint32_t c4, float alpha)
{
    // Rounds the alpha, where the page version above truncates, so the two can differ by one step
    // for the same alpha.
    const uint32_t a = RoundedAlphaByte(alpha);
    uint32_t colours[4] = {Colour_WithAlpha(c1, a), Colour_WithAlpha(c2, a), Colour_WithAlpha(c3, a),
                           Colour_WithAlpha(c4, a)};
    if (Draw_GetCornerIds()) {
        // Corner number in the low bits of red (bit 0) and blue (bit 16).
        static constexpr uint32_t kIds[4] = {0, 1, 0x10000, 0x10001};
        // Clears both marker bits before setting them, so the colour passed in cannot disturb the
        // number. For the bottom-right corner 0xFFFFFFFF becomes 0xFFFEFFFE, then 0xFFFFFFFE. Each
        // of the two channels changes by at most 1.
        for (int i = 0; i < 4; ++i) colours[i] = (colours[i] & ~0x10001u) | kIds[i];
    }
    return EntryPart(entry, left, top, width, height, x, y, xscale, yscale, angle, 0.0001f, colours);
}

bool TexturePageEntry_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                              float x4, float y4, uint32_t colour, float alpha)
{
    TexturePage* page = PageOf(entry);
    if (!page) return false;
    // The corners are taken as they come, with no crop offset, scale or origin. Quad splits them
    // along the line from the first to the third, so in a shape that is not a parallelogram the
    // image bends at that line.
    const Corner c[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    return Quad(page->texture, c, EntryUV(entry, page), Colour_CornerColours(colour, alpha));
}

bool TexturePage_DrawTiled(int id, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                           bool tileAcross, bool tileDown, float left, float top, float width, float height,
                           uint32_t colour, float alpha)
{
    TexturePage* page = TexturePage_Get(id);
    if (!page) return false;
    // Tile steps are whole pixels, rounded down. Sizes below one pixel and negative scales stop
    // here, which keeps the remainder below from dividing by zero and the loops from standing
    // still.
    const int tileW = int(float(page->width) * xscale), tileH = int(float(page->height) * yscale);
    if (tileW <= 0 || tileH <= 0) return false;
    // The first tile at or before the region's edge, then whole tiles until it is covered.
    auto starts = [](float at, int tile, bool tiled, float from, float extent) {
        // With at = 70, tile = 32, from = 0 and extent = 100, the remainder is 6, moved back to
        // -26, and the tiles start at -26, 6, 38 and 70; 102 is past the region.
        std::vector<int> out;
        int first = int(std::lround(at));
        // An untiled direction gets one position, whether or not it lies in the region.
        if (!tiled) return std::vector<int>{first};
        first %= tile;
        // C++ remainders keep the sign of the left side, so only positive ones need moving;
        // afterwards first lies between 1 - tile and 0.
        if (first >= 1) first -= tile;
        while (float(first + tile) < from) first += tile;
        for (int p = first; float(p) < from + extent; p += tile) out.push_back(p);
        return out;
    };
    const std::vector<int> columns = starts(x, tileW, tileAcross, left, width);
    const std::vector<int> rows = starts(y, tileH, tileDown, top, height);
    const uint32_t c = Colour_WithAlpha(colour, RoundedAlphaByte(alpha));
    const UVRect uv = WholeUV(page);
    bool drawn = false;
    for (int row : rows)
        for (int col : columns) {
            auto* v = static_cast<Vertex24*>(VertexBuilder_Alloc(PRIM_TRIANGLEFAN, page->texture, 24, 4));
            // Tiles written before the failure still count as drawn.
            if (!v) return drawn;
            const float l = float(col) - xorigin * xscale, t = float(row) - yorigin * yscale;
            // The far edges use the exact scaled size, while the step was rounded down. A 10-wide
            // page at 1.25 is drawn 12.5 wide every 12 pixels, so neighbours overlap slightly and
            // leave no gap.
            const float r = float(col) + (float(page->width) - xorigin) * xscale;
            const float b = float(row) + (float(page->height) - yorigin) * yscale;
            v[0] = {uv.u0, uv.v0, c, l, t, GR_Depth};
            v[1] = {uv.u1, uv.v0, c, r, t, GR_Depth};
            v[2] = {uv.u1, uv.v1, c, r, b, GR_Depth};
            v[3] = {uv.u0, uv.v1, c, l, b, GR_Depth};
            drawn = true;
        }
    return drawn;
}

bool TexturePageEntry_DrawTiled(TexturePageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale,
                                float yscale, bool tileAcross, bool tileDown, uint32_t colour, float alpha)
{
    TexturePage* page = PageOf(entry);
    // Negative scales are refused here as well, so the steps below cannot be negative through the
    // scale.
    if (!page || xscale < 0.0001f || yscale < 0.0001f) return false;
    // No cameras yet: the view is always 2-D.
    if (!tileAcross && !tileDown) return TexturePageEntry_DrawExt(entry, xorigin, yorigin, x, y, xscale, yscale, 0,
                                                                  colour, alpha);
    FixCrop(entry);
    const FloatRect& view = Graphics_GetVisibleBounds();
    // Steps by the full image size, not the crop, so trimmed borders remain as space between
    // tiles.
    const float stepX = float(entry->fullWidth) * xscale, stepY = float(entry->fullHeight) * yscale;
    // Finds the first tile and the number needed to cover from..to. With at = 70, step = 32 and a
    // view from 0 to 100, first is 0 + 6 - 32 = -26 and count is int(131 / 32 + 2) = 6. std::fmod
    // keeps the sign of at - from, so first can lie almost two steps before the view; the 2 added
    // to the count makes up for that.
    auto axis = [](bool tiled, float at, float step, float from, float to, float* first, int* count) {
        // A step of 0, from an entry whose full size is 0, falls back to a single tile instead of
        // reaching std::fmod and the division.
        if (!tiled || step <= 0) {
            *first = at;
            *count = 1;
            return;
        }
        *first = from + std::fmod(at - from, step) - step;
        *count = int((to - from + step - 1) / step + 2);
    };
    float firstX, firstY;
    int across, down;
    axis(tileAcross, x, stepX, view.x1, view.x2, &firstX, &across);
    axis(tileDown, y, stepY, view.y1, view.y2, &firstY, &down);
    if (across <= 0 || down <= 0) return false;
    const uint32_t* colours = Colour_CornerColours(colour, alpha);
    // Copied because the colours are used across several allocations in the loop below.
    const uint32_t k[4] = {colours[0], colours[1], colours[2], colours[3]};
    const UVRect uv = EntryUV(entry, page);
    const float w = float(entry->cropWidth) * xscale, h = float(entry->cropHeight) * yscale;
    // Widened before multiplying, so many tiny tiles cannot overflow an int.
    const int64_t total = int64_t(across) * down;
    int64_t done = 0;
    // Six vertices make a tile. If a batch held 600 vertices, 250 tiles would go out as 100, 100
    // and 50.
    const int maxQuads = VertexBuilder_MaxBatchVerts() / 6;
    while (done < total) {
        const int quads = int(std::min<int64_t>(total - done, maxQuads));
        auto* v = static_cast<Vertex24*>(VertexBuilder_Alloc(PRIM_TRIANGLELIST, page->texture, 24, quads * 6));
        if (!v) return done > 0;
        for (int q = 0; q < quads; ++q, ++done, v += 6) {
            // done numbers the tiles row by row across all batches: with 6 across, tile 8 is
            // column 2 of row 1.
            const float tx = firstX + float(done % across) * stepX, ty = firstY + float(done / across) * stepY;
            const float l = tx + float(entry->xOffset) * xscale, t = ty + float(entry->yOffset) * yscale;
            v[0] = {uv.u0, uv.v0, k[0], l, t, GR_Depth};
            v[1] = {uv.u1, uv.v0, k[1], l + w, t, GR_Depth};
            v[2] = {uv.u1, uv.v1, k[2], l + w, t + h, GR_Depth};
            v[3] = v[2];
            v[4] = {uv.u0, uv.v1, k[3], l, t + h, GR_Depth};
            v[5] = v[0];
        }
    }
    return true;
}

// Takes the texture itself, so the page table is not consulted. The colour is used as packed,
// alpha included, and the global draw alpha is not applied.
bool TexturePage_DrawQuad(GPUTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                          float y4, float u0, float v0, float u1, float v1, uint32_t colour)
{
    const Corner c[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    uint32_t colours[4];
    Fill(colours, colour);
    return Quad(texture, c, {u0, v0, u1, v1}, colours);
}

bool TexturePage_DrawQuadColours(GPUTexture* texture, const float* corners, float u0, float v0, float u1, float v1,
                                 const uint32_t* colours)
{
    // Reads exactly eight floats from corners, and Quad reads four colours; neither pointer is
    // checked.
    const Corner c[4] = {{corners[0], corners[1]}, {corners[2], corners[3]}, {corners[4], corners[5]},
                         {corners[6], corners[7]}};
    return Quad(texture, c, {u0, v0, u1, v1}, colours);
}
