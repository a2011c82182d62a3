#include "runner/Function/Function_Gamepad.h"

#include "runner/Function/Function_Registry.h"

// Rows without a routine raise "not implemented: <name>" until their area is built.

static const BuiltinFunctionRow kGamepadRows[] = {
    {"gamepad_is_supported", 0, nullptr},
    {"gamepad_get_device_count", 0, nullptr},
    {"gamepad_is_connected", 1, nullptr},
    {"gamepad_get_description", 1, nullptr},
    {"gamepad_get_button_threshold", 1, nullptr},
    {"gamepad_set_button_threshold", 2, nullptr},
    {"gamepad_get_axis_deadzone", 1, nullptr},
    {"gamepad_set_axis_deadzone", 2, nullptr},
    {"gamepad_button_count", 1, nullptr},
    {"gamepad_button_check", 2, nullptr},
    {"gamepad_button_check_pressed", 2, nullptr},
    {"gamepad_button_check_released", 2, nullptr},
    {"gamepad_button_value", 2, nullptr},
    {"gamepad_axis_count", 1, nullptr},
    {"gamepad_axis_value", 2, nullptr},
    {"gamepad_hat_value", 2, nullptr},
    {"gamepad_hat_count", 1, nullptr},
    {"gamepad_remove_mapping", 1, nullptr},
    {"gamepad_test_mapping", 2, nullptr},
    {"gamepad_get_mapping", 1, nullptr},
    {"gamepad_get_guid", 1, nullptr},
    {"gamepad_set_vibration", 3, nullptr},
    {"gamepad_add_hardware_mapping_from_string", 1, nullptr},
    {"gamepad_add_hardware_mapping_from_file", 1, nullptr},
    {"gamepad_get_hardware_mappings", 0, nullptr},
    {"gamepad_set_color", 2, nullptr},
    {"gamepad_set_colour", 2, nullptr},
    {"gamepad_set_option", 3, nullptr},
    {"gamepad_get_option", 2, nullptr},
};

void Gamepad_RegisterBuiltins() { Function_AddTable(kGamepadRows); }
