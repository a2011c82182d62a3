#pragma once
// script_execute as game code calls it: the game runs its state script through it every step,
// so an id naming a script runs the script straight away, as the built-in would, without the
// built-in's call and its argument reads. Anything else (a built-in's index, an id naming no
// script, a routine replaced in the registry) goes through the built-in.
#include <cstdint>
#include <tuple>

#include "game/ksl/Frame.h"
#include "runner/Code/VM_Stop.h"
#include "runner/Debug/Profiler.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Call.h"
#include "runner/Function/Function_Resource.h"
#include "runner/Script/Script_Main.h"

namespace ksl {

// The script id the built-in in row `builtin` would run for this first argument; -1 when the
// built-in has to decide.
[[gnu::always_inline]] inline int32_t DirectScriptId(const RValue& first, int32_t builtin)
{
    if (RValue_GetKind(&first) != KIND_NUMBER) return -1;
    // The built-in's own conversion of its first argument.
    const int32_t id = Double_ToInt32(first.val);
    if (id < SCRIPT_ID_BASE || g_FunctionEntries[builtin].routine != g_ScriptExecuteRoutine) return -1;
    return id;
}

// Script_RunInPlace under what a built-in call keeps: the stop test, the profiler's entry and
// the built-in's name. False when the id names no script.
[[gnu::always_inline]] inline bool RunScriptInPlace(Frame& c, int32_t builtin, int32_t id, int argc, RValue* values,
                                                    RValue* result)
{
    VM_CheckStop();
    const ProfilerScope profile(kProfileBuiltin, uint32_t(builtin));
    const CurrentBuiltinNameScope name("script_execute");
    return Script_RunInPlace(id, c.selfInstance(), c.otherInstance(), argc, result, values);
}

template <class First, class... A>
[[gnu::always_inline]] inline Value ScriptExecute(Site s, BuiltinSlot& slot, const First& first, const A&... a)
{
    std::tuple<Arg<First>, Arg<A>...> slots(first, a...);
    return std::apply(
        [&](auto& id, auto&... arg) [[gnu::always_inline]] {
            const int32_t script = DirectScriptId(*id.pointer(), slot.entry.id);
            // The arguments side by side, as the built-in would pass them on.
            RValue values[] = {Borrowed(*id.pointer()), Borrowed(*arg.pointer())...};
            Value result;
            if (script >= 0 && RunScriptInPlace(s.c, slot.entry.id, script, int(sizeof...(A)), values + 1, &result.v))
                return result;
            return CallBuiltinValues(s.c, slot.entry.id, int(sizeof...(A)) + 1, values);
        },
        slots);
}

}  // namespace ksl
