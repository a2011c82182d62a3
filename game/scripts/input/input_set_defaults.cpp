// The factory bindings, written slot by slot over whatever the tables hold: a reset empties a
// table first.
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
    {38, 0, 0}, {40, 1, 0}, {37, 2, 0}, {39, 3, 0}, {37, 4, 0}, {39, 5, 0}, {40, 6, 0},
    {88, 7, 0}, {90, 8, 0}, {27, 9, 0}, {88, 10, 0}, {90, 11, 0}, {123, 12, 0}, {27, 13, 0},
    {87, 0, 1}, {83, 1, 1}, {65, 2, 1}, {68, 3, 1}, {65, 4, 1}, {68, 5, 1}, {83, 6, 1},
    {75, 7, 1}, {74, 8, 1}, {9, 9, 1}, {75, 10, 1}, {74, 11, 1},
};

// The d-pad moves, shoulders and all four face buttons spin, A confirms, B cancels; nothing
// for the screenshot and esc verbs.
constexpr Binding kButtons[] = {
    {32781, 0, 0}, {32782, 1, 0}, {32783, 2, 0}, {32784, 3, 0}, {32783, 4, 0}, {32784, 5, 0},
    {32782, 6, 0}, {32774, 7, 0}, {32773, 8, 0}, {32778, 9, 0}, {32769, 10, 0}, {32770, 11, 0},
    {32770, 7, 1}, {32769, 8, 1}, {32771, 7, 2}, {32772, 8, 2},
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
