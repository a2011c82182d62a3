/*
 * Keeps one pending stop signal and empties it before throwing it onward.
 */
#include "runner/VM/VM_Stop.h"

volatile sig_atomic_t g_VMPendingStop = 0;

int VM_TakeStop()
{
    const int signal = g_VMPendingStop;
    g_VMPendingStop = 0;
    return signal;
}

void VM_RaiseStop() { throw VMStopRequest{VM_TakeStop()}; }
