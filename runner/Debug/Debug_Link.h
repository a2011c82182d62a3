#pragma once
// The debugger link's entry points the socket layer calls. Empty until the debugger exists:
// a debugger connection logs in and out and its requests are dropped.
#include <cstdint>

class IBuffer;
class qbSocket;

// One request that arrived on the debugger's connection; reply is the connection's packet buffer.
void ProcessDebugPacket(qbSocket* connection, IBuffer* reply, const void* packet, int32_t byteCount);
void Debug_SetConnected(bool connected);
bool Debug_IsConnected();
// Keep the link serviced while a modal dialog holds the main thread.
void Debug_StartServiceThread();
void Debug_StopServiceThread();
// The debugger installs its service thread here; until then start and stop do nothing.
struct DebugServiceHooks {
    void (*start)() = nullptr;
    void (*stop)() = nullptr;
};
void Debug_SetServiceHooks(const DebugServiceHooks& hooks);
void DebuggerDestroyIPSocket();
void Debug_ClearBreakpoints();
void Debug_SetPaused(bool paused);
