#pragma once
// The event built-ins of the "Misc.." group: running object events on the calling instance from
// scripts, and queueing an asynchronous event.
class CInstance;
struct RValue;

// The group's event_ rows.
void Event_AddRows();

// Fast path of compiled code: the parent's handler of the running event.
void Direct_EventInherited(CInstance* self, CInstance* other);
