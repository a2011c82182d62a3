/*
 * Holds the current room and answers questions about it, with a neutral value (0, -1 or null) when
 * there is none. A room allocates its background and view slots on construction and releases them
 * on destruction. Its two instance lists are embedded in it, so the run list can be recognised by
 * address.
 */
#include "runner/Object/Instance_RoomClass.h"

#include "runner/Code/Code_Main.h"
#include "runner/Object/Instance.h"
#include "runner/Platform/MemoryManager.h"

CRoom* g_CurrentRoom = nullptr;
int32_t g_CurrentRoomIndex = -1;
int32_t g_RoomDestroyedCount = 0;

CRoom::CRoom()
{
    for (auto& b : backgrounds) b = static_cast<RoomBackground*>(MEM_ALLOC(sizeof(RoomBackground)));
    for (auto& v : views) {
        v = static_cast<RoomView*>(MEM_ALLOC(sizeof(RoomView)));
        // -1 marks no camera, the same answer CurrentRoom_ViewCamera gives for a slot out of
        // range.
        v->surface = -1;
        v->camera = -1;
    }
}

CRoom::~CRoom()
{
    for (auto& b : backgrounds) MEM_FREE(b);
    for (auto& v : views) MEM_FREE(v);
    MEM_FREE(effectLayerIds.items);
    MEM_FREE(sequenceElementIds.items);
}

int32_t CurrentRoom_Width() { return g_CurrentRoom ? g_CurrentRoom->width : 0; }
int32_t CurrentRoom_Height() { return g_CurrentRoom ? g_CurrentRoom->height : 0; }
int32_t CurrentRoom_Speed() { return g_CurrentRoom ? g_CurrentRoom->speed : 0; }

int32_t CurrentRoom_ViewCamera(int32_t slot)
{
    const RoomView* view = g_CurrentRoom && slot >= 0 && slot < ROOM_SLOT_COUNT ? g_CurrentRoom->views[slot] : nullptr;
    return view ? view->camera : -1;
}

CInstance* CurrentRoom_FirstActive() { return g_CurrentRoom ? g_CurrentRoom->activeInstances.head : nullptr; }

CInstance* CurrentRoom_FirstInactive()
{
    const bool current = g_CurrentRoom && g_RunRoom == &g_CurrentRoom->activeInstances;
    return current ? g_CurrentRoom->inactiveInstances.head : nullptr;
}

CPhysicsWorld* Room_PhysicsWorld(const CRoom* room) { return room ? room->physicsWorld.get() : nullptr; }
// Move assignment brings the new world's free function along, after the old world was freed with
// its own.
void Room_SetPhysicsWorld(CRoom* room, PhysicsWorldPtr world) { room->physicsWorld = std::move(world); }

void Room_UnlinkFromLists(CRoom* room, CInstance* instance)
{
    // The flag must still match the list holding the instance: unlinking through the other one
    // would lower the wrong count and could overwrite its head or tail.
    if (instance->instanceFlags & INSTANCE_ACTIVATION_QUEUED) Room_UnlinkInactive(&room->inactiveInstances, instance);
    else Room_UnlinkInstance(&room->activeInstances, instance);
}

// Instances told that the sprite they show changed its size, origin or box.
void Room_MarkSpriteInstancesDirty(int32_t sprite)
{
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    const auto mark = [sprite](CInstance* head) {
        for (CInstance* i = head; i; i = i->roomNext)
            if (i->spriteIndex == sprite) {
                // The box is only flagged here, not computed; the collision tree is told
                // separately.
                i->instanceFlags |= INSTANCE_BBOX_DIRTY;
                Collision_MarkDirty(i);
            }
    };
    mark(room->activeInstances.head);
    mark(room->inactiveInstances.head);
}
