#pragma once
// The debug value panel's shared names: the two globals that hold the exposed numbers and the
// panel, the fields of a number's record and the panel's methods.
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"

namespace v {
inline ::ksl::Var debug_expose_values{"__debug_expose_values"};
inline ::ksl::Var debug_expose_panel{"__debug_expose_obj"};
inline ::ksl::Var inc_dec{"__IncDec"};
}  // namespace v

KSL_VAR(initial_val)
KSL_VAR(val)
KSL_VAR(name)
KSL_VAR(step)
KSL_VAR(UpdateValueNames)
KSL_VAR(Increment)
KSL_VAR(Decrement)
