/*
 * Turns the frame's input state into keyboard, mouse and legacy joystick events on instances. An
 * event goes either to the listed instances or only to those under the mouse, each time in a pass
 * of its own. HandleMouse stores the mouse position first, because the hit tests of its later
 * steps read it. The joystick pass looks once for objects that want its events and keeps that
 * answer until Joystick_Reset.
 */
#include "runner/IO/IO_Events.h"

#include <algorithm>

#include "platform/input/Gamepads.h"
#include "runner/IO/Gamepad.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Platform/Console.h"
#include "runner/Object/Object_EventPass.h"
#include "runner/Sprite/Sprite_InstanceCollision.h"

namespace {

constexpr int32_t MOUSE_NO_BUTTON = 3;
constexpr int32_t MOUSE_ENTER = 10;
constexpr int32_t MOUSE_LEAVE = 11;
constexpr int32_t MOUSE_ANY_PRESSED = 12;
constexpr int32_t MOUSE_ANY_RELEASED = 13;
constexpr int32_t MOUSE_WHEEL_UP = 60;
constexpr int32_t MOUSE_WHEEL_DOWN = 61;
// The low two bits of mouseOverState hold one of these; the two bits above mark which of them
// changed in the last test.
constexpr uint8_t kOver = 1, kNotOver = 2;

float s_mouseX = 0.0f, s_mouseY = 0.0f;

// The two legacy joysticks: the input layer's first two joysticks (-1 when absent).
int32_t s_joysticks[2] = {-1, -1};
enum class JoystickPass { Undecided, Runs, Never };
JoystickPass s_joystickPass = JoystickPass::Undecided;

// Fires on every listed instance in a pass of its own; true when the list had any object.
void FireAll(int32_t type, int32_t subtype)
{
    const int64_t pass = Event_BeginPass();
    Event_ForEachListed(type, subtype, pass, [&](CInstance* i) { Event_Perform(i, i, type, subtype); });
}

bool UnderMouse(CInstance* i) { return Instance_CollidePoint(i, s_mouseX, s_mouseY, true); }

// Fires on the listed instances under the mouse; true when any fired.
bool FireUnderMouse(int32_t subtype)
{
    bool fired = false;
    const int64_t pass = Event_BeginPass();
    Event_ForEachListed(EVENT_MOUSE, subtype, pass, [&](CInstance* i) {
        if (!UnderMouse(i)) return;
        fired = true;
        Event_Perform(i, i, EVENT_MOUSE, subtype);
    });
    return fired;
}

void HeldPass()
{
    // Pressed counts as held too: a virtual key's first touched frame sets only the pressed flag,
    // not the down flag.
    bool any = false;
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_MouseIsDown(b, 0) && !IO_MouseWasPressed(b, 0)) continue;
        any = true;
        FireUnderMouse(b - 1);
        FireAll(EVENT_MOUSE, 49 + b);
    }
    // The no-button event fires only when none of the three buttons was held or pressed.
    if (!any) FireUnderMouse(MOUSE_NO_BUTTON);
}

bool Listed(const EventObjectList* list, int32_t object)
{
    // The binary search needs the list's items in ascending object order.
    return list && std::binary_search(list->items, list->items + list->count, object);
}

void TestOver(CInstance* i)
{
    const uint8_t previous = i->mouseOverState & 3;
    const uint8_t now = UnderMouse(i) ? kOver : kNotOver;
    // From not over (2) to over (1) gives 1 | (2 ^ 1) << 2 = 13, whose bit 4 marks an enter.
    // Staying over gives plain 1, so nothing fires again.
    i->mouseOverState = uint8_t(now | ((previous ^ now) << 2));
}

void EnterLeave()
{
    const EventObjectList* enter = Event_GetObjectList(EVENT_MOUSE, MOUSE_ENTER);
    const EventObjectList* leave = Event_GetObjectList(EVENT_MOUSE, MOUSE_LEAVE);
    // When neither event has an object, the hit tests are skipped and the stored states stay as
    // they were.
    if ((!enter || enter->count == 0) && (!leave || leave->count == 0)) return;
    const int64_t testPass = g_InstanceCreationStamp;
    Event_ForEachListed(EVENT_MOUSE, MOUSE_ENTER, testPass, TestOver);
    // Each instance is tested once, also when its object has both events.
    Event_ForEachListed(EVENT_MOUSE, MOUSE_LEAVE, testPass, [&](CInstance* i) {
        if (!Listed(enter, i->objectIndex)) TestOver(i);
    });
    // All states are settled before the first event fires, so code in an enter event that moves an
    // instance doesn't alter this frame's leave events.
    int64_t pass = Event_BeginPass();
    Event_ForEachListed(EVENT_MOUSE, MOUSE_ENTER, pass, [&](CInstance* i) {
        if ((i->mouseOverState & 3) == kOver && (i->mouseOverState & 4)) Event_Perform(i, i, EVENT_MOUSE, MOUSE_ENTER);
    });
    pass = Event_BeginPass();
    Event_ForEachListed(EVENT_MOUSE, MOUSE_LEAVE, pass, [&](CInstance* i) {
        if ((i->mouseOverState & 3) == kNotOver && (i->mouseOverState & 8)) Event_Perform(i, i, EVENT_MOUSE, MOUSE_LEAVE);
    });
}

}  // namespace

void HandleKeyboard()
{
    bool held = false, pressed = false, released = false;
    IO_ExtraKeyFlags(&held, &pressed, &released);
    held = held || pressed;
    // The loop starts at 8, clear of subtypes 0 and 1, which mean "no key" and "any key" below.
    for (int32_t k = 8; k < IO_KEY_COUNT; ++k) {
        if (IO_KeyIsDown(k) || IO_KeyWasPressed(k)) {
            FireAll(EVENT_KEYBOARD, k);
            held = true;
        }
        if (IO_KeyWasPressed(k)) {
            FireAll(EVENT_KEYPRESS, k);
            pressed = true;
        }
        if (IO_KeyWasReleased(k)) {
            FireAll(EVENT_KEYRELEASE, k);
            released = true;
        }
    }
    // For each of the three types exactly one of subtypes 1 and 0 fires per frame, after the
    // events of the single keys.
    FireAll(EVENT_KEYBOARD, held ? 1 : 0);
    FireAll(EVENT_KEYPRESS, pressed ? 1 : 0);
    FireAll(EVENT_KEYRELEASE, released ? 1 : 0);
}

void HandleMouse()
{
    // Gestures are updated before any mouse event of the frame fires.
    if (IO_GetHooks().gestureFrame) IO_GetHooks().gestureFrame();
    s_mouseX = float(Window_GetMouseX(0));
    s_mouseY = float(Window_GetMouseY(0));

    // Newer-format games get the held events after the pressed ones, older games before them.
    const bool heldAfterPressed = Game_IsNewFormat();
    if (!heldAfterPressed) HeldPass();
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_MouseWasPressed(b, 0)) continue;
        // Button 1 fires 4 under the mouse, then the any-pressed event, then 53 on every listed
        // instance; the release loop gives 7 and 56.
        FireUnderMouse(b + 3);
        FireAll(EVENT_MOUSE, MOUSE_ANY_PRESSED);
        FireAll(EVENT_MOUSE, b + 52);
    }
    if (heldAfterPressed) HeldPass();
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_MouseWasReleased(b, 0)) continue;
        FireUnderMouse(b + 6);
        FireAll(EVENT_MOUSE, MOUSE_ANY_RELEASED);
        FireAll(EVENT_MOUSE, b + 55);
    }
    EnterLeave();
    if (IO_WheelWasUp(0)) FireAll(EVENT_MOUSE, MOUSE_WHEEL_UP);
    if (IO_WheelWasDown(0)) FireAll(EVENT_MOUSE, MOUSE_WHEEL_DOWN);
}

void Joystick_Detect()
{
    const std::vector<input::JoystickInfo> list = input::ListJoysticks();
    // A place without a device gets -1, which the event pass skips.
    for (size_t k = 0; k < 2; ++k) s_joysticks[k] = k < list.size() ? list[k].id : -1;
}

void Joystick_HandleEvents()
{
    if (!Gamepad_DirectInputOn() || s_joystickPass == JoystickPass::Never) return;
    if (s_joystickPass == JoystickPass::Undecided) {
        // Mouse events 16-19, 21-28, 31-34 and 36-43 are the joystick events.
        bool any = false;
        for (int32_t n = 16; n <= 43 && !any; ++n) {
            if (n == 20 || n == 29 || n == 30 || n == 35) continue;
            const EventObjectList* list = Event_GetObjectList(EVENT_MOUSE, n);
            any = list && list->count > 0;
        }
        s_joystickPass = any ? JoystickPass::Runs : JoystickPass::Never;
        if (!any) return;
        Joystick_Detect();
    }
    for (int32_t k = 0; k < 2; ++k) {
        input::JoystickState raw;
        if (s_joysticks[k] < 0 || !input::JoystickRead(s_joysticks[k], &raw)) continue;
        // Positions in 0..65535 as the legacy interface gave them.
        const auto scaled = [&](int axis) { return (int64_t(raw.axes[axis]) + 1000) * 65535 / 2000; };
        const int32_t base = k == 0 ? 16 : 31;
        // Axes of -1000..1000 become 0..65535, with the centre at 32767. The low events fire up to
        // a raw -390 (19988) and the high ones from 343 (44006).
        const int64_t x = scaled(0), y = scaled(1);
        if (x < 20000) FireAll(EVENT_MOUSE, base);
        if (x > 44000) FireAll(EVENT_MOUSE, base + 1);
        if (y < 20000) FireAll(EVENT_MOUSE, base + 2);
        if (y > 44000) FireAll(EVENT_MOUSE, base + 3);
        // Buttons 1 to 8 land on 21-28 for the first joystick and 36-43 for the second.
        for (int32_t b = 1; b <= 8; ++b)
            if (raw.buttons[b - 1]) FireAll(EVENT_MOUSE, base + 4 + b);
    }
}

void Joystick_Reset()
{
    // The next Joystick_HandleEvents scans the event lists again and, if any object wants the
    // events, looks for the devices.
    s_joysticks[0] = s_joysticks[1] = -1;
    s_joystickPass = JoystickPass::Undecided;
}
