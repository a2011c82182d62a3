#pragma once
// The input object input_obj and what its scripts share: the fourteen verbs, the per-verb state
// arrays, the binding tables, the gamepad codes, and the scripts the script files call of each
// other.
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"
#include "game/scripts/input/binding_file.h"
#include "game/scripts/util/controller.h"

// Verb names and binding tables.
KSL_VAR(verb_str)
KSL_VAR(key)
KSL_VAR(gp_button)
// Per-verb states: the keyboard half, the gamepad half and the merged states.
KSL_VAR(key_check)
KSL_VAR(key_pressed)
KSL_VAR(key_released)
KSL_VAR(gp_check)
KSL_VAR(gp_check_prev)
KSL_VAR(gp_pressed)
KSL_VAR(gp_released)
KSL_VAR(check)
KSL_VAR(pressed)
KSL_VAR(released)
KSL_VAR(hold)
// The input family and the active pad.
KSL_VAR(mode)
KSL_VAR(gamepad_type)
KSL_VAR(gamepad_num)
KSL_VAR(gamepad_lost)
KSL_VAR(joycon_single)
KSL_VAR(rumble)
// game_obj's variables read here.
KSL_VAR(delta_t)
KSL_VAR(user_settings)

KSL_DECLARE_SCRIPT(input_set_key)
KSL_DECLARE_SCRIPT(input_set_gamepad_button)
KSL_DECLARE_SCRIPT(input_clear_verb)
KSL_DECLARE_SCRIPT(input_set_defaults)
KSL_DECLARE_SCRIPT(load_control_bindings)
KSL_DECLARE_SCRIPT(gamepad_anykey)
KSL_DECLARE_SCRIPT(do_rumble)
KSL_DECLARE_SCRIPT(update_input_keyboard)
KSL_DECLARE_SCRIPT(update_input_gamepad_buttons)
// The safe-write pair of the save scripts.
KSL_DECLARE_SCRIPT(load_file_buffer)
KSL_DECLARE_SCRIPT(file_save_and_backup)
KSL_DECLARE_SCRIPT(file_restore)

namespace input {

// Engine gamepad codes (buttons: binding_file.h): the d-pad, then the left stick's axes.
inline constexpr int kPadUp = 32781, kPadDown = 32782, kPadLeft = 32783, kPadRight = 32784;
inline constexpr int kStickX = 32785, kStickY = 32786;
// Pad slots the game scans, and how far the stick must go to count.
inline constexpr int kPadSlots = 8;
inline constexpr double kStickThreshold = 0.75;

// Makes the input object when there is none (its Create runs before this returns).
inline void EnsureInputObject(ksl::Frame& c)
{
    if (!ksl::instance_exists(c, obj::input_obj)) ksl::instance_create_layer(c, 0, 0, "Instances", obj::input_obj);
}

// Clears the gamepad half's check, pressed and released of self and stops the motors of the pad
// it read: a pad no longer read holds no verb down and does not go on shaking.
void DropGamepad(ksl::Frame& c);

// The verb's factory bindings of one half written slot by slot (input_set_defaults' own).
void SetVerbDefaults(ksl::Frame& c, int verb, bool gamepad);

}  // namespace input
