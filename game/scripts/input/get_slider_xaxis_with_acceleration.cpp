// How far a selected menu slider moves this frame: a step on the press of move_left or
// move_right, nothing during a short hold, then a step every frame, and two after a long hold.
// The acceleration comes from the input object's hold times alone.
#include "game/data/InputVerbs.h"
#include "game/scripts/input/input.h"

using ksl::Value;

KSL_VAR(get_slider_xaxis_with_acceleration)

namespace {
constexpr double kRepeatDelay = 2 / 15.0;
}  // namespace

// (): -2 to 2, negative towards move_left.
KSL_SCRIPT(get_slider_xaxis_with_acceleration)
{
    const Value input = obj::input_obj;
    const Value pressed = ksl::at(input, v::pressed);
    const Value hold = ksl::at(input, v::hold);
    const Value right = hold[verb::move_right], left = hold[verb::move_left];
    double step = Value(pressed[verb::move_right]).real() - Value(pressed[verb::move_left]).real();
    // The two hold times added, so both held pass the delay sooner; compared as scripts compare.
    const Value held = right.real() + left.real();
    if (held > kRepeatDelay) {
        step = (right > 0 ? 1 : 0) - (left > 0 ? 1 : 0);
        if (held > kRepeatDelay * 5) step *= 2;
    }
    return step;
}

KSL_GLOBAL_SCRIPT(get_slider_xaxis_with_acceleration)
{
    c.global()[v::get_slider_xaxis_with_acceleration] =
        c.method(ksl_Script_get_slider_xaxis_with_acceleration, c.self().get());
    return {};
}
