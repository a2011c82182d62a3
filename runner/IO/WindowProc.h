#pragma once
// The window procedure: window-system records turned into input, focus and quit requests, and
// the main thread's message pump.
#include <cstdint>

namespace window {
struct Event;
}

void Window_Proc(const window::Event& event);
void Window_KeyDown(int32_t key, bool repeat);
void Window_KeyUp(int32_t key);
// Hands every waiting record to Window_Proc; answers true when a quit (close, quit, or a quit
// posted by the runner) ended the pump.
bool Window_PumpMessages();
// Posts the quit message behind those already waiting.
void Window_PostQuit();

bool Window_HasFocus();
// Pointer buttons held; the mouse is captured while it is above 0.
int32_t Window_CaptureCount();
bool Window_MouseCaptured();
// Resets focus, capture and the last pointer position (start-up).
void Window_ResetInputState();

// Called every frame by the debugger link: on a new left press, the first live instance of
// the room under the pointer; the id last picked (-1 for none).
int32_t Debug_PickInstanceAtMouse();
