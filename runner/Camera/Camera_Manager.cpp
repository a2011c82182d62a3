/*
 * Keeps the cameras in a growing array in which a camera's id is its slot, and finds, clones and
 * destroys them by id. Place and InsertAt fill slots and DestroySlot empties them; lookups go
 * through a cached slot and the view list before they scan. All of them share one table, so
 * whoever removes a camera must also clear the active pointer, the view list and the cached slot
 * that may name it. The room calls work on the part of the array from the search start upward.
 */
#include "runner/Camera/Camera_Manager.h"

#include "runner/Object/Instance_Room.h"
#include "runner/Camera/Camera_Class.h"
#include "runner/Code/GC.h"
#include "runner/Object/Instance.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/MemoryManager.h"

#include <algorithm>

namespace {

constexpr int32_t kViewListSize = 1 + ROOM_SLOT_COUNT;

struct CameraTable {
    CCamera* active = nullptr;
    CInstance* scriptInstance = nullptr;
    CCamera** slots = nullptr;
    CCamera* viewList[kViewListSize] = {};
    int32_t capacity = 1;
    int32_t searchStart = 0;
    // No slot from the search start up to here is free, so a search need not look there again:
    // a room load makes eight cameras a room, each of which would scan all before it.
    int32_t freeFrom = 0;
    // Slot of the camera last placed, or last found by FindSlot's scan. It is a hint: lookups
    // compare the id in the slot before they use it.
    int32_t cachedSlot = -1;
    int32_t defaultId = -1;
};
// Made by the engine globals, so constant-initialised.
constinit CameraTable s_table;

// Makes the array on first use, so a call after FreeAll has one to work on again.
CCamera** Slots()
{
    if (!s_table.slots) s_table.slots = static_cast<CCamera**>(MEM_ALLOC(size_t(s_table.capacity) * sizeof(CCamera*)));
    return s_table.slots;
}

void GrowTo(int32_t capacity)
{
    CCamera** slots = Slots();
    slots = static_cast<CCamera**>(MEM_REALLOC(slots, size_t(capacity) * sizeof(CCamera*)));
    // The added part of a reallocated block has no defined content, and a null pointer is what
    // marks a slot as free.
    for (int32_t k = s_table.capacity; k < capacity; ++k) slots[k] = nullptr;
    s_table.slots = slots;
    s_table.capacity = capacity;
}

void Place(CCamera* camera)
{
    CCamera** slots = Slots();
    int32_t slot = -1;
    // DestroySlot can lower freeFrom below the search start, so the larger one counts: with a
    // search start of 8 and slot 3 freed, the search still begins at 8.
    const int32_t start = std::max({s_table.searchStart, s_table.freeFrom, 0});
    for (int32_t k = start; k < s_table.capacity; ++k)
        if (!slots[k]) {
            slot = k;
            break;
        }
    if (slot < 0) {
        // The first slot of the new half: a full table of 4 grows to 8 and the camera gets slot 4.
        slot = s_table.capacity;
        GrowTo(s_table.capacity * 2);
    }
    s_table.slots[slot] = camera;
    camera->id = slot;
    s_table.cachedSlot = slot;
    s_table.freeFrom = slot + 1;
}

void ForgetScriptInstance()
{
    CInstance* instance = s_table.scriptInstance;
    s_table.scriptInstance = nullptr;
    // With the collector on, nothing roots it any more and the collector frees it.
    if (instance && !g_GCEnabled) {
        ObjectContainer_Remove(instance);
        delete instance;
    }
}

}  // namespace

CCamera* CameraManager::Create()
{
    auto* camera = new CCamera();
    Place(camera);
    return camera;
}

// Tries the cached slot, then scans the whole array and caches a hit. The id -1 is refused at
// once, as it is what a camera bears before it is placed.
int32_t CameraManager::FindSlot(int32_t id)
{
    if (id == -1) return -1;
    CCamera** slots = Slots();
    const int32_t cached = s_table.cachedSlot;
    if (cached >= 0 && cached < s_table.capacity && slots[cached] && slots[cached]->id == id) return cached;
    for (int32_t k = 0; k < s_table.capacity; ++k)
        if (slots[k] && slots[k]->id == id) {
            s_table.cachedSlot = k;
            return k;
        }
    return -1;
}

CCamera* Camera_FindById(int32_t id)
{
    CCamera** slots = Slots();
    const int32_t cached = s_table.cachedSlot;
    if (cached >= 0 && cached < s_table.capacity && slots[cached] && slots[cached]->id == id) return slots[cached];
    // The short view list is tried before the full scan; a hit here leaves the cached slot as it
    // was.
    for (CCamera* camera : s_table.viewList)
        if (camera && camera->id == id) return camera;
    if (id == -1) return nullptr;
    const int32_t slot = CameraManager::FindSlot(id);
    return slot >= 0 ? slots[slot] : nullptr;
}

namespace {
void DestroySlot(int32_t slot)
{
    CCamera* camera = s_table.slots[slot];
    if (s_table.active == camera) s_table.active = nullptr;
    // Without a running room the refresh below keeps the list; it must not point at the camera.
    for (CCamera*& entry : s_table.viewList)
        if (entry == camera) entry = nullptr;
    // Emptied before the refresh below, which reads ids through the slots and would otherwise
    // touch the deleted camera.
    s_table.slots[slot] = nullptr;
    // Moves down only: with freeFrom at 6, freeing slot 2 brings it to 2, while freeing slot 9
    // leaves it at 6, from where a search still reaches 9.
    s_table.freeFrom = std::min(s_table.freeFrom, slot);
    if (s_table.cachedSlot == slot) s_table.cachedSlot = -1;
    delete camera;
    CameraManager::RefreshViewList();
}
}  // namespace

void Camera_Destroy(int32_t id)
{
    const int32_t slot = CameraManager::FindSlot(id);
    if (slot >= 0) DestroySlot(slot);
}

void CameraManager::InsertAt(CCamera* camera, int32_t slot)
{
    if (slot < 0) {
        Place(camera);
        return;
    }
    Slots();
    if (slot >= s_table.capacity) {
        const int32_t old = s_table.capacity;
        // Doubles when that is enough, else leaves 16 slots of headroom: from 8 slots, slot 10
        // gives 16 and slot 20 gives 36.
        GrowTo(slot >= old * 2 ? slot + 16 : old * 2);
    }
    if (s_table.slots[slot]) DestroySlot(slot);
    camera->id = slot;
    // The view list is not refreshed for the new camera; the saved-game loader does that once,
    // after its last insertion.
    s_table.slots[slot] = camera;
}

void CameraManager::RefreshViewList()
{
    if (!g_CurrentRoom) return;
    CCamera** slots = Slots();
    // With no default camera the id is -1, FindSlot finds nothing and the first entry becomes
    // null.
    const int32_t defaultSlot = FindSlot(s_table.defaultId);
    s_table.viewList[0] = defaultSlot >= 0 ? slots[defaultSlot] : nullptr;
    for (int32_t v = 0; v < ROOM_SLOT_COUNT; ++v) {
        const int32_t slot = FindSlot(CurrentRoom_ViewCamera(v));
        s_table.viewList[1 + v] = slot >= 0 ? slots[slot] : nullptr;
    }
}

void CameraManager::RoomStart()
{
    if (!s_table.scriptInstance) s_table.scriptInstance = new CInstance(0.0f, 0.0f, 0, Object_Count(), false);
    RefreshViewList();
}

void CameraManager::DestroyRoomCameras()
{
    ForgetScriptInstance();
    // Cameras below the search start are never looked at, so they last from room to room.
    for (int32_t k = s_table.searchStart < 0 ? 0 : s_table.searchStart; k < s_table.capacity; ++k) {
        CCamera* camera = Slots()[k];
        if (camera && camera->roomInstance && !camera->persistentRoom) Camera_Destroy(camera->id);
    }
    // Cleared after the loop, because each Camera_Destroy fills the list again while a room is
    // current.
    for (CCamera*& entry : s_table.viewList) entry = nullptr;
}

void CameraManager::FreeAll()
{
    CCamera** slots = Slots();
    // Deleted directly, since DestroySlot would refresh the view list for each camera; the
    // pointers it would have cleared are reset below.
    for (int32_t k = 0; k < s_table.capacity; ++k) delete slots[k];
    // Back to the one empty slot of start-up.
    MEM_FREE(slots);
    s_table.slots = nullptr;
    s_table.capacity = 1;
    for (CCamera*& entry : s_table.viewList) entry = nullptr;
    s_table.active = nullptr;
    // Forgotten only: it may have gone with the game's objects already.
    s_table.scriptInstance = nullptr;
    s_table.cachedSlot = -1;
    s_table.searchStart = 0;
    s_table.freeFrom = 0;
}

void CameraManager::MarkRoomCameras()
{
    // The cached slot itself becomes the start, not the one after it: with slots 0 to 5 taken and
    // 5 cached, the next search sees 5 taken and goes on to 6.
    s_table.searchStart = s_table.cachedSlot < 0 ? 0 : s_table.cachedSlot;
    s_table.freeFrom = s_table.searchStart;
}

void Camera_MakeTable() { Slots(); }

int32_t CameraManager::Capacity() { return s_table.capacity; }
int32_t CameraManager::SearchStart() { return s_table.searchStart; }
CInstance* CameraManager::ScriptInstance() { return s_table.scriptInstance; }

CCamera* Camera_Clone(int32_t id)
{
    CCamera* source = Camera_FindById(id);
    if (!source) return nullptr;
    CCamera* camera = CameraManager::Create();
    camera->viewX = source->viewX;
    camera->viewY = source->viewY;
    camera->viewWidth = source->viewWidth;
    camera->viewHeight = source->viewHeight;
    camera->speedX = source->speedX;
    camera->speedY = source->speedY;
    camera->borderX = source->borderX;
    camera->borderY = source->borderY;
    camera->angle = source->angle;
    camera->target = source->target;
    camera->SetBeginScript(&source->beginScript);
    camera->SetEndScript(&source->endScript);
    camera->SetUpdateScript(&source->updateScript);
    // Only the two source matrices are handed over; the setters work out the products and inverses
    // for the clone.
    camera->SetViewMat(source->view);
    camera->SetProjMat(source->projection);
    // Marks the clone for DestroyRoomCameras, which spares it only if the persistent flag copied
    // below is set.
    camera->roomInstance = true;
    camera->persistentRoom = source->persistentRoom;
    return camera;
}

CCamera* Camera_GetActive() { return s_table.active; }

CCamera* Camera_SetActive(int32_t id)
{
    s_table.active = Camera_FindById(id);
    return s_table.active;
}

int32_t Camera_GetDefaultId() { return s_table.defaultId; }
void Camera_SetDefaultId(int32_t id) { s_table.defaultId = id; }

void Camera_CreateDefault() { s_table.defaultId = CameraManager::Create()->id; }

void Camera_AddRoomRoots()
{
    if (s_table.scriptInstance) GCRootList_Add(s_table.scriptInstance, true);
}
