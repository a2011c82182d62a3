/*
 * Takes the game from one room to the next. Run_RoomEnd runs the closing events, gathers the
 * persistent instances and their layer names in g_CarriedInstances, and then parks a persistent
 * room or destroys another. Run_RoomStart resumes a live room or copies a new one from its
 * resource, joins the carried instances and runs the opening events. Run_GameStart and Run_GameEnd
 * wrap these two for a whole game, while Run_DropLiveRooms and Run_EnterLoadedRoom exchange the
 * rooms for a loaded game without events.
 */
#include "runner/IO/Window_Main.h"
#include "runner/Room/Room_Carried.h"

#include <cstdio>
#include <cstring>

#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Code/Code_Main.h"
#include "runner/Code/GC.h"
#include "runner/Code/RefString.h"
#include "runner/Extension/Extension_Main.h"
#include "runner/Font/Text.h"
#include "runner/Function/Function_Debug.h"
#include "runner/Graphics/GPUState.h"
#include "runner/IO/GuiRequest.h"
#include "runner/Object/Instance.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/Object_Main.h"
#include "runner/Particle/Particle.h"
#include "runner/Physics/Physics.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Layer_RoomData.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Room/Room_Main.h"
#include "runner/Object/CollisionTree.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Run/Run_Events.h"
#include "runner/Code/ScriptError.h"
#include "runner/VM/UnhandledException.h"
#include "runner/Shader/EffectsManager.h"
#include "runner/Sound/Audio_Voice.h"
#include "runner/Sprite/Sprite_DrawSwitches.h"

namespace {

// Frees the arrays and the duplicated names but not the instances, which the caller has already
// placed, dropped or deleted. It walks the capacity, not the count, so unused name slots must be
// null.
void CarriedFree()
{
    CarriedInstances& c = g_CarriedInstances;
    for (int32_t k = 0; k < c.capacity; ++k) MEM_FREE(c.layerNames[k]);
    MEM_FREE(c.items);
    MEM_FREE(c.layerNames);
    c = CarriedInstances{};
}

void CarriedReset(int32_t capacity)
{
    CarriedFree();
    CarriedInstances& c = g_CarriedInstances;
    c.items = static_cast<CInstance**>(MEM_ALLOC(size_t(capacity) * sizeof(CInstance*)));
    c.layerNames = static_cast<char**>(MEM_ALLOC(size_t(capacity) * sizeof(char*)));
    c.capacity = capacity;
}

// Grows by 5 when full, from 10 entries to 15. The layer name is duplicated because the layer can
// be destroyed with its room before the instance joins the next one.
void CarriedAppend(CInstance* instance, const char* layerName)
{
    CarriedInstances& c = g_CarriedInstances;
    if (c.count == c.capacity) {
        const int32_t capacity = c.count + 5;
        c.items = static_cast<CInstance**>(MEM_REALLOC(c.items, size_t(capacity) * sizeof(CInstance*)));
        c.layerNames = static_cast<char**>(MEM_REALLOC(c.layerNames, size_t(capacity) * sizeof(char*)));
        // CarriedFree frees names up to the capacity, so the new slots must not hold leftover
        // bytes.
        for (int32_t k = c.capacity; k < capacity; ++k) c.layerNames[k] = nullptr;
        c.capacity = capacity;
    }
    c.items[c.count] = instance;
    c.layerNames[c.count] = String_Duplicate(layerName);
    c.count += 1;
}

// A carried instance that joins no room is left to the collector; it is in none of its
// object's lists, and the object may be gone before the collector frees it.
void Drop(CInstance* carried)
{
    ObjectContainer_Remove(carried);
    carried->object = nullptr;
}

// The order matters: the pending lists hold pointers to instances, so they are worked through
// before the destroyed instances are deleted.
void Settle()
{
    UpdateActiveLists();
    Room_DeleteDestroyedInstances(g_CurrentRoom);
}

// Keeps the three globals in step. g_RunRoom points at a list inside the room, so it has to be
// null whenever there is no current room.
void SetCurrent(CRoom* room, int32_t index)
{
    g_CurrentRoom = room;
    g_CurrentRoomIndex = index;
    g_RunRoom = room ? &room->activeInstances : nullptr;
}

// Searches the active list only; an instance in the inactive list is not found.
CInstance* ActiveWithId(CRoom* room, int32_t id)
{
    for (CInstance* i = room->activeInstances.head; i; i = i->roomNext)
        if (i->id == id) return i;
    return nullptr;
}

// Reverses what Run_RoomEnd did when it parked the room: active instances return to their object's
// lists, the id map and the collision tree. Run_RoomEnd did not take the inactive ones out of the
// map or the object lists, so they are not added here.
void RestorePersistentRoom(CRoom* room)
{
    for (CInstance* i = room->activeInstances.head; i; i = i->roomNext) {
        if (i->object) i->object->AddInstance(i);
        Physics_MoveInstanceToRoom(i, room);
        InstanceMap_Add(i);
        // The tree was reset when the room was left, so the flag is out of date; it is cleared
        // before the instance is added again.
        i->instanceFlags &= ~INSTANCE_IN_COLLISION_TREE;
        Collision_AddInstance(i);
    }
    for (CInstance* i = room->inactiveInstances.head; i; i = i->roomNext) {
        Physics_MoveInstanceToRoom(i, room);
        i->instanceFlags &= ~INSTANCE_IN_COLLISION_TREE;
    }
    Collision_RebuildTree(true);
}

// Places entry k on the layer with the same name as the one it left, creating that layer at the
// instance's depth if the room has none. Then either the room's own active instance with the same
// id takes over the carried state, or the carried instance itself is inserted.
void JoinCarried(CRoom* room, int32_t k)
{
    CInstance* carried = g_CarriedInstances.items[k];
    const char* name = g_CarriedInstances.layerNames[k];
    CLayer* target = nullptr;
    if (name) {
        target = Layer_FindByName(room, name);
        if (!target) target = Layer_Create(room, int32_t(carried->depth), name);
    }
    const int32_t targetId = target ? target->id : -1;

    // The room's instance stays and receives the copy, and the carried one is dropped, so the join
    // does not put a second instance with this id in the active list.
    if (CInstance* existing = ActiveWithId(room, carried->id)) {
        if (Room_UsesLayers()) {
            existing->depth = carried->depth;
            // Done while the layer field still names the old layer; the assignment below replaces
            // it.
            Layer_RemoveInstance(room, existing);
        }
        existing->CopyFrom(carried, true);
        Physics_MoveInstanceToRoom(existing, room);
        // The copied flags may still speak of a layer in the room that was left.
        // INSTANCE_CARRIED_IN tells RunCreation to run no creation events for this instance.
        existing->instanceFlags = (existing->instanceFlags & ~INSTANCE_ON_LAYER) | INSTANCE_CARRIED_IN;
        existing->layer = targetId;
        Room_AddInstanceToLayer(room, existing);
        if (target) existing->depth = float(target->depth);
        existing->instanceFlags &= ~INSTANCE_IN_COLLISION_TREE;
        Drop(carried);
        return;
    }
    if (carried->object) carried->object->AddInstance(carried);
    carried->instanceFlags |= INSTANCE_BBOX_DIRTY;
    Collision_MarkDirty(carried);
    // The room's element for its id goes; the instance it would have held is this one.
    if (Room_UsesLayers()) {
        LayerInstanceElement** held = room->instanceElementMap.Find(carried->id);
        if (held) Layer_DestroyElement(room, (*held)->id, true, false);
    }
    Physics_MoveInstanceToRoom(carried, room);
    Room_InsertActive(room, carried);
    InstanceMap_Add(carried);
    carried->instanceFlags &= ~INSTANCE_ON_LAYER;
    carried->layer = targetId;
    Room_AddInstanceToLayer(room, carried);
    // The layer's depth wins: an instance of depth 50 that joins an existing layer at depth 200
    // ends up at 200.
    if (target) carried->depth = float(target->depth);
    carried->instanceFlags = (carried->instanceFlags & ~INSTANCE_IN_COLLISION_TREE) | INSTANCE_CARRIED_IN;
    Room_PropagateCollisionFlag(carried);
}

// Goes through createdIds in order and runs the pre-create event, the instance's pre-create code,
// the create event and its creation code. Each id is looked up when its turn comes, because code
// run for an earlier instance may have destroyed or removed a later one.
void RunCreation(CRoom* room)
{
    for (int32_t k = 0; k < room->createdIdCount; ++k) {
        CInstance* i = g_InstanceMap ? g_InstanceMap->Find(room->createdIds[k]) : nullptr;
        if (!i) continue;
        if (i->instanceFlags & INSTANCE_CARRIED_IN) {
            // The mark serves one room start; left set, it could make a later room skip the
            // instance's events for the wrong reason.
            i->instanceFlags &= ~INSTANCE_CARRIED_IN;
            continue;
        }
        if (i->instanceFlags & INSTANCE_DESTROYED) continue;
        PerformEvent(i, i, i->objectIndex, EVENT_PRECREATE, 0);
        if (i->preCreateCode) Code_RunChecked(i, i, i->preCreateCode, nullptr, 0);
        PerformEvent(i, i, i->objectIndex, EVENT_CREATE, 0);
        if (i->creationCode) Code_RunChecked(i, i, i->creationCode, nullptr, 0);
        i->instanceFlags |= INSTANCE_CREATED;
    }
    MEM_FREE(room->createdIds);
    room->createdIds = nullptr;
    room->createdIdCount = 0;
}

// Code needs an instance to run as, so a temporary one of the internal object serves as both self
// and other.
void RunRoomCreationCode(CRoom* room)
{
    const EventContext context;
    g_EventType = EVENT_ROOM_CREATION;
    g_EventNumber = -1;
    g_EventObject = -1;
    // Not entered in the container: the collector takes it once the code has run.
    auto* internal = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
    Code_RunChecked(internal, internal, room->creationCode, nullptr, 0);
    // It may outlive the object table; it is in none of the object's lists.
    internal->object = nullptr;
}

}  // namespace

// Runs the events while the room is still whole, then collects the carried instances, then takes
// the room apart. Without a current room it returns at once and leaves the carried list as it is.
void Run_RoomEnd(bool gameEnding)
{
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    Settle();
    const int32_t pending = g_PendingRoom;
    // The closing events run with no room pending, and the earlier request is put back afterwards.
    // A room change that these events ask for is therefore overwritten.
    g_PendingRoom = PENDING_ROOM_NONE;
    Room_CallLayerEffectEvent("room_end", room, false);
    Event_PerformAll(EVENT_OTHER, OTHER_ROOM_END);
    Settle();
    if (gameEnding) {
        Event_PerformAll(EVENT_OTHER, OTHER_GAME_END);
        Room_PerformPersistentCleanUp(room);
        Settle();
    }
    g_PendingRoom = pending;
    ParticleSystem_RoomEnd();

    // Activations still waiting are applied now because the carried instances are picked from the
    // active list below.
    if (g_PendingActivations.count > 0) {
        Room_ApplyActivation(room);
        g_PendingActivations.count = 0;
    }

    for (RoomView* view : room->views)
        if (CCamera* camera = Camera_FindById(view->camera)) camera->persistentRoom = room->persistent;
    if (Room_UsesLayers()) CameraManager::DestroyRoomCameras();

    CarriedReset(10);
    // Bodies are released for carried and remaining instances alike; JoinCarried and
    // RestorePersistentRoom tie them to a room again.
    for (CInstance* i = room->activeInstances.head; i; i = i->roomNext) {
        Physics_ReleaseInstanceBody(i);
        if ((i->instanceFlags & INSTANCE_PERSISTENT) &&
            !(i->instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED))) {
            const CLayer* layer = (i->instanceFlags & INSTANCE_ON_LAYER) ? Layer_FindById(room, i->layer) : nullptr;
            CarriedAppend(i, layer ? layer->name : nullptr);
        }
    }
    // Done after the walk above, since unlinking an instance during it would change the list being
    // walked. The room stays live, so it must not keep instances that move on to the next one.
    if (room->persistent)
        for (int32_t k = 0; k < g_CarriedInstances.count; ++k)
            Room_RemoveCarriedInstance(room, g_CarriedInstances.items[k]);
    Settle();

    if (room->persistent) {
        // The remaining instances stay in the parked room's list but leave the object lists and
        // the id map, so that events and lookups in the next room do not reach them.
        for (CInstance* i = room->activeInstances.head; i; i = i->roomNext) {
            if (i->instanceFlags & (INSTANCE_PERSISTENT | INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) continue;
            if (i->object) i->object->RemoveInstance(i);
            // Kept across the removal so that the instance still names its layer when the room is
            // resumed.
            const int32_t layer = i->layer;
            Layer_RemoveInstance(room, i);
            i->layer = layer;
            InstanceMap_Remove(i);
        }
        Room_EndLayers(room);
        Collision_ResetTree();
        SetCurrent(nullptr, g_CurrentRoomIndex);
    } else {
        Room_EndLayers(room);
        // The room leaves the live table before it is destroyed, so Room_GetLive cannot hand out a
        // dying room.
        Room_SetLive(g_CurrentRoomIndex, nullptr);
        Room_Destroy(room);
        SetCurrent(nullptr, g_CurrentRoomIndex);
    }
    // Activations queued while the room was taken apart must not be applied to the next one.
    g_PendingActivations.count = 0;
}

// A newly built room runs its instances' creation first, then game start if it is the first room,
// then the room's creation code, and room start last. A resumed persistent room skips both kinds
// of creation code.
void Run_RoomStart(int32_t index, bool first)
{
    // Cleared before any event runs, so a room change asked for during the start is still there
    // for the caller to act on.
    g_PendingRoom = PENDING_ROOM_NONE;
    if (first && g_RunStateHooks.ioClear) g_RunStateHooks.ioClear();
    Effect_ClearAll();
    bool built = false;
    CRoom* room = Room_GetLive(index);
    if (room) {
        SetCurrent(room, index);
        RestorePersistentRoom(room);
    } else {
        CRoom* resource = Room_Get(index);
        if (!resource) {
            g_ReleaseLog->Output("Room_RoomStart: room %d does not exist\n", index);
            return;
        }
        room = Room_Create();
        // Made live and current before the copy, so code reached from the copy already sees this
        // room.
        Room_SetLive(index, room);
        SetCurrent(room, index);
        Room_CopyFrom(room, resource, false, true);
        built = true;
    }
    if (!g_CollisionTree) Collision_RebuildTree(true);
    if (Room_UsesLayers()) CameraManager::RoomStart();
    Room_StartLayers(room);
    ParticleSystem_RoomStart();
    Room_ApplyWindowSize();
    // Each room starts with the GUI at the application surface's size.
    Display_ResetGuiRequest();

    // The carried instances join before the new room's creation code runs, so that code can find
    // them and RunCreation sees their marks.
    for (int32_t k = 0; k < g_CarriedInstances.count; ++k) JoinCarried(room, k);
    CarriedFree();

    try {
        if (built) RunCreation(room);
        Settle();
        if (first) {
            Event_PerformAll(EVENT_OTHER, OTHER_GAME_START);
            Settle();
        }
        if (built && room->creationCode) RunRoomCreationCode(room);
        Event_PerformAll(EVENT_OTHER, OTHER_ROOM_START);
        Room_CallLayerEffectEvent("room_start", room, false);
        Settle();
    } catch (const QBKSLException& e) {
        // A script error skips the rest of the opening events, but the room is already current and
        // the carried instances have joined it.
        VM_HandleUncaughtException(&e.value);
    }
}

// Going to the current room's own index rebuilds it from the resource, unless it is persistent, in
// which case it is resumed.
void Run_GotoRoom(int32_t index)
{
    char text[512];
    std::snprintf(text, sizeof text, "Room switch from %s to %s", Room_GetName(g_CurrentRoomIndex), Room_GetName(index));
    Debug_QueueMessage(2, text);
    g_MemoryLog->Output("SwitchRoom to %s\n", Room_GetName(index));
    Run_RoomEnd(false);
    Run_RoomStart(index, false);
}

// Clears what an ended game may have left, voices, live rooms and carried instances, before the
// first room is started.
void Run_GameStart()
{
    g_OldFormatGame = !Game_IsNewFormat();
    // Once per game, before the first room copies its layers' effects.
    EffectsManager_Init();
    // The states PrepareGame saved are applied and kept for the next start.
    GPUState_Pop();
    GPUState_Push();
    Object_BuildEventLists();
    // Every voice at once: nothing of this game may go on sounding.
    Audio_StopAll(true);
    Room_FreeLiveRooms();
    SetCurrent(nullptr, -1);
    // Persistent instances of an ended game join no room of the new one: the collector takes them.
    for (int32_t k = 0; k < g_CarriedInstances.count; ++k) Drop(g_CarriedInstances.items[k]);
    CarriedFree();
    Extension_Initialise();
    // A room index that is already pending is taken as the starting room; otherwise the game's own
    // first room is used.
    if (g_PendingRoom == PENDING_ROOM_NONE || g_PendingRoom == PENDING_ROOM_RESTART) g_PendingRoom = Room_First();
    if (g_PendingRoom < 0) return;
    Run_RoomStart(g_PendingRoom, true);
    // Follows one room change asked for by the opening events. If the second room asks for
    // another, that request stays pending for the frame loop.
    if (g_PendingRoom >= 0) Run_GotoRoom(g_PendingRoom);
}

// The clean-up stands after the try block, so a script error in the closing events does not by
// itself skip it.
void Run_GameEnd()
{
    try {
        Run_RoomEnd(true);
        Extension_Finalise();
    } catch (const QBKSLException& e) {
        VM_HandleUncaughtException(&e.value);
    }
    Room_FreeLiveRooms();
    SetCurrent(nullptr, -1);
    Window_SetCursor(0);
    GPUState_InitDefaults();
    GR_Text_ResetState();
    Sprite_ResetDrawSwitches();
    Collision_ResetTree();
    EffectsManager_Free();
}

void Run_DropLiveRooms()
{
    if (g_CurrentRoom) Room_EndLayers(g_CurrentRoom);
    Room_DropLiveRooms();
    SetCurrent(nullptr, -1);
    // The queued activations belong to instances of the rooms just dropped.
    g_PendingActivations.count = 0;
    Collision_ResetTree();
}

// Unlike RestorePersistentRoom, this leaves the object lists and the id map alone and sets up only
// the collision tree and the layers.
void Run_EnterLoadedRoom(int32_t index)
{
    CRoom* room = Room_GetLive(index);
    SetCurrent(room, room ? index : -1);
    if (!room) return;
    // The saved flags say nothing about this process's collision tree.
    for (CInstance* i = room->activeInstances.head; i; i = i->roomNext) {
        i->instanceFlags &= ~INSTANCE_IN_COLLISION_TREE;
        Collision_AddInstance(i);
    }
    for (CInstance* i = room->inactiveInstances.head; i; i = i->roomNext) i->instanceFlags &= ~INSTANCE_IN_COLLISION_TREE;
    Collision_RebuildTree(true);
    Room_StartLayers(room);
}

// On a restart this runs between Run_GameEnd and Run_GameStart, so the new game finds the carried
// list empty.
void Run_FreeCarriedInstances()
{
    CarriedInstances& c = g_CarriedInstances;
    for (int32_t k = 0; k < c.count; ++k) {
        CInstance* instance = c.items[k];
        if (g_GCEnabled && instance->tableSlot < 0) continue;
        // Removed before the delete, so that the container is not left pointing at freed memory.
        ObjectContainer_Remove(instance);
        delete instance;
    }
    CarriedFree();
}
