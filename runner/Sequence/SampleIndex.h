#pragma once
// A bucket table over a row of samples whose x never falls, so that a lookup costs a bucket
// computation and a step or two instead of a bisection. Rows whose x runs back and forth
// (bezier handles), holds a NaN or spans no width keep the bisection: the table answers only
// where it gives the bisection's answer.
#include <cstdint>

#include "runner/Sequence/Bisect.h"

// One point of a sampled curve or track cache row.
struct CurveSample {
    float x, y;
};

struct SampleIndex {
    float origin = 0;
    float scale = 0;
    // 0: no table (the caller bisects).
    int32_t buckets = 0;
    int32_t count = 0;
    int32_t capacity = 0;
    // first[b]: the first sample whose bucket is b or later; buckets + 1 entries.
    int32_t* first = nullptr;
};

// Builds the table over samples [0, count); the block is kept across rebuilds.
void SampleIndex_Build(SampleIndex* index, const CurveSample* samples, int32_t count);
void SampleIndex_Free(SampleIndex* index);

inline int32_t SampleIndex_Bucket(const SampleIndex& index, float x)
{
    const float t = (x - index.origin) * index.scale;
    if (!(t > 0)) return 0;
    if (t >= float(index.buckets)) return index.buckets - 1;
    return int32_t(t);
}

// The last sample in [0, count) with x <= at, or 0 when none: what Bisect over the same
// samples answers when their x never falls. `at` must not be NaN.
inline int32_t SampleIndex_Find(const SampleIndex& index, const CurveSample* s, float at)
{
    const int32_t b = SampleIndex_Bucket(index, at);
    // Samples in earlier buckets lie below `at`, those in later ones above it.
    int32_t i = index.first[b];
    const int32_t end = index.first[b + 1];
    if (end - i <= 1) {
        // The usual case, kept free of branches: a bucket holds at most one sample.
        const CurveSample& c = s[i < index.count ? i : index.count - 1];
        i += int32_t((i < end) & (c.x <= at));
        return i > 0 ? i - 1 : 0;
    }
    return Bisect(i > 0 ? i - 1 : 0, end, [&](int32_t k) { return s[k].x <= at; });
}

// SampleIndex_Find for a position known to lie in [s[0].x, s[count - 1].x), with no clamping
// at either end. A sample of a later bucket lies past `at` and one of an earlier bucket at or
// before it, so where the bucket holds one sample at most, that sample's test settles it.
inline int32_t SampleIndex_FindWithin(const SampleIndex& index, const CurveSample* s, float at)
{
    const int32_t b = SampleIndex_Bucket(index, at);
    const int32_t i = index.first[b];
    const int32_t end = index.first[b + 1];
    if (end - i <= 1) return i - 1 + int32_t(s[i].x <= at);
    return Bisect(i > 0 ? i - 1 : 0, end, [&](int32_t k) { return s[k].x <= at; });
}
