#include "game/scripts/util/event_bus.h"

using ksl::Value;

namespace {
constexpr int kMostArguments = 16;
}

// (callable, arguments array): script_execute with the array's elements as arguments, with
// the caller's self and other; an array of more than 16 elements calls nothing.
KSL_SCRIPT_DECLARED(script_execute_alt)
{
    const Value callable = c.arg(0), array = c.arg(1);
    const Value length = ksl::array_length(c, array);
    for (int n = 0; n <= kMostArguments; ++n) {
        if (!(length == Value(n))) continue;
        Value arguments[kMostArguments + 1];
        RValue* pointers[kMostArguments + 1];
        arguments[0] = callable;
        for (int i = 0; i < n; ++i) arguments[i + 1] = array[i];
        for (int i = 0; i <= n; ++i) pointers[i] = &arguments[i].v;
        c.setLine(KSL_LINE);
        return ksl::CallBuiltinIndex(c, ksl::BuiltinSlotFor<"script_execute">::slot.entry.id, n + 1, pointers);
    }
    return {};
}

KSL_GLOBAL_SCRIPT(script_execute_alt)
{
    c.global()[v::script_execute_alt] = c.method(ksl_Script_script_execute_alt, c.self().get());
    return {};
}
