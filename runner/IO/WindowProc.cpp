#include "runner/IO/WindowProc.h"

#include "platform/input/KeyTable.h"
#include "platform/window/Window.h"
#include "runner/IO/Display_Mode.h"
#include "runner/IO/Gamepad.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/OS_Pause.h"
#include "runner/IO/ViewMapping.h"
#include "runner/IO/Window_Main.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Object/Instance.h"
#include "runner/Room/Room_Class.h"
#include "runner/Base/CurrentRoom.h"
#include "runner/Sprite/Sprite_InstanceCollision.h"

namespace {
bool s_focus = true;
int32_t s_captureCount = 0;
bool s_captured = false;
int32_t s_pointerX = 0, s_pointerY = 0;
bool s_quitSeen = false;
bool s_pickLeftHeld = false;
int32_t s_picked = -1;

// Control and Alt record the generic code and then the side's code; Shift records only the
// generic one (its sides come from the physical state at the latch).
template <class F>
void ExpandKey(const window::Event& e, F record)
{
    record(e.vk);
    if (e.vk == input::kVkControl) record(e.extended ? input::kVkRControl : input::kVkLControl);
    else if (e.vk == input::kVkMenu) record(e.extended ? input::kVkRMenu : input::kVkLMenu);
}

void ActivationChanged(bool focused)
{
    s_focus = focused;
    IO_ClearKeys();
    IO_ClearMouseDevice(0);
}

// The user finished dragging the frame: every record re-arms, so a drag applies once.
void UserResized(int32_t width, int32_t height)
{
    WindowState& w = Window_State();
    // Full screen, the window system sizes the window to the display: not a windowed size asked
    // for, which leaving full screen would otherwise take (display-sized, mostly off the screen).
    if (Window_GetFullscreen() || Display_ModeState().fullscreenActive) return;
    w.resized = true;
    w.pendingWidth = width > 1 ? width : 1;
    w.pendingHeight = height > 1 ? height : 1;
    w.keepPosition = true;
    w.countdown = WINDOW_RESET_FRAMES;
}

// A restore or maximise while windowed, when nothing else is under way.
void RestoredOrMaximised()
{
    WindowState& w = Window_State();
    if (Window_GetFullscreen() || Display_ModeState().applyingSize) return;
    // The window system's own first one comes with the window.
    if (w.firstSize) {
        w.firstSize = false;
        return;
    }
    if (w.countdown > 0) return;
    w.resized = true;
    int x = 0, y = 0, cw = 0, ch = 0;
    window::GetClientRect(&x, &y, &cw, &ch);
    const bool empty = cw == 0 || ch == 0;
    w.pendingWidth = empty ? -1 : cw;
    w.pendingHeight = empty ? -1 : ch;
    w.keepPosition = true;
    w.countdown = WINDOW_RESET_FRAMES;
}

void Activated()
{
    ActivationChanged(true);
    if (Display_ModeState().fullscreenActive) window::Restore();
    if (Window_GetFullscreen() && !Display_ModeState().fullscreenActive) {
        g_ReleaseLog->Output("Trying to reset display as we're not in fullscreen\n");
        Window_State().countdown = WINDOW_RESET_FRAMES;
    }
}

void Deactivated()
{
    ActivationChanged(false);
    // Focus goes to another application: our own dialogs take it without a window record.
    OS_RegisterPauseEvent();
    if (Display_ModeState().fullscreenActive) window::Minimise();
}
}  // namespace

void Window_KeyDown(int32_t key, bool repeat) { IO_KeyDown(key, repeat); }
void Window_KeyUp(int32_t key) { IO_KeyUp(key); }

void Window_Proc(const window::Event& e)
{
    using window::EventType;
    switch (e.type) {
    case EventType::KeyDown:
        // Alt+F4 closes the window (the shell follows it with a close request); F4 is not a key press.
        if (e.system && e.vk == input::kVkF4) return;
        ExpandKey(e, [&](int32_t k) { Window_KeyDown(k, e.repeat); });
        return;
    case EventType::KeyUp:
        ExpandKey(e, [&](int32_t k) { Window_KeyUp(k); });
        return;
    case EventType::Char:
        IO_CharTyped(e.codePoint);
        return;
    case EventType::MouseMove:
        s_pointerX = e.x;
        s_pointerY = e.y;
        IO_MouseMove(e.x, e.y);
        return;
    case EventType::MouseDown:
        if (++s_captureCount == 1) s_captured = true;
        IO_MouseDown(e.button, e.x, e.y);
        return;
    case EventType::MouseUp:
        if (--s_captureCount <= 0) {
            s_captureCount = 0;
            s_captured = false;
        }
        IO_MouseUp(e.button, e.x, e.y);
        return;
    case EventType::MouseWheel:
        if (e.wheelDelta > 0) IO_WheelUp();
        else if (e.wheelDelta < 0) IO_WheelDown();
        return;
    case EventType::FocusGained: Activated(); return;
    case EventType::FocusLost: Deactivated(); return;
    case EventType::Resized:
        if (e.byUser) UserResized(e.width, e.height);
        return;
    case EventType::Maximised:
    case EventType::Restored: RestoredOrMaximised(); return;
    case EventType::SysKeyMenu:
        // Alt+Enter.
        if (e.codePoint == 13 && g_Options.Has(OPTION_ALLOW_FULLSCREEN_TOGGLE))
            Window_SetFullscreen(!Window_GetFullscreen());
        return;
    case EventType::DeviceAdded:
    case EventType::DeviceRemoved: Gamepad_DeviceChanged(); return;
    case EventType::Close:
    case EventType::Quit: s_quitSeen = true; return;
    default: return;
    }
}

bool Window_PumpMessages()
{
    s_quitSeen = false;
    window::Event e;
    while (!s_quitSeen && window::PollEvent(&e)) Window_Proc(e);
    return s_quitSeen;
}

void Window_PostQuit()
{
    window::Event quit;
    quit.type = window::EventType::Quit;
    window::InjectEvent(quit);
}

bool Window_HasFocus() { return !window::Exists() || s_focus; }
int32_t Window_CaptureCount() { return s_captureCount; }
bool Window_MouseCaptured() { return s_captured; }

void Window_ResetInputState()
{
    s_focus = true;
    s_captureCount = 0;
    s_captured = false;
    s_pointerX = s_pointerY = 0;
    s_pickLeftHeld = false;
    s_picked = -1;
}

int32_t Debug_PickInstanceAtMouse()
{
    const bool held = IO_MouseIsDown(1, 0);
    if (held == s_pickLeftHeld) return s_picked;
    s_pickLeftHeld = held;
    if (!held) return s_picked;
    s_picked = -1;
    if (!g_CurrentRoom) return s_picked;
    int32_t x = s_pointerX, y = s_pointerY;
    Window_MouseToRoom(s_pointerX, s_pointerY, &x, &y);
    for (CInstance* inst = g_CurrentRoom->activeInstances.head; inst; inst = inst->roomNext) {
        if (inst->IsLive() && Instance_CollidePoint(inst, float(x), float(y), true)) {
            s_picked = inst->id;
            break;
        }
    }
    return s_picked;
}
