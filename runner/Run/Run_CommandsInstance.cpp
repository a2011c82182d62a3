/*
 * Creates, copies, changes, activates and deactivates instances in the current room, and requests
 * moves between neighbouring rooms. Operations on many instances first gather them into a list and
 * then act on it, because events and activation can alter the room's own chains during a walk.
 * Whether an instance counts as deactivated is decided by its flag, not by the chain it is in,
 * since the two can differ while activations are pending. Room moves end in Command_GotoRoom,
 * which only records the request.
 */
#include "runner/Run/Run_CommandsInstance.h"


#include "runner/Code/GC.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Room/Room_Main.h"
#include "runner/Run/Run_Commands.h"
#include "runner/Run/Run_Events.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_InstanceCollision.h"

namespace {
constexpr uint32_t kInSequence = 0x30000;

// These two lists are reused by every call, and their items are handed out directly. A caller must
// be done with a list before the same getter runs again.
InstanceList s_active;
InstanceList s_deactivated;

bool IsInstance(const QBObjectBase* object) { return object && object->kind == OBJECT_KIND_INSTANCE; }
bool Destroyed(const CInstance* i) { return (i->instanceFlags & INSTANCE_DESTROYED) != 0; }
bool Deactivated(const CInstance* i) { return (i->instanceFlags & INSTANCE_DEACTIVATED) != 0; }

CInstance* FinishCreation(CInstance* instance, QBObjectBase* sequence)
{
    // Null from the room passes through, so the layer functions can hand over their result
    // untested.
    if (!instance) return nullptr;
    if (sequence) {
        instance->instanceFlags |= kInSequence;
        instance->sequenceInstance = sequence;
        GC_WriteBarrier(instance, sequence);
    }
    Event_Perform(instance, instance, EVENT_PRECREATE, 0);
    Event_Perform(instance, instance, EVENT_CREATE, 0);
    instance->instanceFlags |= INSTANCE_CREATED;
    return instance;
}

// Reports the error itself, so a caller that gets true has only to return.
bool ObjectMissing(int32_t objectIndex)
{
    if (Object_Exists(objectIndex)) return false;
    VM_Error("Creating instance for non-existing object: %d", objectIndex);
    return true;
}

// Outside: the box lies wholly beyond one edge of the region; touching counts as inside.
bool OutsideRegion(CInstance* instance, float left, float top, float right, float bottom, bool byPosition)
{
    // Used for instances without a box: the position alone is compared with the edges.
    if (byPosition) return instance->y > bottom || top > instance->y || instance->x > right || left > instance->x;
    // A dirty box still describes an earlier place or size, so it is brought up to date before the
    // comparison. With a right edge of 100, a box starting at 100 is inside and one starting at
    // 101 is outside.
    if (instance->instanceFlags & INSTANCE_BBOX_DIRTY) instance->Compute_BoundingBox(true);
    return instance->bboxTop > bottom || top > instance->bboxBottom || instance->bboxLeft > right ||
           left > instance->bboxRight;
}

bool HasMaskOrSprite(const CInstance* instance)
{
    // Either one is enough to give the instance a box; Instance_ActivateRegion falls back on the
    // position when both are missing.
    return Sprite_Exists(instance->spriteIndex) || Sprite_Exists(instance->maskIndex);
}

// The instances of the current room whose mask contains (x, y), gathered before any event runs.
void GatherAtPosition(float x, float y, InstanceList* out)
{
    if (!g_CurrentRoom) return;
    for (CInstance* i = g_CurrentRoom->activeInstances.head; i; i = i->roomNext)
        if (i->IsLive() && Instance_CollidePoint(i, x, y, true)) out->Append(i);
}
}  // namespace

CInstance* Command_CreateInstanceLayer(int32_t objectIndex, float x, float y, int32_t layerId, QBObjectBase* sequence)
{
    if (ObjectMissing(objectIndex)) return nullptr;
    // Having no current room is treated like a missing layer. By id this only logs a line, while
    // the lookup by name below raises a script error.
    CLayer* layer = g_CurrentRoom ? Layer_FindById(g_CurrentRoom, layerId) : nullptr;
    if (!layer) {
        g_ReleaseLog->Output("Specified layer does not exist\n");
        return nullptr;
    }
    return FinishCreation(Room_AddInstanceOnLayer(g_CurrentRoom, x, y, layer, objectIndex), sequence);
}

CInstance* Command_CreateInstanceLayerByName(int32_t objectIndex, float x, float y, const char* layerName,
                                             QBObjectBase* sequence)
{
    if (ObjectMissing(objectIndex)) return nullptr;
    CLayer* layer = Layer_FindByName(g_CurrentRoom, layerName);
    if (!layer) {
        VM_Error("instance_create_layer :: specified layer \"%s\" does not exist", layerName ? layerName : "");
        return nullptr;
    }
    return FinishCreation(Room_AddInstanceOnLayer(g_CurrentRoom, x, y, layer, objectIndex), sequence);
}

int32_t Command_CopyInstance(CInstance* self, bool runEvents)
{
    if (!g_CurrentRoom) return -1;
    if (!IsInstance(self)) {
        VM_Error("current self is not an instance");
        return -1;
    }
    const int32_t id = int32_t(++g_RoomLastInstanceId);
    auto* copy = new CInstance(self->x, self->y, id, self->objectIndex, true);
    copy->CopyFrom(self, true);
    // CopyFrom takes over the state of the original, so the new id is set again to keep the copy
    // from sharing the old one.
    copy->id = id;
    // The copy enters the room, its layer and the tree on its own.
    copy->instanceFlags &= ~(INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE | INSTANCE_CREATED);
    Room_AddExistingInstance(g_CurrentRoom, copy);
    if (runEvents) {
        Event_Perform(copy, copy, EVENT_PRECREATE, 0);
        Event_Perform(copy, copy, EVENT_CREATE, 0);
        copy->instanceFlags |= INSTANCE_CREATED;
    }
    return id;
}

void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool runEvents)
{
    if (!Object_Exists(objectIndex)) {
        VM_Error("Asking to change into non-existing object: %d", objectIndex);
        return;
    }
    if (!IsInstance(instance)) {
        VM_Error("not an instance");
        return;
    }
    // Changing into the same object does nothing at all: no events run and nothing is reset.
    if (instance->objectIndex == objectIndex) return;
    if (!runEvents) {
        instance->ChangeObject(objectIndex);
        return;
    }
    // An instance that changes while it is being destroyed does not get Destroy and CleanUp a
    // second time.
    if (!(instance->instanceFlags & INSTANCE_BEING_DESTROYED)) {
        Event_Perform(instance, instance, EVENT_DESTROY, 0);
        Event_Perform(instance, instance, EVENT_CLEANUP, 0);
    }
    // The place of this call decides whose events run: Destroy and CleanUp above belong to the old
    // object, PreCreate and Create below to the new one.
    instance->ChangeObject(objectIndex);
    Event_Perform(instance, instance, EVENT_PRECREATE, 0);
    Event_Perform(instance, instance, EVENT_CREATE, 0);
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool runEvents)
{
    // Tested once here, so a bad index gives a single error however many instances lie at the
    // position, even none.
    if (!Object_Exists(objectIndex)) {
        VM_Error("Asking to change into non-existing object: %d", objectIndex);
        return;
    }
    InstanceList found;
    GatherAtPosition(x, y, &found);
    // The list is fixed before the first change, so instances that the events create at this
    // position are not changed in turn.
    for (int32_t k = 0; k < found.count; ++k) Command_ChangeInstance(found.items[k], objectIndex, runEvents);
}

void Command_PositionDestroy(float x, float y)
{
    InstanceList found;
    GatherAtPosition(x, y, &found);
    for (int32_t k = 0; k < found.count; ++k) Command_DestroyInstance(found.items[k]);
}

// With a visitor, each live instance goes to it and nothing is collected, so the count is 0.
// Without one, the live instances are returned in the shared list.
CInstance** Instance_GetActiveList(InstanceVisitor visitor, int32_t* count)
{
    s_active.count = 0;
    auto take = [&](CInstance* i) {
        if (!i->IsLive()) return;
        if (visitor) visitor(i);
        else s_active.Append(i);
    };
    if (g_CurrentRoom) {
        for (CInstance* i = g_CurrentRoom->activeInstances.head; i; i = i->roomNext) take(i);
        // An activation may be pending for an instance still in the inactive chain:
        // Instance_ActivateAll clears the flag without moving it. Such instances count as active
        // already and would be missed without this walk.
        if (g_PendingActivations.count > 0)
            for (CInstance* i = g_CurrentRoom->inactiveInstances.head; i; i = i->roomNext) take(i);
    }
    if (count) *count = s_active.count;
    return s_active.items;
}

// Unlike the active getter, this one collects the instances even when a visitor is given.
CInstance** Instance_GetDeactivatedList(InstanceVisitor visitor, int32_t* count)
{
    s_deactivated.count = 0;
    auto take = [&](CInstance* i) {
        if (!Deactivated(i) || Destroyed(i)) return;
        if (visitor) visitor(i);
        s_deactivated.Append(i);
    };
    if (g_CurrentRoom) {
        // While activations are pending the chain alone does not tell, so the active one is
        // searched too and the flag decides.
        if (g_PendingActivations.count > 0)
            for (CInstance* i = g_CurrentRoom->activeInstances.head; i; i = i->roomNext) take(i);
        for (CInstance* i = g_CurrentRoom->inactiveInstances.head; i; i = i->roomNext) take(i);
    }
    if (count) *count = s_deactivated.count;
    return s_deactivated.items;
}

void Instance_ActivateTarget(CInstance* self, CInstance* other, int32_t target)
{
    // -1 and -2 name a single instance directly, so no list is needed; null or a non-instance is
    // ignored.
    if (target == -1 || target == -2) {
        CInstance* one = target == -1 ? self : other;
        if (IsInstance(one) && !Destroyed(one)) one->Activate();
        return;
    }
    int32_t n = 0;
    CInstance** list = Instance_GetDeactivatedList(nullptr, &n);
    if (target == -3) {
        for (int32_t k = 0; k < n; ++k) list[k]->Activate();
        return;
    }
    // Targets from 100000 up are taken as instance ids and looked up in the map; smaller ones are
    // object indexes. So 100005 means one instance and 5 means each deactivated instance of object
    // 5 or its descendants.
    if (target >= 100000) {
        CInstance* one = g_InstanceMap ? g_InstanceMap->Find(target) : nullptr;
        if (one && !Destroyed(one) && Deactivated(one)) one->Activate();
        return;
    }
    for (int32_t k = 0; k < n; ++k) {
        CInstance* i = list[k];
        if (i->objectIndex == target || (i->object && i->object->IsDescendantOf(target))) i->Activate();
    }
}

void Instance_DeactivateTarget(CInstance* self, CInstance* other, int32_t target)
{
    InstanceIterator it;
    for (it.Init(target, self, other); QBObjectBase* object = it.Current(); it.Advance()) {
        if (!IsInstance(object)) continue;
        CInstance* instance = static_cast<CInstance*>(object);
        // Instances that are no longer live when their turn comes are passed over, so none is
        // deactivated twice.
        if (instance->IsLive()) instance->Deactivate();
    }
}

void Instance_DeactivateAll(CInstance* self, bool notMe)
{
    int32_t n = 0;
    CInstance** list = Instance_GetActiveList(nullptr, &n);
    for (int32_t k = 0; k < n; ++k)
        if (list[k]->IsLive()) list[k]->Deactivate();
    // The caller is deactivated along with the others and then brought back, instead of being left
    // out of the loop.
    if (notMe && IsInstance(self) && !Destroyed(self)) self->Activate();
}

void Instance_ActivateAll()
{
    int32_t n = 0;
    CInstance** list = Instance_GetDeactivatedList(nullptr, &n);
    for (int32_t k = 0; k < n; ++k) {
        CInstance* i = list[k];
        if (!Deactivated(i) || Destroyed(i)) continue;
        // Does by hand what is needed here instead of calling Activate: the instance is queued
        // once, however often it is named, and its flag is cleared. It stays in its present chain,
        // which is why the getters look at both chains while this list is not empty.
        PointerList_AddUnique(&g_PendingActivations, i);
        i->SetDeactivated(false);
    }
}

void Instance_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                               bool notMe)
{
    const float right = left + width, bottom = top + height;
    int32_t n = 0;
    CInstance** list = Instance_GetActiveList(nullptr, &n);
    for (int32_t k = 0; k < n; ++k) {
        CInstance* i = list[k];
        if (!i->IsLive()) continue;
        // The comparison covers both modes. With inside true, an instance in the region gives
        // false != true and is deactivated; with inside false, one beyond it gives true != false
        // and is deactivated.
        if (OutsideRegion(i, left, top, right, bottom, false) != inside) i->Deactivate();
    }
    // The caller is activated only if the loop above, or something earlier, left it deactivated.
    if (notMe && IsInstance(self) && !Destroyed(self) && Deactivated(self)) self->Activate();
}

void Instance_ActivateRegion(float left, float top, float width, float height, bool inside)
{
    const float right = left + width, bottom = top + height;
    int32_t n = 0;
    CInstance** list = Instance_GetDeactivatedList(nullptr, &n);
    for (int32_t k = 0; k < n; ++k) {
        CInstance* i = list[k];
        if (Destroyed(i)) continue;
        // The same test as for deactivation, except that an instance with neither sprite nor mask
        // is placed by its position.
        if (OutsideRegion(i, left, top, right, bottom, !HasMaskOrSprite(i)) != inside) i->Activate();
    }
}

void Command_GotoNextRoom()
{
    // The end is tested against the room order, since Room_Next has nothing to give after the last
    // room.
    if (g_CurrentRoomIndex == Room_Last()) {
        VM_Error("Moving to next room after the last room.");
        g_PendingRoom = PENDING_ROOM_ABORT;
        return;
    }
    Command_GotoRoom(Room_Next(g_CurrentRoomIndex));
}

void Command_GotoPreviousRoom()
{
    if (g_CurrentRoomIndex == Room_First()) {
        VM_Error("Moving to previous room before the first room.");
        g_PendingRoom = PENDING_ROOM_ABORT;
        return;
    }
    Command_GotoRoom(Room_Previous(g_CurrentRoomIndex));
}

// A restart is an ordinary room request for the current index, so it is refused like the others
// once the game is ending.
void Command_RestartRoom() { Command_GotoRoom(g_CurrentRoomIndex); }
