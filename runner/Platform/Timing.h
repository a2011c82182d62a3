#pragma once
// The engine clock: signed microseconds since Timing_Start, and the sleeps.
#include <cstdint>

namespace os { class Clock; }

void Timing_Start();
int64_t Timing_GetMicros();
void Timing_Sleep(int64_t micros, bool precise);
void Timing_SleepMicros(int64_t micros, bool precise);
void Timing_SleepMs(int ms);

// Replaces the clock behind Timing_GetMicros and the sleeps (null restores the system
// clock) and restarts the engine clock at 0 on it.
void Timing_SetClock(os::Clock* clock);
