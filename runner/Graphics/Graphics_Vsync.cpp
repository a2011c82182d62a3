/*
 * Paces frames against the vertical blank and picks the sync interval for the present. Everything
 * but the background-job routine sits in one VsyncState: the setters fill in speed and blanks per
 * frame, Display_ChooseSyncInterval runs Display_VsyncTiming while blank counting is on, and
 * Display_AfterPresent updates the rate the next pacing uses. A failed wait, or too many slow
 * ones, sets timingFailed; from then on the vsync switch alone chooses the interval, until the
 * window changes monitor or Display_ClearVsyncFailure is called.
 */
#include "runner/Graphics/Graphics_Vsync.h"

#include "platform/window/Window.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Graphics_DisplayState.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"

#include <algorithm>
#include <cmath>

namespace {

VsyncState s_vsync;
int64_t (*s_backgroundJobs)(int64_t) = nullptr;
// Must equal the length of VsyncState::waits, which the ring indices run over.
constexpr int kRing = 60;
constexpr int kSlowWaitLimit = 10;

void ResetRing()
{
    s_vsync.writeIndex = s_vsync.readIndex = s_vsync.overCount = 0;
}

void Fail(const char* message)
{
    g_DebugLog->Output("%s", message);
    s_vsync.timingFailed = true;
    ResetRing();
}

bool ResetDue() { return Display_Hooks().resetDue && Display_Hooks().resetDue(); }

// The write index never catches up with the read index, so at most 59 of the 60 slots hold waits.
// When the ring is full, the oldest wait is taken out of overCount before its slot is given up.
void RecordWait(int64_t wait, float threshold)
{
    VsyncState& v = s_vsync;
    const int next = (v.writeIndex + 1) % kRing;
    if (next == v.readIndex) {
        if (float(v.waits[v.readIndex]) > threshold) --v.overCount;
        v.readIndex = (v.readIndex + 1) % kRing;
    }
    v.waits[v.writeIndex] = wait;
    if (float(wait) > threshold) ++v.overCount;
    v.writeIndex = next;
}

}  // namespace

VsyncState& Display_Vsync() { return s_vsync; }
int64_t Display_LastVsyncMicros() { return s_vsync.lastTimingMicros; }
void Display_SetVsync(bool on) { s_vsync.vsync = on; }
void Display_SetBackgroundJobs(int64_t (*run)(int64_t)) { s_backgroundJobs = run; }
void Display_ClearVsyncFailure() { s_vsync.timingFailed = false; }

void Display_SetFramePacing(int vsyncsPerFrame, int gameSpeed)
{
    s_vsync.vsyncsPerFrame = vsyncsPerFrame;
    s_vsync.gameSpeed = gameSpeed;
}

void Display_SetTimingMethod(int method)
{
    if (method == 0 || method == 1) s_vsync.timingMethod = method;
}

void Display_SetMultisample(int level)
{
    // Only the low byte counts: 0x104 is tested as 4.
    level &= 0xFF;
    g_MultisampleLevel = (level == 0 || (uint32_t(level) & Graphics_MultisampleMask())) ? level : 0;
}

bool Display_VsyncTiming()
{
    VsyncState& v = s_vsync;
    const int64_t prev = v.lastStamp;
    const int64_t now = Timing_GetMicros();
    if (v.lastStamp < 0) v.lastStamp = now;
    const float vsyncPeriod = 1000000.0f / v.refreshRate;
    const int64_t framePeriod = v.gameSpeed > 0 ? int64_t(1000000.0f / float(v.gameSpeed)) : 0;
    bool result = true;
    if (ResetDue()) {
        result = false;
    } else if (v.vsyncsPerFrame <= 0) {
        result = true;
    } else if (now - v.lastStamp - v.debt >= framePeriod) {
        result = true;  // late: no sleep, no wait
    } else {
        // Aims 1500 µs short of the due time so that the blank wait covers the rest. At game speed
        // 60 the period is 16666 µs; with 4000 already spent and no debt, 11166 remain to sleep.
        const float wanted = float(framePeriod) - 1500.0f - float(now - v.lastStamp) + float(v.debt);
        int64_t sleep = int64_t(std::clamp(wanted, 0.0f, 1000000.0f));
        // The jobs answer the budget they left; that is what remains to sleep.
        if (s_backgroundJobs && sleep > 0) sleep = std::clamp<int64_t>(s_backgroundJobs(sleep), 0, sleep);
        if (sleep > 0) Timing_SleepMicros(sleep, true);
        result = false;
        GfxRef<GfxOutput> output;
        GfxSwapChain* chain = Display_State().swapChain.Get();
        if (!chain || GfxFailed(chain->GetContainingOutput(output.Put())) || !output) {
            Fail("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
        } else {
            const int64_t t0 = Timing_GetMicros();
            output->WaitForVBlank();
            // A wait more than a tenth longer than one refresh counts as slow: above about 18333
            // µs at 60 Hz.
            RecordWait(Timing_GetMicros() - t0, vsyncPeriod * 1.1f);
            if (v.overCount >= kSlowWaitLimit)
                Fail("Vsync wait times out of bounds - reverting to sleep based timing\n");
        }
    }
    const int64_t now2 = Timing_GetMicros();
    v.lastStamp = now2;
    // The first call has no earlier stamp to measure from, so the debt stays as it was.
    if (prev >= 0) {
        const int64_t bound = int64_t(vsyncPeriod);
        // A frame of 20000 µs against a period of 16666 lowers the debt by 3334, which shortens
        // the next sleep; a short frame lengthens it. The bound of one refresh keeps a single long
        // stall from being made up over many frames.
        v.debt = std::clamp<int64_t>(v.debt + framePeriod - (now2 - prev), -bound, bound);
    }
    return result;
}

uint32_t Display_ChooseSyncInterval()
{
    VsyncState& v = s_vsync;
    v.lastTimingMicros = 0;
    if (v.timingMethod == 0 || v.timingFailed) return v.vsync ? 1 : 0;
    const int64_t start = Timing_GetMicros();
    const bool noWait = Display_VsyncTiming();
    v.lastTimingMicros = Timing_GetMicros() - start;
    if (!noWait) return 1;
    return v.vsyncsPerFrame > 0 ? 1 : 0;
}

float Display_ChooseRefreshRate(float current, float composition, int frequency)
{
    float rate = current;
    // Taking the larger of both quotients catches a difference in either direction. A current
    // 59.94 against a mode of 60 is about 1.001 and stays; 60 against 144 is 2.4 and becomes 144,
    // then drops to 60 if the compositor runs at 60.
    if (frequency != 0 && std::max(float(frequency) / rate, rate / float(frequency)) > 1.01f) rate = float(frequency);
    return composition <= rate ? composition : rate;
}

void Display_AfterPresent()
{
    VsyncState& v = s_vsync;
    const int monitor = window::WindowDisplay();
    window::DisplayMode mode;
    const bool known = window::CurrentDisplayMode(monitor, &mode) && mode.refreshRate > 0;
    if (known) v.compositionRate = v.refreshRate = float(mode.refreshRate);
    // Waits measured on the old monitor say nothing about the new one, so the ring and the failure
    // start afresh.
    if (monitor != v.monitor) {
        v.monitor = monitor;
        v.timingFailed = false;
        ResetRing();
    }
    v.refreshRate = Display_ChooseRefreshRate(v.refreshRate, v.compositionRate, known ? mode.refreshRate : 0);
}
