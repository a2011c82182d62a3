#pragma once
// variable_struct_get and weak_ref_alive as game code calls them: the text library's collector
// asks both once per registered name it visits, hundreds of times a frame. A struct's own member
// that reads as it stands, and whether a weak reference's target lives, are answered here without
// the built-in's call. Anything else (an instance or the global object, a member only the
// prototype holds, an array, a property, no such member, a value that is no weak reference, a
// routine replaced in the registry, a stop pending, a profiled frame) goes through the built-in,
// which answers and records it as it always does.
#include <cstdint>

#include "game/ksl/Frame.h"
#include "runner/Base/Profiler.h"
#include "runner/VM/VM_Stop.h"
#include "runner/Function/Function_Call.h"
#include "runner/Function/Function_Type.h"
#include "runner/Function/Function_Variable.h"

namespace ksl {

// Whether the registry row `builtin` still runs `routine` and its call would record nothing a
// direct answer leaves out (the call tests for a stop and makes the profiler's entry): the rule
// of every built-in game code answers without calling it.
[[gnu::always_inline]] inline bool AnswersDirectly(int32_t builtin, BuiltinRoutine routine)
{
    return g_VMPendingStop == 0 && !g_ProfilingThisFrame && g_FunctionEntries[builtin].routine == routine;
}

[[gnu::always_inline]] inline Value VariableStructGet(Site s, BuiltinSlot& slot, const Value& target, const Value& name)
{
    if (AnswersDirectly(slot.entry.id, g_VariableGetRoutine))
        if (const RValue* cell = Variable_StructOwnCell(&target.v, &name.v)) return Value::Copy(*cell);
    RValue values[] = {Borrowed(target.v), Borrowed(name.v)};
    return CallBuiltinValues(s.c, slot.entry.id, 2, values);
}

// A name in text form is looked up as it stands: a string is made of it only for the call.
[[gnu::always_inline]] inline Value VariableStructGetNamed(Site s, BuiltinSlot& slot, const Value& target,
                                                           const char* name)
{
    if (AnswersDirectly(slot.entry.id, g_VariableGetRoutine))
        if (const RValue* cell = Variable_StructOwnCellNamed(&target.v, name)) return Value::Copy(*cell);
    const Value text(name);
    RValue values[] = {Borrowed(target.v), Borrowed(text.v)};
    return CallBuiltinValues(s.c, slot.entry.id, 2, values);
}

[[gnu::always_inline]] inline Value WeakRefAlive(Site s, BuiltinSlot& slot, const Value& ref)
{
    if (AnswersDirectly(slot.entry.id, g_WeakRefAliveRoutine)) {
        const int alive = WeakRef_AliveState(&ref.v);
        if (alive >= 0) return Value::Adopt(RValue_Bool(alive != 0));
    }
    RValue values[] = {Borrowed(ref.v)};
    return CallBuiltinValues(s.c, slot.entry.id, 1, values);
}

}  // namespace ksl
