#pragma once
// Objects' events: the event types and subtypes, the event context a handler runs in, the
// single-event entry points and the per-event object lists. Every area that raises an event
// reaches them here; the frame loop (runner/Run) builds the lists when a room starts.
#include <cstdint>
#include <utility>
#include <vector>

#include "runner/Base/ErrorState.h"

class CInstance;

// Event types.
constexpr int32_t EVENT_CREATE = 0;
constexpr int32_t EVENT_DESTROY = 1;
constexpr int32_t EVENT_ALARM = 2;
constexpr int32_t EVENT_STEP = 3;
constexpr int32_t EVENT_COLLISION = 4;
constexpr int32_t EVENT_KEYBOARD = 5;
constexpr int32_t EVENT_MOUSE = 6;
constexpr int32_t EVENT_OTHER = 7;
constexpr int32_t EVENT_DRAW = 8;
constexpr int32_t EVENT_KEYPRESS = 9;
constexpr int32_t EVENT_KEYRELEASE = 10;
constexpr int32_t EVENT_CLEANUP = 12;
constexpr int32_t EVENT_GESTURE = 13;
constexpr int32_t EVENT_PRECREATE = 14;
// Not a handler type: what a time-line moment runs as.
constexpr int32_t EVENT_TIMELINE_MOMENT = 100000;
// What room creation code runs as.
constexpr int32_t EVENT_ROOM_CREATION = -2;

// Step kinds (subtypes of EVENT_STEP).
constexpr int32_t STEP_NORMAL = 0;
constexpr int32_t STEP_BEGIN = 1;
constexpr int32_t STEP_END = 2;

// Subtypes of EVENT_DRAW.
constexpr int32_t DRAW_NORMAL = 0;
constexpr int32_t DRAW_GUI = 64;
constexpr int32_t DRAW_BEGIN = 72;
constexpr int32_t DRAW_END = 73;
constexpr int32_t DRAW_GUI_BEGIN = 74;
constexpr int32_t DRAW_GUI_END = 75;
constexpr int32_t DRAW_PRE = 76;
constexpr int32_t DRAW_POST = 77;

// Subtypes of EVENT_OTHER.
constexpr int32_t OTHER_OUTSIDE_ROOM = 0;
constexpr int32_t OTHER_INTERSECT_BOUNDARY = 1;
constexpr int32_t OTHER_GAME_START = 2;
constexpr int32_t OTHER_GAME_END = 3;
constexpr int32_t OTHER_ROOM_START = 4;
constexpr int32_t OTHER_ROOM_END = 5;
constexpr int32_t OTHER_NO_MORE_LIVES = 6;
constexpr int32_t OTHER_ANIMATION_END = 7;
constexpr int32_t OTHER_END_OF_PATH = 8;
constexpr int32_t OTHER_NO_MORE_HEALTH = 9;
constexpr int32_t OTHER_USER0 = 10;
constexpr int32_t OTHER_CLOSE_BUTTON = 30;
constexpr int32_t OTHER_OUTSIDE_VIEW0 = 40;
constexpr int32_t OTHER_BOUNDARY_VIEW0 = 50;
constexpr int32_t OTHER_ANIMATION_UPDATE = 58;
constexpr int32_t OTHER_ANIMATION_EVENT = 59;

// Nested handler runs allowed through PerformEvent and PerformEvent_Unchecked.
constexpr int32_t EVENT_RECURSION_LIMIT = 32;
extern int32_t g_EventRecursionDepth;

// Keeps the event context (g_EventType, g_EventNumber, g_EventObject) as it was on entry and
// puts it back when the scope ends, also when a script exception passes through.
struct EventContext {
    int32_t type, number, object;
    EventContext() : type(g_EventType), number(g_EventNumber), object(g_EventObject) {}
    ~EventContext()
    {
        g_EventType = type;
        g_EventNumber = number;
        g_EventObject = object;
    }
    EventContext(const EventContext&) = delete;
    EventContext& operator=(const EventContext&) = delete;
};

// The single-event entry points. PerformEvent does nothing without a current room, object or
// handler; while a room change is pending a persistent instance or any instance of a persistent
// room runs every handler, the others only Create, PreCreate, Destroy, Alarm and Other; CleanUp
// does not run after a fatal error. The event context (g_EventType, g_EventNumber,
// g_EventObject) is set for the handler and restored afterwards.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// As PerformEvent without the room and pending-change tests (asynchronous events).
void PerformEvent_Unchecked(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// PerformEvent with the instance's own object; nothing for a null instance. A script exception
// escaping the handler goes to VM_HandleUncaughtException.
void Event_Perform(CInstance* instance, CInstance* other, int32_t type, int32_t subtype);
// Every live instance of the current room's active list, in list order, as self and other;
// nothing while a room change is pending.
void Event_PerformAll(int32_t type, int32_t subtype);

// Per-event object lists: for each listed (type, subtype), the objects with a handler for it,
// own or inherited, in ascending index order.
struct EventObjectList {
    int32_t* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
// Builds the per-event object lists and the collision pairs.
void Object_BuildEventLists();
void CreateColPairs();
void Object_FreeEventLists();
// Engine start-up: room for 8 pairs. The set frees itself at exit.
void Event_MakeCollisionPairs();
// Null for a pair without a list.
const EventObjectList* Event_GetObjectList(int32_t type, int32_t subtype);
// The collision pairs (smaller index, larger index), in ascending order; empty unless the
// game's options ask for pairs or an object uses physics.
const std::vector<std::pair<int32_t, int32_t>>& Event_CollisionPairs();
