/*
 * Answers script calls about keys, mouse buttons and gesture settings. Key and button tests share
 * one scheme: the built-in hands a state function (down, pressed or released) to a common checker,
 * which deals with the special codes for none and any. Gesture calls read and write the fields of
 * the GestureSettings object directly, converting units on the way. Apart from the double-click
 * flag, the state lives in the input modules, and the clearing calls pump messages before they
 * wipe it. Registration joins these rows with the dialog and high-score rows in a set order.
 */
#include "runner/Function/Function_Interaction.h"

#include "platform/input/Keyboard.h"
#include "platform/input/KeyTable.h"
#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Dialogs.h"
#include "runner/Function/Function_HighScore.h"
#include "runner/Function/Function_Registry.h"
#include "runner/IO/Gesture.h"
#include "runner/IO/IO_Input.h"

namespace {

// Only stored and handed out through Interaction_DoubleClickEnabled; it is off until a script
// turns it on.
bool s_doubleClick = false;

// Key 0: none of the keys in the state; 1: any; 2..255: that key; anything else 0.
bool CheckKey(int32_t key, bool (*state)(int32_t))
{
    // Both special codes scan the key table and stop at the first hit. With only key 65 held, key
    // 1 answers true and key 0 answers false.
    if (key == 0 || key == 1) {
        bool any = false;
        for (int32_t k = 0; k < IO_KEY_COUNT && !any; ++k) any = state(k);
        return key == 0 ? !any : any;
    }
    // The range test comes before the call, so state is not asked about an index outside the key
    // table.
    return key >= 2 && key < IO_KEY_COUNT && state(key);
}

// The mouse built-ins here have no device argument and read device 0.
bool CheckButton(int32_t button, bool (*state)(int32_t, int32_t)) { return Mouse_CheckButton(0, button, state); }

// Zero and negative states both read as off.
bool NumLockReads() { return input::KeyState(input::kVkNumLock) > 0; }

// Scripts get the truth value as a real 1 or 0, not as a boolean value.
void Answer(RValue* result, bool value) { RValue_SetReal(result, value ? 1.0 : 0.0); }

BUILTIN(F_KeyboardGetNumlock) { Answer(result, NumLockReads()); }
BUILTIN(F_KeyboardSetNumlock)
{
    // The key toggles, so it is struck only when the wanted state differs; striking it regardless
    // would flip a state that was already right.
    if (NumLockReads() == Arg_GetBool(args, 0)) return;
    // The press is followed by its release so that the key is not left held down.
    input::InjectKey(input::kVkNumLock, true);
    input::InjectKey(input::kVkNumLock, false);
}
BUILTIN(F_KeyboardKeyPress) { input::InjectKey(Arg_GetInt32(args, 0), true); }
BUILTIN(F_KeyboardKeyRelease) { input::InjectKey(Arg_GetInt32(args, 0), false); }
BUILTIN(F_KeyboardSetMap) { IO_SetKeyMap(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
BUILTIN(F_KeyboardGetMap) { RValue_SetReal(result, IO_GetKeyMap(Arg_GetInt32(args, 0))); }
BUILTIN(F_KeyboardUnsetMap) { IO_ResetKeyMap(); }
BUILTIN(F_KeyboardCheck) { Answer(result, Keyboard_Check(Arg_GetInt32(args, 0))); }
BUILTIN(F_KeyboardCheckPressed) { Answer(result, CheckKey(Arg_GetInt32(args, 0), IO_KeyWasPressed)); }
BUILTIN(F_KeyboardCheckReleased) { Answer(result, CheckKey(Arg_GetInt32(args, 0), IO_KeyWasReleased)); }
BUILTIN(F_KeyboardCheckDirect)
{
    // Asks the platform for the key's state now, not the state the IO layer keeps. Code 1 means
    // any key, but 0 has no special meaning here, unlike in CheckKey. Codes outside the table
    // answer false.
    const int32_t key = Arg_GetInt32(args, 0);
    bool down = false;
    if (key == 1) {
        // The scan starts at 8, so codes 1 to 7 do not count as any key.
        for (int32_t k = 8; k <= 254 && !down; ++k) down = input::KeyIsDownNow(k);
    } else if (key >= 0 && key < IO_KEY_COUNT) {
        down = input::KeyIsDownNow(key);
    }
    Answer(result, down);
}
BUILTIN(F_MouseCheckButton) { Answer(result, CheckButton(Arg_GetInt32(args, 0), IO_MouseIsDown)); }
BUILTIN(F_MouseCheckButtonPressed) { Answer(result, CheckButton(Arg_GetInt32(args, 0), IO_MouseWasPressed)); }
BUILTIN(F_MouseCheckButtonReleased) { Answer(result, CheckButton(Arg_GetInt32(args, 0), IO_MouseWasReleased)); }
BUILTIN(F_MouseWheelUp) { Answer(result, IO_WheelWasUp(0)); }
BUILTIN(F_MouseWheelDown) { Answer(result, IO_WheelWasDown(0)); }
// No on-screen keyboard or browser here: the default result stands.
BUILTIN(F_NothingToDo) {}
BUILTIN(F_KeyboardClear)
{
    // Pumping first takes in messages that are still waiting; otherwise a key press among them
    // would arrive after the clear and set the key again.
    IO_PumpMessages();
    IO_ClearKey(Arg_GetInt32(args, 0));
}
BUILTIN(F_MouseClear)
{
    const int32_t button = Arg_GetInt32(args, 0);
    IO_PumpMessages();
    // -1 stands for all the buttons, which are numbered from 1; any other number goes to the clear
    // as given.
    if (button == -1)
        for (int32_t b = 1; b <= IO_MOUSE_BUTTONS; ++b) IO_ClearMouseButton(b, 0);
    else
        IO_ClearMouseButton(button, 0);
}
BUILTIN(F_IoClear)
{
    IO_PumpMessages();
    IO_Clear();
}
// Called without an argument, it switches the flag on.
BUILTIN(F_DeviceMouseDbclickEnable) { s_doubleClick = argc > 0 ? Arg_GetBool(args, 0) : true; }

// Gesture settings: times are given and answered in seconds and kept as whole µs; no range checks.
int64_t Micros(RValue* args) { return int64_t(Arg_GetReal(args, 0) * 1000000.0); }
// The settings hold floats, so a script's double is narrowed here and widened again by
// AnswerNumber; a value such as 0.1 comes back slightly changed.
float Number(RValue* args) { return float(Arg_GetReal(args, 0)); }
// Undoes Micros: 0.25 seconds is kept as 250000 and answered as 0.25. Parts below a microsecond
// were cut off when the time was stored.
void AnswerSeconds(RValue* result, int64_t micros) { RValue_SetReal(result, double(micros) / 1000000.0); }
void AnswerNumber(RValue* result, float value) { RValue_SetReal(result, double(value)); }
// Hands back a reference, so an assignment through G() changes the settings object itself.
GestureSettings& G() { return Gesture_Settings(); }
// Each getter must undo its setter's conversion: Micros goes with AnswerSeconds and Number with
// AnswerNumber. A mixed pair would be out by a factor of a million.
BUILTIN(F_GestureSetDragTime) { G().dragTime = Micros(args); }
BUILTIN(F_GestureGetDragTime) { AnswerSeconds(result, G().dragTime); }
BUILTIN(F_GestureSetDragDistance) { G().dragDistance = Number(args); }
BUILTIN(F_GestureGetDragDistance) { AnswerNumber(result, G().dragDistance); }
BUILTIN(F_GestureSetFlickSpeed) { G().flickSpeed = Number(args); }
BUILTIN(F_GestureGetFlickSpeed) { AnswerNumber(result, G().flickSpeed); }
BUILTIN(F_GestureSetDoubleTapTime) { G().doubleTapTime = Micros(args); }
BUILTIN(F_GestureGetDoubleTapTime) { AnswerSeconds(result, G().doubleTapTime); }
BUILTIN(F_GestureSetDoubleTapDistance) { G().doubleTapDistance = Number(args); }
BUILTIN(F_GestureGetDoubleTapDistance) { AnswerNumber(result, G().doubleTapDistance); }
BUILTIN(F_GestureSetPinchDistance) { G().pinchDistance = Number(args); }
BUILTIN(F_GestureGetPinchDistance) { AnswerNumber(result, G().pinchDistance); }
BUILTIN(F_GestureSetPinchAngleTowards) { G().pinchAngleTowards = Number(args); }
BUILTIN(F_GestureGetPinchAngleTowards) { AnswerNumber(result, G().pinchAngleTowards); }
BUILTIN(F_GestureSetPinchAngleAway) { G().pinchAngleAway = Number(args); }
BUILTIN(F_GestureGetPinchAngleAway) { AnswerNumber(result, G().pinchAngleAway); }
BUILTIN(F_GestureSetRotateTime) { G().rotateTime = Micros(args); }
BUILTIN(F_GestureGetRotateTime) { AnswerSeconds(result, G().rotateTime); }
BUILTIN(F_GestureSetRotateAngle) { G().rotateAngle = Number(args); }
BUILTIN(F_GestureGetRotateAngle) { AnswerNumber(result, G().rotateAngle); }
// Handled as a switch: the argument is read as a boolean and comes back as 1 or 0.
BUILTIN(F_GestureSetTapCount) { G().tapCount = Arg_GetBool(args, 0); }
BUILTIN(F_GestureGetTapCount) { Answer(result, G().tapCount); }

}  // namespace

// The keyboard_check built-in calls this too, so scripts and compiled code get the same answers.
bool Keyboard_Check(int32_t key) { return CheckKey(key, IO_KeyIsDown); }

// The device comes first here but second in the state function, so the two swap places in each
// call to state.
bool Mouse_CheckButton(int32_t device, int32_t button, bool (*state)(int32_t button, int32_t device))
{
    // Any is -1 here, not 1 as for keys, because 1 is a real button. With only button 2 down, -1
    // answers true and 0 answers false.
    if (button == 0 || button == -1) {
        bool any = false;
        for (int32_t b = 1; b <= IO_MOUSE_BUTTONS && !any; ++b) any = state(b, device);
        return button == 0 ? !any : any;
    }
    // Other numbers are passed on as they are, so the range is up to the state function.
    return state(button, device);
}
bool Interaction_DoubleClickEnabled() { return s_doubleClick; }

// Each row holds the script name, the argument count and the routine, with an optional condition
// for when it applies. The double-click row states 0 arguments, yet its routine reads one when
// argc shows that it is there.
static const BuiltinFunctionRow kInteractionRows[] = {
    {"keyboard_get_numlock", 0, F_KeyboardGetNumlock},
    {"keyboard_set_numlock", 1, F_KeyboardSetNumlock},
    {"keyboard_key_press", 1, F_KeyboardKeyPress},
    {"keyboard_key_release", 1, F_KeyboardKeyRelease},
    {"keyboard_set_map", 2, F_KeyboardSetMap},
    {"keyboard_get_map", 1, F_KeyboardGetMap},
    {"keyboard_unset_map", 0, F_KeyboardUnsetMap},
    {"keyboard_check", 1, F_KeyboardCheck},
    {"keyboard_check_pressed", 1, F_KeyboardCheckPressed},
    {"keyboard_check_released", 1, F_KeyboardCheckReleased},
    {"keyboard_check_direct", 1, F_KeyboardCheckDirect},
    {"mouse_check_button", 1, F_MouseCheckButton},
    {"mouse_check_button_pressed", 1, F_MouseCheckButtonPressed},
    {"mouse_check_button_released", 1, F_MouseCheckButtonReleased},
    {"mouse_wheel_up", 0, F_MouseWheelUp},
    {"mouse_wheel_down", 0, F_MouseWheelDown},
    {"keyboard_virtual_show", 4, F_NothingToDo, BuiltinWhen::NewFormat},
    {"keyboard_virtual_hide", 0, F_NothingToDo, BuiltinWhen::NewFormat},
    {"keyboard_virtual_status", 0, F_NothingToDo, BuiltinWhen::NewFormat},
    {"keyboard_virtual_height", 0, F_NothingToDo, BuiltinWhen::NewFormat},
    {"keyboard_clear", 1, F_KeyboardClear},
    {"mouse_clear", 1, F_MouseClear},
    {"io_clear", 0, F_IoClear},
    {"device_mouse_dbclick_enable", 0, F_DeviceMouseDbclickEnable},
    {"browser_input_capture", 1, F_NothingToDo},
    {"gesture_drag_time", 1, F_GestureSetDragTime, BuiltinWhen::NewFormat},
    {"gesture_drag_distance", 1, F_GestureSetDragDistance, BuiltinWhen::NewFormat},
    {"gesture_flick_speed", 1, F_GestureSetFlickSpeed, BuiltinWhen::NewFormat},
    {"gesture_double_tap_time", 1, F_GestureSetDoubleTapTime, BuiltinWhen::NewFormat},
    {"gesture_double_tap_distance", 1, F_GestureSetDoubleTapDistance, BuiltinWhen::NewFormat},
    {"gesture_pinch_distance", 1, F_GestureSetPinchDistance, BuiltinWhen::NewFormat},
    {"gesture_pinch_angle_towards", 1, F_GestureSetPinchAngleTowards, BuiltinWhen::NewFormat},
    {"gesture_pinch_angle_away", 1, F_GestureSetPinchAngleAway, BuiltinWhen::NewFormat},
    {"gesture_rotate_time", 1, F_GestureSetRotateTime, BuiltinWhen::NewFormat},
    {"gesture_rotate_angle", 1, F_GestureSetRotateAngle, BuiltinWhen::NewFormat},
    {"gesture_tap_count", 1, F_GestureSetTapCount, BuiltinWhen::NewFormat},
    {"gesture_get_drag_time", 0, F_GestureGetDragTime, BuiltinWhen::NewFormat},
    {"gesture_get_drag_distance", 0, F_GestureGetDragDistance, BuiltinWhen::NewFormat},
    {"gesture_get_flick_speed", 0, F_GestureGetFlickSpeed, BuiltinWhen::NewFormat},
    {"gesture_get_double_tap_time", 0, F_GestureGetDoubleTapTime, BuiltinWhen::NewFormat},
    {"gesture_get_double_tap_distance", 0, F_GestureGetDoubleTapDistance, BuiltinWhen::NewFormat},
    {"gesture_get_pinch_distance", 0, F_GestureGetPinchDistance, BuiltinWhen::NewFormat},
    {"gesture_get_pinch_angle_towards", 0, F_GestureGetPinchAngleTowards, BuiltinWhen::NewFormat},
    {"gesture_get_pinch_angle_away", 0, F_GestureGetPinchAngleAway, BuiltinWhen::NewFormat},
    {"gesture_get_rotate_time", 0, F_GestureGetRotateTime, BuiltinWhen::NewFormat},
    {"gesture_get_rotate_angle", 0, F_GestureGetRotateAngle, BuiltinWhen::NewFormat},
    {"gesture_get_tap_count", 0, F_GestureGetTapCount, BuiltinWhen::NewFormat},
};

// The dialog and high-score runs come from the files that own their routines.
void Interaction_RegisterBuiltins()
{
    // These four calls fix the order in which the rows are added: the high scores sit between the
    // dialog's message rows and its input rows, and the table above comes last.
    Dialogs_AddMessageRows();
    HighScore_AddRows();
    Dialogs_AddInputRows();
    Function_AddTable(kInteractionRows);
}
