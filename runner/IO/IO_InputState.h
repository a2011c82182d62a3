#pragma once
// The keyboard and mouse state behind IO_Input, shared with the raw record and the input
// recorder, which read and write the frame state whole.
#include <cstdint>
#include <memory>

#include "runner/IO/IO_Input.h"

constexpr int32_t IO_BUTTON_SLOTS = 1 + IO_MOUSE_BUTTONS * IO_MOUSE_DEVICES;

struct KeyArrays {
    uint8_t down[IO_KEY_COUNT];
    uint8_t pressed[IO_KEY_COUNT];
    uint8_t released[IO_KEY_COUNT];
};

// Device 0's buttons as the window messages leave them.
struct PendingMouse {
    uint8_t down[IO_MOUSE_BUTTONS + 1];
    uint8_t pressed[IO_MOUSE_BUTTONS + 1];
    uint8_t released[IO_MOUSE_BUTTONS + 1];
    int32_t button, lastButton;
    uint8_t wheelUp, wheelDown;
    int32_t rawX, rawY;
};

struct IOInputState {
    KeyArrays keys, pendingKeys;
    int32_t lastKey, currentKey, pendingLastKey, pendingCurrentKey, pendingPreviousKey;
    uint32_t lastChar, pendingLastChar;
    uint32_t text[IO_TEXT_LIMIT + 1];
    uint32_t pendingText[IO_TEXT_LIMIT + 1];
    int32_t pendingLength;
    uint8_t extraHeld, extraPressed, extraReleased;
    int32_t keyMap[IO_KEY_COUNT];

    // Buttons indexed by button + 5 x device; entry 0 is never used.
    uint8_t buttonDown[IO_BUTTON_SLOTS], buttonPressed[IO_BUTTON_SLOTS], buttonReleased[IO_BUTTON_SLOTS];
    int32_t mouseButton[IO_MOUSE_DEVICES], mouseLastButton[IO_MOUSE_DEVICES];
    uint8_t wheelUp[IO_MOUSE_DEVICES], wheelDown[IO_MOUSE_DEVICES];
    int32_t deviceX[IO_MOUSE_DEVICES], deviceY[IO_MOUSE_DEVICES];
    int32_t cursorX, cursorY;
    PendingMouse pendingMouse;

    TouchPoint pendingTouch[IO_TOUCH_POINTS], frameTouch[IO_TOUCH_POINTS];
    std::unique_ptr<VirtualKey[]> virtualKeys;
    uint32_t previousTouchedMask;

    bool latchedOnce;
    IOHooks hooks;
};

IOInputState& IO_State();
