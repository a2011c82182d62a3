// Per-pixel collision tests. Each maps room pixels into a frame's mask space (through the
// instance's position, origin, scale and angle) and stops at the first solid pixel found.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "runner/Code/ValueCompare.h"
#include "runner/Base/Profiler.h"
#include "runner/Sprite/Sprite.h"

namespace {

constexpr double kPi = 3.1415927;
// In degrees. The shape tests treat a smaller angle as unrotated, while the two-sprite tests
// decide this with Near and Math_Epsilon.
constexpr float kShapeAngleEpsilon = 0.0001f;

bool Near(float value, float target) { return std::fabs(double(value) - target) <= Math_Epsilon; }

// A sprite frame ready for lookups: its mask (null: every pixel of the image is solid).
struct Frame {
    const CSprite* sprite;
    const CollisionMask* mask;

    // The mask is one byte per pixel, row by row: in a sprite 10 wide, pixel (3, 2) is byte 23.
    // Without the bounds test first, x = 10 would read the next row.
    bool Solid(int32_t lx, int32_t ly) const
    {
        if (lx < 0 || ly < 0 || lx >= sprite->width || ly >= sprite->height) return false;
        if (!mask) return true;
        const size_t at = size_t(ly) * size_t(sprite->width) + size_t(lx);
        return at < mask->bytes.size() && mask->bytes[at] != 0;
    }
    // Float local points are compared with the image before they are truncated.
    bool SolidAt(double lx, double ly) const
    {
        // Truncating first would turn -0.4 into column 0 and accept it. Written as a negated
        // whole, the test also rejects NaN before the integer casts.
        if (!(lx >= 0 && ly >= 0 && lx < sprite->width && ly < sprite->height)) return false;
        return Solid(int32_t(lx), int32_t(ly));
    }
};

// The result borrows the sprite and its mask, so it must not outlive them. LoadFileMasks runs
// first so that MaskFor looks at loaded masks.
Frame FrameOf(CSprite* sprite, int32_t frame)
{
    sprite->LoadFileMasks();
    return {sprite, sprite->MaskFor(frame)};
}

// Rotation of room offsets into image axes.
struct Turn {
    double c, s;
    explicit Turn(float angle)
    {
        // With the angle negated, 90 degrees gives c near 0 and s near -1, so a room offset of (0,
        // -10), ten pixels up, becomes local (10, 0): positive angles turn the image
        // counter-clockwise on a y-down screen.
        const double theta = -double(angle) * kPi / 180.0;
        c = std::cos(theta);
        s = std::sin(theta);
    }
};

// An instance's mapping from room pixels into its frame: unturned, a column maps to one local
// x and a row to one local y; turned, both come from the rotation.
struct InstanceMap {
    // Held by reference, so the Frame has to live at least as long as the map.
    const Frame& frame;
    double X, Y, xs, ys, xo, yo;
    bool turned;
    Turn turn;

    // With mirrorShift, scale -1 at x = 100 and origin 0 map pixel 99 to local 0 and pixel 100 to
    // -1, outside. Without it pixel 100 would be local 0 and the mirrored image would start one
    // pixel further right.
    InstanceMap(const Frame& f, const SpritePlacement& p, bool rotated, bool mirrorShift)
        : frame(f),
          X(mirrorShift && p.xscale < 0 ? double(p.x) - 1 : p.x),
          Y(mirrorShift && p.yscale < 0 ? double(p.y) - 1 : p.y),
          xs(p.xscale),
          ys(p.yscale),
          xo(f.sprite->xOrigin),
          yo(f.sprite->yOrigin),
          turned(rotated),
          turn(p.angle)
    {
    }
    // The inverse of placing the image, so the scale must not be zero; both sprite tests check
    // ScalesUsable before they build a map.
    double ColumnX(double x) const { return (x - X) / xs + xo; }
    double RowY(double y) const { return (y - Y) / ys + yo; }
    bool InColumn(double lx) const { return lx >= 0 && lx < frame.sprite->width; }
    // Mask rows of `count` room rows from `first` (-1: outside the image). The inclusive test
    // truncates before the bounds test, the centred one after.
    std::vector<int32_t> Rows(double first, int32_t count, bool truncateFirst) const
    {
        std::vector<int32_t> rows(size_t(std::max(count, 0)));
        for (int32_t j = 0; j < count; ++j) {
            const double ly = RowY(first + j);
            const double t = std::trunc(ly);
            const bool inside = truncateFirst ? t >= 0 && t < frame.sprite->height : ly >= 0 && ly < frame.sprite->height;
            rows[size_t(j)] = inside ? int32_t(t) : -1;
        }
        return rows;
    }
    bool SolidRow(int32_t lx, int32_t row) const { return row >= 0 && frame.Solid(lx, row); }
    bool SolidTurned(double x, double y) const
    {
        const double dx = x - X, dy = y - Y;
        // The rotation is undone before the scale because the scale runs along the image's own
        // axes; the origin is added last, in image pixels.
        return frame.SolidAt((dx * turn.c + dy * turn.s) / xs + xo, (dy * turn.c - dx * turn.s) / ys + yo);
    }
};

bool ScalesUsable(const SpritePlacement& a, const SpritePlacement& b)
{
    return a.xscale != 0 && a.yscale != 0 && b.xscale != 0 && b.yscale != 0;
}

// The local point of a shape test: offsets from the pixel grid's corner of the position.
struct ShapeFrame {
    Frame frame;
    const SpritePlacement& at;
    Turn turn;

    ShapeFrame(CSprite* sprite, const SpritePlacement& placement)
        : frame(FrameOf(sprite, placement.frame)), at(placement), turn(placement.angle)
    {
    }
    bool Transformed() const
    {
        return at.xscale != 1 || at.yscale != 1 || std::fabs(at.angle) >= kShapeAngleEpsilon;
    }
    bool RotatedScaled(double px, double py) const
    {
        // Taking half a pixel off the position samples each pixel at its centre. Unscaled, with
        // origin 0, pixel 10 gives 0.1 for x = 10.4 and reads column 0; for x = 10.6 it gives
        // -0.1, and the image starts at pixel 11.
        const double dx = px - (double(at.x) - 0.5), dy = py - (double(at.y) - 0.5);
        // Floor sends -0.1 to -1, which SolidAt rejects; truncation would fold it into column 0.
        const double lx = std::floor((dx * turn.c + dy * turn.s) / at.xscale + frame.sprite->xOrigin);
        const double ly = std::floor((dy * turn.c - dx * turn.s) / at.yscale + frame.sprite->yOrigin);
        return frame.SolidAt(lx, ly);
    }
    bool RectPixel(int32_t px, int32_t py) const
    {
        if (Transformed()) return RotatedScaled(px, py);
        const double dx = px - (double(at.x) - 0.5), dy = py - (double(at.y) - 0.5);
        // Here the offsets are truncated towards zero, so -0.1 reads column 0, unlike the floor in
        // RotatedScaled.
        return frame.SolidAt(std::trunc(dx + frame.sprite->xOrigin), std::trunc(dy + frame.sprite->yOrigin));
    }
};

// Whole pixels of the box's and the shape's overlap, ends inclusive.
struct PixelSpan {
    // A from greater than to means no pixels, so a loop over the span doesn't run.
    int32_t from, to;
};
PixelSpan Overlap(float boxLow, float boxHigh, float low, float high)
{
    const double lo = std::max(double(boxLow), double(std::min(low, high)));
    const double hi = std::min(double(boxHigh), double(std::max(low, high)));
    // Spans far outside the int range hold no mask pixel anyway.
    if (!(lo <= hi) || lo < -2e9 || hi > 2e9) return {1, 0};
    return {int32_t(std::trunc(lo)), int32_t(std::trunc(hi))};
}

}  // namespace

bool CSprite::PreciseCollision(const SpritePlacement& mine, CSprite* other, const SpritePlacement& theirs)
{
    const ProfilerScope profile(kProfilePhase, kPhase_PreciseCollision);
    if (!other || frameCount <= 0 || other->frameCount <= 0 || !ScalesUsable(mine, theirs)) return false;
    const Frame a = FrameOf(this, mine.frame), b = FrameOf(other, theirs.frame);
    const PixelSpan xs = Overlap(mine.box.left, mine.box.right, theirs.box.left, theirs.box.right);
    const PixelSpan ys = Overlap(mine.box.top, mine.box.bottom, theirs.box.top, theirs.box.bottom);
    if (xs.from > xs.to || ys.from > ys.to) return false;

    const bool unit = Near(mine.xscale, 1) && Near(mine.yscale, 1) && Near(theirs.xscale, 1) &&
                      Near(theirs.yscale, 1) && Near(mine.angle, 0) && Near(theirs.angle, 0);
    // These offsets turn a room pixel into a local one with a single addition: origin 8 at x =
    // 100.3 gives 8 - 100 = -92, so room pixel 95 is local 3.
    if (unit) {
        // Integer arithmetic only: the common case.
        const int32_t ax = xOrigin - int32_t(std::nearbyint(mine.x)), ay = yOrigin - int32_t(std::nearbyint(mine.y));
        const int32_t bx = other->xOrigin - int32_t(std::nearbyint(theirs.x));
        const int32_t by = other->yOrigin - int32_t(std::nearbyint(theirs.y));
        for (int32_t x = xs.from; x <= xs.to; ++x)
            for (int32_t y = ys.from; y <= ys.to; ++y)
                if (a.Solid(x + ax, y + ay) && b.Solid(x + bx, y + by)) return true;
        return false;
    }
    // One flag serves both maps, so an unturned sprite also goes through the rotation when its
    // partner is turned.
    const bool rotated = !Near(mine.angle, 0) || !Near(theirs.angle, 0);
    // Negative scales mirror about the pixel before the position.
    const InstanceMap ma(a, mine, rotated, true), mb(b, theirs, rotated, true);
    if (!rotated) {
        // Unturned, a column maps to one mask column and a row to one mask row in each sprite.
        const int32_t height = ys.to - ys.from + 1;
        const std::vector<int32_t> rowsA = ma.Rows(ys.from, height, true), rowsB = mb.Rows(ys.from, height, true);
        for (int32_t x = xs.from; x <= xs.to; ++x) {
            // Truncated before InColumn, to match the truncateFirst rows: -0.4 still counts as
            // column 0.
            const int32_t la = int32_t(std::trunc(ma.ColumnX(x))), lb = int32_t(std::trunc(mb.ColumnX(x)));
            if (!ma.InColumn(la) || !mb.InColumn(lb)) continue;
            for (int32_t j = 0; j < height; ++j)
                if (ma.SolidRow(la, rowsA[size_t(j)]) && mb.SolidRow(lb, rowsB[size_t(j)])) return true;
        }
        return false;
    }
    for (int32_t x = xs.from; x <= xs.to; ++x)
        for (int32_t y = ys.from; y <= ys.to; ++y)
            if (ma.SolidTurned(x, y) && mb.SolidTurned(x, y)) return true;
    return false;
}

bool CSprite::PreciseCollisionCentred(const SpritePlacement& mine, CSprite* other, const SpritePlacement& theirs)
{
    const ProfilerScope profile(kProfilePhase, kPhase_PreciseCollision);
    if (!other || !ScalesUsable(mine, theirs)) return false;
    const Frame a = FrameOf(this, mine.frame), b = FrameOf(other, theirs.frame);
    // Samples sit on pixel centres. Left edges 10.2 and 12.7 with a nearest right edge of 20.3
    // give x0 = 12.5 and x1 = 21, so the loop visits 12.5 to 20.5.
    const double x0 = std::floor(std::max(double(mine.box.left), double(theirs.box.left))) + 0.5;
    const double x1 = std::ceil(std::min(double(mine.box.right), double(theirs.box.right)));
    const double y0 = std::floor(std::max(double(mine.box.top), double(theirs.box.top))) + 0.5;
    const double y1 = std::ceil(std::min(double(mine.box.bottom), double(theirs.box.bottom)));
    // Boxes far outside the int range hold no mask pixel anyway.
    if (!(x1 - x0 < 4e9 && y1 - y0 < 4e9)) return false;
    // Turning is decided per sprite here. Pixel centres need no mirror shift: scale -1 at x = 100
    // with origin 0 maps 99.5 to 0.5, inside, and 100.5 to -0.5, outside.
    const InstanceMap ma(a, mine, !Near(mine.angle, 0), false), mb(b, theirs, !Near(theirs.angle, 0), false);
    // Counts the centres below y1: from 12.5 to 21 the 8.5 rounds up to 9 rows, 12.5 to 20.5.
    const int32_t height = y1 > y0 ? int32_t(std::ceil(y1 - y0)) : 0;
    // A turned map gets an empty list; its rows are not looked up, since SolidTurned takes their
    // place.
    const std::vector<int32_t> rowsA = ma.Rows(y0, ma.turned ? 0 : height, false);
    const std::vector<int32_t> rowsB = mb.Rows(y0, mb.turned ? 0 : height, false);
    for (double x = x0; x < x1; x += 1) {
        const double la = ma.ColumnX(x), lb = mb.ColumnX(x);
        if ((!ma.turned && !ma.InColumn(la)) || (!mb.turned && !mb.InColumn(lb))) continue;
        double y = y0;
        for (int32_t j = 0; j < height; ++j, y += 1) {
            const bool inA = ma.turned ? ma.SolidTurned(x, y) : ma.SolidRow(int32_t(la), rowsA[size_t(j)]);
            if (inA && (mb.turned ? mb.SolidTurned(x, y) : mb.SolidRow(int32_t(lb), rowsB[size_t(j)]))) return true;
        }
    }
    return false;
}

bool CSprite::PreciseCollisionPoint(const SpritePlacement& at, int32_t px, int32_t py)
{
    // Built before masksBuilt is read, because its constructor calls LoadFileMasks; the other
    // shape tests keep the same order. Without built masks the answer is a hit, with no pixel
    // examined.
    const ShapeFrame s(this, at);
    if (!masksBuilt) return true;
    if (frameCount <= 0) return false;
    if (std::fabs(at.angle) >= kShapeAngleEpsilon) return s.RotatedScaled(px, py);
    const double dx = px - (double(at.x) - 0.5), dy = py - (double(at.y) - 0.5);
    return s.frame.SolidAt(std::floor(dx / at.xscale + xOrigin), std::floor(dy / at.yscale + yOrigin));
}

bool CSprite::PreciseCollisionRect(const SpritePlacement& at, SpriteRect rect)
{
    const ShapeFrame s(this, at);
    if (!masksBuilt) return true;
    if (frameCount <= 0) return false;
    const PixelSpan xs = Overlap(at.box.left, at.box.right, rect.left, rect.right);
    const PixelSpan ys = Overlap(at.box.top, at.box.bottom, rect.top, rect.bottom);
    for (int32_t y = ys.from; y <= ys.to; ++y)
        for (int32_t x = xs.from; x <= xs.to; ++x)
            if (s.RectPixel(x, y)) return true;
    return false;
}

bool CSprite::PreciseCollisionLine(const SpritePlacement& at, float x1, float y1, float x2, float y2)
{
    // PreciseCollisionRect accepts the flat rectangle with its ends in either order. What remains
    // differs on both axes, so the slope below doesn't divide by zero.
    if (x1 == x2 || y1 == y2) return PreciseCollisionRect(at, {x1, y1, x2, y2});
    const ShapeFrame s(this, at);
    if (!masksBuilt) return true;
    if (frameCount <= 0) return false;
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    // Stepping along the longer axis moves the other by at most one pixel per step, so the line
    // has no gaps: (0, 0) to (4, 10) walks y with a slope of 0.4.
    const bool alongY = std::fabs(dx) < std::fabs(dy);
    // Walk the longer axis from the lower end, over the part inside the box on that axis.
    double a1 = alongY ? y1 : x1, a2 = alongY ? y2 : x2, b1 = alongY ? x1 : y1, b2 = alongY ? x2 : y2;
    if (a2 < a1) {
        std::swap(a1, a2);
        std::swap(b1, b2);
    }
    const double boxLow = alongY ? at.box.top : at.box.left, boxHigh = alongY ? at.box.bottom : at.box.right;
    const double from = std::max(a1, boxLow), to = std::min(a2, boxHigh);
    if (!(from <= to) || from < -2e9 || to > 2e9) return false;
    const double slope = (b2 - b1) / (a2 - a1);
    for (int32_t a = int32_t(std::trunc(from)); a <= int32_t(std::trunc(to)); ++a) {
        // Measured from the line's own end, not the clipped start, so clipping doesn't shift the
        // line.
        const double b = b1 + (a - a1) * slope;
        if (alongY ? s.RotatedScaled(b, a) : s.RotatedScaled(a, b)) return true;
    }
    return false;
}

bool CSprite::PreciseCollisionEllipse(const SpritePlacement& at, SpriteRect rect)
{
    const ShapeFrame s(this, at);
    if (!masksBuilt) return true;
    if (frameCount <= 0) return false;
    const double l = std::min(rect.left, rect.right), r = std::max(rect.left, rect.right);
    const double t = std::min(rect.top, rect.bottom), b = std::max(rect.top, rect.bottom);
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    const PixelSpan xs = Overlap(at.box.left, at.box.right, rect.left, rect.right);
    const PixelSpan ys = Overlap(at.box.top, at.box.bottom, rect.top, rect.bottom);
    // Works on whole pixel coordinates, edge included: for a rectangle 0..10 by 0..4, (1, 1) gives
    // 0.64 + 0.25 and is inside, (0, 0) gives 2 and is not.
    const auto inside = [&](int32_t x, int32_t y) {
        // A flat ellipse is its axis.
        const double ex = rx > 0 ? (x - cx) / rx : (x == cx ? 0.0 : 2.0);
        const double ey = ry > 0 ? (y - cy) / ry : (y == cy ? 0.0 : 2.0);
        return ex * ex + ey * ey <= 1.0;
    };
    const bool transformed = s.Transformed();
    for (int32_t y = ys.from; y <= ys.to; ++y)
        for (int32_t x = xs.from; x <= xs.to; ++x) {
            if (!inside(x, y)) continue;
            const bool hit = transformed ? s.RotatedScaled(x, y)
                                         : s.frame.SolidAt(double(x) - at.x + xOrigin, double(y) - at.y + yOrigin);
            if (hit) return true;
        }
    return false;
}
