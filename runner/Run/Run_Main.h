#pragma once
// The frame loop's turn: wait out the frame period, run the step between the graphics frame's
// start and end, and act on the room change the step left pending. Also the run flags and the
// frame-rate counters that fps reports.
#include <cstdint>

#include "runner/Base/FrameLoopState.h"

// Set by Run_Start, cleared when the game ends (pending code -100 or -400, a quit request).
extern bool g_Running;
// draw_enable_drawevent.
extern bool g_DrawEventsEnabled;

// One frame; answers the target frame rate of the next one.
int32_t Run_Frame();

// The frame's wait in µs for a target rate (0 or less: no target, no wait) and the time
// elapsed since the last frame: the rest of the period, never below 0 nor above one second.
int64_t Run_ComputeWait(int32_t targetRate, int64_t elapsed);
// When the refresh rate is within a tenth of an interval of a whole multiple (below 5) of the
// target, the present paces the frame: the swap interval rises to that multiple and the wait
// becomes 0. Answers whether it snapped.
bool Run_SnapToVsync(float refreshRate, int32_t targetRate, int32_t* swapInterval, int64_t* wait);
// The target rate the loop uses now: the game-speed clock's rate for new-format games (0 when
// it has no target), else the current room's speed raised to at least 1 (the room keeps the
// raised value), or 60 without a room.
int32_t Run_CurrentTargetRate();

// Enters the frame loop's state: sets the running flag and starts the game when it is clear,
// then initialises the frame clock.
void Run_Start();
// The run's state at start-up, and its release after shutdown.
void Run_InitGlobals();
void Run_ResetGlobals();
// The per-game run state (from PrepareGame): the game-speed clock, the frame counter.
void Run_PrepareRunState();

// µs between the starts of the last two steps.
extern int64_t g_DeltaTime;
// Frames stepped since the run state was prepared.
extern int32_t g_FrameCounter;
// Start of the last step; Run_Start sets the first.
extern int64_t g_StepStartTime;
