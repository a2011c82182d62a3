/*
 * Gives the shared run state its starting values; a restart request stores its code in
 * g_PendingRoom, replacing any code already there, then queues a debugger message of kind 2.
 */
#include "runner/Base/ErrorState.h"

#include "runner/Base/DebugMessages.h"

int32_t g_EventType = 0;
int32_t g_EventNumber = 0;
int32_t g_EventObject = 0;
int32_t g_EventAction = 0;
int32_t g_PendingRoom = PENDING_ROOM_NONE;
bool g_FatalError = false;
QBObjectBase* g_GlobalObject = nullptr;
bool g_Headless = false;
bool g_AbortOnError = false;
bool g_ShowErrorDialogs = true;
const char* volatile g_VMFailingFunction = nullptr;
RunStateHooks g_RunStateHooks = {};

void Command_GameRestart()
{
    g_PendingRoom = PENDING_ROOM_RESTART;
    Debug_QueueMessage(2, "Game restarted");
}
