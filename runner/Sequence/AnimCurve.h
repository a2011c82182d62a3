#pragma once
// Animation curves: named sets of channels, each mapping x in [0, 1] to a value through its
// points joined linearly, by a centripetal Catmull-Rom spline or by cubic Bezier segments.
// A channel turns its points into samples once per change and evaluates between samples.
#include <cstdint>

#include "runner/Sequence/CacheStamp.h"
#include "runner/Sequence/SampleIndex.h"
#include "runner/Sequence/SequenceBase.h"
#include "runner/Sequence/SlotTable.h"

enum AnimCurveType : int32_t { ANIMCURVE_LINEAR = 0, ANIMCURVE_CATMULL_ROM = 1, ANIMCURVE_BEZIER = 2 };

class CCurvePoint final : public CSequenceBaseClass {
public:
    CCurvePoint();

    float posx = 0, value = 0;
    float inDx = 0, inDy = 0;
    float outDx = 0, outDy = 0;
};

class CAnimCurveChannel final : public CSequenceBaseClass {
public:
    CAnimCurveChannel();
    ~CAnimCurveChannel() override;

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    // Rebuilds the samples when a point changed and raises the stamp to the newest point's.
    void RefreshModified() override;

    char* name = nullptr;
    int32_t type = ANIMCURVE_LINEAR;
    int32_t iterations = 16;
    int32_t pointCount = 0;
    CCurvePoint** points = nullptr;
    int32_t sampleCount = 0;
    int32_t sampleCapacity = 0;
    // One block: evaluation searches it without a pointer per sample.
    CurveSample* samples = nullptr;
    SampleIndex index;
    // The segment evaluation last found; checked against the samples before use.
    int32_t lastSegment = 0;
    // Counts sample rebuilds, so that tests and benchmarks can see a cache at work.
    int32_t rebuilds = 0;
};

class CAnimCurve final : public CSequenceBaseClass {
public:
    CAnimCurve();
    ~CAnimCurve() override;

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    void Free(bool keepMap) override;
    void ClearWeakRefs() override;
    void RefreshModified() override;

    int32_t id = -1;
    char* name = nullptr;
    int32_t channelCount = 0;
    CAnimCurveChannel** channels = nullptr;
    uint8_t fromDataFile = 0;
};

// The table of every live curve.
extern EngineSlotTable<CAnimCurve> g_AnimCurveTable;

CAnimCurve* AnimCurve_Create();
void AnimCurve_Destroy(CAnimCurve* curve);
CAnimCurve* AnimCurve_Get(int32_t index);
bool AnimCurve_Exists(int32_t index);
bool AnimCurve_IsInTable(const CAnimCurve* curve);
// The first curve in slot order with that exact name: its id, or -1.
int32_t AnimCurve_FindByName(const char* name);
const char* AnimCurve_GetName(int32_t index);
// Shutdown: every curve leaves the table (container or deletion), then the array is freed.
void AnimCurve_FreeAll();

// Points of a channel made in code: the array is set to count empty slots.
void AnimCurveChannel_SetPointCount(CAnimCurveChannel* channel, int32_t count);
// The walk over the points once the counter moved; notes the counter.
bool AnimCurveChannel_PointsChanged(CAnimCurveChannel* channel);
// Inline: evaluation asks before every lookup, and mostly nothing was edited since.
inline bool AnimCurveChannel_SamplesStale(CAnimCurveChannel* channel)
{
    if (channel->sampleCount == 0) return true;
    if (CacheStamp_Holds(channel->refreshedStamp, g_ModificationCounter)) return false;
    return AnimCurveChannel_PointsChanged(channel);
}
void AnimCurveChannel_Rebuild(CAnimCurveChannel* channel, bool closed, bool clamp, bool normalise);
// A zeroed sample at the end; the pointer holds until the next append.
CurveSample* AnimCurveChannel_AppendSample(CAnimCurveChannel* channel);
// No samples give 0 and one sample its y; never reads past the samples.
float AnimCurveChannel_Evaluate(CAnimCurveChannel* channel, float x);
