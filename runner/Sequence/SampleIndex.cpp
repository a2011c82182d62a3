#include "runner/Sequence/SampleIndex.h"

#include <cmath>

#include "runner/Platform/MemoryManager.h"

namespace {

bool NeverFalls(const CurveSample* s, int32_t count)
{
    for (int32_t i = 0; i + 1 < count; ++i)
        if (!(s[i + 1].x >= s[i].x)) return false;
    return count > 0 && !std::isnan(s[0].x);
}

}  // namespace

void SampleIndex_Build(SampleIndex* index, const CurveSample* s, int32_t count)
{
    index->buckets = 0;
    if (count < 2 || !NeverFalls(s, count)) return;
    const float width = s[count - 1].x - s[0].x;
    if (!(width > 0) || !std::isfinite(width)) return;
    // Four buckets a sample leave most buckets with one sample at most, even where samples
    // crowd a little; the cap keeps a long row's table small.
    const int32_t buckets = count < 4096 ? count * 4 : 16384;
    if (buckets + 1 > index->capacity) {
        index->first = static_cast<int32_t*>(MEM_REALLOC(index->first, size_t(buckets + 1) * sizeof(int32_t)));
        index->capacity = buckets + 1;
    }
    index->origin = s[0].x;
    index->scale = float(buckets) / width;
    index->buckets = buckets;
    index->count = count;
    // Lookups and the table share SampleIndex_Bucket, so rounding puts a sample and an equal
    // position in the same bucket.
    int32_t i = 0;
    for (int32_t b = 0; b <= buckets; ++b) {
        while (i < count && SampleIndex_Bucket(*index, s[i].x) < b) ++i;
        index->first[b] = i;
    }
}

void SampleIndex_Free(SampleIndex* index)
{
    MEM_FREE(index->first);
    *index = SampleIndex{};
}
