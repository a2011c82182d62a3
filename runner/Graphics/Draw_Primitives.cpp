// The untextured primitives. Positions get the one-pixel primitive offset as each shape says;
// every vertex takes the current draw depth.
#include <algorithm>
#include <cmath>

#include "runner/Graphics/Colour.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Draw_Internal.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/VertexBuilder.h"

namespace {

// Builds each shape as vertices written directly into space reserved from the vertex builder, with
// the white texture bound so that only vertex colour shows. The plain variants fetch the current
// draw colour and mostly forward to the coloured ones, which put the current draw alpha on the
// colours they are given. Ellipses and rounded rectangles share gradient helpers that read the
// precomputed sine and cosine tables. When a reservation fails, the vertices meant for it are
// skipped.
constexpr float kOffset = 1.0f;

// Any top byte in the given colour is dropped in favour of the draw alpha.
uint32_t WithDrawAlpha(uint32_t colour) { return Colour_WithAlpha(colour, Draw_State().alphaByte); }

// The 16 is the stride and must match the size of Vertex16. The result can be null, so callers
// test it before writing.
Vertex16* Alloc16(int kind, int count)
{
    return static_cast<Vertex16*>(VertexBuilder_Alloc(kind, TexturePage_WhiteTexture(), 16, count));
}

Vertex24* Alloc24(int kind, int count)
{
    return static_cast<Vertex24*>(VertexBuilder_Alloc(kind, TexturePage_WhiteTexture(), 24, count));
}

void Put(Vertex16* v, float x, float y, uint32_t colour) { *v = {x, y, GR_Depth, colour}; }
void Put(Vertex24* v, float x, float y, uint32_t colour) { *v = {0, 0, colour, x, y, GR_Depth}; }

// A whole-number maximum is nudged so the last row and column of pixels are covered.
float Nudge(float v) { return v == std::floor(v) ? v + 0.01f : v; }

// Takes final colours with alpha already in place. The tables are read up to and including index
// n, and their 65 entries limit the precision to 64.
void EllipseGradient(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    const DrawState& s = Draw_State();
    x1 += kOffset, y1 += kOffset, x2 += kOffset, y2 += kOffset;
    // Corners (10, 10) and (30, 20) become (11, 11) and (31, 21), giving radii 10 and 5 around
    // (21, 16). The absolute values let the corners come in any order.
    const float rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const int n = s.precision;
    // The outline uses only the edge colour; n segments need n + 1 points.
    if (outline) {
        Vertex16* v = Alloc16(PRIM_LINESTRIP, n + 1);
        if (!v) return;
        for (int i = 0; i <= n; ++i) Put(v + i, cx + rx * s.cosTable[i], cy + ry * s.sinTable[i], edge);
        return;
    }
    // One separate triangle per segment, from the centre to two neighbouring edge points: a
    // precision of 24 takes 72 vertices.
    Vertex16* v = Alloc16(PRIM_TRIANGLELIST, 3 * n);
    if (!v) return;
    for (int i = 0; i < n; ++i, v += 3) {
        Put(v, cx, cy, centre);
        Put(v + 1, cx + rx * s.cosTable[i], cy + ry * s.sinTable[i], edge);
        Put(v + 2, cx + rx * s.cosTable[i + 1], cy + ry * s.sinTable[i + 1], edge);
    }
}

void RoundRectGradient(float x1, float y1, float x2, float y2, float xradius, float yradius, uint32_t centre,
                       uint32_t edge, bool outline)
{
    const DrawState& s = Draw_State();
    x1 += kOffset, y1 += kOffset, x2 += kOffset, y2 += kOffset;
    const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // The radii act as full widths of the corner ellipses and are halved when the arcs are placed.
    // Capping them at the box size keeps dx and dy from going negative; at the cap the corner
    // centres meet.
    const float rw = std::min(xradius, w), rh = std::min(yradius, h);
    // Distance from the middle to each corner's centre: a width of 100 with xradius 20 gives 40,
    // and the arc's own 10 then reaches the edge at 50.
    const float dx = w / 2 - rw / 2, dy = h / 2 - rh / 2;
    const int n = s.precision, q = n / 4, half = n / 2;
    // The arcs write n + 4 points, as the three inner boundary indices are used by two corners
    // each; the centre and the closing point make n + 6. With n = 24 that is four arcs of 7, plus
    // 2.
    Vertex24* v = Alloc24(outline ? PRIM_LINESTRIP : PRIM_TRIANGLEFAN, n + 6);
    if (!v) return;
    Put(v, cx, cy, centre);
    int at = 1;
    // The signs choose the corner, and the jump from one arc's last point to the next arc's first
    // forms the straight side.
    auto arc = [&](int from, int to, float sx, float sy) {
        for (int i = from; i <= to; ++i)
            Put(v + at++, cx + sx * dx + rw / 2 * s.cosTable[i], cy + sy * dy + rh / 2 * s.sinTable[i], edge);
    };
    arc(0, q, 1, 1);
    arc(q, half, -1, 1);
    arc(half, 3 * q, -1, -1);
    arc(3 * q, n, 1, -1);
    // Repeats the first arc point to close the shape.
    v[at] = v[1];
    // An outline must not begin at the centre, so that slot becomes a copy of the first edge point
    // and the strip's first segment has no length.
    if (outline) v[0] = v[1];
}

}  // namespace

void Draw_Point(float x, float y)
{
    if (Vertex16* v = Alloc16(PRIM_POINTLIST, 1)) Put(v, x + kOffset, y + kOffset, Draw_State().packedColour);
}

void Draw_PointColour(float x, float y, uint32_t colour)
{
    if (Vertex16* v = Alloc16(PRIM_POINTLIST, 1)) Put(v, x + kOffset, y + kOffset, WithDrawAlpha(colour));
}

void Draw_Line(float x1, float y1, float x2, float y2)
{
    const uint32_t c = Draw_State().packedColour;
    Draw_LineColour(x1, y1, x2, y2, c, c);
}

void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2)
{
    Vertex16* v = Alloc16(PRIM_LINELIST, 2);
    if (!v) return;
    Put(v, x1 + kOffset, y1 + kOffset, WithDrawAlpha(colour1));
    Put(v + 1, x2 + kOffset, y2 + kOffset, WithDrawAlpha(colour2));
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float width)
{
    const uint32_t c = Draw_State().packedColour;
    Draw_LineWidthColour(x1, y1, x2, y2, width, c, c);
}

void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2)
{
    const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // A line without length has no direction, and the division below would be by zero.
    if (len == 0) return;
    x1 += kOffset, y1 += kOffset, x2 += kOffset, y2 += kOffset;
    const float h = width * 0.5f;
    // Half the width, laid at right angles to the line. From (0, 0) to (10, 0) with width 4, px is
    // 0 and py is 2, so after the offset the quad spans y from -1 to 3.
    const float px = (y2 - y1) * h / len, py = (x2 - x1) * h / len;
    Vertex16* v = Alloc16(PRIM_TRIANGLEFAN, 4);
    if (!v) return;
    const uint32_t c1 = WithDrawAlpha(colour1), c2 = WithDrawAlpha(colour2);
    Put(v, x1 - px, y1 + py, c1);
    Put(v + 1, x2 - px, y2 + py, c2);
    Put(v + 2, x2 + px, y2 - py, c2);
    Put(v + 3, x1 + px, y1 - py, c1);
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    const uint32_t c = Draw_State().packedColour;
    Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, outline);
}

void Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          bool outline)
{
    // Only the second corner is offset, before ordering.
    x2 += kOffset, y2 += kOffset;
    // Only coordinates are swapped. The colours belong to the ordered corners: top-left,
    // top-right, bottom-right, bottom-left, whichever corner was passed first.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // An x range of 10 to 20 has become 10 to 21 and now ends at 21.01.
    x2 = Nudge(x2), y2 = Nudge(y2);
    const uint32_t k1 = WithDrawAlpha(c1), k2 = WithDrawAlpha(c2), k3 = WithDrawAlpha(c3), k4 = WithDrawAlpha(c4);
    Vertex24* v = Alloc24(outline ? PRIM_LINESTRIP : PRIM_TRIANGLEFAN, 5);
    if (!v) return;
    Put(v, x1, y1, k1);
    Put(v + 1, x2, y1, k2);
    Put(v + 2, x2, y2, k3);
    Put(v + 3, x1, y2, k4);
    // Closes the outline strip; in the filled fan it only adds a triangle without area.
    Put(v + 4, x1, y1, k1);
    if (!outline) return;
    // A strip leaves its corner pixels unlit.
    Vertex24* p = Alloc24(PRIM_POINTLIST, 4);
    if (!p) return;
    Put(p, x1, y1, k1);
    Put(p + 1, x2, y1, k2);
    Put(p + 2, x2, y2, k3);
    Put(p + 3, x1, y2, k4);
}

void Draw_RoundRect(float x1, float y1, float x2, float y2, float xradius, float yradius, bool outline)
{
    const uint32_t c = Draw_State().packedColour;
    Draw_RoundRectColour(x1, y1, x2, y2, xradius, yradius, c, c, outline);
}

void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float xradius, float yradius, uint32_t centre,
                          uint32_t edge, bool outline)
{
    // Ordered and nudged here, before the helper offsets both corners; Draw_Rectangle offsets only
    // the second.
    const float lx = std::min(x1, x2), ly = std::min(y1, y2);
    const float hx = Nudge(std::max(x1, x2)), hy = Nudge(std::max(y1, y2));
    RoundRectGradient(lx, ly, hx, hy, xradius, yradius, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline)
{
    const uint32_t c = Draw_State().packedColour;
    Draw_TriangleColour(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                         uint32_t c3, bool outline)
{
    Vertex24* v = Alloc24(outline ? PRIM_LINESTRIP : PRIM_TRIANGLELIST, outline ? 4 : 3);
    if (!v) return;
    Put(v, x1 + kOffset, y1 + kOffset, WithDrawAlpha(c1));
    Put(v + 1, x2 + kOffset, y2 + kOffset, WithDrawAlpha(c2));
    Put(v + 2, x3 + kOffset, y3 + kOffset, WithDrawAlpha(c3));
    // The outline needs a fourth point, equal to the first, to draw the third side.
    if (outline) v[3] = v[0];
}

void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline)
{
    const uint32_t c = Draw_State().packedColour;
    EllipseGradient(x1, y1, x2, y2, c, c, outline);
}

void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    EllipseGradient(x1, y1, x2, y2, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

void Draw_Circle(float x, float y, float r, bool outline) { Draw_Ellipse(x - r, y - r, x + r, y + r, outline); }

void Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline)
{
    Draw_EllipseColour(x - r, y - r, x + r, y + r, centre, edge, outline);
}

void Draw_Arrow(float x1, float y1, float x2, float y2, float size)
{
    const float dx = x2 - x1, dy = y2 - y1;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) return;
    // The head is never longer than the line itself.
    const float s = std::min(len, size);
    // The vector from the head's base to the tip; a third of it, turned a right angle, gives half
    // the base. From (0, 0) to (30, 0) with size 12, the tip is (31, 1) and the base corners are
    // (19, 5) and (19, -3).
    const float ux = dx * s / len, uy = dy * s / len;
    const uint32_t c = Draw_State().packedColour;
    if (Vertex16* line = Alloc16(PRIM_LINELIST, 2)) {
        Put(line, x1 + kOffset, y1 + kOffset, c);
        Put(line + 1, x2 + kOffset, y2 + kOffset, c);
    }
    Vertex24* head = Alloc24(PRIM_TRIANGLELIST, 3);
    if (!head) return;
    Put(head, x2 - ux - uy / 3 + 1, y2 - uy + ux / 3 + 1, c);
    Put(head + 1, x2 + kOffset, y2 + kOffset, c);
    Put(head + 2, x2 - ux + uy / 3 + 1, y2 - uy - ux / 3 + 1, c);
}

void Draw_Button(float x1, float y1, float x2, float y2, bool up)
{
    // Swapping the two shades makes the button look raised or pressed.
    const uint32_t light = up ? 0xFFFFFF : 0x808080, dark = up ? 0x808080 : 0xFFFFFF;
    // The two triangles split the box along the diagonal from top-right to bottom-left, with the
    // first shade on the top and left sides.
    Draw_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
    Draw_TriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
    // The face, in the current draw colour, covers the middle and leaves the shades visible as a
    // rim, so it must come last.
    Draw_Rectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, false);
}

void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                    uint32_t midColour, uint32_t maxColour, int direction, bool showBack, bool showBorder)
{
    if (showBack) {
        Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
        if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    // The clamp also keeps the blend amounts below within 0..1, which matters because Colour_Merge
    // does not clamp them.
    const float t = std::min(100.0f, std::max(0.0f, amount));
    // An empty bar shows at most the background drawn above.
    if (t == 0) return;
    const float f = t / 100.0f;
    // Shrinks the box towards the side the bar grows from: 1 keeps the x2 side, 2 the y1 side, 3
    // the y2 side and anything else the x1 side. An amount of 25 over x 0 to 100 leaves 0 to 25 by
    // default and 75 to 100 for 1.
    switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * f; break;
    case 2: y2 = y1 + (y2 - y1) * f; break;
    case 3: y1 = y2 - (y2 - y1) * f; break;
    default: x2 = x1 + (x2 - x1) * f; break;
    }
    // Two blends meeting at 50: an amount of 25 mixes minColour and midColour by 0.5, and 75 mixes
    // midColour and maxColour by 0.5.
    const uint32_t c =
        t > 50 ? Colour_Merge(midColour, maxColour, (t - 50) / 50) : Colour_Merge(minColour, midColour, t / 50);
    Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, false);
    // This border follows the filled part only; the one around the whole bar is drawn with the
    // background.
    if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}
