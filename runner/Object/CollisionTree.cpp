/*
 * Keeps the bounding boxes of instances in a spatial tree and runs the collision events of a frame
 * step. Changed instances are put on a moved and a check list through links that are members of
 * CInstance. HandleCollision recomputes the moved boxes, searches the tree with each live instance
 * on the check list, gathers pairs, and runs events only when the searches are over, so event code
 * cannot disturb a search. An instance that goes away must pass through Collision_RemoveInstance,
 * which takes it out of the tree, the lists and the gathered pairs.
 */
#include "runner/Object/CollisionTree.h"

#include <cstddef>
#include <initializer_list>

#include "runner/Base/Profiler.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/Object_Events.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/MemoryManager.h"

std::unique_ptr<CollisionTree> g_CollisionTree;
bool g_CollisionEveryInstance = false;
int32_t g_CollisionCandidates = 0;
int32_t g_CollisionCount = 0;
int32_t g_CollisionFrame = 0;

namespace {
constexpr int32_t kTreePoolNodes = 1024;
constexpr uint32_t kCollisionRelevant = OBJECT_HAS_COLLISION_EVENTS | OBJECT_COLLISION_QUERIED;

// List heads are sentinels of circular lists: an empty head points at itself. A link's list field
// names the head it hangs on, which makes the membership tests constant time.
InstanceLink s_moved = {&s_moved, &s_moved, nullptr};
InstanceLink s_check = {&s_check, &s_check, nullptr};
// Instances with animated precise masks, checked again next pass without moving.
InstanceLink s_keep = {&s_keep, &s_keep, nullptr};

struct CollisionPair {
    CInstance* mover;
    CInstance* found;
};
// The buffer is kept between passes; only the count goes back to zero.
CollisionPair* s_pairs = nullptr;
int32_t s_pairCount = 0;
int32_t s_pairCapacity = 0;
// True only while events run, the one time when removing an instance must also blank its pairs.
bool s_passRunning = false;

CollisionEventFn s_performer = nullptr;

// The links are members of CInstance, which has no virtual base, so the offset is fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kMovedOffset = offsetof(CInstance, movedLink);
constexpr size_t kCheckOffset = offsetof(CInstance, checkLink);
#pragma GCC diagnostic pop

// The offset must match the link member: kMovedOffset for links from s_moved, kCheckOffset for
// those from s_check and s_keep, which share checkLink.
CInstance* FromLink(InstanceLink* link, size_t offset)
{
    return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(link) - offset);
}

void Unlink(InstanceLink* link)
{
    // A null list means the link hangs nowhere, so unlinking twice does nothing.
    if (!link->list) return;
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->next = link->prev = link;
    link->list = nullptr;
}

void PushFront(InstanceLink* head, InstanceLink* link)
{
    // Taking the link off first moves it from whichever list holds it, so marking an instance
    // twice leaves one entry, now at the front.
    Unlink(link);
    link->next = head->next;
    link->prev = head;
    head->next->prev = link;
    head->next = link;
    link->list = head;
}

bool IsEmpty(const InstanceLink* head) { return head->next == head; }

bool ObjectTakesPart(const CInstance* instance)
{
    return (instance->object && (instance->object->flags & kCollisionRelevant)) ||
           (instance->instanceFlags & INSTANCE_SOLID);
}

void TreeInsert(CInstance* instance)
{
    const InstanceBox box = Instance_NormalisedBox(Instance_GetBox(instance));
    const float min[2] = {box.left, box.top}, max[2] = {box.right, box.bottom};
    Collision_GetTree()->Insert(min, max, instance);
    instance->instanceFlags |= INSTANCE_IN_COLLISION_TREE;
}

// The tree finds an entry by its box, so stored must be the box the instance was inserted with,
// not a newer one. The tree must already exist.
void TreeRemove(CInstance* instance, const InstanceBox& stored)
{
    const InstanceBox box = Instance_NormalisedBox(stored);
    const float min[2] = {box.left, box.top}, max[2] = {box.right, box.bottom};
    g_CollisionTree->Remove(min, max, instance, true);
    instance->instanceFlags &= ~INSTANCE_IN_COLLISION_TREE;
}

// The instances of the room being played, active and deactivated.
CInstance* FirstActive() { return g_RunRoom ? g_RunRoom->head : nullptr; }

void AddPair(CInstance* mover, CInstance* found)
{
    if (s_pairCount == s_pairCapacity) {
        // Capacity grows 64, 128, 256 and so on. Growing may move the array, so pairs are
        // addressed by index.
        const int32_t capacity = s_pairCapacity == 0 ? 64 : 2 * (s_pairCapacity > 32 ? s_pairCapacity : 32);
        s_pairs = static_cast<CollisionPair*>(MEM_REALLOC(s_pairs, size_t(capacity) * sizeof(CollisionPair)));
        s_pairCapacity = capacity;
    }
    s_pairs[s_pairCount++] = {mover, found};
}

bool HasCollisionEvent(CInstance* self, CInstance* other)
{
    return self->object && self->object->FindEvent(EVENT_TYPE_COLLISION, other->objectIndex);
}

bool PairFilter(CInstance* found, void* context)
{
    CInstance* mover = static_cast<CInstance*>(context);
    g_CollisionCandidates += 1;
    // A stamp equal to the current frame means the found instance was already searched as a mover
    // in this pass. If A and B are both marked and A goes first, A records the pair; B's search
    // then finds A stamped and skips it, so the pair is stored once.
    if (found == mover || found->collisionStamp == g_CollisionFrame) return true;
    // An event on either side is enough, since PairStep performs the event in both directions.
    if (!HasCollisionEvent(found, mover) && !HasCollisionEvent(mover, found)) return true;
    AddPair(mover, found);
    return true;
}

void ReturnToPrevious(CInstance* instance)
{
    instance->SetPosition(instance->xprevious, instance->yprevious);
    PathFollowState* path = instance->pathState;
    // The path position has to go back with x and y, or the next path step would start from a
    // point the instance was moved away from.
    if (path && path->pathIndex >= 0) instance->SetPathPosition(path->positionPrevious);
}

bool EitherSolid(const CInstance* p, const CInstance* q)
{
    return ((p->instanceFlags | q->instanceFlags) & INSTANCE_SOLID) != 0;
}

void PerformCollisionEvent(CInstance* self, CInstance* other)
{
    (s_performer ? s_performer : Event_Perform)(self, other, EVENT_TYPE_COLLISION, other->objectIndex);
}

// An event may delete an instance; its pairs must not be used afterwards.
bool PairAlive(int32_t index) { return s_pairs[index].mover && s_pairs[index].found; }

void PairStep(int32_t index)
{
    // Both pointers are copied, but an event can delete either instance. The pair slot is blanked
    // then, so PairAlive must be asked after each event before p or q is used again.
    CInstance* p = s_pairs[index].mover;
    CInstance* q = s_pairs[index].found;
    // The search compared boxes only, and events of earlier pairs may have moved or deactivated
    // either instance, so the pair is tested again here.
    if (((p->instanceFlags | q->instanceFlags) & INSTANCE_DEACTIVATED) || !p->Collision_Instance(q, true, true))
        return;
    g_CollisionCount += 1;
    // The check list was emptied before the events began, so this mark makes q a mover in the next
    // pass even if it does not move.
    Collision_MarkForCheck(q);
    // With a solid involved, both step back before the events, which therefore see the previous
    // positions.
    if (EitherSolid(p, q)) {
        ReturnToPrevious(p);
        ReturnToPrevious(q);
    }
    PerformCollisionEvent(p, q);
    if (!PairAlive(index)) return;
    PerformCollisionEvent(q, p);
    if (!PairAlive(index) || !EitherSolid(p, q)) return;
    p->AdvancePath();
    q->AdvancePath();
    // Solids then retry their move with the speeds the events left. Stepped back from x 10 to 6
    // with hspeed 4, an instance goes to 10 again and, if that still collides, back to 6; if the
    // event set hspeed to 0 it stays at 6.
    p->SetPosition(p->x + p->hspeed, p->y + p->vspeed);
    q->SetPosition(q->x + q->hspeed, q->y + q->vspeed);
    if (p->Collision_Instance(q, true, true)) {
        ReturnToPrevious(p);
        ReturnToPrevious(q);
    }
}

// An empty tree; the old one goes before the new one is made.
void RenewTree()
{
    g_CollisionTree.reset();
    g_CollisionTree = std::make_unique<CollisionTree>(kTreePoolNodes);
}

}  // namespace

CollisionTree* Collision_GetTree()
{
    if (!g_CollisionTree) g_CollisionTree = std::make_unique<CollisionTree>(kTreePoolNodes);
    return g_CollisionTree.get();
}

bool Collision_BelongsInTree(const CInstance* instance)
{
    const uint32_t flags = instance->instanceFlags;
    // An instance already in the tree counts as present even when destroyed or deactivated, so its
    // entry keeps following its box.
    const bool present = (flags & INSTANCE_IN_COLLISION_TREE) || !(flags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED));
    const CObject* object = instance->object;
    return present && object && (object->flags & OBJECT_COLLISION_TREE) &&
           (g_CollisionEveryInstance || (object->flags & kCollisionRelevant) || (flags & INSTANCE_SOLID));
}

void Collision_AddInstance(CInstance* instance)
{
    Collision_GetTree();
    instance->Compute_BoundingBox(true);
    Collision_MarkForCheck(instance);
}

void Collision_MarkForCheck(CInstance* instance)
{
    // Instances of other objects are not searched as movers; they can still be found by one.
    if (instance->object && (instance->object->flags & OBJECT_HAS_COLLISION_EVENTS))
        PushFront(&s_check, &instance->checkLink);
}

void Collision_MarkDirty(CInstance* instance)
{
    // The every-instance flag is not asked here: Collision_IncludeAllInstances flags the objects
    // themselves, which lets their instances pass this test.
    if (!ObjectTakesPart(instance)) return;
    PushFront(&s_moved, &instance->movedLink);
    Collision_MarkForCheck(instance);
}

void Collision_UpdateInstanceBox(CInstance* instance, const InstanceBox& oldBox)
{
    if (!Collision_BelongsInTree(instance)) return;
    Collision_GetTree();
    if (instance->instanceFlags & INSTANCE_IN_COLLISION_TREE) TreeRemove(instance, oldBox);
    TreeInsert(instance);
}

void Collision_RemoveInstance(CInstance* instance)
{
    // The current box must still be the one the tree holds, as it is all that leads Remove to the
    // entry.
    if (g_CollisionTree && (instance->instanceFlags & INSTANCE_IN_COLLISION_TREE))
        TreeRemove(instance, Instance_GetBox(instance));
    Unlink(&instance->movedLink);
    Unlink(&instance->checkLink);
    // Blanking keeps the count and the indices as they are, so the running loop in HandleCollision
    // just skips the slot.
    if (s_passRunning)
        for (int32_t i = 0; i < s_pairCount; ++i)
            if (s_pairs[i].mover == instance || s_pairs[i].found == instance) s_pairs[i] = {nullptr, nullptr};
}

void Collision_SolidCleared(CInstance* instance)
{
    const CObject* object = instance->object;
    if (g_CollisionEveryInstance || (object && (object->flags & kCollisionRelevant))) return;
    Collision_RemoveInstance(instance);
}

void Collision_UpdateMoved()
{
    while (!IsEmpty(&s_moved)) {
        InstanceLink* link = s_moved.next;
        CInstance* instance = FromLink(link, kMovedOffset);
        // Unlinked before the live test, so the list shrinks on each turn and instances that are
        // not live are dropped.
        Unlink(link);
        if (instance->IsLive()) instance->Compute_BoundingBox(true);
    }
}

void Collision_RebuildTree(bool clearInheritedFlags)
{
    RenewTree();
    if (!g_RunRoom) return;
    if (clearInheritedFlags)
        for (int32_t i = 0; i < Object_Count(); ++i)
            if (CObject* object = Object_Get(i)) object->flags &= ~OBJECT_COLLISION_QUERIED;
    for (CInstance* instance = FirstActive(); instance; instance = instance->roomNext) {
        // The new tree is empty, so the in-tree flag has to go before the box is computed;
        // otherwise an update would try to remove an entry that is not there.
        instance->instanceFlags = (instance->instanceFlags & ~INSTANCE_IN_COLLISION_TREE) | INSTANCE_BBOX_DIRTY;
        Collision_MarkDirty(instance);
        if (instance->IsLive() && instance->object && (instance->object->flags & OBJECT_COLLISION_TREE))
            instance->Compute_BoundingBox(true);
    }
    for (CInstance* instance = CurrentRoom_FirstInactive(); instance; instance = instance->roomNext)
        instance->instanceFlags &= ~INSTANCE_IN_COLLISION_TREE;
}

void Collision_ResetTree()
{
    RenewTree();
    // Links are taken off one by one because each must end up pointing at itself with a null list;
    // resetting only the heads would leave instances linked to each other.
    for (InstanceLink* head : {&s_moved, &s_check, &s_keep})
        while (!IsEmpty(head)) Unlink(head->next);
}

void Collision_IncludeAllInstances()
{
    if (g_CollisionEveryInstance) return;
    g_CollisionEveryInstance = true;
    for (int32_t i = 0; i < Object_Count(); ++i) {
        CObject* object = Object_Get(i);
        if (!object || (object->flags & kCollisionRelevant)) continue;
        // Makes the object count as relevant from now on, so later moves of its instances reach
        // the moved list.
        object->flags |= OBJECT_COLLISION_QUERIED;
        for (auto* node = object->instances.First(); node; node = node->next) {
            CInstance* instance = node->item;
            // A solid instance can be in the tree already and must not be entered twice.
            if (!instance || !instance->IsLive() || (instance->instanceFlags & INSTANCE_IN_COLLISION_TREE)) continue;
            if (!g_InstanceSpriteHooks.hasMaskSprite(instance)) continue;
            if (instance->instanceFlags & INSTANCE_BBOX_DIRTY) instance->Compute_BoundingBox(false);
            TreeInsert(instance);
        }
    }
}

bool Collision_IsMoved(const CInstance* instance) { return instance->movedLink.list == &s_moved; }
bool Collision_IsMarkedForCheck(const CInstance* instance) { return instance->checkLink.list == &s_check; }

void HandleCollision()
{
    const ProfilerScope profile(kProfilePhase, kPhase_HandleCollision);
    s_pairCount = 0;
    // The statistics describe this pass, so they start from zero before the searches.
    g_CollisionCandidates = 0;
    g_CollisionCount = 0;
    if (g_CollisionTree) {
        Collision_UpdateMoved();
        while (!IsEmpty(&s_check)) {
            InstanceLink* link = s_check.next;
            CInstance* mover = FromLink(link, kCheckOffset);
            Unlink(link);
            if (!mover->IsLive()) continue;
            const InstanceBox box = Instance_NormalisedBox(Instance_GetBox(mover));
            const float min[2] = {box.left, box.top}, max[2] = {box.right, box.bottom};
            g_CollisionTree->Search(min, max, PairFilter, mover);
            // An animated precise mask can change shape without a move, so the mover is held back
            // for the next pass.
            if ((mover->instanceFlags & INSTANCE_PRECISE_MASK) && g_InstanceSpriteHooks.maskAnimated(mover))
                PushFront(&s_keep, link);
            mover->collisionStamp = g_CollisionFrame;
        }
    }
    // Advancing the frame makes this pass's stamps outdated for the next one. The check list is
    // then emptied, also when there was no tree, and refilled from the kept movers, back to front,
    // which preserves their order.
    g_CollisionFrame += 1;
    while (!IsEmpty(&s_check)) Unlink(s_check.next);
    while (!IsEmpty(&s_keep)) PushFront(&s_check, s_keep.prev);

    s_passRunning = true;
    for (int32_t i = 0; i < s_pairCount; ++i)
        if (PairAlive(i)) PairStep(i);
    s_passRunning = false;
    s_pairCount = 0;
}

void Collision_SetEventPerformer(CollisionEventFn performer) { s_performer = performer; }
