#pragma once
// How a frame meets the screen: the refresh rate of the window's monitor, the vsync switch and
// the pacing that sleeps until shortly before a frame is due and then waits for the vertical
// blank, falling back to sleep-based timing when those waits misbehave.
#include <cstdint>

struct VsyncState {
    float refreshRate = 60.0f;
    float compositionRate = 60.0f;
    int monitor = -1;
    bool vsync = false;
    int timingMethod = 1;  // 1 vertical-blank counting, 0 sleep-based
    bool timingFailed = false;
    int vsyncsPerFrame = 0;
    int gameSpeed = 60;
    int64_t lastStamp = -1;
    int64_t debt = 0;
    int64_t waits[60] = {};
    int writeIndex = 0, readIndex = 0, overCount = 0;
    int64_t lastTimingMicros = 0;
};
VsyncState& Display_Vsync();

// Paces the frame; true when no vertical-blank wait was made.
bool Display_VsyncTiming();
// The interval the present uses, running the pacing when vertical blanks are counted.
uint32_t Display_ChooseSyncInterval();
// Refresh-rate bookkeeping after every present.
void Display_AfterPresent();
int64_t Display_LastVsyncMicros();
// The rate timing uses, given the current one, the compositor's and the monitor's mode (0 when
// unknown): the monitor's when it is more than 1% away, but never above the compositor's.
float Display_ChooseRefreshRate(float current, float composition, int frequency);

void Display_SetVsync(bool on);
// Set by the frame loop before each frame.
void Display_SetFramePacing(int vsyncsPerFrame, int gameSpeed);
// 0 sleep-based, 1 vertical-blank counting; other values change nothing.
void Display_SetTimingMethod(int method);
// A mode application clears the fallback so that pacing is tried again.
void Display_ClearVsyncFailure();
// Only 0 or a level sharing a bit with the supported mask is kept.
void Display_SetMultisample(int level);

// Queued background jobs run inside the pacing sleep for at most the budget (µs) and answer the
// budget they left, which is then slept.
void Display_SetBackgroundJobs(int64_t (*run)(int64_t budget));
