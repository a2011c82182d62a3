#include "runner/Debug/Debug_Link.h"

namespace {
bool s_connected = false;
DebugServiceHooks s_service;
}  // namespace

void ProcessDebugPacket(qbSocket*, IBuffer*, const void*, int32_t) {}
void Debug_SetConnected(bool connected) { s_connected = connected; }
bool Debug_IsConnected() { return s_connected; }
void Debug_StartServiceThread()
{
    if (s_service.start) s_service.start();
}
void Debug_StopServiceThread()
{
    if (s_service.stop) s_service.stop();
}
void Debug_SetServiceHooks(const DebugServiceHooks& hooks) { s_service = hooks; }
void DebuggerDestroyIPSocket() {}
void Debug_ClearBreakpoints() {}
void Debug_SetPaused(bool) {}
