// The timing frame: a table of markers the phases open and close, and the frame rate measured
// from its "Total" marker.
#include "runner/Graphics/DebugOverlay_Draw.h"
#include "runner/Graphics/DebugOverlay_Internal.h"

#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Platform/Timing.h"
#include "runner/Variable/Variable_BuiltinTable.h"

namespace {

// Records a frame as a flat table of timed markers plus a stack of indices for those still open,
// so phases can nest. Starting a frame opens "Total" at index 0; later begins append and push, and
// ends pop the innermost. Measuring closes a marker and derives the rates from entry 0, so the
// phases must have closed theirs by then. A begin outside an active frame starts one by itself.
constexpr uint32_t kTotalColour = 0xFF000080;
constexpr int64_t kStatsAfterFrames = 100;

struct TimingFrame {
    DebugOverlayMarker markers[DEBUG_OVERLAY_MARKERS];
    int count = 0;
    // Indices into markers, innermost last; depth is the number in use.
    int open[DEBUG_OVERLAY_OPEN_STACK];
    int depth = 0;
    // Begins past the table or the open stack: recorded nowhere, and their ends pop nothing.
    int overflow = 0;
    int64_t start = 0;
    bool active = false;
};
TimingFrame s_frame;
DebugOverlayStats s_stats;
// Running totals noted at frame start; the frame's own counts are the differences from these.
uint64_t s_swapsAtStart = 0, s_batchesAtStart = 0;

}  // namespace

void DebugOverlay_CountFrameStart()
{
    s_swapsAtStart = Texture_SwapCount();
    s_batchesAtStart = VertexBuilder_Stats().drawCalls;
}

void DebugOverlay_CountFrameEnd()
{
    s_stats.counters[DEBUG_COUNTER_TEXTURE_SWITCHES] = int32_t(Texture_SwapCount() - s_swapsAtStart);
    s_stats.counters[DEBUG_COUNTER_BATCHES] = int32_t(VertexBuilder_Stats().drawCalls - s_batchesAtStart);
}

void DebugOverlay_BeginFrame()
{
    s_frame.depth = 0;
    s_frame.overflow = 0;
    // Must be set before the BeginMarker call below, which would otherwise call back here without
    // end.
    s_frame.active = true;
    s_frame.start = Timing_GetMicros();
    s_frame.count = 0;
    for (int32_t& c : s_stats.counters) c = 0;
    DebugOverlay_CountFrameStart();
    DebugOverlay_BeginMarker(kTotalColour, "Total");
}

void DebugOverlay_BeginMarker(uint32_t colour, const char* name)
{
    if (!s_frame.active) DebugOverlay_BeginFrame();
    // A begin that is not recorded still counts, so that its end pops nothing.
    if (s_frame.count >= DEBUG_OVERLAY_MARKERS || s_frame.depth >= DEBUG_OVERLAY_OPEN_STACK) {
        ++s_frame.overflow;
        return;
    }
    DebugOverlayMarker& m = s_frame.markers[s_frame.count];
    m.start = Timing_GetMicros();
    // A marker that is never closed reads as zero length.
    m.end = m.start;
    m.colour = colour;
    // Only the pointer is kept, so the text must outlive the table's readers.
    m.name = name;
    s_frame.open[s_frame.depth++] = s_frame.count++;
}

void DebugOverlay_EndMarker()
{
    // Unrecorded begins are always the innermost ones, so their ends are used up before the stack
    // is popped.
    if (s_frame.overflow > 0) {
        --s_frame.overflow;
        return;
    }
    if (s_frame.depth == 0) return;
    s_frame.markers[s_frame.open[--s_frame.depth]].end = Timing_GetMicros();
}

void DebugOverlay_MeasureFrame(int64_t presentMicros)
{
    if (!s_frame.active) DebugOverlay_BeginFrame();
    DebugOverlay_EndMarker();
    const DebugOverlayMarker& total = s_frame.markers[0];
    const int64_t t = total.end - total.start;
    s_stats.fps = t > 0 ? 1000000.0f / float(t) : 0.0f;
    g_BuiltinFrame.fpsReal = s_stats.fps;
    const int64_t withPresent = t + presentMicros;
    if (s_stats.frames >= kStatsAfterFrames && withPresent > 0) {
        const auto rate = int32_t(1000000 / withPresent);
        // The first measured rate after the warm-up seeds all three figures.
        if (s_stats.frames == kStatsAfterFrames) {
            s_stats.minFps = s_stats.maxFps = s_stats.averageFps = rate;
        } else {
            if (rate < s_stats.minFps) s_stats.minFps = rate;
            if (rate > s_stats.maxFps) s_stats.maxFps = rate;
            // Weights the newest frame by half: an average of 60 followed by a rate of 30 gives
            // 45.
            s_stats.averageFps = (rate + s_stats.averageFps) / 2;
        }
    }
    ++s_stats.frames;
}

// The table stays readable; the next begin starts a new frame and empties it.
void DebugOverlay_CloseFrame() { s_frame.active = false; }

const DebugOverlayMarker* DebugOverlay_Markers(int* count)
{
    *count = s_frame.count;
    return s_frame.markers;
}

int64_t DebugOverlay_FrameStart() { return s_frame.start; }

DebugOverlayStats& DebugOverlay_Stats() { return s_stats; }

void DebugOverlay_ResetTiming()
{
    s_frame.count = s_frame.depth = s_frame.overflow = 0;
    s_frame.active = false;
    s_stats = DebugOverlayStats();
}
