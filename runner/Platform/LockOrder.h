#pragma once
// Debug builds check the order in which a thread takes the three ranked engine locks:
// "SocketMutex", then "HttpMutex", then "DsMutex". A thread may take a lock it already holds
// again; the main thread may also take "SocketMutex" while it holds the other two (the request
// pump holds them while scripts run, and a networking handler may send a packet). Other locks
// are not ranked. Release builds (NDEBUG) check nothing.
#include <cstdint>

// A label's rank (-1: not ranked), which Mutex keeps and passes around its lock and unlock.
int LockOrder_Rank(const char* label);
void LockOrder_BeforeLock(int rank);
void LockOrder_AfterLock(int rank);
void LockOrder_AfterUnlock(int rank);

// What a violation does: by default it is logged and the debug assertion fails. Null puts the
// default back.
using LockOrderViolationHandler = void (*)(const char* taking, const char* holding);
void LockOrder_SetViolationHandler(LockOrderViolationHandler handler);
