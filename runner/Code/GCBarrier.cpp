// The remembered sets as objects are freed or unrooted, the root lists, and the write
// barrier.
#include "runner/Code/GCCycleInternal.h"
#include "runner/Code/GCInternal.h"

using namespace gccycle;

namespace gccycle {
// Whether the compaction moves the object up a generation: up to the one below the collected
// one. Objects made during the collection go up too: the remembered sets move up whole.
bool Promoted(const QBObjectBase* object) { return object->generation < s_gc.collectedGeneration - 1; }

// The generation an object has once the compaction in progress has passed it: objects it has
// not reached yet are one older by then if it promotes them. The barrier files references by
// these, since the remembered sets were already moved up when the compaction began.
int32_t GenerationAfterCompaction(const QBObjectBase* object)
{
    const int32_t g = object->generation;
    if (s_gc.phase != Phase::Compacting || !Promoted(object)) return g;
    return object->tableSlot >= s_gc.cursor && object->tableSlot <= s_gc.compactEnd ? g + 1 : g;
}

// Nulls the object's entry among the remembered objects still to be pushed. Only what was made
// before the collection started and is still remembered, or was promoted since (which takes it
// out of the youngest set), can be one.
void DropPending(const QBObjectBase* object)
{
    if (s_gc.pendingAt == s_gc.pendingCount || object->creationEpoch >= s_gc.epoch) return;
    if (!(object->flags & OBJECT_FLAG_REMEMBERED) && object->visitEpoch != s_gc.epoch) return;
    for (uint32_t i = s_gc.pendingAt; i < s_gc.pendingCount; ++i)
        if (s_gc.pending[i] == object) s_gc.pending[i] = nullptr;
}

// A named holder is only ever named in the sets up to its own generation.
void NoteFreed(const QBObjectBase* object)
{
    if (!(object->flags & OBJECT_FLAG_NAMED_HOLDER)) return;
    const int32_t after = GenerationAfterCompaction(object);
    s_gc.holdersFreedTop = std::max(s_gc.holdersFreedTop, std::min(after, GC_GENERATIONS - 1));
}

// Takes a remembered object out of the sets of generations 0 to top.
void ForgetUpTo(QBObjectBase* object, int32_t top)
{
    for (int32_t k = 0; k <= top; ++k) s_generations[k].ForgetObject(object);
    object->flags &= ~OBJECT_FLAG_REMEMBERED;
}
}  // namespace gccycle

// A set holds an object only at or below the object's generation, and generations only grow:
// the sets up to it are all there is to look in.
void GC_ForgetObject(QBObjectBase* object)
{
    DropPending(object);
    NoteFreed(object);
    if (!(object->flags & OBJECT_FLAG_REMEMBERED)) return;
    const int32_t after = GenerationAfterCompaction(object);
    ForgetUpTo(object, after < GC_GENERATIONS ? after : GC_GENERATIONS - 1);
}

void GC_UnrootObject(QBObjectBase* object)
{
    const int32_t after = GenerationAfterCompaction(object);
    s_generations[after < GC_GENERATIONS ? after : GC_GENERATIONS - 1].ForgetObject(object);
}

void GC_SetRoomRootsHook(void (*addRoots)()) { s_addRoomRoots = addRoots; }
void GC_SetDebuggerRootsHook(void (*addRoots)()) { s_addDebuggerRoots = addRoots; }

void GCRootList_Add(QBObjectBase* object, bool force)
{
    GCGeneration& r = s_generations[s_gc.collectedGeneration];
    if (!object || (!force && object->generation != r.rootGeneration)) return;
    GC_Append(r.rootItems, r.rootCount, r.rootCapacity, object);
}

namespace gccycle {
// A child the collection in progress could still free: in its range, unmarked, young enough.
bool Collectable(const QBObjectBase* child)
{
    return InRange(child->tableSlot) && child->visitEpoch < s_gc.epoch &&
           child->generation <= s_gc.collectedGeneration;
}
}  // namespace gccycle

bool GCCycle_Sweeping() { return s_gc.inProgress && s_gc.phase == Phase::Sweeping; }

bool GC_IsCondemned(const QBObjectBase* object)
{
    return s_gc.phase == Phase::Sweeping && Collectable(object);
}

void GC_WriteBarrier(QBObjectBase* parent, QBObjectBase* child)
{
    if (!g_GCEnabled || !parent || !child) return;
    bool pushed = false;
    if (s_gc.inProgress && Collectable(child) && (parent->visitEpoch == s_gc.epoch || !InRange(parent->tableSlot))) {
        GC_MarkStackPush(child, false);
        pushed = true;
    }
    int32_t parentGeneration = parent->generation, childGeneration = child->generation;
    if (s_gc.phase == Phase::Compacting) {
        parentGeneration = GenerationAfterCompaction(parent);
        childGeneration = GenerationAfterCompaction(child);
    }
    if (parentGeneration > childGeneration) {
        if (parentGeneration > childGeneration + 1) child->flags |= OBJECT_FLAG_HELD_BY_OLDER;
        s_generations[childGeneration].Remember(child, parent);
        if (s_gc.inProgress && !pushed && Collectable(child)) GC_MarkStackPush(child, false);
        for (int32_t k = childGeneration + 1; k < parentGeneration; ++k) s_generations[k].Remember(parent);
    }
}
