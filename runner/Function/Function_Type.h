#pragma once
// Type tests, conversions, methods and weak references: three runs of the "Math.." group's
// rows, and the weak-reference answer compiled code reads directly.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Object/ScriptRef.h"

class CInstance;

// The runs in the group's order: type tests and methods, conversions, weak references.
void Type_AddTestRows();
void Type_AddConversionRows();
void Type_AddWeakRefRows();

// weak_ref_alive's own routine, and its answer for a weak reference (1 while the target lives,
// else 0); -1 for any other value, which the routine answers undefined. Compiled game code that
// finds the routine still in the registry row answers a weak reference without the call.
extern const BuiltinRoutine g_WeakRefAliveRoutine;
int WeakRef_AliveState(const RValue* value);
