#pragma once
// Keyboard and mouse state. Window messages write a pending copy at any time on the main thread;
// IO_Update latches it once per frame into the frame copy that scripts and input events read,
// so a key pressed and released between two frames shows as pressed and released, not down.
// Keys are virtual-key codes 0..255, buttons 1 left, 2 right, 3 middle, 4 and 5 the side
// buttons, devices 0..9 (only device 0 is fed by the window). Out-of-range indices read 0 and
// write nothing.
#include <cstdint>

class IBuffer;

constexpr int32_t IO_KEY_COUNT = 256;
constexpr int32_t IO_MOUSE_DEVICES = 10;
constexpr int32_t IO_MOUSE_BUTTONS = 5;
constexpr int32_t IO_TEXT_LIMIT = 1024;          // code points kept by an assignment
constexpr int32_t IO_TYPED_LIMIT = 1023;         // typed text restarts past this
constexpr int32_t IO_TOUCH_POINTS = 128;
constexpr int32_t IO_VIRTUAL_KEYS = 128;
constexpr uint32_t IO_TOUCH_DOWN = 0x80000000u;
constexpr uint32_t IO_TOUCH_MOUSE_DOWN = 0x80000003u;

// Flags, x, y, an unused word and a word the mouse handlers set to 0.
struct TouchPoint {
    uint32_t flags;
    int32_t x, y;
    int32_t unused;
    int32_t extra;
};

struct VirtualKey {
    int16_t flags;   // bit 0 in use, bit 1 shown
    int16_t index;
    int32_t x, y, right, bottom, width, height;
    int32_t zero[2];
    int32_t key;     // the virtual key it produces, or 0
    int32_t button;  // the mouse button of device 0 when key is 0
};

// Window-message entry points.
void IO_KeyDown(int32_t key, bool repeat);
void IO_KeyUp(int32_t key);
void IO_CharTyped(uint32_t codePoint);
void IO_MouseDown(int32_t button, int32_t x, int32_t y);
void IO_MouseUp(int32_t button, int32_t x, int32_t y);
void IO_MouseMove(int32_t x, int32_t y);
void IO_WheelUp();
void IO_WheelDown();
// The application gained or lost activation.
void IO_ClearKeys();
void IO_ClearMouseDevice(int32_t device);

// Frame entry points.
void IO_Init();
void IO_Start();
void IO_Update();
void IO_End();
void IO_Clear();
void IO_ClearKey(int32_t key);
void IO_ClearMouseButton(int32_t button, int32_t device);

// Steps owned by later input work, null until installed: the gamepads and the recorder of
// IO_Update, and the gesture frame that starts HandleMouse.
struct IOHooks {
    void (*gamepads)();
    void (*recorder)();
    void (*gestureFrame)();
};
void IO_SetHooks(const IOHooks& hooks);
// The window message pump the input built-ins run before they clear; null pumps nothing.
void IO_SetMessagePump(void (*pump)());
void IO_PumpMessages();
const IOHooks& IO_GetHooks();

// Frame queries.
bool IO_KeyIsDown(int32_t key);
bool IO_KeyWasPressed(int32_t key);
bool IO_KeyWasReleased(int32_t key);
bool IO_MouseIsDown(int32_t button, int32_t device);
bool IO_MouseWasPressed(int32_t button, int32_t device);
bool IO_MouseWasReleased(int32_t button, int32_t device);
bool IO_WheelWasUp(int32_t device);
bool IO_WheelWasDown(int32_t device);
// The any-key flags that seed HandleKeyboard's any-key events (held, pressed, released).
void IO_ExtraKeyFlags(bool* held, bool* pressed, bool* released);

int32_t IO_GetMouseButton(int32_t device);
void IO_SetMouseButton(int32_t value, int32_t device);
int32_t IO_GetMouseLastButton(int32_t device);
void IO_SetMouseLastButton(int32_t value, int32_t device);
int32_t IO_GetCurrentKey();
void IO_SetCurrentKey(int32_t key);
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
uint32_t IO_GetLastChar();
// A string value's first code point; anything else is ignored.
void IO_SetLastCharText(const char* utf8);
// UTF-8 of the frame text, valid until the next call.
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* utf8);
int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t value);
void IO_ResetKeyMap();

// Mouse positions of devices 0..9 in window client pixels.
int32_t IO_GetDeviceX(int32_t device);
int32_t IO_GetDeviceY(int32_t device);
void IO_SetDevicePosition(int32_t device, int32_t x, int32_t y);

// Touch points: the main loop copies the pending array into the frame array before each frame.
void IO_CopyTouchPoints();
const TouchPoint* IO_FrameTouchPoints();

// Virtual keys (slots 0..127; only 0..31 can be touched).
VirtualKey* IO_GetVirtualKey(int32_t index);
int32_t IO_FindFreeVirtualKey();
void IO_DeleteVirtualKey(int32_t index);
void IO_ClearVirtualKeys();
// The shown keys as white boxes, mapped from the GUI size into the application surface's
// rectangle in the window.
void IO_DrawVirtualKeys();
// The saved-game block: 852, the slot count, then each slot. Loading refuses (false, nothing
// changed) a block not starting with 852, a count above the 128 slots or one the bytes cannot
// hold.
constexpr int32_t IO_VIRTUAL_KEY_TAG = 852;
void IO_SaveVirtualKeys(IBuffer* buffer);
bool IO_LoadVirtualKeys(IBuffer* buffer);
// Reads the same block and answers the same without touching the keys.
bool IO_CheckVirtualKeys(IBuffer* buffer);

