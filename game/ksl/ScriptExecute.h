#pragma once
// script_execute as game code calls it: the game runs its state script through it every step,
// so an id naming a compiled script runs the script straight away, as the built-in would,
// without the built-in's call and its argument reads. Anything else (a built-in's index, an id
// naming no compiled script, a routine replaced in the registry, a stop pending, a profiled
// frame) goes through the built-in, which answers and records it as it always does.
#include <cstdint>
#include <cstring>

#include "game/ksl/DirectReads.h"
#include "game/ksl/Frame.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Call.h"
#include "runner/Function/Function_Resource.h"
#include "runner/Script/Script_RunCompiled.h"

namespace ksl {

// The routine looked up for the last id game code ran by number, with the bits of that number
// and the table generation of the lookup; null when the built-in decides for that id. The game
// runs the same state script step after step: a match then spares the conversion and the
// table's chain of loads, which the call would otherwise wait for.
struct ScriptExecuteMemo {
    uint64_t idBits = 0;
    uint32_t generation = 0;
    ScriptRoutine routine = nullptr;
};
inline ScriptExecuteMemo g_ScriptExecuteMemo;

[[gnu::noinline]] inline ScriptRoutine LookUpScriptRoutine(uint64_t idBits, double id)
{
    // The built-in's own conversion of its first argument.
    const ScriptRoutine routine = Script_CompiledRoutine(Double_ToInt32(id));
    g_ScriptExecuteMemo = {idBits, g_ScriptTableGeneration, routine};
    return routine;
}

// The compiled routine the built-in in row `builtin` would run for this first argument, when
// running it here changes nothing the built-in's call would do; null otherwise.
[[gnu::always_inline]] inline ScriptRoutine DirectScriptRoutine(const RValue& first, int32_t builtin)
{
    if (!AnswersDirectly(builtin, g_ScriptExecuteRoutine) || RValue_GetKind(&first) != KIND_NUMBER) return nullptr;
    uint64_t bits;
    std::memcpy(&bits, &first.val, sizeof bits);
    const ScriptExecuteMemo& memo = g_ScriptExecuteMemo;
    if (bits == memo.idBits && memo.generation == g_ScriptTableGeneration) [[likely]]
        return memo.routine;
    return LookUpScriptRoutine(bits, first.val);
}

// One instantiation per argument count: the arguments come as values (see Pass).
template <class... V>
[[gnu::always_inline]] inline Value ScriptExecute(Site s, BuiltinSlot& slot, const Value& id, const V&... arg)
{
    constexpr int argc = int(sizeof...(V));
    if (const ScriptRoutine routine = DirectScriptRoutine(id.v, slot.entry.id)) {
        // The values side by side, as the built-in hands them to the script; the one past the
        // end keeps the array from being empty.
        RValue values[] = {Borrowed(arg.v)..., RValue_Undefined()};
        RValue* pointers[argc + 1];
        for (int i = 0; i < argc; ++i) pointers[i] = &values[i];
        const CurrentBuiltinNameScope name("script_execute");
        Value result;
        Script_RunCompiled(routine, s.c.selfInstance(), s.c.otherInstance(), argc, &result.v, values, pointers);
        return result;
    }
    RValue values[] = {Borrowed(id.v), Borrowed(arg.v)...};
    return CallBuiltinValues(s.c, slot.entry.id, argc + 1, values);
}

}  // namespace ksl
