// The factory bindings, written slot by slot over whatever the tables hold: a reset empties a
// table first.
#include "game/data/InputVerbs.h"
#include "game/scripts/input/input.h"

KSL_VAR(input_set_defaults)
KSL_VAR(input_set_gamepad_defaults)
KSL_VAR(input_set_key_defaults)

namespace {

struct Binding {
    int code, verb, slot;
};

// The arrows and WASD move, X/K and Z/J spin and confirm or cancel, F12 takes a screenshot.
constexpr Binding kKeys[] = {
    {38, verb::up, 0}, {40, verb::down, 0}, {37, verb::left, 0}, {39, verb::right, 0},
    {37, verb::move_left, 0}, {39, verb::move_right, 0}, {40, verb::hard_drop, 0}, {88, verb::spin_right, 0},
    {90, verb::spin_left, 0}, {27, verb::pause, 0}, {88, verb::confirm, 0}, {90, verb::cancel, 0},
    {123, verb::screenshot, 0}, {27, verb::esc, 0}, {87, verb::up, 1}, {83, verb::down, 1},
    {65, verb::left, 1}, {68, verb::right, 1}, {65, verb::move_left, 1}, {68, verb::move_right, 1},
    {83, verb::hard_drop, 1}, {75, verb::spin_right, 1}, {74, verb::spin_left, 1}, {9, verb::pause, 1},
    {75, verb::confirm, 1}, {74, verb::cancel, 1},
};

// The d-pad moves, shoulders and all four face buttons spin, A confirms, B cancels; nothing
// for the screenshot and esc verbs.
constexpr Binding kButtons[] = {
    {32781, verb::up, 0}, {32782, verb::down, 0}, {32783, verb::left, 0}, {32784, verb::right, 0},
    {32783, verb::move_left, 0}, {32784, verb::move_right, 0}, {32782, verb::hard_drop, 0},
    {32774, verb::spin_right, 0}, {32773, verb::spin_left, 0}, {32778, verb::pause, 0},
    {32769, verb::confirm, 0}, {32770, verb::cancel, 0}, {32770, verb::spin_right, 1},
    {32769, verb::spin_left, 1}, {32771, verb::spin_right, 2}, {32772, verb::spin_left, 2},
};

}  // namespace

void input::SetVerbDefaults(ksl::Frame& c, int verb, bool gamepad)
{
    if (gamepad) {
        for (const Binding& b : kButtons)
            if (b.verb == verb) input_set_gamepad_button(c, b.code, b.verb, b.slot);
        return;
    }
    for (const Binding& b : kKeys)
        if (b.verb == verb) input_set_key(c, b.code, b.verb, b.slot);
}

KSL_SCRIPT(input_set_gamepad_defaults)
{
    for (const Binding& b : kButtons) input_set_gamepad_button(c, b.code, b.verb, b.slot);
    return {};
}

KSL_SCRIPT(input_set_key_defaults)
{
    for (const Binding& b : kKeys) input_set_key(c, b.code, b.verb, b.slot);
    return {};
}

KSL_SCRIPT_DECLARED(input_set_defaults)
{
    input_set_gamepad_defaults(c);
    input_set_key_defaults(c);
    return {};
}

KSL_GLOBAL_SCRIPT(input_set_defaults)
{
    c.global()[v::input_set_defaults] = c.method(ksl_Script_input_set_defaults, c.self().get());
    c.global()[v::input_set_gamepad_defaults] = c.method(ksl_Script_input_set_gamepad_defaults, c.self().get());
    c.global()[v::input_set_key_defaults] = c.method(ksl_Script_input_set_key_defaults, c.self().get());
    return {};
}
