// A path's control points and the polyline derived from them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Path/Path.h"

using DataFormat::ReadF32;
using DataFormat::ReadI32;

namespace {

// Keeps a path's control points and turns them into the polyline that positions are read from.
// Changes to the points, kind, closed flag or precision end in Recompute, which rebuilds the
// polyline and the running distance at each of its points; Clear empties both instead. A straight
// path copies its control points, and a smooth one cuts quadratic curves into short pieces.
// GetPosition then maps a fraction of the total length to a place and speed on that polyline.
constexpr float kPi = 3.1415927f;
// Control legs no longer than this (squared) are not subdivided further.
constexpr float kFlatLeg = 16.0f;
// The finest precision a script can set. A file keeps whatever precision it stores, but
// subdivides no finer than this: each level doubles the points and deepens the recursion.
constexpr int32_t kFinestPrecision = 8;

PathPoint Mid(const PathPoint& a, const PathPoint& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}
// The quadratic curve's midpoint (a + 2b + c) / 4.
PathPoint CurveMid(const PathPoint& a, const PathPoint& b, const PathPoint& c)
{
    return {(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4, (a.speed + 2 * b.speed + c.speed) / 4};
}
// The squared length, which saves a root; the limit of 16 it is compared with stands for a leg of
// 4.
float Leg(const PathPoint& a, const PathPoint& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

}  // namespace

bool CPath::Load(const uint8_t* record, size_t size)
{
    using namespace DataFormat;
    if (size < PATH_RECORD_BYTES) return false;
    const int32_t count = ReadI32(record + PATH_POINT_COUNT);
    // Dividing the space that is left, not multiplying the count, avoids an overflow. Both checks
    // come before any member is written, so a refused record leaves the path unchanged.
    if (count < 0 || size_t(count) > (size - PATH_RECORD_BYTES) / PATH_POINT_BYTES) return false;
    // Stored as it comes; Recompute treats any value other than 1 as straight.
    m_kind = ReadI32(record + PATH_KIND);
    m_closed = ReadI32(record + PATH_CLOSED) != 0;
    m_precision = ReadI32(record + PATH_PRECISION);
    m_points.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = record + PATH_RECORD_BYTES + size_t(i) * PATH_POINT_BYTES;
        m_points[size_t(i)] = {ReadF32(p), ReadF32(p + 4), ReadF32(p + 8)};
    }
    Recompute();
    return true;
}

void CPath::Assign(const CPath& source)
{
    m_kind = source.m_kind;
    m_closed = source.m_closed;
    m_precision = source.m_precision;
    m_points = source.m_points;
    m_points.shrink_to_fit();
    Recompute();
}

void CPath::Append(const CPath* source)
{
    // Only the points are taken over; this path keeps its own kind, closed flag and precision.
    if (!source || source->m_points.empty()) return;
    // A copy first: the source may be this path.
    const std::vector<PathPoint> added = source->m_points;
    m_points.insert(m_points.end(), added.begin(), added.end());
    Recompute();
}

int32_t CPath::AddPoint(float x, float y, float speed)
{
    const int32_t n = GetCount();
    InsertPoint(n, x, y, speed);
    return n;
}

void CPath::InsertPoint(int32_t n, float x, float y, float speed)
{
    // n may equal the count, which appends; AddPoint relies on that.
    if (n < 0 || n > GetCount()) return;
    // Reserves five spare places, so that adding points one by one does not reallocate each time.
    if (m_points.capacity() < m_points.size() + 1) m_points.reserve(m_points.size() + 1 + 5);
    m_points.insert(m_points.begin() + n, PathPoint{x, y, speed});
    Recompute();
}

void CPath::ChangePoint(int32_t n, float x, float y, float speed)
{
    if (n < 0 || n >= GetCount()) return;
    m_points[size_t(n)] = {x, y, speed};
    Recompute();
}

void CPath::DeletePoint(int32_t n)
{
    if (n < 0 || n >= GetCount()) return;
    m_points.erase(m_points.begin() + n);
    Recompute();
}

void CPath::Clear()
{
    // The kind, closed flag and precision survive, which is why the planners set kind and closed
    // themselves after clearing.
    m_points = {};
    m_computed = {};
    m_length = 0.0f;
}

void CPath::SetPoints(std::vector<PathPoint> points)
{
    m_points = std::move(points);
    Recompute();
}

void CPath::Reverse()
{
    if (m_points.size() < 2) return;
    std::reverse(m_points.begin(), m_points.end());
    Recompute();
}

void CPath::Shift(float dx, float dy)
{
    for (PathPoint& p : m_points) p.x += dx, p.y += dy;
    Recompute();
}

template <typename Change>
void CPath::AboutCentre(Change change)
{
    // These start values let any ordinary point replace them. For an empty path they cancel out to
    // a centre of 0, and there is nothing to change.
    float minX = 100000000.0f, minY = 100000000.0f, maxX = -100000000.0f, maxY = -100000000.0f;
    for (const PathPoint& p : m_points) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // The middle of the extremes, not the average of the points: x values 0, 10 and 40 give 20.
    const float cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
    for (PathPoint& p : m_points) {
        float x = p.x - cx, y = p.y - cy;
        change(&x, &y);
        p.x = x + cx, p.y = y + cy;
    }
    Recompute();
}

void CPath::Flip()
{
    // With y values 0, 10 and 40 the centre is 20, and they become 40, 30 and 0.
    AboutCentre([](float*, float* y) { *y = -*y; });
}

void CPath::Mirror()
{
    AboutCentre([](float* x, float*) { *x = -*x; });
}

void CPath::Rotate(float degrees)
{
    const float r = degrees * kPi / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    AboutCentre([c, s](float* x, float* y) {
        // Positive degrees turn counter-clockwise on screen: at 90, (1, 0) becomes (0, -1), which
        // is up. The new x waits in a local because the y line still needs the old one.
        const float nx = c * *x + s * *y;
        *y = c * *y - s * *x;
        *x = nx;
    });
}

void CPath::Rescale(float sx, float sy)
{
    // A negative factor mirrors as well as scales.
    AboutCentre([sx, sy](float* x, float* y) { *x *= sx, *y *= sy; });
}

void CPath::SetKind(int32_t kind)
{
    // Unknown kinds fall back to 0, straight.
    m_kind = kind == 0 || kind == 1 ? kind : 0;
    Recompute();
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    Recompute();
}

void CPath::SetPrecision(int32_t precision)
{
    m_precision = std::clamp(precision, 0, kFinestPrecision);
    Recompute();
}

const PathPoint& CPath::GetPoint(int32_t n) const
{
    static const PathPoint none{0.0f, 0.0f, 1.0f};
    // The result refers into the point list, so it must not be kept across a change to the path.
    return n >= 0 && n < GetCount() ? m_points[size_t(n)] : none;
}

void CPath::AddComputed(const PathPoint& p)
{
    if (m_computed.capacity() < m_computed.size() + 1) m_computed.reserve(m_computed.size() + 1 + 10);
    m_computed.push_back({p.x, p.y, p.speed, 0.0f});
}

// Distances are filled in last, in one pass, because the points are added with a distance of 0.
void CPath::Recompute()
{
    m_computed.clear();
    if (m_kind == 1) {
        ComputeSmooth();
    } else {
        for (const PathPoint& p : m_points) AddComputed(p);
        // Repeating the first point makes the closing leg part of the length: a square with sides
        // of 10 measures 40 closed and 30 open.
        if (m_closed && !m_points.empty()) AddComputed(m_points.front());
    }
    float distance = 0.0f;
    for (size_t i = 0; i < m_computed.size(); ++i) {
        if (i > 0) {
            const double dx = double(m_computed[i].x) - m_computed[i - 1].x;
            const double dy = double(m_computed[i].y) - m_computed[i - 1].y;
            distance += float(std::sqrt(dx * dx + dy * dy));
        }
        m_computed[i].distance = distance;
    }
    m_length = m_computed.empty() ? 0.0f : m_computed.back().distance;
}

// Each three neighbouring control points give one curve, from the middle of the first leg to the
// middle of the second, pulled towards the point between them. Since each curve ends where the
// next begins, the pieces join smoothly.
void CPath::ComputeSmooth()
{
    const int32_t n = GetCount();
    if (n == 0) return;
    if (!m_closed) AddComputed(m_points[0]);
    // A closed path wraps round and has a curve for each point, an open one two fewer: 5 points
    // give 5 or 3. An open path of one or two points has none and keeps just its ends.
    const int32_t last = m_closed ? n - 1 : n - 3;
    for (int32_t i = 0; i <= last; ++i) {
        const PathPoint& p0 = m_points[size_t(i % n)];
        const PathPoint& p1 = m_points[size_t((i + 1) % n)];
        const PathPoint& p2 = m_points[size_t((i + 2) % n)];
        // At precision 0 no curve is computed, so an open path becomes the straight line between
        // its ends.
        if (m_precision <= 0) continue;
        // The middle point added below is the first level: precision 1 leaves a depth of 0 and
        // adds only that point, precision 4 leaves 3.
        const int32_t depth = std::min(m_precision, kFinestPrecision) - 1;
        // For (0, 0), (100, 0) and (100, 100), a is (50, 0), c is (100, 50) and m is (87.5, 12.5).
        const PathPoint a = Mid(p0, p1), c = Mid(p1, p2), m = CurveMid(a, p1, c);
        // The order of these three lines is the order along the curve: the points before m, m
        // itself, then those after it. A half whose leg is short enough is left as a straight
        // line.
        if (Leg(p1, a) > kFlatLeg) Subdivide(depth, a, Mid(a, p1), m);
        AddComputed(m);
        if (Leg(p1, c) > kFlatLeg) Subdivide(depth, m, Mid(p1, c), c);
    }
    // Closed at precision 0 nothing was computed, so there is no first point to repeat.
    if (m_closed) {
        if (!m_computed.empty()) {
            const PathComputedPoint first = m_computed.front();
            AddComputed({first.x, first.y, first.speed});
        }
    } else {
        // The curves of an open path stop at the middle of the last leg, so the true end point is
        // added here, as the first one was above.
        AddComputed(m_points[size_t(n - 1)]);
    }
}

void CPath::Subdivide(int32_t depth, PathPoint a, PathPoint b, PathPoint c)
{
    // Adds the points strictly between a and c, in order: the first half by recursion, the second
    // by going round again with m as its start. A depth of 3 adds at most 7 points, and each
    // further level doubles that and adds one.
    while (depth > 0) {
        const PathPoint m = CurveMid(a, b, c);
        if (Leg(b, a) > kFlatLeg) Subdivide(depth - 1, a, Mid(a, b), m);
        AddComputed(m);
        if (Leg(b, c) <= kFlatLeg) return;
        a = m;
        b = Mid(b, c);
        --depth;
    }
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const
{
    if (m_computed.empty()) {
        *x = 0.0f, *y = 0.0f, *speed = 100.0f;
        return;
    }
    const auto put = [&](const PathComputedPoint& p) { *x = p.x, *y = p.y, *speed = p.speed; };
    // With no length there is no fraction to measure, so the first point stands for the whole
    // path.
    if (m_computed.size() == 1 || m_length == 0.0f) return put(m_computed.front());
    t = std::clamp(t, 0.0f, 1.0f);
    if (t == 0.0f) return put(m_computed.front());
    if (t == 1.0f) return put(m_computed.back());
    const float d = m_length * t;
    // Finds the segment that holds d, stopping at the last one so that i + 1 stays valid. For (0,
    // 0), (10, 0), (10, 30) the length is 40; t = 0.5 gives d = 20, the second segment and a third
    // of the way along it, (10, 10).
    size_t i = 0;
    while (i + 2 < m_computed.size() && d >= m_computed[i + 1].distance) ++i;
    const PathComputedPoint& a = m_computed[i];
    const PathComputedPoint& b = m_computed[i + 1];
    put(a);
    // Two points in the same place would divide by zero; the first of them is used as it is.
    if (b.distance != a.distance) {
        const float f = (d - a.distance) / (b.distance - a.distance);
        *x += (b.x - a.x) * f;
        *y += (b.y - a.y) * f;
        *speed += (b.speed - a.speed) * f;
    }
}

float CPath::GetX(float t) const
{
    float x, y, s;
    // Each single-value getter runs the whole lookup, so a caller that needs more than one value
    // does better with GetPosition.
    GetPosition(t, &x, &y, &s);
    return x;
}

float CPath::GetY(float t) const
{
    float x, y, s;
    GetPosition(t, &x, &y, &s);
    return y;
}

float CPath::GetSpeed(float t) const
{
    float x, y, s;
    GetPosition(t, &x, &y, &s);
    return s;
}
