#pragma once
// What the tutorial's object, boxes and listeners share: the object's members and the global
// functions the event bus calls.
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"

KSL_VAR(sound)
KSL_VAR(play_trigger_sound)
KSL_VAR(tutorials)
KSL_VAR(progress_tutorial)
KSL_VAR(tutorial_clear_trigger)

namespace tutorial {

// The script index of the function a global holds: the bus registers listeners by it.
inline ksl::Value ScriptOf(ksl::Frame& c, const ksl::Var& global)
{
    return ksl::method_get_index(c, c.global()[global]);
}

}  // namespace tutorial
