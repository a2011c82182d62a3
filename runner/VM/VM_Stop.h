#pragma once
// A stop asked for from outside the game (SIGTERM, SIGINT). The signal handler only records
// it; script code notices it where the interpreter already pauses to pump messages (every
// 4096 branches) and at each call, and leaves by VMStopRequest, which no script try catches.
// The runner then ends the game with its end events.
#include <csignal>

// The signal number of a stop not yet taken, 0 when there is none.
extern volatile sig_atomic_t g_VMPendingStop;

struct VMStopRequest {
    int signal;
};

// Async-signal-safe: records the stop.
inline void VM_RequestStop(int signal) { g_VMPendingStop = signal; }
// The pending stop's signal, cleared; 0 when there is none.
int VM_TakeStop();
// Takes the pending stop and throws VMStopRequest.
[[noreturn]] void VM_RaiseStop();
// The one flag test on the interpreter's paths.
inline void VM_CheckStop()
{
    if (__builtin_expect(g_VMPendingStop != 0, 0)) VM_RaiseStop();
}
