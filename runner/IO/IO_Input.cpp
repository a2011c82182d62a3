/*
 * Collects input in two halves of one shared state. Message handlers such as IO_KeyDown and
 * IO_MouseMove write only the pending half, at any time between frames. IO_Update, once per frame,
 * clears the pressed and released flags, copies the pending half into the frame half, and then
 * lets the gamepad hook, the virtual keys and the recorder work on the result. Queries such as
 * IO_KeyIsDown read the frame half, so their answers hold until the next update or an explicit
 * change. A played-back frame takes the place of the live steps.
 */
#include "runner/IO/IO_Input.h"

#include <cstring>
#include <memory>

#include "platform/input/Keyboard.h"
#include "platform/input/KeyTable.h"
#include "platform/window/Window.h"
#include "runner/Base/Utf8.h"
#include "runner/Support/BufferStream.h"
#include "runner/IO/Gamepad.h"
#include "runner/IO/IO_InputState.h"
#include "runner/IO/InputPlayback.h"
#include "runner/IO/IO_RawRecord.h"
#include "runner/IO/ViewMapping.h"

namespace {

using State = IOInputState;
State& S() { return IO_State(); }

bool KeyInRange(int32_t key) { return key >= 0 && key < IO_KEY_COUNT; }
bool ButtonInRange(int32_t button, int32_t device)
{
    return button >= 1 && button <= IO_MOUSE_BUTTONS && device >= 0 && device < IO_MOUSE_DEVICES;
}
// Buttons count from 1, so slot 0 stays unused. For device 0 the slot equals the button, which is
// why other code here indexes buttonDown[b] directly.
int32_t Slot(int32_t button, int32_t device) { return button + IO_MOUSE_BUTTONS * device; }

int32_t MapKey(int32_t key)
{
    // Both the incoming key and its mapping are checked, since IO_SetKeyMap stores any value. The
    // -1 makes the callers drop the key.
    if (!KeyInRange(key)) return -1;
    const int32_t mapped = S().keyMap[key];
    return KeyInRange(mapped) ? mapped : -1;
}

void ClearKeyState(State& s)
{
    // Both halves must go: a key left down in the pending half would come back at the next latch.
    // The typed text is not touched.
    std::memset(&s.keys, 0, sizeof s.keys);
    std::memset(&s.pendingKeys, 0, sizeof s.pendingKeys);
    s.lastKey = s.currentKey = s.pendingLastKey = s.pendingCurrentKey = s.pendingPreviousKey = 0;
    s.lastChar = s.pendingLastChar = 0;
    s.extraHeld = s.extraPressed = s.extraReleased = 0;
}

void ClearDevice0(State& s)
{
    // Only device 0 has a pending half, and it is cleared here together with the frame half.
    for (int32_t b = 1; b <= IO_MOUSE_BUTTONS; ++b) {
        s.buttonDown[b] = s.buttonPressed[b] = s.buttonReleased[b] = 0;
        s.pendingMouse.down[b] = s.pendingMouse.pressed[b] = s.pendingMouse.released[b] = 0;
    }
    s.mouseButton[0] = s.mouseLastButton[0] = 0;
    s.pendingMouse.button = s.pendingMouse.lastButton = 0;
    s.wheelUp[0] = s.wheelDown[0] = 0;
    s.pendingMouse.wheelUp = s.pendingMouse.wheelDown = 0;
}

void SetTouchPoint0(uint32_t flags, int32_t x, int32_t y)
{
    TouchPoint& t = S().pendingTouch[0];
    t.flags = flags;
    t.x = x;
    t.y = y;
    t.extra = 0;
}

// The shell answers the physical Shift sides; the generic Shift message carries no side.
void LatchShiftSide(State& s, int32_t vk)
{
    const bool physical = (input::KeyState(vk) & 0x8000) != 0;
    // Compared with the last frame's state, so a side that stays held gives no second press.
    const bool differs = physical != (s.keys.down[vk] != 0);
    if (physical && s.pendingKeys.down[input::kVkShift]) {
        s.pendingKeys.down[vk] = 1;
        s.pendingKeys.released[vk] = 0;
        s.pendingKeys.pressed[vk] = differs;
    } else {
        s.pendingKeys.down[vk] = 0;
        s.pendingKeys.pressed[vk] = 0;
        s.pendingKeys.released[vk] = differs;
    }
}

void LatchPendingInput(State& s)
{
    PendingMouse& pm = s.pendingMouse;
    if (!s.latchedOnce) {
        // Anything set before the first frame carries over.
        s.latchedOnce = true;
        // The latch below copies most fields outright, so without this seeding the pending half
        // would wipe what was set earlier.
        s.pendingLastChar = s.lastChar;
        std::memcpy(s.pendingText, s.text, sizeof s.text);
        // Typing appends at pendingLength, so the length is counted again from the copied text, up
        // to its terminator.
        s.pendingLength = 0;
        while (s.pendingLength < IO_TEXT_LIMIT && s.text[s.pendingLength]) ++s.pendingLength;
        s.pendingLastKey = s.lastKey;
        s.pendingCurrentKey = s.currentKey;
        pm.button = s.mouseButton[0];
        pm.lastButton = s.mouseLastButton[0];
        for (int32_t b = 1; b <= IO_MOUSE_BUTTONS; ++b) {
            pm.down[b] = s.buttonDown[b];
            pm.pressed[b] = s.buttonPressed[b];
            pm.released[b] = s.buttonReleased[b];
        }
        pm.wheelUp = s.wheelUp[0];
        pm.wheelDown = s.wheelDown[0];
        s.pendingKeys = s.keys;
    }
    window::GetGlobalMouse(&s.cursorX, &s.cursorY);
    s.deviceX[0] = pm.rawX;
    s.deviceY[0] = pm.rawY;
    // Only the position follows the mouse. The flags stay as the last button 1 message left them,
    // so a held button drags touch point 0 along.
    s.pendingTouch[0].x = pm.rawX;
    s.pendingTouch[0].y = pm.rawY;
    s.pendingTouch[0].extra = 0;

    // Both sides are settled before the keys are copied, so their changes show in this same frame.
    LatchShiftSide(s, input::kVkLShift);
    LatchShiftSide(s, input::kVkRShift);

    s.lastChar = s.pendingLastChar;
    std::memcpy(s.text, s.pendingText, sizeof s.text);
    s.lastKey = s.pendingLastKey;
    s.currentKey = s.pendingCurrentKey;
    // Down flags are copied whole and so end with the pending ones. The pressed and released flags
    // are only added, as IO_Update has just zeroed them.
    std::memcpy(s.keys.down, s.pendingKeys.down, sizeof s.keys.down);
    for (int32_t k = 0; k < IO_KEY_COUNT; ++k) {
        if (s.pendingKeys.pressed[k]) s.keys.pressed[k] = 1;
        if (s.pendingKeys.released[k]) s.keys.released[k] = 1;
    }
    s.mouseLastButton[0] = pm.lastButton;
    s.mouseButton[0] = pm.button;
    for (int32_t b = 1; b <= IO_MOUSE_BUTTONS; ++b) {
        s.buttonDown[b] = pm.down[b];
        if (pm.pressed[b]) s.buttonPressed[b] = 1;
        if (pm.released[b]) s.buttonReleased[b] = 1;
    }
    s.wheelUp[0] = pm.wheelUp;
    s.wheelDown[0] = pm.wheelDown;

    // The changes are used up here so that each shows in one frame only; the pending down flags
    // stay until the matching up message.
    std::memset(s.pendingKeys.pressed, 0, sizeof s.pendingKeys.pressed);
    std::memset(s.pendingKeys.released, 0, sizeof s.pendingKeys.released);
    std::memset(pm.pressed, 0, sizeof pm.pressed);
    std::memset(pm.released, 0, sizeof pm.released);
    pm.wheelUp = pm.wheelDown = 0;
}

void ProcessVirtualKeys(State& s)
{
    // The array exists from IO_Init, or from a load that applies its block, until IO_End.
    if (!s.virtualKeys) return;
    uint32_t touched = 0;
    // These points come from IO_CopyTouchPoints; without that call new touches never reach the
    // keys.
    for (TouchPoint& t : s.frameTouch) {
        if (!(t.flags & IO_TOUCH_DOWN)) continue;
        float gx = 0.0f, gy = 0.0f;
        // Key rectangles are in GUI coordinates, so the touch is converted before the comparison.
        Window_ToGUI(float(t.x), float(t.y), &gx, &gy);
        const int32_t x = int32_t(gx), y = int32_t(gy);
        // The mask is 32 bits wide: only the first 32 slots can be touched.
        for (int32_t k = 0; k < 32; ++k) {
            const VirtualKey& v = s.virtualKeys[k];
            // Right and bottom are exclusive, so keys that abut don't share a pixel. Where keys
            // overlap, one touch counts for each of them.
            if ((v.flags & 1) && v.x <= x && x < v.right && v.y <= y && y < v.bottom) touched |= 1u << k;
        }
        // The point is used up even when it hit no key. Only the frame's copy is cleared; the
        // pending one keeps its flags for the next IO_CopyTouchPoints.
        t.flags = 0;
    }
    // With key 0 still held (previous mask 1) and key 3 newly touched, touched is 9 and changed is
    // 8: key 3 becomes pressed and key 0 stays down.
    const uint32_t changed = touched ^ s.previousTouchedMask;
    for (int32_t k = 0; k < 32; ++k) {
        const VirtualKey& v = s.virtualKeys[k];
        if (!(v.flags & 1)) continue;
        const uint32_t bit = 1u << k;
        const bool isTouched = touched & bit, isChanged = changed & bit;
        // A key code takes precedence over a mouse button, and it is used as it stands, without
        // the key map.
        if (v.key != 0) {
            if (!KeyInRange(v.key)) continue;
            // The first touched frame sets pressed, later ones set down, and the frame after the
            // touch ends sets released. Down must be set anew each frame because the latch
            // overwrites it.
            if (isTouched && isChanged) s.keys.pressed[v.key] = 1;
            else if (isTouched) s.keys.down[v.key] = 1;
            else if (isChanged) s.keys.released[v.key] = 1;
        } else if (ButtonInRange(v.button, 0)) {
            if (isTouched && isChanged) s.buttonPressed[v.button] = 1;
            else if (isTouched) s.buttonDown[v.button] = 1;
            else if (isChanged) s.buttonReleased[v.button] = 1;
        }
    }
    s.previousTouchedMask = touched;
}

}  // namespace

void IO_KeyDown(int32_t key, bool repeat)
{
    const int32_t k = MapKey(key);
    if (k < 0) return;
    State& s = S();
    // One step of history is kept so that IO_KeyUp can fall back to the key held before.
    s.pendingPreviousKey = s.pendingCurrentKey;
    s.pendingLastKey = s.pendingCurrentKey = k;
    // An automatic repeat marks the key down but never counts as a new press.
    if (!s.pendingKeys.down[k] && !repeat) s.pendingKeys.pressed[k] = 1;
    s.pendingKeys.down[k] = 1;
}

void IO_KeyUp(int32_t key)
{
    const int32_t k = MapKey(key);
    if (k < 0) return;
    State& s = S();
    if (k == s.pendingCurrentKey) {
        const int32_t previous = s.pendingPreviousKey;
        // Hold A, then B, then let go of B: A is current again if it is still down. After a repeat
        // of B the previous key is B itself, and the result is 0.
        s.pendingCurrentKey = (KeyInRange(previous) && previous != k && s.pendingKeys.down[previous]) ? previous : 0;
    }
    s.pendingKeys.down[k] = 0;
    // The pending press is left alone, so a key tapped between two frames reports both pressed and
    // released, though not down.
    s.pendingKeys.released[k] = 1;
}

void IO_CharTyped(uint32_t c)
{
    State& s = S();
    s.pendingLastChar = c;
    if (s.pendingLength >= IO_TYPED_LIMIT) {
        // The text restarts, carrying the last character typed over.
        s.pendingText[0] = s.pendingText[s.pendingLength - 1];
        s.pendingLength = 1;
    }
    // Character 8 is backspace and takes the last character away; on an empty text it does
    // nothing. Other codes below 32 change only the last character, not the text.
    if (c == 8) {
        if (s.pendingLength > 0) --s.pendingLength;
    } else if (c >= 32) {
        s.pendingText[s.pendingLength++] = c;
    }
    // The length can reach IO_TYPED_LIMIT, so the terminator needs one place beyond it.
    s.pendingText[s.pendingLength] = 0;
}

void IO_MouseDown(int32_t button, int32_t x, int32_t y)
{
    if (!ButtonInRange(button, 0)) return;
    PendingMouse& pm = S().pendingMouse;
    pm.button = pm.lastButton = button;
    // A second down message without an up between them gives no new press.
    if (!pm.down[button]) pm.pressed[button] = 1;
    pm.down[button] = 1;
    if (button == 1) SetTouchPoint0(IO_TOUCH_MOUSE_DOWN, x, y);
}

void IO_MouseUp(int32_t button, int32_t x, int32_t y)
{
    if (!ButtonInRange(button, 0)) return;
    PendingMouse& pm = S().pendingMouse;
    // The current button becomes 0 even while another button is held; the last button is kept.
    pm.button = 0;
    pm.down[button] = 0;
    // Unlike IO_KeyUp this drops a press not yet latched, so a click that starts and ends between
    // two frames reports only its release.
    pm.pressed[button] = 0;
    pm.released[button] = 1;
    if (button == 1) SetTouchPoint0(0, x, y);
}

void IO_MouseMove(int32_t x, int32_t y)
{
    // The position becomes visible at the next latch, which copies it to device 0 and to touch
    // point 0.
    S().pendingMouse.rawX = x;
    S().pendingMouse.rawY = y;
}

void IO_WheelUp() { S().pendingMouse.wheelUp = 1; }
void IO_WheelDown() { S().pendingMouse.wheelDown = 1; }

void IO_ClearKeys() { ClearKeyState(S()); }

void IO_ClearMouseDevice(int32_t device)
{
    // Other devices are ignored.
    if (device == 0) ClearDevice0(S());
}

void IO_Init()
{
    State& s = S();
    std::memset(s.frameTouch, 0, sizeof s.frameTouch);
    IO_Clear();
    IO_ResetKeyMap();
    s.virtualKeys = std::make_unique<VirtualKey[]>(IO_VIRTUAL_KEYS);
    // Flags of 0 mark a slot as free, and each slot starts with its own position as its index.
    for (int32_t k = 0; k < IO_VIRTUAL_KEYS; ++k) s.virtualKeys[k] = VirtualKey{0, int16_t(k), 0, 0, 0, 0, 0, 0, {0, 0}, 0, 0};
    s.previousTouchedMask = 0;
    IO_RawOpen();
}

void IO_Start() {}

void IO_Update()
{
    State& s = S();
    // Cleared ahead of both sources, so a played-back frame and a live one start alike. The down
    // flags are not cleared here, as the latch replaces device 0's and the keys'.
    std::memset(s.keys.pressed, 0, sizeof s.keys.pressed);
    std::memset(s.keys.released, 0, sizeof s.keys.released);
    std::memset(s.buttonPressed, 0, sizeof s.buttonPressed);
    std::memset(s.buttonReleased, 0, sizeof s.buttonReleased);
    std::memset(s.wheelUp, 0, sizeof s.wheelUp);
    std::memset(s.wheelDown, 0, sizeof s.wheelDown);
    // A played-back frame skips the latch, both hooks and the virtual keys. Live messages
    // meanwhile stay in the pending half.
    if (!IO_RawPlayFrame(s)) {
        LatchPendingInput(s);
        if (s.hooks.gamepads) s.hooks.gamepads();
        // Must follow the latch, which would otherwise overwrite the down flags set for touched
        // keys. The recorder comes last and so sees them.
        ProcessVirtualKeys(s);
        if (s.hooks.recorder) s.hooks.recorder();
    }
    IO_RawRecordFrame(s);
}

void IO_End()
{
    Gamepad_Shutdown();
    IO_RawClose();
    InputPlayback_Reset();
    // From here IO_GetVirtualKey returns null, and pointers it gave out earlier are dangling.
    S().virtualKeys.reset();
}

void IO_Clear()
{
    State& s = S();
    // Text, keys and device 0's buttons and wheel are emptied in both halves. Positions, the key
    // map, the virtual keys and the other devices keep their values.
    s.text[0] = 0;
    std::memcpy(s.pendingText, s.text, sizeof s.text);
    s.pendingLength = 0;
    ClearKeyState(s);
    ClearDevice0(s);
}

void IO_ClearKey(int32_t key)
{
    if (!KeyInRange(key)) return;
    State& s = S();
    s.keys.down[key] = s.keys.pressed[key] = s.keys.released[key] = 0;
    // The pending half is cleared as well, or a key still marked down there would return at the
    // next latch. The key is taken as given, not through the key map.
    s.pendingKeys.down[key] = s.pendingKeys.pressed[key] = s.pendingKeys.released[key] = 0;
}

void IO_ClearMouseButton(int32_t button, int32_t device)
{
    if (!ButtonInRange(button, device)) return;
    State& s = S();
    const int32_t i = Slot(button, device);
    s.buttonDown[i] = s.buttonPressed[i] = s.buttonReleased[i] = 0;
    // The other devices have no pending half to clear.
    if (device == 0) s.pendingMouse.down[button] = s.pendingMouse.pressed[button] = s.pendingMouse.released[button] = 0;
}

void IO_SetHooks(const IOHooks& hooks) { S().hooks = hooks; }
const IOHooks& IO_GetHooks() { return S().hooks; }

namespace {
void (*s_pump)() = nullptr;
}
void IO_SetMessagePump(void (*pump)()) { s_pump = pump; }
void IO_PumpMessages()
{
    if (s_pump) s_pump();
}

bool IO_KeyIsDown(int32_t key) { return KeyInRange(key) && S().keys.down[key]; }
bool IO_KeyWasPressed(int32_t key) { return KeyInRange(key) && S().keys.pressed[key]; }
bool IO_KeyWasReleased(int32_t key) { return KeyInRange(key) && S().keys.released[key]; }
bool IO_MouseIsDown(int32_t button, int32_t device)
{
    return ButtonInRange(button, device) && S().buttonDown[Slot(button, device)];
}
bool IO_MouseWasPressed(int32_t button, int32_t device)
{
    return ButtonInRange(button, device) && S().buttonPressed[Slot(button, device)];
}
bool IO_MouseWasReleased(int32_t button, int32_t device)
{
    return ButtonInRange(button, device) && S().buttonReleased[Slot(button, device)];
}
bool IO_WheelWasUp(int32_t device) { return device >= 0 && device < IO_MOUSE_DEVICES && S().wheelUp[device]; }
bool IO_WheelWasDown(int32_t device) { return device >= 0 && device < IO_MOUSE_DEVICES && S().wheelDown[device]; }

void IO_ExtraKeyFlags(bool* held, bool* pressed, bool* released)
{
    *held = S().extraHeld;
    *pressed = S().extraPressed;
    *released = S().extraReleased;
}

int32_t IO_GetMouseButton(int32_t device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES ? S().mouseButton[device] : 0;
}
void IO_SetMouseButton(int32_t value, int32_t device)
{
    // The value must be a valid button, so 0 is refused. For device 0 it lasts only until the next
    // latch, as the pending value isn't changed.
    if (ButtonInRange(value, device)) S().mouseButton[device] = value;
}
int32_t IO_GetMouseLastButton(int32_t device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES ? S().mouseLastButton[device] : 0;
}
void IO_SetMouseLastButton(int32_t value, int32_t device)
{
    if (ButtonInRange(value, device)) S().mouseLastButton[device] = value;
}

int32_t IO_GetCurrentKey() { return S().currentKey; }
void IO_SetCurrentKey(int32_t key)
{
    // Sets the frame value only; the next latch replaces it with the pending one.
    if (KeyInRange(key)) S().currentKey = key;
}
int32_t IO_GetLastKey() { return S().lastKey; }
void IO_SetLastKey(int32_t key)
{
    State& s = S();
    // Written to both halves so that it survives the latch, while the current key falls to 0 at
    // that latch. The key's range is not checked.
    s.lastKey = s.pendingLastKey = key;
    s.pendingCurrentKey = 0;
}

uint32_t IO_GetLastChar() { return S().lastChar; }
void IO_SetLastCharText(const char* utf8)
{
    if (!utf8) return;
    const uint32_t c = Utf8_ReadChar(&utf8);
    // Both halves again, so the next latch keeps the character. A null text returns above and
    // changes nothing.
    S().lastChar = S().pendingLastChar = c;
}

const char* IO_GetKeyboardString()
{
    // Four bytes per code point at most.
    static char scratch[IO_TEXT_LIMIT * 4 + 1];
    char* out = scratch;
    for (const uint32_t* c = S().text; *c; ++c) Utf8_WriteChar(&out, *c);
    *out = '\0';
    // The buffer is shared by all calls, so the text is valid only until the next one.
    return scratch;
}

void IO_SetKeyboardString(const char* utf8)
{
    State& s = S();
    int32_t n = 0;
    if (utf8)
        while (n < IO_TEXT_LIMIT) {
            const uint32_t c = Utf8_ReadChar(&utf8);
            if (!c) break;
            s.text[n++] = c;
        }
    // At most IO_TEXT_LIMIT characters are kept, with the terminator after them; a null argument
    // empties the text.
    s.text[n] = 0;
    s.pendingLength = n;
    // The pending copy and its length follow, so later typing continues from this text and the
    // latch doesn't undo it.
    std::memcpy(s.pendingText, s.text, sizeof s.text);
}

// A key out of range is returned unchanged.
int32_t IO_GetKeyMap(int32_t key) { return KeyInRange(key) ? S().keyMap[key] : key; }
void IO_SetKeyMap(int32_t key, int32_t value)
{
    if (KeyInRange(key)) S().keyMap[key] = value;
}
void IO_ResetKeyMap()
{
    for (int32_t k = 0; k < IO_KEY_COUNT; ++k) S().keyMap[k] = k;
}

int32_t IO_GetDeviceX(int32_t device) { return device >= 0 && device < IO_MOUSE_DEVICES ? S().deviceX[device] : 0; }
int32_t IO_GetDeviceY(int32_t device) { return device >= 0 && device < IO_MOUSE_DEVICES ? S().deviceY[device] : 0; }
void IO_SetDevicePosition(int32_t device, int32_t x, int32_t y)
{
    if (device < 0 || device >= IO_MOUSE_DEVICES) return;
    // For device 0 the next latch puts the mouse position back.
    S().deviceX[device] = x;
    S().deviceY[device] = y;
}

void IO_CopyTouchPoints() { std::memcpy(S().frameTouch, S().pendingTouch, sizeof S().frameTouch); }
const TouchPoint* IO_FrameTouchPoints() { return S().frameTouch; }

VirtualKey* IO_GetVirtualKey(int32_t index)
{
    if (!S().virtualKeys || index < 0 || index >= IO_VIRTUAL_KEYS) return nullptr;
    return &S().virtualKeys[index];
}
int32_t IO_FindFreeVirtualKey()
{
    // A missing array and a full one both end in -1.
    for (int32_t k = 0; S().virtualKeys && k < IO_VIRTUAL_KEYS; ++k)
        if (S().virtualKeys[k].flags == 0) return k;
    return -1;
}
void IO_DeleteVirtualKey(int32_t index)
{
    // Only the flags are cleared, which frees the slot; its other fields keep their old values.
    if (VirtualKey* v = IO_GetVirtualKey(index)) v->flags = 0;
}
void IO_ClearVirtualKeys()
{
    for (int32_t k = 0; S().virtualKeys && k < IO_VIRTUAL_KEYS; ++k) S().virtualKeys[k].flags = 0;
}

namespace {
// Flags and index, then ten words.
constexpr size_t kVirtualKeyBytes = 2 * 2 + 10 * 4;

// One list of field addresses serves both saving and loading, so their order can't drift apart.
// The pointers lead into the given key, which must outlive this object.
struct VirtualKeyWords {
    explicit VirtualKeyWords(VirtualKey& v) : at{&v.x, &v.y, &v.right, &v.bottom, &v.width, &v.height, &v.zero[0], &v.zero[1], &v.key, &v.button} {}
    int32_t* at[10];
};
}  // namespace

void IO_SaveVirtualKeys(IBuffer* buffer)
{
    BufferStream out(buffer);
    out.WriteS32(IO_VIRTUAL_KEY_TAG);
    // Without an array the block is just the tag and a count of 0, which the loader accepts.
    const int32_t count = S().virtualKeys ? IO_VIRTUAL_KEYS : 0;
    out.WriteS32(count);
    for (int32_t k = 0; k < count; ++k) {
        VirtualKey& v = S().virtualKeys[k];
        out.WriteS16(v.flags);
        out.WriteS16(v.index);
        for (int32_t* w : VirtualKeyWords(v).at) out.WriteS32(*w);
    }
}

namespace {
// Without apply the block is only read and checked.
bool ReadVirtualKeys(IBuffer* buffer, bool apply)
{
    BufferStream in(buffer);
    const int32_t start = buffer->Position();
    int32_t tag, count;
    // The count is bounded by the slots and by the bytes left: 100 bytes hold 100 / 44 = 2 whole
    // keys, so a count of 3 fails. This check is why the reads further down go without their own.
    if (!in.ReadS32(&tag) || tag != IO_VIRTUAL_KEY_TAG || !in.ReadS32(&count) || count < 0 ||
        count > IO_VIRTUAL_KEYS || size_t(count) > in.Remaining() / kVirtualKeyBytes) {
        // On failure the position goes back to the start and no key has been changed yet.
        buffer->Seek(0, start);
        return false;
    }
    State& s = S();
    if (apply && !s.virtualKeys) s.virtualKeys = std::make_unique<VirtualKey[]>(IO_VIRTUAL_KEYS);
    VirtualKey scratch;
    // When applying, slots past the stored count are reset to free, so no earlier key survives the
    // load. A check reads the same bytes into one scratch key.
    for (int32_t k = 0; k < IO_VIRTUAL_KEYS; ++k) {
        VirtualKey& v = apply ? s.virtualKeys[k] : scratch;
        v = VirtualKey{0, int16_t(k), 0, 0, 0, 0, 0, 0, {0, 0}, 0, 0};
        if (k >= count) continue;
        in.ReadS16(&v.flags);
        in.ReadS16(&v.index);
        for (int32_t* w : VirtualKeyWords(v).at) in.ReadS32(w);
    }
    return true;
}
}  // namespace

bool IO_LoadVirtualKeys(IBuffer* buffer) { return ReadVirtualKeys(buffer, true); }
// The live keys stay as they are, but on success the buffer position moves past the block just as
// in a load.
bool IO_CheckVirtualKeys(IBuffer* buffer) { return ReadVirtualKeys(buffer, false); }

IOInputState& IO_State()
{
    // Created on first use and zeroed, so handlers may run before IO_Init. The key map is then
    // still all 0, and IO_Init gives each key itself.
    static IOInputState state = {};
    return state;
}
