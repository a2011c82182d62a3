/*
 * Copies the instances a with target names into a private array, then hands them out one at a time
 * from its back to its front. With_Begin saves self and other, sorts the target by kind and id,
 * and lets SinglePass or Passes fill list and cursor. With_Next only moves the cursor, and
 * With_End frees the array and puts the saved pair back. Since the array is filled before the body
 * runs, instances the body creates are not visited.
 */
#include "runner/Code/With.h"

#include <cstdlib>

#include "runner/Object/InstanceSource.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/RobinHoodMap.h"
#include "runner/Code/ScriptError.h"

namespace {
// One slot more than the instances is allocated, so slot 0 stays free as the list head: 3
// instances take 4 slots. Running out of memory aborts, so callers need no null check.
CInstance** NewList(int32_t instances)
{
    void* list = MEM_ALLOC(size_t(instances + 1) * sizeof(CInstance*));
    if (!list) std::abort();
    return static_cast<CInstance**>(list);
}

int SinglePass(WithState* state, CInstance** self, CInstance** other, CInstance* visited)
{
    // The single instance goes straight into self, so the list is just its head with the cursor on
    // it, and the first With_Next answers false.
    state->list = NewList(0);
    state->cursor = state->list;
    *self = visited;
    *other = state->savedSelf;
    return 1;
}

// Live instances in visiting order after the list head; the last becomes the first pass.
int Passes(WithState* state, CInstance** self, CInstance** other, CInstance* const* instances, int32_t count)
{
    state->list = NewList(count);
    for (int32_t i = 0; i < count; ++i) state->list[i + 1] = instances[i];
    // With 3 instances the cursor starts at slot 3, so self is instances[2]; With_Next then gives
    // instances[1] and instances[0] and stops at slot 0.
    state->cursor = state->list + count;
    if (count == 0) return 0;
    *self = *state->cursor;
    *other = state->savedSelf;
    return count;
}

int AllInstances(WithState* state, CInstance** self, CInstance** other)
{
    const InstanceSource* source = InstanceSource_Get();
    InstanceList room, live;
    if (source && source->roomInstances) source->roomInstances(&room);
    for (int32_t i = 0; i < room.count; ++i)
        if (Instance_IsLive(room.items[i])) live.Append(room.items[i]);
    return Passes(state, self, other, live.items, live.count);
}

// Appending an instance that was collected already moves it to the end, so each instance
// keeps the place of its last occurrence.
int ObjectInstances(WithState* state, CInstance** self, CInstance** other, int32_t objectIndex)
{
    const InstanceSource* source = InstanceSource_Get();
    InstanceList candidates;
    // list and cursor are still null here, which With_Next takes as no more passes.
    if (!source || !source->objectInstances || !source->objectInstances(objectIndex, &candidates)) return 0;
    RobinHoodMap<CInstance*, int32_t> lastAt(64);
    for (int32_t i = 0; i < candidates.count; ++i) {
        if (!Instance_IsLive(candidates.items[i])) continue;
        // For candidates A, B, A the map ends with A at 2 and B at 1; the second loop then
        // collects B, A, and the body sees A first.
        if (int32_t* at = lastAt.Find(candidates.items[i]))
            *at = i;
        else
            lastAt.Insert(candidates.items[i], i);
    }
    InstanceList collected;
    for (int32_t i = 0; i < candidates.count; ++i) {
        const int32_t* at = lastAt.Find(candidates.items[i]);
        if (at && *at == i) collected.Append(candidates.items[i]);
    }
    return Passes(state, self, other, collected.items, collected.count);
}

bool IsNumberLike(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_STRING || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}
}  // namespace

int With_Begin(WithState* state, CInstance** self, CInstance** other, const RValue* target)
{
    // Saved before the target is looked at, because SinglePass and Passes take other from
    // savedSelf and With_End restores both after any result, 0 and -1 included.
    state->savedSelf = *self;
    state->savedOther = *other;
    state->list = nullptr;
    state->cursor = nullptr;

    const uint32_t kind = RValue_GetKind(target);
    if (kind == KIND_OBJECT) {
        if (!target->pObj) return 0;
        return SinglePass(state, self, other, reinterpret_cast<CInstance*>(target->pObj));
    }
    if (!IsNumberLike(kind)) {
        VM_ErrorMessage("invalid with reference");
        // Only while errors are suppressed: the payload is no object, so nothing is visited.
        return 0;
    }

    const int32_t id = RValue_ToInt32(target);
    switch (id) {
    case -1:
    case -6: return SinglePass(state, self, other, state->savedSelf);
    // Swaps the pair for one pass: self becomes the saved other, and other the saved self.
    case -2: return SinglePass(state, self, other, state->savedOther);
    case -3: return AllInstances(state, self, other);
    case -4:
    case -5:
    case -7: return -1;
    default: break;
    }
    // Ids from 100000 up name one instance; 0 to 99999 are object indices.
    if (id >= 100000) {
        CInstance* instance = Instance_FindById(id);
        return Instance_IsLive(instance) ? SinglePass(state, self, other, instance) : 0;
    }
    if (id >= 0) return ObjectInstances(state, self, other, id);
    // -8, -9 and below: nothing is visited.
    return 0;
}

bool With_Next(WithState* state, CInstance** self, CInstance**)
{
    if (!state->cursor || state->cursor == state->list) return false;
    --state->cursor;
    if (!*state->cursor) return false;
    *self = *state->cursor;
    return true;
}

void With_End(WithState* state, CInstance** self, CInstance** other)
{
    MEM_FREE(state->list);
    state->list = nullptr;
    state->cursor = nullptr;
    *self = state->savedSelf;
    *other = state->savedOther;
}
