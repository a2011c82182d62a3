#pragma once
// The event built-ins of the "Misc.." group: running object events on the calling instance from
// scripts, and queueing an asynchronous event.
class CInstance;
struct RValue;

void F_EventInherited(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventPerform(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventPerformAsync(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventUser(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventPerformObject(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// Fast path of compiled code: the parent's handler of the running event.
void Direct_EventInherited(CInstance* self, CInstance* other);
