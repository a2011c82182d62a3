#pragma once
// The frame loop's state that parts below it read: the quit request, the debugger's hold, the
// measured frame rate, the frame pacing switches and the lock each frame's step holds.
// runner/Run runs the loop and sets them.
#include <cstdint>

// A quit request (SIGINT, SIGTERM, the window closing) ended the loop.
extern bool g_Quit;
// Set while the remote debugger holds the game: frames then run no step.
extern bool g_DebuggerPaused;
// Frames counted in the last complete second.
extern int32_t g_Fps;

struct FrameLoopTiming {
    // Off: frames follow each other without sleeping (tests, benchmarks).
    bool frameWait = true;
    bool vsyncSnap = true;
    float refreshRate = 60.0f;
    int32_t swapInterval = 0;
    // Whether a present with vsync paces frames at all: only a real swap chain does, so with
    // the null device (no display) the loop never leaves the pacing to it.
    bool presentPaces = false;
    // The graphics side forbids snapping while the display is being reconfigured.
    bool snapForbiddenA = false;
    bool snapForbiddenB = false;
    // The target rate of the frame in progress, for the display code.
    int32_t targetRate = 60;
};
extern FrameLoopTiming g_FrameLoop;

class Mutex;
// Held by the main thread for each frame's step; extension threads take it to reach buffers.
Mutex& Runner_GameLock();
