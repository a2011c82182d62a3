#pragma once
// The gesture recogniser: the ten pointer devices (a device is a finger while its button 1 is
// down) become Gesture events (type 13) for the objects that have them: taps, double taps,
// drags and flicks from one finger, pinches and rotations from two. Each event carries a map
// of positions that its code reads as event_data.
#include <cstdint>
#include <vector>

// Times in µs of the engine clock, distances in inches, speeds in inches per second, angles
// in degrees.
struct GestureSettings {
    int64_t dragTime = 160000;
    float dragDistance = 0.1f;
    float flickSpeed = 2.0f;
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45.0f;
    float pinchAngleAway = 45.0f;
    float opposingAngle = 45.0f;
    int64_t rotateTime = 160000;
    float rotateAngle = 5.0f;
    bool tapCount = true;
};
GestureSettings& Gesture_Settings();

// Local event numbers; the global event is 64 + the number.
enum GestureEventNumber : int32_t {
    GESTURE_TAP = 0,
    GESTURE_DOUBLE_TAP,
    GESTURE_DRAG_START,
    GESTURE_DRAGGING,
    GESTURE_DRAG_END,
    GESTURE_FLICK,
    GESTURE_PINCH_START,
    GESTURE_PINCH_IN,
    GESTURE_PINCH_OUT,
    GESTURE_PINCH_END,
    GESTURE_ROTATE_START,
    GESTURE_ROTATING,
    GESTURE_ROTATE_END,
    GESTURE_EVENT_COUNT,
};
constexpr int32_t GESTURE_GLOBAL_OFFSET = 64;

struct GestureEvent {
    int32_t number;
    int32_t map;
    std::vector<int32_t> targets;  // instance ids
};

// Once per frame from the mouse events, for newer-format games only: frees last frame's
// events, follows the fingers, updates the gestures and fires what they queued.
void Gesture_ProcessFrame();
// Every gesture, touch and queued event freed; the object count is taken again next frame.
void Gesture_FreeAll();
// The events this frame fired (kept until the next frame's run).
const std::vector<GestureEvent>& Gesture_Queued();
// Touches being followed and gestures alive.
int Gesture_TouchCount();
int Gesture_GestureCount();
