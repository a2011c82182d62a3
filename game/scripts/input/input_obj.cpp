// The input object: its verbs, state arrays, bindings and icon tables at creation, and every
// step the verb states from the keys and the active pad's buttons.
#include <string>

#include "game/scripts/input/input.h"

using ksl::Value;

// Turns two input sources into one state per verb. Create builds the arrays indexed by verb, the
// binding tables and the icon tables. Each Step looks for a newly used pad, has the update scripts
// refresh the key_ and gp_ halves, then merges both into check, pressed, released and hold, which
// the query scripts read. The merge has to follow both updates, or it would mix this step's states
// with the last one's. gamepad_num and mode carry the current source from step to step, and a key
// press hands control back to the keyboard.
KSL_VAR(xbox_icon)
KSL_VAR(playstation_icon)
KSL_VAR(nintendo_icon)
KSL_VAR(nintendo_single_icon)

namespace {

// Per button, face button 1 first: the sprite tags of each family's pictures.
constexpr const char* kXboxIcons[] = {
    "[bspr_a]",  "[bspr_b]",  "[bspr_x]",  "[bspr_y]",  "[bspr_lb]",   "[bspr_rb]",   "[bspr_lt]",   "[bspr_rt]",
    "[bspr_xbselect]", "[bspr_xbstart]", "[bspr_l3]", "[bspr_r3]", "[bspr_padu]", "[bspr_padd]", "[bspr_padl]", "[bspr_padr]",
};
// In all four tables entry i belongs to button code 32769 + i: kPadUp, 32781, lands on entry 12,
// the d-pad's up picture.
constexpr const char* kPlaystationIcons[] = {
    "[bspr_x]",  "[bspr_circle]", "[bspr_square]", "[bspr_triangle]", "[bspr_l1]",   "[bspr_r1]",   "[bspr_l2]",   "[bspr_r2]",
    "[bspr_ps]", "[bspr_psopt]",  "[bspr_l3]",     "[bspr_r3]",       "[bspr_padu]", "[bspr_padd]", "[bspr_padl]", "[bspr_padr]",
};
// B is entry 0 and A entry 1, the reverse of kXboxIcons, because the order goes by button code and
// not by letter.
constexpr const char* kNintendoIcons[] = {
    "[bspr_b]",     "[bspr_a]",    "[bspr_y]",  "[bspr_x]",  "[bspr_n_l]",  "[bspr_n_r]",  "[bspr_zl]",   "[bspr_zr]",
    "[bspr_minus]", "[bspr_plus]", "[bspr_l3]", "[bspr_r3]", "[bspr_padu]", "[bspr_padd]", "[bspr_padl]", "[bspr_padr]",
};
// From entry 6 on this equals kNintendoIcons; only the face buttons and the two shoulders before
// it differ.
constexpr const char* kNintendoSingleIcons[] = {
    "[bspr_dots_down]", "[bspr_dots_right]", "[bspr_dots_left]", "[bspr_dots_up]", "[bspr_n_sl]",  "[bspr_n_sr]",
    "[bspr_zl]",        "[bspr_zr]",         "[bspr_minus]",     "[bspr_plus]",    "[bspr_l3]",    "[bspr_r3]",
    "[bspr_padu]",      "[bspr_padd]",       "[bspr_padl]",      "[bspr_padr]",
};

const ksl::Var* const kStateArrays[] = {&v::key_check, &v::key_pressed, &v::key_released, &v::gp_check,
                                        &v::gp_check_prev, &v::gp_pressed, &v::gp_released, &v::check,
                                        &v::pressed, &v::released, &v::hold};

// Taking a reference to exactly 16 texts keeps the loop in range: a table with one entry more or
// less does not compile.
Value TextArray(ksl::Frame& c, const char* const (&texts)[16])
{
    Value out = ksl::array_create(c, 0);
    for (int i = 0; i < 16; ++i) out[i] = texts[i];
    return out;
}

}  // namespace

namespace input {

// Reads gamepad_num to find the motors to stop, so callers change that number only afterwards; at
// -1 there is no pad and only the states are cleared.
void DropGamepad(ksl::Frame& c)
{
    for (int verb = 0; verb < kVerbCount; ++verb) {
        c.self()[v::gp_check][verb] = false;
        c.self()[v::gp_pressed][verb] = false;
        c.self()[v::gp_released][verb] = false;
    }
    const Value pad = c.self()[v::gamepad_num];
    if (pad >= 0) ksl::gamepad_set_vibration(c, pad, 0, 0);
}

}  // namespace input

KSL_OBJECT_EVENT(input_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(input_obj, Create, 0)
{
    c.self()[v::mode] = 0;
    c.self()[v::gamepad_num] = -1;
    c.self()[v::gamepad_type] = 0;
    c.self()[v::gamepad_lost] = false;
    c.self()[v::rumble] = ksl::ds_list_create(c);
    c.self()[v::joycon_single] = false;

    Value names = ksl::array_create(c, 0);
    for (int verb = 0; verb < input::kVerbCount; ++verb) names[verb] = input::kVerbNames[verb];
    c.self()[v::verb_str] = names;
    // One array per state, long enough for every verb index; the false in hold counts as 0 when
    // Step first adds to it.
    for (const ksl::Var* state : kStateArrays) c.self()[*state] = ksl::array_create(c, input::kVerbCount, false);

    // Both tables must exist before the defaults are written into them, and load_control_bindings
    // comes last so that the defaults cannot overwrite what it sets.
    c.self()[v::gp_button] = ksl::array_create(c, 0);
    c.self()[v::key] = ksl::array_create(c, 0);
    input_set_defaults(c);
    load_control_bindings(c);

    c.self()[v::xbox_icon] = TextArray(c, kXboxIcons);
    c.self()[v::playstation_icon] = TextArray(c, kPlaystationIcons);
    c.self()[v::nintendo_icon] = TextArray(c, kNintendoIcons);
    c.self()[v::nintendo_single_icon] = TextArray(c, kNintendoSingleIcons);
}

KSL_OBJECT_EVENT(input_obj, Step, 1)
{
    const double dt = Value(game::Controller(v::delta_t)).real();

    const Value pad = gamepad_anykey(c, Value());
    if (pad >= 0 && pad != Value(c.self()[v::gamepad_num])) {
        input::DropGamepad(c);
        c.self()[v::gamepad_num] = pad;
        // Lower case makes the search independent of how the driver spells the name; string_pos
        // counts from 1 and gives 0 for no match, so any other pad is family 1.
        const Value description = ksl::string_lower(c, ksl::gamepad_get_description(c, pad));
        const int family = ksl::string_pos(c, "sony", description) > 0 ? 2 : 1;
        c.self()[v::gamepad_type] = family;
        c.self()[v::mode] = family;
    }

    // Read again after the switch above, so a pad adopted in this step is also polled in this
    // step.
    const Value active = c.self()[v::gamepad_num];
    if (active >= 0 && ksl::gamepad_is_connected(c, active)) {
        do_rumble(c);
        update_input_gamepad_buttons(c);
    }
    update_input_keyboard(c);

    for (int verb = 0; verb < input::kVerbCount; ++verb) {
        const bool down = bool(Value(c.self()[v::key_check][verb])) || bool(Value(c.self()[v::gp_check][verb]));
        const bool went = bool(Value(c.self()[v::key_pressed][verb])) || bool(Value(c.self()[v::gp_pressed][verb]));
        const bool left = bool(Value(c.self()[v::key_released][verb])) || bool(Value(c.self()[v::gp_released][verb]));
        c.self()[v::check][verb] = down ? 1 : 0;
        c.self()[v::pressed][verb] = went ? 1 : 0;
        c.self()[v::released][verb] = left ? 1 : 0;
        const double held = Value(c.self()[v::hold][verb]).real() + (down ? dt : 0);
        // Either edge restarts the time: it is 0 on the press step and, with a dt of 1/60, 0.05
        // three steps later. A pad press while the key is already held restarts it too.
        c.self()[v::hold][verb] = went || left ? 0 : held;
    }

    // Comes after the merge, so the pad's verbs still count in this step and drop out in the next.
    if (Value(c.self()[v::mode]) != 0 && ksl::keyboard_check_pressed(c, 1)) {
        input::DropGamepad(c);
        c.self()[v::mode] = 0;
        c.self()[v::gamepad_num] = -1;
    }

    if (ksl::keyboard_check(c, 17) && ksl::keyboard_check_pressed(c, 13))
        ksl::window_set_fullscreen(c, !bool(ksl::window_get_fullscreen(c)));
}

// The event does not say which pad went; the flag only lets a running game pause.
KSL_OBJECT_EVENT(input_obj, Other, 75)
{
    // A map without the key gives undefined, which the isString test turns away before the text is
    // read.
    const Value event = ksl::ds_map_find_value(c, game::BuiltinVariable(c, "async_load"), "event_type");
    if (event.isString() && std::string(event.text()) == "gamepad lost") {
        c.self()[v::gamepad_lost] = true;
        ksl::alarm_set(c, 0, 2);
    }
}

// Ends the flag two steps after the event; another loss in between sets the alarm to 2 again and
// prolongs it.
KSL_OBJECT_EVENT(input_obj, Alarm, 0) { c.self()[v::gamepad_lost] = false; }
