/*
 * Keeps active instances in a doubly linked list by depth, holds the step's pending lists, and
 * offers both to instance lookups through one table of functions. The links live in the instances
 * themselves and serve the active and deactivated lists alike, so an instance can stand in only
 * one of them at a time. A lookup by object joins the object's own list with matches from the
 * pending ones. InstanceSource_InstallReal has to run before lookups go through this table.
 */
#include "runner/Object/Instance_Room.h"

#include "runner/Base/CurrentRoom.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Main.h"
#include "runner/Object/Instance_RoomClass.h"

RoomInstanceList* g_RunRoom = nullptr;
// Constant-initialised: the engine's start-up gives them their room before main.
constinit InstanceList g_PendingActivations;
constinit InstanceList g_PendingObjectChanges;
constinit InstanceList g_PendingDepthChanges;
bool g_OldFormatGame = false;

void Room_InsertByDepth(RoomInstanceList* list, CInstance* instance)
{
    // The sort key is a copy, so a later change of depth leaves the list in order until the
    // instance is unlinked and inserted again. It must not be linked on entry, as its old links
    // are overwritten.
    instance->sortDepth = instance->depth;
    // With depths 1, 5, 5, 9 a new 5 passes the 9, stops at the second 5 and goes between them;
    // running off the front makes it the head.
    CInstance* after = list->tail;
    while (after && after->sortDepth > instance->sortDepth) after = after->roomPrev;
    instance->roomPrev = after;
    instance->roomNext = after ? after->roomNext : list->head;
    if (instance->roomNext) instance->roomNext->roomPrev = instance;
    else list->tail = instance;
    if (after) after->roomNext = instance;
    else list->head = instance;
    list->count += 1;
}

namespace {
// The active and the deactivated lists link their instances the same way.
template <class List>
void Unlink(List* list, CInstance* instance)
{
    // A list's sole instance has both links null, so the head is compared too.
    const bool linked = instance->roomPrev || instance->roomNext || list->head == instance;
    if (!linked) return;
    if (instance->roomPrev) instance->roomPrev->roomNext = instance->roomNext;
    else list->head = instance->roomNext;
    if (instance->roomNext) instance->roomNext->roomPrev = instance->roomPrev;
    else list->tail = instance->roomPrev;
    // Cleared links make a second call do nothing instead of lowering the count again.
    instance->roomPrev = instance->roomNext = nullptr;
    list->count -= 1;
}
}  // namespace

void Room_UnlinkInstance(RoomInstanceList* list, CInstance* instance) { Unlink(list, instance); }
void Room_UnlinkInactive(RoomInactiveList* list, CInstance* instance) { Unlink(list, instance); }

void PointerList_AddUnique(InstanceList* list, CInstance* instance)
{
    for (int32_t i = 0; i < list->count; ++i)
        if (list->items[i] == instance) return;
    list->Append(instance);
}

bool Run_RemoveFromList(InstanceList* list, CInstance* instance)
{
    int32_t kept = 0;
    // Compacts in place: taking A out of A, B, A, C leaves B, C, with kept at 2 against a count of
    // 4.
    for (int32_t i = 0; i < list->count; ++i)
        if (list->items[i] != instance) list->items[kept++] = list->items[i];
    const bool found = kept != list->count;
    list->count = kept;
    return found;
}

void Run_RemovePendingInstance(CInstance* instance)
{
    Run_RemoveFromList(&g_PendingActivations, instance);
    if (g_CurrentRoom) Room_UnlinkFromLists(g_CurrentRoom, instance);
    else if (g_RunRoom) Room_UnlinkInstance(g_RunRoom, instance);
    Run_RemoveFromList(&g_PendingDepthChanges, instance);
    Run_RemoveFromList(&g_PendingObjectChanges, instance);
}

void Run_MakePendingLists()
{
    constexpr int32_t kStartingRoom = 32;
    for (InstanceList* list : {&g_PendingActivations, &g_PendingObjectChanges, &g_PendingDepthChanges})
        list->Reserve(kStartingRoom);
}

void Run_ClearPendingLists()
{
    // Only the counts drop, so the storage is reused; g_PendingActivations keeps its entries.
    g_PendingObjectChanges.count = 0;
    g_PendingDepthChanges.count = 0;
}

namespace {
void RoomInstances(InstanceList* out)
{
    if (!g_RunRoom) return;
    for (CInstance* i = g_RunRoom->head; i; i = i->roomNext) out->Append(i);
}

bool ObjectInstances(int32_t objectIndex, InstanceList* out)
{
    CObject* object = Object_Get(objectIndex);
    // False means no such object; one without instances gives true and adds nothing.
    if (!object) return false;
    for (auto* n = object->instancesWithChildren.First(); n; n = n->next)
        if (n->item) out->Append(n->item);
    // Pending entries match on the exact object index, while the list above takes in descendants.
    for (int32_t i = 0; i < g_PendingObjectChanges.count; ++i)
        if (g_PendingObjectChanges.items[i]->objectIndex == objectIndex) out->Append(g_PendingObjectChanges.items[i]);
    for (int32_t i = 0; i < g_PendingActivations.count; ++i) {
        CInstance* instance = g_PendingActivations.items[i];
        if (instance->objectIndex == objectIndex && (instance->instanceFlags & INSTANCE_ACTIVATION_QUEUED))
            out->Append(instance);
    }
    return true;
}

CInstance* FindById(int32_t id) { return g_InstanceMap ? g_InstanceMap->Find(id) : nullptr; }
bool IsLive(CInstance* instance) { return instance->IsLive(); }
// A struct standing as self has no id (nor the instance fields to read one from).
int32_t InstanceId(CInstance* instance) { return instance->kind == OBJECT_KIND_INSTANCE ? instance->id : -1; }
const char* ObjectName(int32_t objectIndex)
{
    CObject* object = Object_Get(objectIndex);
    return object ? object->name : nullptr;
}

const InstanceSource s_source = {RoomInstances, ObjectInstances, FindById, IsLive, InstanceId, ObjectName};
}  // namespace

void InstanceSource_InstallReal() { InstanceSource_Set(&s_source); }
const InstanceSource* InstanceSource_Real() { return &s_source; }
