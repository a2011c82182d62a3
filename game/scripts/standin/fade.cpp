// Stand-in of the screen fade: create_fade and fade_obj with its phases and clock, covering
// nothing (there is no drawing of it yet). At most one fade exists at a time.
#include "game/data/Resources.h"
#include "game/scripts/standin/standin.h"

using ksl::Value;

KSL_VAR(create_fade)
KSL_VAR(ease)
KSL_VAR(state)
KSL_VAR(alpha)
KSL_VAR(color)
KSL_VAR(t)
KSL_VAR(time_in)
KSL_VAR(ease_in)
KSL_VAR(time_out)
KSL_VAR(ease_out)
KSL_VAR(delta_t)

namespace {
constexpr int kFinished = 0, kFadingIn = 1, kCovered = 2, kFadingOut = 3;

Value Eased(ksl::Frame& c, const Value& t, const Value& duration, const Value& curve)
{
    return ksl::call(c, c.global()[v::ease], t / duration, curve);
}
}  // namespace

// (time in, easing in, time out, easing out, colour), times in sixtieths of a second: the new
// fade's id, or undefined while one exists.
KSL_SCRIPT(standin_create_fade)
{
    if (ksl::instance_exists(c, obj::fade_obj)) return {};
    const Value fade = ksl::instance_create_layer(c, 0, 0, "Transitions", obj::fade_obj);
    const ksl::Var* const settings[] = {&v::time_in, &v::ease_in, &v::time_out, &v::ease_out, &v::color};
    for (int i = 0; i < 5; ++i) ksl::at(fade, *settings[i]) = c.arg(i);
    return fade;
}

KSL_OBJECT_EVENT(standin_fade_obj, Create, 0)
{
    c.self()[v::alpha] = 0;
    c.self()[v::color] = ksl::at(Value(obj::game_obj), v::color)[0];
    c.self()[v::t] = 0;
    c.self()[v::time_in] = 120;
    c.self()[v::ease_in] = 2;
    c.self()[v::time_out] = 120;
    c.self()[v::ease_out] = 1;
    c.self()[v::state] = kFadingIn;
}

KSL_OBJECT_EVENT(standin_fade_obj, Step, 0)
{
    const Value state = c.self()[v::state], t = c.self()[v::t];
    if (state == Value(kFadingIn)) {
        c.self()[v::alpha] = Eased(c, t, c.self()[v::time_in], c.self()[v::ease_in]);
        if (t >= Value(c.self()[v::time_in])) {
            c.self()[v::state] = kCovered;
            c.self()[v::t] = 0;
        }
    } else if (state == Value(kCovered)) {
        c.self()[v::alpha] = 1;
    } else if (state == Value(kFadingOut)) {
        c.self()[v::alpha] = Value(1) - Eased(c, t, c.self()[v::time_out], c.self()[v::ease_out]);
        if (t >= Value(c.self()[v::time_out])) {
            c.self()[v::state] = kFinished;
            c.self()[v::t] = 0;
        }
    } else if (state == Value(kFinished)) {
        c.self()[v::alpha] = 0;
        ksl::instance_destroy(c);
    }
    c.self()[v::t] += Value(ksl::at(Value(obj::game_obj), v::delta_t)) * 60;
}

KSL_GLOBAL_SCRIPT(standin_fade)
{
    STANDIN_BIND(create_fade);
    return {};
}
