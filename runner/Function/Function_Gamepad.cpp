/*
 * Gives scripts their access to the gamepad slots. A call about one pad usually takes the slot
 * from argument 0, looks the device up and falls back to zero, false or a fixed text when the slot
 * is out of range. Button and axis constants are first translated for that slot and only then put
 * to the device. Settings and button reads share templates that take a member pointer, so their
 * slot and range handling stays the same. Gamepad_RegisterBuiltins adds the rows and then loads
 * the mapping table and XInput.
 */
#include "runner/Function/Function_Gamepad.h"

#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/IO/Gamepad.h"
#include "runner/IO/GamepadMapping.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"

namespace {

// The slot of argument 0, or null for a number outside 0..count-1.
GamepadDevice* Pad(RValue* args) { return Gamepad_Get(Arg_GetInt32(args, 0)); }

// Reads that need the controller service say once per run that it is missing.
void NeedXInput()
{
    static bool s_said = false;
    // The flag is set only when the message is printed. The caller isn't stopped: it goes on to
    // read the slot as usual.
    if (Gamepad_XInputLoaded() || s_said) return;
    s_said = true;
    g_ReleaseLog->Output("!!!!! %s not found. Gamepad support disabled", "xinput1_3.dll");
}

// Threshold and dead zone: 0 for a bad slot; a value outside 0..1 raises and is not kept.
template <float GamepadDevice::*Setting>
void GetSetting(RValue* result, RValue* args)
{
    GamepadDevice* pad = Pad(args);
    // The setting is held as a float, so a stored 0.1 comes back as about 0.1000000015.
    RValue_SetReal(result, pad ? pad->*Setting : 0.0);
}

// The message is passed in because the two settings share this body but name themselves
// differently in the error.
template <float GamepadDevice::*Setting>
void SetSetting(RValue* args, const char* message)
{
    GamepadDevice* pad = Pad(args);
    const double value = Arg_GetReal(args, 1);
    // A bad slot is dropped before the range test, so it raises no error even with a value such as
    // 2.
    if (!pad) return;
    // Both ends, 0 and 1, are accepted. A NaN fails both comparisons and so takes the error
    // branch.
    if (value >= 0.0 && value <= 1.0) pad->*Setting = float(value);
    else VM_ErrorMessage(message);
}

// Check selects the held, pressed or released query, which all take a button index already mapped
// for the slot.
template <bool (GamepadDevice::*Check)(int32_t) const>
void ButtonRead(RValue* result, RValue* args)
{
    NeedXInput();
    const int32_t slot = Arg_GetInt32(args, 0);
    GamepadDevice* pad = Gamepad_Get(slot);
    // The short circuit means argument 1 is read and mapped only when the slot exists. The mapping
    // needs the slot number as well as the constant, which is why Pad isn't used here.
    const bool on = pad && (pad->*Check)(Gamepad_MapButtonConstant(slot, Arg_GetInt32(args, 1)));
    RValue_SetBool(result, on);
}

}  // namespace

// Only asks whether the library is loaded and prints nothing, so a script can test for support
// without the NeedXInput message.
BUILTIN(F_GamepadIsSupported) { RValue_SetBool(result, Gamepad_XInputLoaded()); }
BUILTIN(F_GamepadGetDeviceCount) { RValue_SetReal(result, Gamepad_Count()); }

// A slot in range is not enough: its device must also report that it is connected.
BUILTIN(F_GamepadIsConnected)
{
    GamepadDevice* pad = Pad(args);
    RValue_SetBool(result, pad && pad->IsConnected());
}

BUILTIN(F_GamepadGetDescription)
{
    GamepadDevice* pad = Pad(args);
    // A bad slot gives an empty string here, whereas the mapping and GUID queries return an error
    // text.
    RValue_SetString(result, pad ? pad->description.c_str() : "");
}

BUILTIN(F_GamepadGetButtonThreshold) { GetSetting<&GamepadDevice::threshold>(result, args); }
BUILTIN(F_GamepadSetButtonThreshold)
{
    SetSetting<&GamepadDevice::threshold>(args, "Button threshold is outside the accepted range");
}
BUILTIN(F_GamepadGetAxisDeadzone) { GetSetting<&GamepadDevice::deadzone>(result, args); }
BUILTIN(F_GamepadSetAxisDeadzone)
{
    SetSetting<&GamepadDevice::deadzone>(args, "Axis dead zone is outside the accepted range");
}

BUILTIN(F_GamepadButtonCount)
{
    GamepadDevice* pad = Pad(args);
    RValue_SetReal(result, pad ? pad->GetButtonCount() : 0);
}

BUILTIN(F_GamepadButtonCheck) { ButtonRead<&GamepadDevice::ButtonCheck>(result, args); }
BUILTIN(F_GamepadButtonCheckPressed) { ButtonRead<&GamepadDevice::ButtonPressed>(result, args); }
BUILTIN(F_GamepadButtonCheckReleased) { ButtonRead<&GamepadDevice::ButtonReleased>(result, args); }

BUILTIN(F_GamepadButtonValue)
{
    NeedXInput();
    const int32_t slot = Arg_GetInt32(args, 0);
    GamepadDevice* pad = Gamepad_Get(slot);
    // The value goes through the same button mapping as ButtonRead, so a constant names the same
    // control in both.
    RValue_SetReal(result, pad ? pad->ButtonValue(Gamepad_MapButtonConstant(slot, Arg_GetInt32(args, 1))) : 0.0);
}

BUILTIN(F_GamepadAxisCount)
{
    GamepadDevice* pad = Pad(args);
    RValue_SetReal(result, pad ? pad->GetAxisCount() : 0);
}

BUILTIN(F_GamepadAxisValue)
{
    NeedXInput();
    const int32_t slot = Arg_GetInt32(args, 0);
    GamepadDevice* pad = Gamepad_Get(slot);
    // Axis constants have their own mapping function; the button mapping must not be used for
    // them.
    RValue_SetReal(result, pad ? pad->AxisValue(Gamepad_MapAxisConstant(slot, Arg_GetInt32(args, 1))) : 0.0);
}

BUILTIN(F_GamepadHatValue)
{
    NeedXInput();
    GamepadDevice* pad = Pad(args);
    // The hat index goes to the device as given, with no mapping step as for buttons and axes.
    RValue_SetReal(result, pad ? pad->GetHat(Arg_GetInt32(args, 1)) : 0);
}

BUILTIN(F_GamepadHatCount)
{
    GamepadDevice* pad = Pad(args);
    RValue_SetReal(result, pad ? pad->GetHatCount() : 0);
}

BUILTIN(F_GamepadRemoveMapping)
{
    // No result is set on either path, and a bad slot is ignored.
    if (GamepadDevice* pad = Pad(args)) pad->RemoveMapping();
}

BUILTIN(F_GamepadTestMapping)
{
    GamepadDevice* pad = Pad(args);
    // Read before the slot is tested, so argument 1 is fetched even when the call then does
    // nothing.
    const char* text = Arg_GetString(args, 1);
    if (pad) pad->SetTestMapping(text);
}

BUILTIN(F_GamepadGetMapping)
{
    GamepadDevice* pad = Pad(args);
    // If the string is a temporary it lives until the end of this full expression, so the pointer
    // holds for the call. A script gets a string either way and must compare the text to notice a
    // bad slot.
    RValue_SetString(result, pad ? pad->GetMappingString().c_str() : "device index out of range");
}

BUILTIN(F_GamepadGetGuid)
{
    GamepadDevice* pad = Pad(args);
    RValue_SetString(result, pad ? pad->GetGuid().c_str() : "device index out of range");
}

BUILTIN(F_GamepadSetVibration)
{
    NeedXInput();
    GamepadDevice* pad = Pad(args);
    const double left = Arg_GetReal(args, 1);
    const double right = Arg_GetReal(args, 2);
    // The strengths are narrowed to float and handed on as given; the 0..1 test of SetSetting has
    // no counterpart here.
    if (pad) pad->SetVibration(float(left), float(right));
}

BUILTIN(F_GamepadAddHardwareMappingFromString) { GamepadMapping_AddRow(Arg_GetString(args, 0)); }

BUILTIN(F_GamepadAddHardwareMappingFromFile)
{
    // The script gets the loader's own return value as a number.
    RValue_SetReal(result, GamepadMapping_LoadFile(Arg_GetString(args, 0)));
}

BUILTIN(F_GamepadGetHardwareMappings) { RValue_SetString(result, GamepadMapping_AllRows().c_str()); }

// Pads here have no light to colour.
BUILTIN(F_GamepadSetColour) { NeedXInput(); }

// No pad defines an option on this system.
BUILTIN(F_GamepadSetOption)
{
    NeedXInput();
    const int32_t slot = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    // The name may be null, and %s needs a real string, so an empty one is printed instead.
    g_ReleaseLog->Output("Failed to set option '%s' for gamepad %d.\n", name ? name : "", slot);
    RValue_SetBool(result, false);
}

BUILTIN(F_GamepadGetOption)
{
    NeedXInput();
    const int32_t slot = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    g_ReleaseLog->Output("Could not get option '%s' for gamepad %d.\n", name ? name : "", slot);
    *result = RValue_Undefined();
}

// Each row holds the script name, the argument count and the routine. Both spellings of colour
// share one routine but take a row each. The order is fixed, so moving or inserting a row shifts
// those after it.
static const BuiltinFunctionRow kGamepadRows[] = {
    {"gamepad_is_supported", 0, F_GamepadIsSupported},
    {"gamepad_get_device_count", 0, F_GamepadGetDeviceCount},
    {"gamepad_is_connected", 1, F_GamepadIsConnected},
    {"gamepad_get_description", 1, F_GamepadGetDescription},
    {"gamepad_get_button_threshold", 1, F_GamepadGetButtonThreshold},
    {"gamepad_set_button_threshold", 2, F_GamepadSetButtonThreshold},
    {"gamepad_get_axis_deadzone", 1, F_GamepadGetAxisDeadzone},
    {"gamepad_set_axis_deadzone", 2, F_GamepadSetAxisDeadzone},
    {"gamepad_button_count", 1, F_GamepadButtonCount},
    {"gamepad_button_check", 2, F_GamepadButtonCheck},
    {"gamepad_button_check_pressed", 2, F_GamepadButtonCheckPressed},
    {"gamepad_button_check_released", 2, F_GamepadButtonCheckReleased},
    {"gamepad_button_value", 2, F_GamepadButtonValue},
    {"gamepad_axis_count", 1, F_GamepadAxisCount},
    {"gamepad_axis_value", 2, F_GamepadAxisValue},
    {"gamepad_hat_value", 2, F_GamepadHatValue},
    {"gamepad_hat_count", 1, F_GamepadHatCount},
    {"gamepad_remove_mapping", 1, F_GamepadRemoveMapping},
    {"gamepad_test_mapping", 2, F_GamepadTestMapping},
    {"gamepad_get_mapping", 1, F_GamepadGetMapping},
    {"gamepad_get_guid", 1, F_GamepadGetGuid},
    {"gamepad_set_vibration", 3, F_GamepadSetVibration},
    {"gamepad_add_hardware_mapping_from_string", 1, F_GamepadAddHardwareMappingFromString},
    {"gamepad_add_hardware_mapping_from_file", 1, F_GamepadAddHardwareMappingFromFile},
    {"gamepad_get_hardware_mappings", 0, F_GamepadGetHardwareMappings},
    {"gamepad_set_color", 2, F_GamepadSetColour},
    {"gamepad_set_colour", 2, F_GamepadSetColour},
    {"gamepad_set_option", 3, F_GamepadSetOption},
    {"gamepad_get_option", 2, F_GamepadGetOption},
};

void Gamepad_RegisterBuiltins()
{
    Function_AddTable(kGamepadRows);
    GamepadMapping_LoadTable();
    // No result is checked here: registration completes without XInput, and NeedXInput reports its
    // absence when a script first makes a read that depends on it.
    Gamepad_LoadXInput();
}
