#pragma once
// The engine clock: signed microseconds since Timing_Start, and the sleeps. Everything goes
// through one replaceable clock so tests never sleep for real.
#include <cstdint>

namespace os { class Clock; }

// Restarts the engine clock at 0. It also starts by itself before the first reading.
void Timing_Start();
int64_t Timing_GetMicros();

// Sleeps of 0 or less return at once; longer than 3 s are cut to 3 s. A precise sleep waits on
// the timer only until the sleep margin before the deadline, then pumps messages and reads the
// clock until the deadline.
void Timing_Sleep(int64_t micros, bool precise);
void Timing_SleepMicros(int64_t micros, bool precise);
void Timing_SleepMs(int ms);

// Milliseconds a precise sleep spends spinning rather than trusting the timer. Default 10;
// negative values count as 0.
void Timing_SetSleepMargin(int ms);
int Timing_GetSleepMargin();

// The timer resolution in force (-1: none). Linux timers need no period, so this keeps the
// bookkeeping: the period clamped to 1..1000000 ms, the sleep margin lowered to it and put
// back when it is unset (0 or less), and the log lines.
void Timing_SetSchedulerResolution(int32_t periodMs);
int32_t Timing_GetSchedulerResolution();

// Run between clock reads of a precise sleep; the window layer installs its message pump.
// Null (the default) pumps nothing.
void Timing_SetMessagePump(void (*pump)());

// Replaces the clock behind Timing_GetMicros and the sleeps (null restores the system
// clock) and restarts the engine clock at 0 on it.
void Timing_SetClock(os::Clock* clock);
// The clock put in with Timing_SetClock; null for the system clock.
os::Clock* Timing_GetClock();
