#pragma once
// The debugger link's entry points the socket layer calls. Empty until the debugger exists:
// a debugger connection logs in and out and its requests are dropped.
#include <cstdint>

class IBuffer;
class qbSocket;

// One request that arrived on the debugger's connection; reply is the connection's packet buffer.
void ProcessDebugPacket(qbSocket* connection, IBuffer* reply, const void* packet, int32_t byteCount);
void Debug_SetConnected(bool connected);
void DebuggerDestroyIPSocket();
void Debug_ClearBreakpoints();
void Debug_SetPaused(bool paused);
