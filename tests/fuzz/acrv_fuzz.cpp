// Untrusted ACRV chunks through the curve reader: whatever the counts and references say, the
// reader stays inside the file, a chunk it refuses makes no curve, and every curve it makes
// sits in the slot its id names and evaluates without reading past its samples.
// Input: bytes 0 and 1 (little-endian) pick where the chunk body starts; the whole input is the
// data file.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "runner/Platform/Console.h"
#include "tests/fuzz/FuzzSupport.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/AnimCurve_Load.h"

namespace {

using fuzz::Check;
using fuzz::QuietConsole;

// Keeps each input's sampling small; the reader's own limits are what is under test.
constexpr int64_t kMostSamples = 20000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietConsole quiet;
    g_ReleaseLog = &quiet;
    // No collector runs here: curves are deleted as they leave the table.
    GC_SetManagesEngineObjects(false);
    if (size < 8) return 0;
    const size_t bodyOffset = (size_t(data[0]) | size_t(data[1]) << 8) % size;
    const bool loaded = ACRV_Load(data + bodyOffset, size - bodyOffset, data, size);
    if (!loaded) Check(g_AnimCurveTable.live == 0);
    for (int32_t i = 0; i < g_AnimCurveTable.capacity; ++i) {
        CAnimCurve* curve = AnimCurve_Get(i);
        if (!curve) continue;
        Check(curve->id == i && curve->fromDataFile == 1);
        for (int32_t c = 0; c < curve->channelCount; ++c) {
            CAnimCurveChannel* channel = curve->channels[c];
            Check(channel != nullptr);
            if (int64_t(channel->iterations) * 2 * channel->pointCount > kMostSamples) continue;
            for (float x : {-1.0f, 0.0f, 0.5f, 1.0f}) (void)AnimCurveChannel_Evaluate(channel, x);
        }
    }
    AnimCurve_FreeAll();
    return 0;
}
