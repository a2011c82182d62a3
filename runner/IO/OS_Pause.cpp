/*
 * Turns a registered pause into a flag that the next OS_PauseEventUpdate sets and the one after
 * clears, unless another registration came in between.
 */
#include "runner/IO/OS_Pause.h"

#include "runner/Platform/Console.h"

namespace {
bool s_registered = false;
bool s_paused = false;
}  // namespace

void OS_RegisterPauseEvent() { s_registered = true; }

void OS_PauseEventUpdate()
{
    if (s_registered) {
        g_DebugLog->Output("Pause event has been registered for this frame\n");
        s_paused = true;
        // Consumed here, so the next update can end the pause.
        s_registered = false;
    } else if (s_paused) {
        g_DebugLog->Output("Pause event has been unregistered\n");
        s_paused = false;
    }
}

bool OS_IsPaused() { return s_paused; }

void OS_ResetPause()
{
    s_registered = false;
    s_paused = false;
}
