#pragma once
// Typed wrappers of the built-ins, one per registered name: ds_list_size(c, list) calls the
// built-in through its slot, which the loader resolved by name. The list of names and argument
// counts is generated at build time from the registration tables (tools/ksl_builtins.cmake),
// so a wrapper exists exactly for what the runner registers. A slot is made only for the
// wrappers a game calls, and a built-in with a fixed argument count takes exactly that many.
#include <cstddef>

#include "game/ksl/DirectReads.h"
#include "game/ksl/Frame.h"
#include "game/ksl/ScriptExecute.h"

namespace ksl {

template <size_t N>
struct BuiltinName {
    constexpr BuiltinName(const char (&name)[N])
    {
        for (size_t i = 0; i < N; ++i) text[i] = name[i];
    }
    char text[N];
    template <size_t M>
    constexpr bool operator==(const BuiltinName<M>& other) const
    {
        if constexpr (M != N) return false;
        for (size_t i = 0; i < N; ++i)
            if (text[i] != other.text[i]) return false;
        return true;
    }
};

#define KSL_LIBRARY_NAMESPACE_OF(library) library_##library
#define KSL_LIBRARY_NAMESPACE(library) KSL_LIBRARY_NAMESPACE_OF(library)

// Each library has slots of its own, so that loading one library binds only the names its code
// calls; the namespace keeps the wrappers of different libraries apart.
inline namespace KSL_LIBRARY_NAMESPACE(KSL_LIBRARY) {

// The slot of one built-in name; made when a wrapper of that name is first used in the library.
template <BuiltinName Name>
struct BuiltinSlotFor {
    static inline BuiltinSlot slot{Name.text, KSL_LIBRARY_TEXT};
};

// The call of one built-in name on arguments already passed as values: one instantiation per
// name and count, whatever the caller's argument types.
template <BuiltinName Name, class... V>
[[gnu::always_inline]] inline Value CallPassed(Site s, const V&... a)
{
    if constexpr (sizeof...(V) > 0 && Name == BuiltinName("script_execute"))
        return ScriptExecute(s, BuiltinSlotFor<Name>::slot, a...);
    else if constexpr (sizeof...(V) == 2 && Name == BuiltinName("variable_struct_get"))
        return VariableStructGet(s, BuiltinSlotFor<Name>::slot, a...);
    else if constexpr (sizeof...(V) == 1 && Name == BuiltinName("weak_ref_alive"))
        return WeakRefAlive(s, BuiltinSlotFor<Name>::slot, a...);
    else
        return CallSlot(s, BuiltinSlotFor<Name>::slot, a...);
}

template <BuiltinName Name, class... A>
[[gnu::always_inline]] inline Value CallNamed(Site s, const A&... a)
{
    return CallPassed<Name>(s, Pass(a)...);
}

// The wrappers convert their arguments inside, after the call's site has recorded its line, so
// that an argument whose read raises an error reports the line of the call.
#define KSL_BUILTIN_FIXED(identifier, name, count)                                                    \
    template <class... A>                                                                              \
    Value identifier(Site s, const A&... a)                                                            \
    {                                                                                                  \
        static_assert(sizeof...(A) == (count), "the built-in " name " takes " #count " argument(s)"); \
        return CallPassed<name>(s, Pass(a)...);                                                        \
    }
#define KSL_BUILTIN_ANY(identifier, name)         \
    template <class... A>                         \
    Value identifier(Site s, const A&... a)       \
    {                                             \
        return CallPassed<name>(s, Pass(a)...);   \
    }
#include "game/ksl/KslBuiltins.inc"
#undef KSL_BUILTIN_FIXED
#undef KSL_BUILTIN_ANY

// Chosen over the wrapper above for a name in text form (the more specialised template).
template <class T>
Value variable_struct_get(Site s, const T& target, const char* name)
{
    return VariableStructGetNamed(s, BuiltinSlotFor<"variable_struct_get">::slot, Pass(target), name);
}

}  // namespace KSL_LIBRARY_NAMESPACE(KSL_LIBRARY)
}  // namespace ksl
