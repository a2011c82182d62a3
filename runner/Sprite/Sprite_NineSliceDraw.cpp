// Nine-slice drawing: plain stretching goes straight into the batch as 54 vertices; any tiled
// edge or centre goes through geometry built once per (size, frame, sprite) and only moved on
// later draws.
#include <algorithm>
#include <cmath>
#include <utility>

#include "runner/Graphics/Colour.h"
#include "runner/Graphics/Draw_Internal.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/SpriteKind.h"
#include "runner/Sprite/Sprite_DrawInternal.h"

namespace {
constexpr float kDegToRad = 3.1415927f / 180.0f;

// One axis of the nine cells for a signed target span: the sign (a negative span mirrors), the
// band widths before and after the centre, the centre's stretch factor, the four source
// columns (or rows) and the origin scaled to the span. Borders that leave no centre give a
// factor of 0, so nothing is ever divided by zero.
struct Axis {
    float sign = 1, span = 0, first = 0, last = 0, stretch = 0, centre = 0, origin = 0;
    float src[4] = {};
};

Axis AxisFor(float signedSpan, int32_t lead, int32_t trail, int32_t full, int32_t origin)
{
    Axis a;
    a.sign = signedSpan < 0 ? -1.0f : 1.0f;
    a.span = signedSpan < 0 ? -signedSpan : signedSpan;
    const float L = float(lead), R = float(trail), size = float(full);
    a.centre = size - L - R;
    a.stretch = a.centre != 0 ? (a.span - L - R) / a.centre : 0.0f;
    if (a.span < L) {
        a.first = a.span, a.last = 0, a.stretch = 0;
    } else if (a.span < L + R) {
        a.first = L, a.last = a.span - L, a.stretch = 0;
    } else {
        a.first = L, a.last = R;
    }
    const float src[4] = {0, a.first, a.first + a.centre, a.first + a.centre + a.last};
    std::copy(src, src + 4, a.src);
    a.origin = size != 0 ? (a.span / size) * float(origin) * a.sign : 0.0f;
    return a;
}

// Places local points: offset only when unrotated, else turned about (x, y).
struct Placer {
    float x, y, c = 1, s = 0;
    bool turned = false;
    Placer(float px, float py, float angle) : x(px), y(py)
    {
        if (angle != 0) {
            turned = true;
            c = std::cos(angle * kDegToRad), s = std::sin(angle * kDegToRad);
        }
    }
    void Put(float lx, float ly, float* ox, float* oy) const
    {
        if (!turned) {
            *ox = lx + x, *oy = ly + y;
        } else {
            *ox = x + lx * c + ly * s;
            *oy = y - lx * s + ly * c;
        }
    }
};

// The six corner indices of a cell (TL 0, TR 1, BL 2, BR 3) in emission order: one winding
// while unmirrored or mirrored both ways, the other when mirrored on one axis.
const int* CellOrder(bool sameSign)
{
    static const int same[6] = {0, 1, 2, 2, 1, 3};
    static const int flipped[6] = {2, 1, 0, 3, 1, 2};
    return sameSign ? same : flipped;
}

int CellMode(const CNineSliceData* n, int row, int col)
{
    if (row == 1 && col == 1) return n->tileModes[4];
    if (row == 0 && col == 1) return n->tileModes[1];
    if (row == 2 && col == 1) return n->tileModes[3];
    if (row == 1 && col == 0) return n->tileModes[0];
    if (row == 1 && col == 2) return n->tileModes[2];
    return NINESLICE_STRETCH;
}

bool AllStretch(const CNineSliceData* n)
{
    for (int m : n->tileModes)
        if (m != NINESLICE_STRETCH) return false;
    return true;
}

// Appends one quad (g0, k0)-(g1, k1) with texture rectangle (u0, v0)-(u1, v1), mirrored.
void AddQuad(CNineSliceData* n, float g0, float k0, float g1, float k1, float u0, float v0, float u1, float v1,
             float sx, float sy)
{
    const float px[4] = {g0 * sx, g1 * sx, g0 * sx, g1 * sx}, py[4] = {k0 * sy, k0 * sy, k1 * sy, k1 * sy};
    const float pu[4] = {u0, u1, u0, u1}, pv[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 6; ++i) {
        const int c = CellOrder(sx == sy)[i];
        n->AddVertex(px[c], py[c], pu[c], pv[c]);
    }
}

// Cuts a cell's source span a0..a1 to the cropped image off..off + extent, and the span lo..hi
// it is drawn to in proportion; A0..A1 is the source left in crop coordinates. False when
// nothing is left.
bool CutToCrop(float a0, float a1, float off, float extent, float* lo, float* hi, float* A0, float* A1)
{
    if (off > a0) {
        *lo += (off - a0) / (a1 - a0) * (*hi - *lo);
        a0 = off;
        if (!(*lo < *hi)) return false;
    }
    *A0 = a0 - off, *A1 = a1 - off;
    if (!(*A0 <= extent)) return false;
    if (*A1 > extent) {
        *hi = *lo + (*hi - *lo) * (extent - *A0) / (*A1 - *A0);
        *A1 = extent;
        if (!(*lo < *hi)) return false;
    }
    return true;
}

// One span of a tiled cell: the copy's own part p0..p1 (of the tile size), with texture
// coordinates a0..a1, mirrored on odd copies, cut at the cell's end.
struct TileSpan {
    float start, end, t0, t1;
    bool live;
};

TileSpan SpanOf(int i, int mode, float cellStart, float cellEnd, float tile, float p0, float p1, float a0, float a1)
{
    const float base = cellStart + float(i) * tile;
    TileSpan s{base + p0, base + p1, a0, a1, true};
    if (mode == NINESLICE_MIRROR && (i & 1)) {
        s.start = base + tile - p1, s.end = base + tile - p0;
        std::swap(s.t0, s.t1);
    }
    if (s.start >= cellEnd) {
        s.live = false;
    } else if (s.end > cellEnd) {
        s.t1 = s.t0 + (s.t1 - s.t0) * (cellEnd - s.start) / (s.end - s.start);
        s.end = cellEnd;
    }
    return s;
}
}  // namespace

void CNineSliceData::Draw(float x, float y, float w, float h, float angle, uint32_t colour, float alpha,
                          int32_t frame, CSprite* sprite, bool ignoreOrigin)
{
    if (!sprite || !sprite->Kind().PageFrames() || sprite->frameCount <= 0) return;
    frame = SpriteDraw_Wrap(frame, sprite->frameCount);
    if (!AllStretch(this)) {
        if (dirty || cachedWidth != w || cachedHeight != h || cachedFrame != frame || cachedSprite != sprite->index)
            BuildGeometry(w, h, frame, sprite);
        DrawGeometry(x, y, angle, colour, alpha, frame, sprite, ignoreOrigin);
        return;
    }
    SpriteFrameSource src;
    if (!SpriteDraw_FrameSource(sprite, frame, &src)) return;
    const float width = float(sprite->width), height = float(sprite->height);
    const Axis ax = AxisFor(w, left, right, sprite->width, ignoreOrigin ? 0 : sprite->xOrigin);
    const Axis ay = AxisFor(h, top, bottom, sprite->height, ignoreOrigin ? 0 : sprite->yOrigin);
    const float sx = ax.sign, sy = ay.sign, ox = ax.origin, oy = ay.origin;
    float s[4], t[4];
    std::copy(ax.src, ax.src + 4, s);
    std::copy(ay.src, ay.src + 4, t);
    // The page holds only the cropped image.
    if (src.xoff > 0) {
        s[0] = src.xoff;
        for (int k = 1; k < 4; ++k) s[k] = std::max(s[k], src.xoff);
    }
    if (src.yoff > 0) {
        t[0] = src.yoff;
        for (int k = 1; k < 4; ++k) t[k] = std::max(t[k], src.yoff);
    }
    if (src.xoff + src.cw < width)
        for (float& v : s) v = std::min(v, src.xoff + src.cw);
    if (src.yoff + src.ch < height)
        for (float& v : t) v = std::min(v, src.yoff + src.ch);
    float u[4], v[4], X[4], Y[4];
    for (int k = 0; k < 4; ++k) {
        u[k] = (s[k] - src.xoff + src.px) * src.invWidth;
        v[k] = (t[k] - src.yoff + src.py) * src.invHeight;
    }
    X[0] = s[0], X[1] = s[1], X[2] = s[1] + (s[2] - s[1]) * ax.stretch, X[3] = X[2] + (s[3] - s[2]);
    Y[0] = t[0], Y[1] = t[1], Y[2] = t[1] + (t[2] - t[1]) * ay.stretch, Y[3] = Y[2] + (t[3] - t[2]);
    const Placer place(x, y, angle);
    float gx[4][4], gy[4][4];  // [row][column]
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) place.Put(X[c] * sx - ox, Y[r] * sy - oy, &gx[r][c], &gy[r][c]);
    auto* out = static_cast<Vertex24*>(VertexBuilder_Alloc(PRIM_TRIANGLELIST, src.texture, 24, 54));
    if (!out) return;
    const uint32_t packed = Colour_WithAlphaFloat(colour & 0xFFFFFF, alpha);
    const float z = GR_Depth;
    const int* order = CellOrder(sx == sy);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 6; ++i) {
                const int corner = order[i];
                const int gr = r + (corner >> 1), gc = c + (corner & 1);
                *out++ = Vertex24{u[gc], v[gr], packed, gx[gr][gc], gy[gr][gc], z};
            }
}

void CNineSliceData::BuildGeometry(float w, float h, int32_t frame, CSprite* sprite)
{
    cachedWidth = w, cachedHeight = h, cachedSprite = sprite->index, cachedFrame = frame;
    vertexCount = 0;
    positions.clear();
    texCoords.clear();
    dirty = false;
    SpriteFrameSource src;
    if (!SpriteDraw_FrameSource(sprite, frame, &src)) return;
    const Axis ax = AxisFor(w, left, right, sprite->width, sprite->xOrigin);
    const Axis ay = AxisFor(h, top, bottom, sprite->height, sprite->yOrigin);
    const float sx = ax.sign, sy = ay.sign;
    const float* s = ax.src;
    const float* t = ay.src;
    const float d2 = ax.first + ax.centre * ax.stretch, e2 = ay.first + ay.centre * ay.stretch;
    const float d[4] = {0, ax.first, d2, d2 + ax.last};
    const float e[4] = {0, ay.first, e2, e2 + ay.last};
    originX = ax.origin, originY = ay.origin;
    const float xoff = src.xoff, yoff = src.yoff, cw = src.cw, ch = src.ch;
    auto U = [&](float a) { return (a + src.px) * src.invWidth; };
    auto V = [&](float b) { return (b + src.py) * src.invHeight; };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int mode = CellMode(this, r, c);
            float a0 = s[c], a1 = s[c + 1], b0 = t[r], b1 = t[r + 1];
            float g0 = d[c], g1 = d[c + 1], k0 = e[r], k1 = e[r + 1];
            if (mode == NINESLICE_HIDDEN || a0 >= a1 || b0 >= b1 || a1 < xoff || b1 < yoff) continue;
            if (mode == NINESLICE_STRETCH) {
                float A0, A1, B0, B1;
                if (!CutToCrop(a0, a1, xoff, cw, &g0, &g1, &A0, &A1) || !CutToCrop(b0, b1, yoff, ch, &k0, &k1, &B0, &B1))
                    continue;
                AddQuad(this, g0, k0, g1, k1, U(A0), V(B0), U(A1), V(B1), sx, sy);
                continue;
            }
            const float tw = a1 - a0, th = b1 - b0;
            const bool single = mode == NINESLICE_SINGLE;
            const double nx = single ? 1 : std::ceil(double(g1 - g0) / tw);
            const double ny = single ? 1 : std::ceil(double(k1 - k0) / th);
            // The part of one copy that lies on the cropped image.
            float p0 = 0, p1 = tw, q0 = 0, q1 = th, A0, A1, B0, B1;
            if (!CutToCrop(a0, a1, xoff, cw, &p0, &p1, &A0, &A1) || !CutToCrop(b0, b1, yoff, ch, &q0, &q1, &B0, &B1))
                continue;
            // Copies past the cell's end are never live, so the counts need no further bound.
            for (int j = 0; j < ny; ++j) {
                const TileSpan row = SpanOf(j, mode, k0, k1, th, q0, q1, B0, B1);
                if (!row.live) break;
                for (int i = 0; i < nx; ++i) {
                    const TileSpan col = SpanOf(i, mode, g0, g1, tw, p0, p1, A0, A1);
                    if (!col.live) break;
                    AddQuad(this, col.start, row.start, col.end, row.end, U(col.t0), V(row.t0), U(col.t1), V(row.t1),
                            sx, sy);
                }
            }
        }
}

// The cache's own frame is drawn; the frame asked for only decided whether to rebuild.
void CNineSliceData::DrawGeometry(float x, float y, float angle, uint32_t colour, float alpha, int32_t /*frame*/,
                                  CSprite* sprite, bool ignoreOrigin)
{
    SpriteFrameSource src;
    if (vertexCount <= 0 || !SpriteDraw_FrameSource(sprite, cachedFrame, &src)) return;
    const uint32_t packed = Colour_WithAlphaFloat(colour & 0xFFFFFF, alpha);
    const float z = GR_Depth;
    const float ox = ignoreOrigin ? 0 : originX, oy = ignoreOrigin ? 0 : originY;
    const Placer place(x, y, angle);
    const int batch = (VertexBuilder_MaxBatchVerts() / 3) * 3;
    for (int at = 0; at < vertexCount; at += batch) {
        const int n = std::min(batch, vertexCount - at);
        auto* out = static_cast<Vertex24*>(VertexBuilder_Alloc(PRIM_TRIANGLELIST, src.texture, 24, n));
        if (!out) return;
        for (int i = 0; i < n; ++i) {
            const size_t k = size_t(at + i) * 2;
            float px, py;
            place.Put(positions[k] - ox, positions[k + 1] - oy, &px, &py);
            out[i] = Vertex24{texCoords[k], texCoords[k + 1], packed, px, py, z};
        }
    }
}
