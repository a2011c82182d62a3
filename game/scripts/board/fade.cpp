// The screen fade: one colour over the visible room that appears, holds while the scene changes
// behind it, and clears once another script sets state 3. At most one exists at a time.
#include "game/scripts/util/controller.h"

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
KSL_VAR(screen_area)
KSL_VAR(left)
KSL_VAR(top)
KSL_VAR(right)
KSL_VAR(bottom)

namespace {
constexpr int kFinished = 0, kFadingIn = 1, kCovered = 2, kFadingOut = 3;
constexpr int kWhite = 0xFFFFFF;

// A duration of 0 or less counts as already over.
Value Eased(ksl::Frame& c, const Value& t, const Value& duration, const Value& curve)
{
    return ksl::call(c, c.global()[v::ease], duration <= Value(0) ? Value(1) : t / duration, curve);
}
}  // namespace

// (time in, easing in, time out, easing out, colour), times in sixtieths of a second: the new
// fade's id, or undefined while one exists.
KSL_SCRIPT(create_fade)
{
    if (bool(ksl::instance_exists(c, obj::fade_obj))) return {};
    const Value fade = ksl::instance_create_layer(c, 0, 0, "Transitions", obj::fade_obj);
    const ksl::Var* const settings[] = {&v::time_in, &v::ease_in, &v::time_out, &v::ease_out, &v::color};
    for (int i = 0; i < 5; ++i) ksl::at(fade, *settings[i]) = c.arg(i);
    return fade;
}

KSL_GLOBAL_SCRIPT(create_fade)
{
    c.global()[v::create_fade] = c.method(ksl_Script_create_fade, c.self().get());
    return {};
}

KSL_OBJECT_EVENT(fade_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(fade_obj, Create, 0)
{
    c.self()[v::alpha] = 0;
    c.self()[v::color] = Value(game::Controller(v::color))[0];
    c.self()[v::t] = 0;
    c.self()[v::time_in] = 120;
    c.self()[v::ease_in] = 2;
    c.self()[v::time_out] = 120;
    c.self()[v::ease_out] = 1;
    c.self()[v::state] = kFadingIn;
}

// The phase first, from the time reached; the clock last, in every phase.
KSL_OBJECT_EVENT(fade_obj, Step, 0)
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
    c.self()[v::t] += Value(game::Controller(v::delta_t)) * 60;
}

KSL_OBJECT_EVENT(fade_obj, Draw, 0)
{
    const Value area = game::Controller(v::screen_area);
    ksl::draw_set_color(c, c.self()[v::color]);
    ksl::draw_set_alpha(c, c.self()[v::alpha]);
    ksl::draw_rectangle(c, ksl::at(area, v::left), ksl::at(area, v::top), ksl::at(area, v::right),
                        ksl::at(area, v::bottom), false);
    ksl::draw_set_color(c, kWhite);
    ksl::draw_set_alpha(c, 1);
}
