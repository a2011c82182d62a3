/*
 * Holds the debug switches and passes messages to the installed hook under a few conditions; a
 * null text reaches the hook as an empty string.
 */
#include "runner/Base/DebugMessages.h"

#include "runner/Base/GameHeader.h"
#include "runner/Platform/Console.h"

uint32_t Runner_DebugOptions = 0;
bool g_BreakOnError = false;

namespace {
DebugQueueEventFn s_queueEvent = nullptr;
}  // namespace

void Debug_SetQueueEventHook(DebugQueueEventFn hook) { s_queueEvent = hook; }

void Debug_QueueMessage(int kind, const char* text)
{
    if (s_queueEvent && Game_IsNewFormat() && g_GameHeader.debugFlag == 0) s_queueEvent(kind, text ? text : "");
}
