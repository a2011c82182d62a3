/*
 * Runs objects' event handlers and keeps the tables that say which objects answer which event. The
 * single-event calls all end in Run, which looks the handler up through the object, guards the
 * nesting depth, sets the event globals and hands the code to CObjectEvent::Run. Separately,
 * Object_BuildEventLists scans the loaded objects into s_lists and then has CreateColPairs fill
 * s_collisionPairs. Both tables are snapshots, so they must be rebuilt after objects or their
 * handlers change.
 */
#include "runner/Object/Object_Events.h"

#include <algorithm>
#include <cstring>

#include "runner/Base/OptionsBlock.h"
#include "runner/Code/Code_Main.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_RoomClass.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Timing.h"
#include "runner/Code/ScriptError.h"
#include "runner/Variable/Variable_Builtin.h"

int32_t g_EventRecursionDepth = 0;

namespace {

// Subtypes with a per-event list, by event type (0 for a type without lists).
constexpr int32_t kTypeCount = 15;
// Each limit is one past the highest subtype, so 78 for draw events ends at DRAW_POST (77).
// Collision has 0 because its subtype is an object index; CreateColPairs reads those handlers
// instead.
constexpr int32_t kSubtypeLimit[kTypeCount] = {1, 1, 13, 17, 0, 129, 129, 129, 78, 129, 129, 0, 0, 129, 1};
constexpr int32_t kMaxSubtypes = 129;

EventObjectList s_lists[kTypeCount][kMaxSubtypes];
// Constant-initialised: the engine's start-up gives it its room before main.
constinit std::vector<std::pair<int32_t, int32_t>> s_collisionPairs;

void ListAppend(EventObjectList* list, int32_t objectIndex)
{
    if (list->count == list->capacity) {
        list->capacity += 5;
        list->items = static_cast<int32_t*>(MEM_REALLOC(list->items, size_t(list->capacity) * sizeof(int32_t)));
    }
    list->items[list->count++] = objectIndex;
}

void Run(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    CObject* object = Object_Get(objectIndex);
    if (!object) return;
    CObjectEvent* event = object->FindEvent(type, subtype);
    if (!event) return;
    // The 33rd nested run is refused. The count is taken back by hand here because DepthGuard does
    // not exist yet.
    if (++g_EventRecursionDepth > EVENT_RECURSION_LIMIT) {
        --g_EventRecursionDepth;
        VM_Error("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;
    }
    struct DepthGuard {
        ~DepthGuard() { --g_EventRecursionDepth; }
    } depth;
    // Copies the three event globals before they are overwritten; its destructor restores them, so
    // a nested event leaves the outer handler's context intact.
    EventContext saved;
    g_EventNumber = subtype;
    g_EventType = type;
    // The owner, not objectIndex: when object 7 runs a handler inherited from object 3,
    // g_EventObject is 3.
    g_EventObject = event->owner;
    event->Run(self, other);
}

bool RunsWhileRoomChangePending(int32_t type)
{
    return type == EVENT_CREATE || type == EVENT_PRECREATE || type == EVENT_DESTROY || type == EVENT_ALARM ||
           type == EVENT_OTHER;
}

}  // namespace

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    if (!g_CurrentRoom) return;
    // CleanUp is tested only against a fatal error, so a pending room change does not hold it
    // back.
    if (type == EVENT_CLEANUP) {
        if (g_FatalError) return;
    } else if (g_PendingRoom != PENDING_ROOM_NONE) {
        // Persistent instances and rooms outlive the change, so they keep every event; the
        // others only get the events that belong to making and ending them.
        const bool persistent = (self && (self->instanceFlags & INSTANCE_PERSISTENT)) || g_CurrentRoom->persistent;
        if (!persistent && !RunsWhileRoomChangePending(type)) return;
    }
    Run(self, other, objectIndex, type, subtype);
}

void PerformEvent_Unchecked(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    Run(self, other, objectIndex, type, subtype);
}

void Event_Perform(CInstance* instance, CInstance* other, int32_t type, int32_t subtype)
{
    if (!instance) return;
    // By the time the catch block runs, unwinding has already restored the event globals, the
    // depth and g_ArgumentRelative.
    try {
        PerformEvent(instance, other, instance->objectIndex, type, subtype);
    } catch (const QBKSLException& e) {
        g_CodeInterpreter.handleUncaughtException(&e.value);
    }
}

void Event_PerformAll(int32_t type, int32_t subtype)
{
    if (g_PendingRoom != PENDING_ROOM_NONE || !g_CurrentRoom) return;
    for (CInstance* i = g_CurrentRoom->activeInstances.head; i;) {
        // The handler may unlink this instance (a deactivation applied inside it is not), so
        // the next one is read first.
        CInstance* next = i->roomNext;
        if (!(i->instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)))
            Event_Perform(i, i, type, subtype);
        if (g_PendingRoom != PENDING_ROOM_NONE) return;
        i = next;
    }
}

void CObjectEvent::Run(CInstance* self, CInstance* other)
{
    const bool relative = g_ArgumentRelative;
    g_ArgumentRelative = false;
    // Restoring in a destructor also covers a script exception leaving the handler.
    struct Restore {
        bool value;
        ~Restore() { g_ArgumentRelative = value; }
    } restore{relative};
    Code_RunChecked(self, other, code, nullptr, 0);
}

void Object_BuildEventLists()
{
    // Only the counts are reset; the arrays keep their capacity for the next fill.
    for (int32_t t = 0; t < kTypeCount; ++t)
        for (int32_t s = 0; s < kSubtypeLimit[t]; ++s) s_lists[t][s].count = 0;
    const int32_t objects = Object_Count();
    for (int32_t i = 0; i < objects; ++i) {
        CObject* object = Object_Get(i);
        if (!object) continue;
        for (int32_t t = 0; t < kTypeCount; ++t)
            for (int32_t s = 0; s < kSubtypeLimit[t]; ++s)
                if (object->HasEvent(t, s)) ListAppend(&s_lists[t][s], i);
    }
    CreateColPairs();
}

void Event_MakeCollisionPairs()
{
    constexpr size_t kStartingRoom = 8;
    s_collisionPairs.reserve(kStartingRoom);
}

void CreateColPairs()
{
    const int64_t start = Timing_GetMicros();
    s_collisionPairs.clear();
    const int32_t objects = Object_Count();
    // Option bit 25 asks for the pairs whatever the objects are.
    bool physics = g_Options.Has(1ull << 25);
    for (int32_t i = 0; i < objects && !physics; ++i)
        if (CObject* o = Object_Get(i)) physics = o->physicsEnabled;
    int32_t marked = 0;
    for (int32_t i = 0; i < objects; ++i) {
        CObject* object = Object_Get(i);
        if (!object) continue;
        // A key holds the type in its upper half and the number in its lower: 0x400000007 is a
        // collision (4) with object 7.
        for (auto& element : object->events) {
            if (!element.value || int32_t(element.key >> 32) != EVENT_COLLISION) continue;
            const int32_t j = int32_t(element.key & 0xFFFFFFFF);
            object->flags |= OBJECT_HAS_COLLISION_EVENTS;
            if (CObject* target = Object_Get(j)) target->flags |= OBJECT_HAS_COLLISION_EVENTS;
            if (physics) {
                // Ordering each pair lets the sort and unique below merge duplicates: object 9
                // handling 3 and object 3 handling 9 both give (3, 9).
                s_collisionPairs.emplace_back(std::min(i, j), std::max(i, j));
                ++marked;
            }
        }
    }
    std::sort(s_collisionPairs.begin(), s_collisionPairs.end());
    s_collisionPairs.erase(std::unique(s_collisionPairs.begin(), s_collisionPairs.end()), s_collisionPairs.end());
    const int64_t micros = Timing_GetMicros() - start;
    g_MemoryLog->Output(
        "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d final size "
        "%d\n",
        double(micros) / 1e6, static_cast<long long>(micros), objects, 0, marked, 0, int32_t(s_collisionPairs.size()));
}

void Object_FreeEventLists()
{
    for (auto& type : s_lists)
        for (EventObjectList& list : type) {
            MEM_FREE(list.items);
            list = EventObjectList{};
        }
    s_collisionPairs.clear();
    s_collisionPairs.shrink_to_fit();
}

const EventObjectList* Event_GetObjectList(int32_t type, int32_t subtype)
{
    // (EVENT_STEP, 16) has a list and (EVENT_STEP, 17) has none; a limit of 0 refuses every
    // subtype. A returned list may still be empty.
    if (type < 0 || type >= kTypeCount || subtype < 0 || subtype >= kSubtypeLimit[type]) return nullptr;
    return &s_lists[type][subtype];
}

// The reference is to the live vector, so a rebuild changes what the caller sees and invalidates
// its iterators.
const std::vector<std::pair<int32_t, int32_t>>& Event_CollisionPairs() { return s_collisionPairs; }
