// The four line drawers: one line of character codes laid along the pen, as glyph quads from
// the font's page or as frames of its sprite.
#include <algorithm>
#include <cmath>

#include "runner/Font/Font.h"
#include "runner/Graphics/Colour.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/TexturePage_Draw.h"
#include "runner/Sprite/Sprite.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// In degrees. Smaller angles keep c = 1 and s = 0 exactly and take the axis-aligned branch of
// GlyphQuad.
constexpr float kUnrotated = 0.001f;

// Where the pen goes: start, direction of the baseline (c, -s) and of "down" (s, c), scales.
struct Placement {
    float x, y;
    float xscale, yscale;
    float angle;  // degrees
    float c = 1, s = 0;
    bool rotated = false;
    bool scaledBorder = false;  // the transformed drawers scale the one-pixel border too
};

// The four corner colours of one glyph, the alpha byte on top and the corner ids when on.
struct GlyphColours {
    // Clockwise from the top left, the order in which GlyphQuad lists its corners.
    uint32_t corners[4];
};

void WithCornerIds(uint32_t* corners)
{
    if (!Draw_GetCornerIds()) return;
    // The ids occupy bits 0 and 16 and replace the colour's own bits there, so 0xFFFFFFFF becomes
    // 0xFFFEFFFE at corner 0 and 0xFFFEFFFF at corner 1.
    static constexpr uint32_t kIds[4] = {0, 1, 0x10000, 0x10001};
    for (int i = 0; i < 4; ++i) corners[i] = (corners[i] & ~0x10001u) | kIds[i];
}

// Interpolates the line's corner colours by the glyph's place in the line.
struct LineGradient {
    // c1 and c2 are the line's top left and top right, c3 and c4 its bottom right and bottom left.
    // The width must be in the same scaled units as the offsets given to At.
    uint32_t c1, c2, c3, c4;
    float width;
    uint32_t alphaByte;

    GlyphColours At(float left, float right) const
    {
        const float a = width > 0 ? left / width : 0, b = width > 0 ? right / width : 0;
        GlyphColours g{{Colour_Merge(c1 & 0xFFFFFF, c2 & 0xFFFFFF, a), Colour_Merge(c1 & 0xFFFFFF, c2 & 0xFFFFFF, b),
                        Colour_Merge(c4 & 0xFFFFFF, c3 & 0xFFFFFF, b), Colour_Merge(c4 & 0xFFFFFF, c3 & 0xFFFFFF, a)}};
        for (uint32_t& c : g.corners) c = Colour_WithAlpha(c, alphaByte);
        // The ids go on last, since merging colours that already held them would mix the id bits.
        WithCornerIds(g.corners);
        return g;
    }
};

Placement Start(float x, float y, float xscale, float yscale, float angle, int32_t ascender, bool scaledBorder)
{
    Placement p{x, y, xscale, yscale, angle};
    p.scaledBorder = scaledBorder;
    if (std::fabs(angle) >= kUnrotated) {
        const float a = angle * kDegreesToRadians;
        p.c = std::cos(a);
        p.s = std::sin(a);
        p.rotated = true;
    }
    // Moves the pen against the "down" direction, so the ascender shift turns with the text: at 90
    // degrees with yscale 2 and ascender 4 the pen goes about 8 to the left and its height hardly
    // changes.
    p.x -= p.s * yscale * float(ascender);
    p.y -= p.c * yscale * float(ascender);
    return p;
}

void Advance(Placement* p, float amount)
{
    // The amount is unscaled, as glyph records hold it, and xscale is applied here; a caller that
    // scaled it first would scale it twice. A negative kerning amount moves the pen back.
    p->x += amount * p->xscale * p->c;
    p->y -= amount * p->xscale * p->s;
}

// One glyph quad, (width + 2) x (height + 2) from a pixel above-left, widened by the pad.
void GlyphQuad(const Placement& p, const FontGlyph& g, const TexturePage& page, int ex, int ey, float pad,
               const uint32_t* colours)
{
    // The border texels scale with the glyph, but the pad does not: a glyph 8 wide at scale 2 with
    // pad 0.5 gives a quad 10 * 2 + 1 = 21 wide.
    const float w = float(g.width + 2) * p.xscale + 2 * pad, h = float(g.height + 2) * p.yscale + 2 * pad;
    float corners[8];
    if (p.rotated) {
        // The glyph's offset and the pad follow the turned axes, while the one-pixel step for the
        // border is taken straight left and up on the screen. scaledBorder plays no part in this
        // branch.
        const float x0 = p.x + float(g.offset) * p.xscale * p.c - 1 - pad * (p.c + p.s);
        const float y0 = p.y - float(g.offset) * p.xscale * p.s - 1 - pad * (p.c - p.s);
        // (ax, ay) is the top edge as a vector and (dx, dy) the left edge; the four corners are
        // sums of these from x0, y0.
        const float ax = w * p.c, ay = -w * p.s, dx = h * p.s, dy = h * p.c;
        const float q[8] = {x0, y0, x0 + ax, y0 + ay, x0 + ax + dx, y0 + ay + dy, x0 + dx, y0 + dy};
        std::copy(q, q + 8, corners);
    } else {
        // At scale 2 the transformed drawers step back 2 pixels for the border, DrawLine just 1.
        const float bx = p.scaledBorder ? p.xscale : 1, by = p.scaledBorder ? p.yscale : 1;
        const float x0 = p.x + float(g.offset) * p.xscale - bx - pad, y0 = p.y - by - pad;
        const float q[8] = {x0, y0, x0 + w, y0, x0 + w, y0 + h, x0, y0 + h};
        std::copy(q, q + 8, corners);
    }
    // The window matches the quad's border: with no pad, a glyph at x 10 and 8 wide reads texels 9
    // to 19, ten in all. The inverse page size turns texels into texture coordinates.
    const float u0 = (float(ex + g.x - 1) - pad) * page.invWidth, v0 = (float(ey + g.y - 1) - pad) * page.invHeight;
    const float u1 = (float(ex + g.x + g.width + 1) + pad) * page.invWidth;
    const float v1 = (float(ey + g.y + g.height + 1) + pad) * page.invHeight;
    TexturePage_DrawQuadColours(page.texture, corners, u0, v0, u1, v1, colours);
}

// Glyph-page text: kerning by the previous character, then the quad, then the advance. The
// colours come per glyph from its left and right pen offsets along the line.
template <typename Colours>
void DrawPageGlyphs(CFontCL* font, Placement p, const uint32_t* codes, Colours&& colours)
{
    const TexturePage* page = TexturePage_Get(font->PageId());
    if (!page) return;
    // Glyph positions are relative to the entry, so its origin is added; without an entry they are
    // page positions already.
    const int ex = font->entry ? font->entry->x : 0, ey = font->entry ? font->entry->y : 0;
    float along = 0;
    uint32_t previous = 0;
    bool chained = false;
    for (; *codes; ++codes) {
        const FontGlyph* g = font->GetGlyph(*codes);
        // A code without a glyph draws nothing, leaves the pen in place and breaks the kerning
        // chain, so the next glyph is not kerned against the one before the gap.
        if (!g) {
            chained = false;
            continue;
        }
        if (chained && g->kerningCount > 0)
            if (const FontKerning* k = font->FindKerning(previous, g)) {
                Advance(&p, float(k->amount));
                // Advance scales by itself, but along is kept in scaled units for the gradient, so
                // the factor is applied here as well.
                along += float(k->amount) * p.xscale;
            }
        const float advance = float(g->shift) * p.xscale;
        const GlyphColours c = colours(along, along + advance);
        GlyphQuad(p, *g, *page, ex, ey, font->texelPad, c.corners);
        Advance(&p, float(g->shift));
        along += advance;
        previous = *codes;
        chained = true;
    }
}

// Sprite text: each glyph's frame, spaces skipped, no kerning.
template <typename DrawFrame>
void DrawSpriteGlyphs(CFontCL* font, Placement p, const uint32_t* codes, DrawFrame&& draw)
{
    CSprite* sprite = Sprite_Get(font->spriteIndex);
    if (!sprite) return;
    float along = 0;
    for (; *codes; ++codes) {
        const FontGlyph* g = font->GetGlyph(*codes);
        if (!g) continue;
        const float advance = float(g->shift) * p.xscale;
        // A space draws no frame, yet still moves the pen and the gradient offset below.
        if (*codes != 32) {
            const float off = float(g->offset) * p.xscale;
            draw(sprite, *g, p.x + off * p.c, p.y - off * p.s, along, along + advance);
        }
        Advance(&p, float(g->shift));
        along += advance;
    }
}

// The whole frame through the general sprite drawing, which puts the alpha on itself.
void DrawFrameGradient(CSprite* s, const FontGlyph& g, float x, float y, float xscale, float yscale, float angle,
                       const GlyphColours& c, float alpha)
{
    // In sprite fonts the glyph's width field holds the frame index. The mask drops the alpha byte
    // but keeps any corner ids, which lie in the low 24 bits.
    s->DrawGeneral(int32_t(g.width), 0, 0, float(s->width), float(s->height), x, y, xscale, yscale, angle,
                   c.corners[0] & 0xFFFFFF, c.corners[1] & 0xFFFFFF, c.corners[2] & 0xFFFFFF, c.corners[3] & 0xFFFFFF,
                   alpha);
}

GlyphColours OneColour(uint32_t colour, float alpha)
{
    GlyphColours g;
    std::fill_n(g.corners, 4, Colour_WithAlpha(colour, Colour_AlphaToByte(alpha)));
    WithCornerIds(g.corners);
    return g;
}

}  // namespace

void CFontCL::DrawLine(float x, float y, const uint32_t* codes, uint32_t colour, float alpha)
{
    // Uses the font's own scales; the transformed drawers take the caller's scales in their place,
    // not multiplied by them.
    DrawLineTransformedImpl(x, y, codes, scaleX, scaleY, 0, false, colour, alpha);
}

void CFontCL::DrawLineTransformed(float x, float y, const uint32_t* codes, float xscale, float yscale, float angle,
                                  uint32_t colour, float alpha)
{
    DrawLineTransformedImpl(x, y, codes, xscale, yscale, angle, true, colour, alpha);
}

void CFontCL::DrawLineTransformedImpl(float x, float y, const uint32_t* codes, float xscale, float yscale,
                                      float angle, bool scaledBorder, uint32_t colour, float alpha)
{
    if (!codes) return;
    const Placement p = Start(x, y, xscale, yscale, angle, ascenderOffset, scaledBorder);
    if (spriteIndex >= 0) {
        // The frames turn by the same angle as the pen's path, and the colour and alpha go to the
        // sprite unmerged, so no corner ids are added here.
        DrawSpriteGlyphs(this, p, codes, [&](CSprite* s, const FontGlyph& g, float gx, float gy, float, float) {
            s->Draw(float(g.width), gx, gy, xscale, yscale, angle, colour, alpha);
        });
        return;
    }
    // Worked out once, since the colour does not depend on the glyph's place in the line.
    const GlyphColours one = OneColour(colour, alpha);
    DrawPageGlyphs(this, p, codes, [&](float, float) { return one; });
}

void CFontCL::DrawLineTransformedColour(float x, float y, const uint32_t* codes, float xscale, float yscale,
                                        float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    if (!codes) return;
    const Placement p = Start(x, y, xscale, yscale, angle, ascenderOffset, true);
    float width = 0;
    // Scaled by xscale because the left and right offsets handed to the gradient are scaled too.
    for (const uint32_t* c = codes; *c; ++c) width += float(CharWidth(*c)) * xscale;
    const LineGradient line{c1, c2, c3, c4, width, Colour_AlphaToByte(alpha)};
    if (spriteIndex >= 0) {
        DrawSpriteGlyphs(this, p, codes, [&](CSprite* s, const FontGlyph& g, float gx, float gy, float a, float b) {
            DrawFrameGradient(s, g, gx, gy, xscale, yscale, angle, line.At(a, b), alpha);
        });
        return;
    }
    DrawPageGlyphs(this, p, codes, [&](float left, float right) { return line.At(left, right); });
}

void CFontCL::DrawLineColour(float x, float y, const uint32_t* codes, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha)
{
    if (!codes) return;
    const float width = float(StringWidth(codes));
    const LineGradient line{c1, c2, c3, c4, width, Colour_AlphaToByte(alpha)};
    // The ascender is taken off here for both paths, which is why Start below is given an ascender
    // of 0; passing ascenderOffset there would shift sprite text twice.
    y -= float(ascenderOffset) * scaleY;
    // The pen itself moves along the line, so its starting place is kept to measure each glyph's
    // gradient offset.
    const float start = x;
    if (spriteIndex >= 0) {
        DrawSpriteGlyphs(this, Start(x, y, scaleX, scaleY, 0, 0, false), codes,
                         [&](CSprite* s, const FontGlyph& g, float gx, float gy, float a, float b) {
                             DrawFrameGradient(s, g, gx, gy, scaleX, scaleY, 0, line.At(a, b), alpha);
                         });
        return;
    }
    // Through the general page drawing, the pen kept on whole pixels.
    uint32_t previous = 0;
    bool chained = false;
    for (; *codes; ++codes) {
        const FontGlyph* g = GetGlyph(*codes);
        if (!g) {
            chained = false;
            continue;
        }
        // Kerning moves the pen before the gradient offset is taken, so the glyph's colours follow
        // its kerned place.
        if (chained && g->kerningCount > 0)
            if (const FontKerning* k = FindKerning(previous, g)) x += float(k->amount) * scaleX;
        const float advance = float(g->shift) * scaleX;
        const GlyphColours c = line.At(x - start, x - start + advance);
        const float gx = x + float(g->offset) * scaleX - 1, gy = y - 1;
        // The glyph's cell with its one-texel border, relative to the entry; unlike GlyphQuad,
        // this path leaves adding the entry's origin to the entry drawing.
        const float left = float(g->x - 1), top = float(g->y - 1), w = float(g->width + 2), h = float(g->height + 2);
        // Corner colours go in without their alpha: the general drawing puts it on.
        const uint32_t k[4] = {c.corners[0] & 0xFFFFFF, c.corners[1] & 0xFFFFFF, c.corners[2] & 0xFFFFFF,
                               c.corners[3] & 0xFFFFFF};
        if (entry)
            TexturePageEntry_DrawGeneral(entry, left, top, w, h, gx, gy, scaleX, scaleY, 0, k[0], k[1], k[2], k[3],
                                         alpha);
        else
            TexturePage_DrawGeneral(ownPage, left, top, w, h, gx, gy, scaleX, scaleY, 0, k[0], k[1], k[2], k[3],
                                    alpha);
        // Drops the fraction after each glyph: from 10, a shift of 7 at scale 1.5 gives 20.5 and
        // the next glyph starts at 20. Truncation is toward zero, so -3.5 becomes -3.
        x = std::trunc(x + advance);
        previous = *codes;
        chained = true;
    }
}
