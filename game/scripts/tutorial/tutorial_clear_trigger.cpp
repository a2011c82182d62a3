// The listener of "clear" while the line-clear box waits: the first clear of four equal blocks
// triggers the box (sound and burst at once) and ends the listening.
#include "game/ksl/Objects.h"
#include "game/scripts/tutorial/tutorial.h"
#include "game/scripts/util/event_bus.h"

using ksl::Value;

KSL_VAR(__triggered)
KSL_VAR(ParticleBurst)

// (blocks cleared, points, four equal blocks): only the flag is read; missing, it is false.
KSL_SCRIPT(tutorial_clear_trigger)
{
    const Value fourOfAKind = c.arg(2);
    if (fourOfAKind.isUndefined() || !bool(fourOfAKind)) return {};
    for (auto _ : ksl::With(c, obj::tutorial_obj)) {
        ksl::call(c, Value(ksl::at(Value(obj::tutorial_obj), v::play_trigger_sound)));
        const Value box = Value(c.self()[v::tutorials])[0];
        ksl::at(box, v::__triggered) = true;
        ksl::callMember(c, box, v::ParticleBurst);
        remove_listener(c, "clear", Value(ksl::SelfId(c)), tutorial::ScriptOf(c, v::tutorial_clear_trigger));
    }
    return {};
}

KSL_GLOBAL_SCRIPT(tutorial_clear_trigger)
{
    c.global()[v::tutorial_clear_trigger] = c.method(ksl_Script_tutorial_clear_trigger, c.self().get());
    return {};
}
