#pragma once
// Type tests, conversions, method values and weak references: three runs of the "Math.." group's
// rows, and the method values other areas make.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Object/ScriptRef.h"

class CInstance;

// The runs in the group's order: type tests and methods, conversions, weak references.
void Type_AddTestRows();
void Type_AddConversionRows();
void Type_AddWeakRefRows();

// The unbound method value that calling a function id makes, as method(undefined, id) answers
// it; the result is left alone when the id names nothing.
void Method_FromFunctionId(RValue* result, CInstance* self, CInstance* other, int32_t id);
// The function id of a method value as method_get_index finds it; -1 when it names nothing.
int32_t Method_GetFunctionIndex(const RValue* method);

// weak_ref_alive's own routine, and its answer for a weak reference (1 while the target lives,
// else 0); -1 for any other value, which the routine answers undefined. Compiled game code that
// finds the routine still in the registry row answers a weak reference without the call.
extern const BuiltinRoutine g_WeakRefAliveRoutine;
int WeakRef_AliveState(const RValue* value);
