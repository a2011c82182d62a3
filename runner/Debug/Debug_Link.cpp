#include "runner/Debug/Debug_Link.h"

void ProcessDebugPacket(qbSocket*, IBuffer*, const void*, int32_t) {}
void Debug_SetConnected(bool) {}
void DebuggerDestroyIPSocket() {}
void Debug_ClearBreakpoints() {}
void Debug_SetPaused(bool) {}
