/*
 * Builds, copies, resets and frees rooms, and moves instances between the lists of a room. A new
 * or copied active instance passes through JoinRoom and is put on a layer; deletion takes the
 * opposite way through Detach. Room_Reset is shared by creation, destruction and copying, so it
 * has to work on a fresh room as well as on a full one. Destroyed and deactivated instances carry
 * only a flag until Room_DeleteDestroyedInstances and Room_ApplyActivation sweep the lists and act
 * on it. The records from which instances are made are lists of pointers, whose entries belong
 * either to the room's own record or to another holder.
 */
#include "runner/Room/Room_Class.h"

#include <cstring>

#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Code/Code_Main.h"
#include "runner/Code/RefString.h"
#include "runner/Object/Instance.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Layer_RoomData.h"
#include "runner/Base/CurrentRoom.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Room/Room_Main.h"
#include "runner/Object/Object_Events.h"
#include "runner/Object/CollisionTree.h"
#include "runner/Room/Room_Carried.h"
#include "runner/Physics/Physics.h"

int32_t g_RoomTreeRebuilds = 0;

namespace {

void ResetBackground(RoomBackground* b)
{
    *b = RoomBackground{false, false, -1, 0.0f, 0.0f, true, true, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFF, 1.0f};
}

void ResetView(RoomView* v)
{
    // The surface is saved across the assignment of the whole struct, so a reset leaves the view's
    // surface as it was.
    const int32_t surface = v->surface;
    const int32_t camera = v->camera;
    *v = RoomView{false, 0.0f, 0.0f, 640.0f, 480.0f, 0, 0, 640, 480, 0.0f, 32, 32, -1, -1, -1, surface, camera};
    v->camera = -1;
}

// The pointer array only: the entries belong to whoever holds them.
template <class T>
void FreeList(RoomRecordList<T>* list)
{
    MEM_FREE(list->items);
    // Cleared along with the count, so nothing can walk the freed array and a following CopyList
    // starts from an empty list.
    list->items = nullptr;
    list->count = 0;
}

// Without a store the copy points at from's entries; with one, each entry is copied into it.
template <class T>
void CopyList(RoomRecordList<T>* to, const RoomRecordList<T>& from, std::vector<std::unique_ptr<T>>* store)
{
    // The target's old array is not freed here. Callers must have run FreeLists or emptied the
    // list before, or the array is lost.
    to->count = from.count;
    to->items = from.count ? static_cast<T**>(MEM_ALLOC(size_t(from.count) * sizeof(T*))) : nullptr;
    // The store holds unique pointers, so when the vector grows only those move; the entry
    // addresses put into the array stay valid.
    for (int32_t i = 0; i < from.count; ++i)
        to->items[i] = store ? store->emplace_back(std::make_unique<T>(*from.items[i])).get() : from.items[i];
}

void FreeLists(CRoom* room)
{
    FreeList(&room->instanceRecords);
    FreeList(&room->tileRecords);
}

void ListAppend(RoomInactiveList* list, CInstance* instance)
{
    // Goes to the end with no regard to depth, unlike Room_InsertActive. Both links are
    // overwritten, so the instance must already be out of any other room list.
    instance->roomNext = nullptr;
    instance->roomPrev = list->tail;
    if (list->tail) list->tail->roomNext = instance;
    else list->head = instance;
    list->tail = instance;
    list->count += 1;
}

void AppendCreatedId(CRoom* room, int32_t id)
{
    // Grows by exactly one id per call; there is no spare capacity to keep track of.
    room->createdIds =
        static_cast<int32_t*>(MEM_REALLOC(room->createdIds, size_t(room->createdIdCount + 1) * sizeof(int32_t)));
    room->createdIds[room->createdIdCount++] = id;
}

void UpdatePlainFlag(CInstance* instance)
{
    // The comparisons are exact. A record colour of 0xFFFFFFFF passes, because it splits into
    // blend 0xFFFFFF and alpha 255 / 255 = 1.0; an alpha byte of 254 does not.
    const bool plain = instance->imageXScale == 1.0f && instance->imageYScale == 1.0f && instance->imageAngle == 0.0f &&
                       instance->imageBlend == 0xFFFFFF && instance->imageAlpha == 1.0f;
    if (plain) instance->instanceFlags |= INSTANCE_PLAIN_DRAWING;
    else instance->instanceFlags &= ~INSTANCE_PLAIN_DRAWING;
}

// Registration, depth order, the instance map and the collision bookkeeping.
void JoinRoom(CRoom* room, CInstance* instance)
{
    // Depth and id must have their final values by now: the depth decides the place in the active
    // list and the id is the key in the instance map.
    ObjectContainer_Add(instance);
    Room_InsertActive(room, instance);
    InstanceMap_Add(instance);
}

CInstance* CreateFromRecord(CRoom* room, const RoomInstanceRecord* r)
{
    // Null for a record without an existing object, and for an id on the carry-over list: that
    // persistent instance is still alive, and a second one would share its id.
    if (r->object < 0 || !Object_Exists(r->object) || Run_IsCarriedId(r->id)) return nullptr;
    auto* instance = new CInstance(float(r->x), float(r->y), r->id, r->object, true);
    instance->creationCode = Code_Get(r->creationCode);
    instance->preCreateCode = Code_Get(r->preCreateCode);
    instance->SetImageXScale(r->xscale);
    instance->SetImageYScale(r->yscale);
    instance->SetImageAngle(r->angle);
    instance->imageSpeed = r->imageSpeed;
    instance->imageIndex = float(r->imageIndex);
    // The colour packs the alpha into its top byte. 0x80FF0000 gives blend 0xFF0000 and alpha 128
    // / 255, about 0.502.
    instance->imageBlend = r->colour & 0xFFFFFF;
    instance->imageAlpha = float(r->colour >> 24) / 255.0f;
    // Has to follow the scales, angle, blend and alpha, since the flag is computed from these five
    // fields and does not follow later changes by itself.
    UpdatePlainFlag(instance);
    instance->CreatePhysicsBody(room);
    // The room's layer data may name its layer; the instance then takes that element over.
    if (CLayer* layer = Layer_FindById(room, Room_GetInstanceLayerId(room, r->id))) Layer_AddInstance(room, layer, instance);
    else Room_AddInstanceToLayer(room, instance);
    JoinRoom(room, instance);
    Room_PropagateCollisionFlag(instance);
    Collision_AddInstance(instance);
    return instance;
}

RoomTile TileFromRecord(const RoomTileRecord* t)
{
    // Splits the packed colour as CreateFromRecord does, and turns the integer position and depth
    // into floats.
    return RoomTile{float(t->x), float(t->y), t->background, t->sourceX, t->sourceY, t->width, t->height,
                    float(t->depth), t->id, t->xscale, t->yscale, int32_t(t->colour & 0xFFFFFF),
                    float(t->colour >> 24) / 255.0f, true};
}

void AppendTile(CRoom* room, const RoomTile& tile)
{
    // Capacity grows in steps of ten: the first tile after a reset allocates 10 places, the
    // eleventh makes it 20.
    if (room->tileCount >= room->tileCapacity) {
        room->tileCapacity += 10;
        room->tiles = static_cast<RoomTile*>(MEM_REALLOC(room->tiles, size_t(room->tileCapacity) * sizeof(RoomTile)));
    }
    // Taken before the count goes up, so it is the index of the tile being stored; it is -1 while
    // the room has had no tile since its reset.
    room->lastTileIndex = room->tileCount;
    room->tiles[room->tileCount++] = tile;
}

// Out of the room's lists, off its layer, out of the map, the pending lists and its object's
// lists; not deleted.
void Detach(CRoom* room, CInstance* instance)
{
    // Overwrites the instance's list links, so a loop over a room list has to read roomNext before
    // calling this, or start again from the head.
    Room_UnlinkFromLists(room, instance);
    Layer_RemoveInstance(room, instance);
    InstanceMap_Remove(instance);
    // An object change not yet applied leaves the instance in its old object's lists too.
    if (instance->previousObject) instance->previousObject->RemoveInstance(instance);
    // With the pending change dropped, a later pass cannot take the instance out of the old
    // object's lists a second time.
    instance->previousObject = nullptr;
    instance->Unlink();
}

}  // namespace

CRoom* Room_Create()
{
    // The constructor's result is not used as it is: Room_Reset puts in the defaults, the same
    // ones that a reused room gets.
    auto* room = new CRoom();
    Room_Reset(room);
    return room;
}

void Room_Reset(CRoom* room)
{
    room->speed = 30;
    room->width = 640;
    room->height = 480;
    room->persistent = false;
    room->colour = 0xC0C0C0;
    room->showColour = true;
    for (RoomBackground* b : room->backgrounds) ResetBackground(b);
    room->viewsEnabled = false;
    room->clearViewBackground = false;
    room->clearDisplayBuffer = false;
    for (RoomView* v : room->views) ResetView(v);
    room->physicsWorldEnabled = false;
    room->physicsGravityX = room->physicsGravityY = 0;
    room->physicsPixelsToMetres = 0.0f;
    // The instances go before the tiles and layers, because Detach still has to take each of them
    // off its layer.
    Room_DeleteActiveInstances(room);
    Room_DeleteInactiveInstances(room);
    MEM_FREE(room->createdIds);
    room->createdIds = nullptr;
    room->createdIdCount = 0;
    MEM_FREE(room->tiles);
    room->tiles = nullptr;
    // Must be zero together with the null array; otherwise AppendTile would take the room to have
    // places left and write through null.
    room->tileCapacity = 0;
    room->tileCount = 0;
    room->lastTileIndex = -1;
    Room_FreeLayers(room);
    // Only the count is cleared. The array and its capacity stay for the next IdListAdd.
    room->sequenceElementIds.count = 0;
    // Only the room being played has a collision tree.
    if (g_RunRoom == &room->activeInstances) Collision_RebuildTree(true);
    g_CollisionEveryInstance = false;
}

void Room_Destroy(CRoom* room, bool cleanUpEvents)
{
    if (!room) return;
    // Event code finds its room through g_CurrentRoom, and Layer_GetTargetRoom falls back on it
    // too. It therefore names the dying room while the events run and is put back afterwards.
    CRoom* saved = g_CurrentRoom;
    g_CurrentRoom = room;
    if (cleanUpEvents && Room_UsesLayers()) {
        for (CInstance* i = room->activeInstances.head; i;) {
            // Read before the event, whose code may change the links of this instance.
            CInstance* next = i->roomNext;
            // Persistent instances are passed over here; Room_PerformPersistentCleanUp serves
            // them. Destroyed and deactivated ones get no event either.
            if (!(i->instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_PERSISTENT)))
                Event_Perform(i, i, EVENT_CLEANUP, 0);
            i = next;
        }
    }
    // Must come before Room_Reset, which deletes whatever is still in the room's lists. The
    // carried instances have to live on into the next room.
    for (int32_t k = 0; k < g_CarriedInstances.count; ++k)
        Room_RemoveCarriedInstance(room, g_CarriedInstances.items[k]);
    g_CurrentRoom = saved;
    // The pointer arrays go before the own record, since their entries may lie in it.
    FreeLists(room);
    room->ownRecord.reset();
    MEM_FREE(room->caption);
    MEM_FREE(room->creationCodeName);
    MEM_FREE(room->name);
    room->caption = room->creationCodeName = room->name = nullptr;
    room->creationCode = nullptr;
    room->ownCreationCode.reset();
    Room_Reset(room);
    // Released only after Room_Reset, so the world still exists while the instances with bodies in
    // it are being deleted.
    room->physicsWorld.reset();
    // The active list goes with the room.
    if (g_RunRoom == &room->activeInstances) g_RunRoom = nullptr;
    delete room;
}

void Room_NewRecord(CRoom* room)
{
    // The lists may point into the old own record, which the next assignment frees, so they are
    // emptied first.
    FreeLists(room);
    room->ownRecord = std::make_unique<RoomOwnRecord>();
    room->hasRecord = true;
    // Both speeds are set: recordSpeed belongs to the record and speed is the setting of the room
    // itself.
    room->recordSpeed = 30;
    room->speed = 30;
}

void Room_CopyFrom(CRoom* room, CRoom* source, bool resetFirst, bool createInstances)
{
    if (resetFirst) Room_Reset(room);
    MEM_FREE(room->caption);
    // Strings are duplicated because each room frees its own in Room_Destroy.
    room->caption = String_Duplicate(source->caption);
    room->width = source->width;
    room->height = source->height;
    room->speed = source->speed;
    room->persistent = source->persistent;
    room->colour = source->colour;
    room->showColour = source->showColour;
    MEM_FREE(room->creationCodeName);
    room->creationCodeName = String_Duplicate(source->creationCodeName);
    // Drops code that this room owned and then shares the source's pointer. The source's code must
    // therefore last as long as this room may run it.
    room->ownCreationCode.reset();
    room->creationCode = source->creationCode;
    room->physicsWorldEnabled = source->physicsWorldEnabled;
    room->physicsGravityX = source->physicsGravityX;
    room->physicsGravityY = source->physicsGravityY;
    room->physicsPixelsToMetres = source->physicsPixelsToMetres;
    room->physicsWorld = source->physicsWorld ? Physics_CopyWorld(*source->physicsWorld) : nullptr;
    for (int32_t i = 0; i < ROOM_SLOT_COUNT; ++i) {
        *room->backgrounds[i] = *source->backgrounds[i];
        // The view keeps the surface it had; the rest of the settings come from the source.
        const int32_t surface = room->views[i]->surface;
        *room->views[i] = *source->views[i];
        room->views[i]->surface = surface;
        if (Room_UsesLayers()) {
            // Each view gets a camera of its own, so changes made to it in this room do not reach
            // the source's camera. Where there is nothing to clone, the view has -1.
            const CCamera* clone = Camera_Clone(source->views[i]->camera);
            room->views[i]->camera = clone ? clone->GetId() : -1;
        }
    }
    room->viewsEnabled = source->viewsEnabled;
    room->clearViewBackground = source->clearViewBackground;
    room->clearDisplayBuffer = source->clearDisplayBuffer;
    // Before the instances are made: they take over the elements the layer data has for them.
    Room_CopyLayers(room, source);

    // Has to happen before the own record is emptied below, because the room's arrays may point at
    // entries in it.
    FreeLists(room);
    // A room with a record of its own copies the entries; a live copy points at its source's.
    RoomOwnRecord* own = room->ownRecord.get();
    if (own) *own = RoomOwnRecord{};
    room->hasRecord = source->hasRecord;
    room->recordSpeed = source->recordSpeed;
    // In both cases the pointer array belongs to this room, so appending a record to the source
    // later does not change this list.
    CopyList(&room->instanceRecords, source->instanceRecords, own ? &own->instances : nullptr);
    CopyList(&room->tileRecords, source->tileRecords, own ? &own->tiles : nullptr);

    if (createInstances && source->hasRecord) {
        for (int32_t i = 0; i < source->instanceRecords.count; ++i) {
            const RoomInstanceRecord* r = source->instanceRecords.items[i];
            // Only ids that produced an instance are noted. Of three records whose second is on
            // the carry-over list, two ids are appended.
            if (CreateFromRecord(room, r)) AppendCreatedId(room, r->id);
        }
        for (int32_t i = 0; i < source->tileRecords.count; ++i)
            AppendTile(room, TileFromRecord(source->tileRecords.items[i]));
    } else if (!own) {
        // Reached when no instances are wanted or the source has no record: the source's current
        // tiles are taken over in their order. A room with an own record gets none here, only the
        // tile records.
        for (int32_t i = 0; i < source->tileCount; ++i) AppendTile(room, source->tiles[i]);
    }

    for (CInstance* s = source->activeInstances.head; s; s = s->roomNext) {
        // The constructor arguments are placeholders. CopyFrom has to run before JoinRoom, which
        // enters the instance under the id and depth it finds then.
        auto* copy = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
        copy->CopyFrom(s, true);
        // A copied flag would speak of the source's layer, and Layer_SetUpElement would look for
        // an element holding this instance in the wrong place.
        copy->instanceFlags &= ~INSTANCE_ON_LAYER;
        JoinRoom(room, copy);
        Room_AddInstanceToLayer(room, copy);
    }
    for (CInstance* s = source->inactiveInstances.head; s; s = s->roomNext) {
        auto* copy = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
        copy->CopyFrom(s, false);
        copy->instanceFlags &= ~INSTANCE_ON_LAYER;
        // JoinRoom is not used, as it would put the copy into the active list. The container and
        // the map still need it, so that it can be found by id while inactive.
        ObjectContainer_Add(copy);
        ListAppend(&room->inactiveInstances, copy);
        // The same mark Room_ApplyActivation sets when it moves an instance to the inactive list,
        // and clears on its way back.
        copy->instanceFlags |= INSTANCE_ACTIVATION_QUEUED;
        InstanceMap_Add(copy);
    }
}

void Room_InsertActive(CRoom* room, CInstance* instance) { Room_InsertByDepth(&room->activeInstances, instance); }

CInstance* Room_AddInstanceAt(CRoom* room, float x, float y, float depth, int32_t objectIndex)
{
    if (!room) return nullptr;
    // The counter holds the last id given out, so it is raised first: after 100200 comes 100201. A
    // null room returns before an id is used up.
    const int32_t id = int32_t(++g_RoomLastInstanceId);
    auto* instance = new CInstance(x, y, id, objectIndex, true);
    // Set before JoinRoom, which sorts by it.
    instance->depth = depth;
    instance->CreatePhysicsBody(room);
    JoinRoom(room, instance);
    Room_AddInstanceToLayer(room, instance);
    Room_PropagateCollisionFlag(instance);
    Collision_AddInstance(instance);
    return instance;
}

CInstance* Room_AddInstanceOnLayer(CRoom* room, float x, float y, CLayer* layer, int32_t objectIndex)
{
    // A missing layer gives null too, without using up an id.
    if (!room || !layer) return nullptr;
    const int32_t id = int32_t(++g_RoomLastInstanceId);
    auto* instance = new CInstance(x, y, id, objectIndex, true);
    // Takes the layer's depth before joining, so the place in the active list agrees with the
    // layer.
    instance->depth = float(layer->depth);
    instance->CreatePhysicsBody(room);
    JoinRoom(room, instance);
    Layer_AddInstance(room, layer, instance);
    Room_PropagateCollisionFlag(instance);
    Collision_AddInstance(instance);
    return instance;
}

void Room_AddExistingInstance(CRoom* room, CInstance* instance)
{
    if (!room || !instance) return;
    // The instance keeps its id, depth and physics state; unlike in the functions above, no body
    // is made.
    JoinRoom(room, instance);
    Room_AddInstanceToLayer(room, instance);
    Room_PropagateCollisionFlag(instance);
    Collision_AddInstance(instance);
}

int32_t Room_AddInstanceRecord(CRoom* room, float x, float y, int32_t objectIndex)
{
    if (!room) return -1;
    if (!room->ownRecord) {
        // A resource read from the data file gets a record of its own before it changes.
        auto own = std::make_unique<RoomOwnRecord>();
        // The old arrays are held aside while CopyList fills new ones from them. Without clearing
        // the room's lists in between, old and new would be the same list.
        RoomRecordList<RoomInstanceRecord> shared = room->instanceRecords;
        RoomRecordList<RoomTileRecord> tiles = room->tileRecords;
        room->instanceRecords = {};
        room->tileRecords = {};
        CopyList(&room->instanceRecords, shared, &own->instances);
        CopyList(&room->tileRecords, tiles, &own->tiles);
        // Frees the old arrays alone. Live copies may still point at the old entries, which stay
        // with their holder.
        FreeList(&shared);
        FreeList(&tiles);
        room->ownRecord = std::move(own);
        room->hasRecord = true;
    }
    const int32_t id = int32_t(++g_RoomLastInstanceId);
    // Positions are cut to whole numbers towards zero: 12.7 becomes 12 and -12.7 becomes -12.
    // Scales of 1, angle 0 and colour 0xFFFFFFFF make CreateFromRecord produce an instance with
    // plain drawing.
    RoomInstanceRecord* r = room->ownRecord->instances
                                .emplace_back(std::make_unique<RoomInstanceRecord>(RoomInstanceRecord{
                                    int32_t(x), int32_t(y), objectIndex, id, -1, 1.0f, 1.0f, 1.0f, 0, 0xFFFFFFFFu, 0.0f, -1}))
                                .get();
    RoomRecordList<RoomInstanceRecord>& list = room->instanceRecords;
    // Only the record list grows; no instance is made. It appears when a room is next copied from
    // this one with createInstances set.
    list.items = static_cast<RoomInstanceRecord**>(
        MEM_REALLOC(list.items, size_t(list.count + 1) * sizeof(RoomInstanceRecord*)));
    list.items[list.count++] = r;
    return id;
}

void Room_UnlinkInstance(CRoom* room, CInstance* instance)
{
    if (!room || !instance) return;
    // Does less than Detach: the instance keeps its layer element, its map entry and its place in
    // its object's lists.
    ObjectContainer_Remove(instance);
    Room_UnlinkFromLists(room, instance);
}

void Room_DeleteInstance(CRoom* room, CInstance* instance, bool removeFromContainer)
{
    if (!room || !instance) return;
    Detach(room, instance);
    // With false the container keeps the instance, as Room_RemoveCarriedInstance needs for one
    // that lives on.
    if (removeFromContainer) ObjectContainer_Remove(instance);
}

void Room_RemoveCarriedInstance(CRoom* room, CInstance* instance)
{
    // Saved across the detaching and put back, so the instance still knows its object when it
    // enters the next room.
    CObject* object = instance->object;
    Room_DeleteInstance(room, instance, false);
    instance->object = object;
}

void Room_DeleteActiveInstances(CRoom* room)
{
    // The head is read anew each time, since Detach has moved it on; the loop ends with an empty
    // list.
    while (CInstance* instance = room->activeInstances.head) {
        Detach(room, instance);
        ObjectContainer_Remove(instance);
    }
}

void Room_DeleteInactiveInstances(CRoom* room)
{
    while (CInstance* instance = room->inactiveInstances.head) {
        Detach(room, instance);
        ObjectContainer_Remove(instance);
    }
}

void Room_DeleteDestroyedInstances(CRoom* room)
{
    // Relies on the count: a destroyed flag set without raising g_RoomDestroyedCount leaves its
    // instance in the list for as long as the count is 0.
    if (!room || g_RoomDestroyedCount == 0) return;
    // Decided before the sweeps, which count down. 251 destroyed instances cause a rebuild, 250 do
    // not.
    const bool rebuild = g_RoomDestroyedCount > ROOM_TREE_REBUILD_THRESHOLD;
    auto sweep = [&](CInstance* head) {
        for (CInstance* i = head; i;) {
            CInstance* next = i->roomNext;
            if (i->instanceFlags & INSTANCE_DESTROYED) {
                Detach(room, i);
                ObjectContainer_Remove(i);
                g_RoomDestroyedCount -= 1;
            }
            i = next;
        }
    };
    sweep(room->activeInstances.head);
    // Skipped when the active list already accounted for the whole count, which saves walking the
    // inactive one.
    if (g_RoomDestroyedCount > 0) sweep(room->inactiveInstances.head);
    if (rebuild) {
        Collision_RebuildTree(false);
        g_RoomTreeRebuilds += 1;
    }
    // Set outright, so instances counted but found in neither list are not carried into the next
    // pass.
    g_RoomDestroyedCount = 0;
}

void Room_ApplyActivation(CRoom* room)
{
    if (!room) return;
    // Woken instances go first. They have no deactivated flag, so the second loop passes over
    // them, and those it moves are not seen by the first: each instance moves at most once per
    // call.
    for (CInstance* i = room->inactiveInstances.head; i;) {
        CInstance* next = i->roomNext;
        if (!(i->instanceFlags & INSTANCE_DEACTIVATED)) {
            Room_UnlinkInactive(&room->inactiveInstances, i);
            Room_InsertActive(room, i);
            i->instanceFlags &= ~INSTANCE_ACTIVATION_QUEUED;
            // The object's instance lists are kept to active instances: the second loop takes out
            // what this one puts back.
            if (i->object) i->object->AddInstance(i);
            // Layer_LinkElement expects live instance elements at the front of a layer, so a
            // change of state may change the element's place.
            Layer_ReorderInstanceElement(room, i);
        }
        i = next;
    }
    for (CInstance* i = room->activeInstances.head; i;) {
        CInstance* next = i->roomNext;
        if (i->instanceFlags & INSTANCE_DEACTIVATED) {
            Room_UnlinkInstance(&room->activeInstances, i);
            ListAppend(&room->inactiveInstances, i);
            if (i->object) i->object->RemoveInstance(i);
            i->instanceFlags |= INSTANCE_ACTIVATION_QUEUED;
            Layer_ReorderInstanceElement(room, i);
        }
        i = next;
    }
}

void Room_PerformPersistentCleanUp(CRoom* room)
{
    if (!room) return;
    for (CInstance* i = room->activeInstances.head; i;) {
        CInstance* next = i->roomNext;
        // Complements the loop in Room_Destroy, which leaves persistent instances out.
        if (i->instanceFlags & INSTANCE_PERSISTENT) Event_Perform(i, i, EVENT_CLEANUP, 0);
        i = next;
    }
}

void Room_PropagateCollisionFlag(CInstance* instance)
{
    CObject* object = instance->object;
    // An object that already has either flag needs no search, so after a successful search further
    // instances of it return here.
    if (!object || (object->flags & (OBJECT_HAS_COLLISION_EVENTS | OBJECT_COLLISION_QUERIED))) return;
    for (CObject* a = object->parent; a; a = a->parent) {
        if (a->flags & (OBJECT_HAS_COLLISION_EVENTS | OBJECT_COLLISION_QUERIED)) {
            // Only the instance's own object is marked, not the parents in between. With A under B
            // under C and events on C, A gets the flag; B gets it when an instance of B is added.
            object->flags |= OBJECT_COLLISION_QUERIED;
            return;
        }
    }
}

void Room_ScrollBackgrounds(CRoom* room)
{
    if (!room) return;
    // Advances by one step per call, whether or not the background is visible; positions are not
    // wrapped here.
    for (RoomBackground* b : room->backgrounds) {
        b->x += b->hspeed;
        b->y += b->vspeed;
    }
}

void Room_SortTiles(CRoom* room)
{
    if (!room) return;
    // Insertion sort, greatest depth first: 0, 100, 50 becomes 100, 0, 50 and then 100, 50, 0. The
    // strict comparison leaves tiles of equal depth in their order.
    for (int32_t i = 1; i < room->tileCount; ++i) {
        const RoomTile tile = room->tiles[i];
        int32_t j = i - 1;
        while (j >= 0 && room->tiles[j].depth < tile.depth) {
            room->tiles[j + 1] = room->tiles[j];
            --j;
        }
        room->tiles[j + 1] = tile;
    }
}

void InstanceMap_Add(CInstance* instance)
{
    // The map is made at the first instance, so no caller has to prepare it.
    if (!g_InstanceMap) InstanceMap_Create();
    g_InstanceMap->Insert(instance->id, instance);
}

void InstanceMap_Remove(CInstance* instance)
{
    // The entry goes only if it is this very instance. After a room copy another one may hold the
    // same id, and its entry must stay.
    if (g_InstanceMap && g_InstanceMap->Find(instance->id) == instance) g_InstanceMap->Remove(instance->id);
}

namespace {
void IdListAdd(RoomIdList* list, int32_t id)
{
    // Capacity runs 1, 2, 4, 8. Duplicates are not checked; callers that need unique ids look
    // first.
    if (list->count == list->capacity) {
        list->capacity = list->capacity ? list->capacity * 2 : 1;
        list->items = static_cast<int32_t*>(MEM_REALLOC(list->items, size_t(list->capacity) * sizeof(int32_t)));
    }
    list->items[list->count++] = id;
}

void IdListRemove(RoomIdList* list, int32_t id)
{
    for (int32_t k = 0; k < list->count; ++k) {
        if (list->items[k] != id) continue;
        // The last id fills the gap, so the order is lost: removing 5 from 5, 6, 7 leaves 7, 6.
        // One occurrence goes per call, and an unknown id changes nothing.
        list->items[k] = list->items[--list->count];
        return;
    }
}
}  // namespace

void Room_AddEffectLayer(CRoom* room, int32_t layerId)
{
    if (!room) return;
    // Adding a layer twice keeps one entry, so a single removal is enough to drop it.
    for (int32_t k = 0; k < room->effectLayerIds.count; ++k)
        if (room->effectLayerIds.items[k] == layerId) return;
    IdListAdd(&room->effectLayerIds, layerId);
}

void Room_RemoveEffectLayer(CRoom* room, int32_t layerId)
{
    if (room) IdListRemove(&room->effectLayerIds, layerId);
}

void Room_ClearEffectLayers(CRoom* room)
{
    // Keeps the array for reuse.
    if (room) room->effectLayerIds.count = 0;
}

void Room_AddSequenceElement(CRoom* room, int32_t elementId)
{
    // Does not look for duplicates: an element added twice would need two removals.
    if (room) IdListAdd(&room->sequenceElementIds, elementId);
}

void Room_RemoveSequenceElement(CRoom* room, int32_t elementId)
{
    if (room) IdListRemove(&room->sequenceElementIds, elementId);
}
