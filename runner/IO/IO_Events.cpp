#include "runner/IO/IO_Events.h"

#include <algorithm>

#include "runner/IO/IO_Input.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Platform/Console.h"
#include "runner/Run/Run_EventPass.h"

namespace {

constexpr int32_t MOUSE_NO_BUTTON = 3;
constexpr int32_t MOUSE_ENTER = 10;
constexpr int32_t MOUSE_LEAVE = 11;
constexpr int32_t MOUSE_ANY_PRESSED = 12;
constexpr int32_t MOUSE_ANY_RELEASED = 13;
constexpr int32_t MOUSE_WHEEL_UP = 60;
constexpr int32_t MOUSE_WHEEL_DOWN = 61;
constexpr uint8_t kOver = 1, kNotOver = 2;

float s_mouseX = 0.0f, s_mouseY = 0.0f;

// Fires on every listed instance in a pass of its own; true when the list had any object.
void FireAll(int32_t type, int32_t subtype)
{
    const int64_t pass = Event_BeginPass();
    Event_ForEachListed(type, subtype, pass, [&](CInstance* i) { Event_Perform(i, i, type, subtype); });
}

bool UnderMouse(CInstance* i) { return i->CollidePoint(s_mouseX, s_mouseY, true); }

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
    bool any = false;
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_MouseIsDown(b, 0) && !IO_MouseWasPressed(b, 0)) continue;
        any = true;
        FireUnderMouse(b - 1);
        FireAll(EVENT_MOUSE, 49 + b);
    }
    if (!any) FireUnderMouse(MOUSE_NO_BUTTON);
}

bool Listed(const EventObjectList* list, int32_t object)
{
    return list && std::binary_search(list->items, list->items + list->count, object);
}

void TestOver(CInstance* i)
{
    const uint8_t previous = i->mouseOverState & 3;
    const uint8_t now = UnderMouse(i) ? kOver : kNotOver;
    i->mouseOverState = uint8_t(now | ((previous ^ now) << 2));
}

void EnterLeave()
{
    const EventObjectList* enter = Event_GetObjectList(EVENT_MOUSE, MOUSE_ENTER);
    const EventObjectList* leave = Event_GetObjectList(EVENT_MOUSE, MOUSE_LEAVE);
    if ((!enter || enter->count == 0) && (!leave || leave->count == 0)) return;
    const int64_t testPass = g_InstanceCreationStamp;
    Event_ForEachListed(EVENT_MOUSE, MOUSE_ENTER, testPass, TestOver);
    // Each instance is tested once, also when its object has both events.
    Event_ForEachListed(EVENT_MOUSE, MOUSE_LEAVE, testPass, [&](CInstance* i) {
        if (!Listed(enter, i->objectIndex)) TestOver(i);
    });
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
    FireAll(EVENT_KEYBOARD, held ? 1 : 0);
    FireAll(EVENT_KEYPRESS, pressed ? 1 : 0);
    FireAll(EVENT_KEYRELEASE, released ? 1 : 0);
}

void HandleMouse()
{
    if (IO_GetHooks().gestureFrame) IO_GetHooks().gestureFrame();
    s_mouseX = float(Window_GetMouseX(0));
    s_mouseY = float(Window_GetMouseY(0));

    const bool heldAfterPressed = Game_IsNewFormat();
    if (!heldAfterPressed) HeldPass();
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_MouseWasPressed(b, 0)) continue;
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

void IO_RoomMouse(float* x, float* y)
{
    *x = s_mouseX;
    *y = s_mouseY;
}
