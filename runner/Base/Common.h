#pragma once
// The engine's pseudo-random generator (WELL512a). One sequence for the whole process,
// repeatable by setting the seed; used from the main thread only.
#include <cstdint>

uint32_t Random_SetSeed(uint32_t seed);
uint32_t Random_GetSeed();
uint32_t Random_Next();
// 0 .. |n| - 1; n = 0 answers 0 without drawing.
int Random_Int(int n);
// [0, x)
double Random_Real(double x);

// The whole generator, so that an input recording replays a run's random numbers.
struct RandomState {
    uint32_t seed;
    uint32_t index;
    uint32_t words[16];
};
RandomState Random_GetState();
// The index is taken modulo 16.
void Random_SetState(const RandomState& state);
