/*
 * Evaluates animation curves by turning each channel's control points into a list of samples and
 * interpolating linearly between them. AnimCurveChannel_Evaluate first has
 * AnimCurveChannel_Rebuild remake the samples when they are stale; the rebuild picks linear,
 * Bezier or Catmull-Rom by the channel's type and then builds the index over the result.
 * Modification stamps link the two: a rebuild raises the channel's stamp to that of its newest
 * point, and later edits are found by comparing against it. Curves own their channels, channels
 * own their points, and g_AnimCurveTable gives curves their index.
 */
#include "runner/Sequence/AnimCurve.h"

#include <cmath>
#include <cstring>

#include "runner/Code/GC.h"
#include "runner/Code/RefString.h"
#include "runner/Platform/Console.h"
#include "runner/Sequence/Bisect.h"

EngineSlotTable<CAnimCurve> g_AnimCurveTable;

namespace {
// Catmull-Rom working copy of a channel's points, shared by every channel; never shrinks.
CurveSample* s_scratch = nullptr;
int32_t s_scratchCapacity = 0;

void RaiseToPointStamps(CAnimCurveChannel* channel)
{
    for (int32_t i = 0; i < channel->pointCount; ++i) {
        CCurvePoint* point = channel->points[i];
        if (point && point->modifiedStamp > channel->modifiedStamp) channel->modifiedStamp = point->modifiedStamp;
    }
}

void AppendPoint(CAnimCurveChannel* channel, float x, float y)
{
    CurveSample* s = AnimCurveChannel_AppendSample(channel);
    s->x = x;
    s->y = y;
}

void RebuildLinear(CAnimCurveChannel* channel)
{
    for (int32_t i = 0; i < channel->pointCount; ++i)
        if (CCurvePoint* p = channel->points[i]) AppendPoint(channel, p->posx, p->value);
}

// The caller returns on false with no samples made, and Evaluate then answers 0.
bool EnoughPoints(const CAnimCurveChannel* channel, const char* kindName)
{
    if (channel->pointCount >= 2) return true;
    g_ReleaseLog->Output("Cannot evaluate %s animation curve, a minimum of 2 points is required\n", kindName);
    return false;
}

void RebuildBezier(CAnimCurveChannel* channel)
{
    if (!EnoughPoints(channel, "bezier")) return;
    // In each segment t runs from 0 to just short of 1, since the next segment starts on the
    // shared point; the last point is added after the loop. Three points with 8 iterations give 2
    // * 16 + 1 = 33 samples.
    const int32_t steps = 2 * channel->iterations;
    for (int32_t k = 0; k + 1 < channel->pointCount; ++k) {
        const CCurvePoint* p = channel->points[k];
        const CCurvePoint* q = channel->points[k + 1];
        if (!p || !q) continue;
        const float x0 = p->posx, y0 = p->value;
        const float x1 = x0 + p->outDx, y1 = y0 + p->outDy;
        const float x3 = q->posx, y3 = q->value;
        const float x2 = x3 + q->inDx, y2 = y3 + q->inDy;
        for (int32_t j = 0; j < steps; ++j) {
            const float t = float(j) / float(steps);
            const float u = 1 - t;
            const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            AppendPoint(channel, a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3);
        }
    }
    const CCurvePoint* last = channel->points[channel->pointCount - 1];
    if (last) AppendPoint(channel, last->posx, last->value);
}

// The next knot lies the square root of the distance further on: 16 apart squares to 256, and 256
// ^ 0.25 is 4. Coinciding points would give equal knots and a division by zero in Blend, so their
// knots are set 0.1 apart instead (0.0001 ^ 0.25).
float Knot(float t, const CurveSample& a, const CurveSample& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    float squared = dx * dx + dy * dy;
    if (squared == 0) squared = 0.0001f;
    // |b - a| ^ 0.5
    return t + std::pow(squared, 0.25f);
}

// Linear between a at ta and b at tb: for 0, 4 and t = 1 the weights are 0.75 and 0.25. ta and tb
// must differ; t may lie outside them, which extrapolates.
CurveSample Blend(float ta, float tb, float t, const CurveSample& a, const CurveSample& b)
{
    const float wa = (tb - t) / (tb - ta), wb = (t - ta) / (tb - ta);
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y};
}

void RebuildCatmullRom(CAnimCurveChannel* channel, bool clamp, bool normalise)
{
    if (!EnoughPoints(channel, "catmull-rom")) return;
    const int32_t n = channel->pointCount;
    // Two more than the points, for the repeated end points; the buffer is shared, so one rebuild
    // must finish with it before another begins.
    if (s_scratchCapacity < n + 2) {
        s_scratch = static_cast<CurveSample*>(MEM_REALLOC(s_scratch, size_t(n + 2) * sizeof(CurveSample)));
        s_scratchCapacity = n + 2;
    }
    float lowest = 3.4028235e38f, highest = 1.1754944e-38f;
    for (int32_t i = 0; i < n; ++i) {
        const CCurvePoint* p = channel->points[i];
        s_scratch[i + 1] = p ? CurveSample{p->posx, p->value} : CurveSample{0, 0};
        if (s_scratch[i + 1].y < lowest) lowest = s_scratch[i + 1].y;
        if (s_scratch[i + 1].y > highest) highest = s_scratch[i + 1].y;
    }
    float min = 0, range = 1;
    // Knot spacing depends on distance, so large values would outweigh x. Values from 0 to 50 are
    // scaled to 0 to 1, where 20 becomes 0.4, and the samples are scaled back when appended.
    if (normalise) {
        min = lowest;
        range = highest - lowest;
        // A spread of 1 or less, or one that is NaN, is shifted but not scaled, which also avoids
        // dividing by zero.
        if (!(range > 1)) range = 1;
        for (int32_t i = 1; i <= n; ++i) s_scratch[i].y = (s_scratch[i].y - min) / range;
    }
    // The first and last points are repeated, so that the end segments have a neighbour on both
    // sides too.
    s_scratch[0] = s_scratch[1];
    s_scratch[n + 1] = s_scratch[n];
    for (int32_t k = 0; k + 1 < n; ++k) {
        const CurveSample& P0 = s_scratch[k];
        const CurveSample& P1 = s_scratch[k + 1];
        const CurveSample& P2 = s_scratch[k + 2];
        const CurveSample& P3 = s_scratch[k + 3];
        const float t0 = 0, t1 = Knot(t0, P0, P1), t2 = Knot(t1, P1, P2), t3 = Knot(t2, P2, P3);
        float bound = P1.x;
        for (int32_t i = 0; i < channel->iterations; ++i) {
            // At i = 0 the blends come out as P1 itself, so the curve passes through its points.
            const float t = t1 + float(i) * (t2 - t1) / float(channel->iterations);
            const CurveSample A1 = Blend(t0, t1, t, P0, P1);
            const CurveSample A2 = Blend(t1, t2, t, P1, P2);
            const CurveSample A3 = Blend(t2, t3, t, P2, P3);
            const CurveSample B1 = Blend(t0, t2, t, A1, A2);
            const CurveSample B2 = Blend(t1, t3, t, A2, A3);
            CurveSample C = Blend(t1, t2, t, B1, B2);
            if (clamp) {
                // Overshoot in x is cut: for points in rising x, samples do not step back within a
                // segment or pass P2, which the search by x in Evaluate needs.
                if (C.x < bound) C.x = bound;
                if (C.x >= P2.x) C.x = P2.x;
                bound = C.x;
            }
            AppendPoint(channel, C.x, C.y * range + min);
        }
    }
    const CCurvePoint* last = channel->points[n - 1];
    if (last) AppendPoint(channel, last->posx, last->value);
}
}  // namespace

CCurvePoint::CCurvePoint()
{
    kind = OBJECT_KIND_CURVE_POINT;
    SequenceClass_Init(this, SEQUENCE_PROTOTYPE_POINT);
}

CAnimCurveChannel::CAnimCurveChannel()
{
    kind = OBJECT_KIND_ANIMCURVE_CHANNEL;
    SequenceClass_Init(this, SEQUENCE_PROTOTYPE_CHANNEL);
}

CAnimCurveChannel::~CAnimCurveChannel()
{
    for (int32_t i = 0; i < pointCount; ++i) SequenceObject_DestroyChild(points[i]);
    MEM_FREE(points);
    MEM_FREE(samples);
    SampleIndex_Free(&index);
    MEM_FREE(name);
}

bool CAnimCurveChannel::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < pointCount; ++i) GC_MarkStackPush(points[i], false);
    return true;
}

void CAnimCurveChannel::RefreshModified()
{
    const int32_t since = modifiedStamp;
    for (int32_t i = 0; i < pointCount; ++i) {
        if (!points[i] || !points[i]->IsModifiedSince(since)) continue;
        // One changed point is enough, as the rebuild reads them all and brings the stamp up to
        // date.
        AnimCurveChannel_Rebuild(this, false, true, true);
        return;
    }
}

CAnimCurve::CAnimCurve()
{
    kind = OBJECT_KIND_ANIMCURVE;
    SequenceClass_Init(this, SEQUENCE_PROTOTYPE_CURVE);
}

CAnimCurve::~CAnimCurve()
{
    // Free and ClearWeakRefs take the curve out of the table as well, so that lookups by index
    // stop finding it whichever path runs first.
    g_AnimCurveTable.Remove(this);
    for (int32_t i = 0; i < channelCount; ++i) SequenceObject_DestroyChild(channels[i]);
    MEM_FREE(channels);
    MEM_FREE(name);
}

bool CAnimCurve::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < channelCount; ++i) GC_MarkStackPush(channels[i], false);
    return true;
}

void CAnimCurve::Free(bool keepMap)
{
    g_AnimCurveTable.Remove(this);
    CSequenceBaseClass::Free(keepMap);
}

void CAnimCurve::ClearWeakRefs()
{
    g_AnimCurveTable.Remove(this);
    CSequenceBaseClass::ClearWeakRefs();
}

void CAnimCurve::RefreshModified()
{
    const int32_t since = modifiedStamp;
    for (int32_t i = 0; i < channelCount; ++i) TakeChildStamp(channels[i], since);
}

CAnimCurve* AnimCurve_Create() { return SequenceObject_CreateIn(g_AnimCurveTable, &CAnimCurve::id); }

void AnimCurve_Destroy(CAnimCurve* curve)
{
    // A curve the table does not hold is not released, so a repeated call does nothing.
    if (!g_AnimCurveTable.Remove(curve)) return;
    SequenceObject_Release(curve);
}

CAnimCurve* AnimCurve_Get(int32_t index) { return g_AnimCurveTable.Get(index); }
bool AnimCurve_Exists(int32_t index) { return AnimCurve_Get(index) != nullptr; }
bool AnimCurve_IsInTable(const CAnimCurve* curve) { return g_AnimCurveTable.IndexOf(curve) >= 0; }

int32_t AnimCurve_FindByName(const char* name)
{
    if (!name) return -1;
    for (int32_t i = 0; i < g_AnimCurveTable.capacity; ++i) {
        const CAnimCurve* curve = g_AnimCurveTable.items[i];
        if (curve && curve->name && std::strcmp(curve->name, name) == 0) return i;
    }
    return -1;
}

const char* AnimCurve_GetName(int32_t index)
{
    const CAnimCurve* curve = AnimCurve_Get(index);
    return curve ? curve->name : nullptr;
}

void AnimCurve_FreeAll() { g_AnimCurveTable.ReleaseAll(SequenceObject_Release); }

// Destroys the old points. The samples are left as they are until the next rebuild, and the new
// slots are not filled here.
void AnimCurveChannel_SetPointCount(CAnimCurveChannel* channel, int32_t count)
{
    for (int32_t i = 0; i < channel->pointCount; ++i) SequenceObject_DestroyChild(channel->points[i]);
    MEM_FREE(channel->points);
    channel->points = count > 0 ? static_cast<CCurvePoint**>(MEM_ALLOC(size_t(count) * sizeof(CCurvePoint*))) : nullptr;
    channel->pointCount = count > 0 ? count : 0;
}

bool AnimCurveChannel_PointsChanged(CAnimCurveChannel* channel)
{
    channel->refreshedStamp = g_ModificationCounter;
    for (int32_t i = 0; i < channel->pointCount; ++i)
        if (channel->points[i] && channel->points[i]->IsModifiedSince(channel->modifiedStamp)) return true;
    return false;
}

// Capacity grows 1, 2, 4, 8 and so on. The pointer returned holds only until the next append,
// which may move the block.
CurveSample* AnimCurveChannel_AppendSample(CAnimCurveChannel* channel)
{
    // The block stays allocated across rebuilds.
    if (channel->sampleCount == channel->sampleCapacity) {
        const int32_t grown = channel->sampleCapacity == 0 ? 1 : channel->sampleCapacity * 2;
        channel->samples =
            static_cast<CurveSample*>(MEM_REALLOC(channel->samples, size_t(grown) * sizeof(CurveSample)));
        channel->sampleCapacity = grown;
    }
    CurveSample* sample = &channel->samples[channel->sampleCount++];
    *sample = {0, 0};
    return sample;
}

void AnimCurveChannel_Rebuild(CAnimCurveChannel* channel, bool, bool clamp, bool normalise)
{
    channel->sampleCount = 0;
    channel->rebuilds += 1;
    switch (channel->type) {
    case ANIMCURVE_CATMULL_ROM:
        RebuildCatmullRom(channel, clamp, normalise);
        break;
    case ANIMCURVE_BEZIER:
        RebuildBezier(channel);
        break;
    default:
        // Unknown types sample as linear.
        RebuildLinear(channel);
        break;
    }
    SampleIndex_Build(&channel->index, channel->samples, channel->sampleCount);
    RaiseToPointStamps(channel);
}

float AnimCurveChannel_Evaluate(CAnimCurveChannel* channel, float x)
{
    // The rebuild leaves the stamp at the newest point's. Stamping with the counter's current
    // value instead would hand the next edit that same value, and that edit would go unseen.
    if (AnimCurveChannel_SamplesStale(channel)) AnimCurveChannel_Rebuild(channel, false, true, true);
    const int32_t count = channel->sampleCount;
    if (count == 0) return 0;
    if (count == 1) return channel->samples[0].y;
    // NaN fails both compares and passes through, which is why it is tested for below.
    if (x < 0) x = 0;
    if (x > 1) x = 1;
    const CurveSample* s = channel->samples;
    // A rebuild does not reset lastSegment, so a value beyond a shorter list is brought back to
    // the last segment.
    int32_t mid = channel->lastSegment < count - 1 ? channel->lastSegment : count - 2;
    if (channel->index.buckets > 0 && !std::isnan(x)) {
        // A curve played over time is mostly asked within the segment it was last asked in;
        // over samples whose x never falls that segment is the search's answer. One branch,
        // as a random x would mispredict a first test half the time.
        if (!((s[mid].x <= x) & (x < s[mid + 1].x))) {
            // The last sample cannot start a segment.
            mid = SampleIndex_Find(channel->index, s, x);
            if (mid > count - 2) mid = count - 2;
            channel->lastSegment = mid;
        }
    } else {
        mid = BisectSteady(0, count - 1, [&](int32_t i) { return s[i].x <= x; });
    }
    const CurveSample& a = s[mid];
    const CurveSample& b = s[mid + 1];
    // Two samples at one x would divide by zero; the earlier one's value is taken.
    if (a.x == b.x) return a.y;
    // For samples (0, 0) and (0.5, 10), x = 0.25 gives 0 + 0.25 / 0.5 * 10 = 5.
    return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
}
