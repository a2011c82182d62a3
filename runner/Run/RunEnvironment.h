#pragma once
// Deterministic runs, asked for through the environment and read at every start-up:
// PRISMVALE_SEED (the seed `randomize` takes), PRISMVALE_FIXED_STEP (each frame moves the clock
// by the frame's whole milliseconds and its delta_time is exactly one frame of the target rate,
// with no frame wait) and PRISMVALE_MAX_FRAMES (the game ends after that many frames, as
// game_end ends it).
#include <cstdint>

struct RunEnvironment {
    bool seeded = false;
    uint32_t seed = 0;
    bool fixedStep = false;
    // 0: no limit.
    int64_t maxFrames = 0;
};
const RunEnvironment& RunEnvironment_Get();

// Reads the variables (a value that is no number is reported once and ignored) and, for a fixed
// step, puts the fixed clock in place of the one in force.
void RunEnvironment_Start();
// Puts the clock in force before the start back.
void RunEnvironment_Finish();
// With a fixed step, at the start of a frame: the clock moves by 1000 / rate ms, floored.
void RunEnvironment_BeginFrame(int32_t targetRate);
// The step's delta_time in µs: the measured one, or 1000000 / rate with a fixed step.
int64_t RunEnvironment_DeltaTime(int64_t measured, int32_t targetRate);
// Counts a finished frame; true when it is the last one the environment allows.
bool RunEnvironment_FrameDone();
