#pragma once
// What stand-ins share: a global bound to a stand-in only where the real function has not bound
// it (the real file's global script runs first, in code-name order), so that a stand-in stays
// harmless once its owner lands.
#include "game/ksl/ksl.h"

namespace standin {

inline void BindUnlessBound(ksl::Frame& c, const char* name, const ksl::Var& global, ScriptRoutine routine)
{
    if (!ksl::variable_global_exists(c, name)) c.global()[global] = c.method(routine, c.self().get());
}

}  // namespace standin

// A neighbour's function not built yet: its calls raise "not implemented: <name>" (tests rebind
// its global to a recording stub), bound to its global unless the real one bound it.
#define STANDIN_NOT_IMPLEMENTED(name)                           \
    KSL_VAR(name)                                               \
    KSL_SCRIPT(standin_##name)                                  \
    {                                                           \
        VM_Error("not implemented: %s", #name);                 \
        return {};                                              \
    }
#define STANDIN_BIND(name) standin::BindUnlessBound(c, #name, v::name, ksl_Script_standin_##name)
