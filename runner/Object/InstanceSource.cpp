/*
 * Looks instances up through one installed table of hooks, so callers need to know nothing of
 * rooms or maps. The look-ups test the table and the hook they need before calling it.
 * Instance_FirstForTarget builds on the others: an id goes through Instance_FindById, anything
 * else gathers candidates in a temporary InstanceList that frees its own storage.
 */
#include "runner/Object/InstanceSource.h"

#include <cstdlib>

#include "runner/Platform/MemoryManager.h"

namespace {
const InstanceSource* s_source = nullptr;
}  // namespace

InstanceList::~InstanceList() { MEM_FREE(items); }

void InstanceList::Reserve(int32_t room)
{
    if (room <= capacity) return;
    void* more = MEM_REALLOC(items, size_t(room) * sizeof(CInstance*));
    // A with block that silently skipped instances would run the game wrongly.
    if (!more) std::abort();
    items = static_cast<CInstance**>(more);
    capacity = room;
}

void InstanceList::Append(CInstance* instance)
{
    // Capacity goes 16, 32, 64 and so on, so appends rarely reallocate. Growing may move the
    // array: a pointer kept into items does not survive an Append.
    if (count == capacity) Reserve(capacity ? capacity * 2 : 16);
    items[count++] = instance;
}

void InstanceSource_Set(const InstanceSource* source) { s_source = source; }
const InstanceSource* InstanceSource_Get() { return s_source; }

CInstance* Instance_FindById(int32_t id)
{
    if (id < 0 || !s_source || !s_source->findById) return nullptr;
    return s_source->findById(id);
}

bool Instance_IsLive(CInstance* instance)
{
    return instance && s_source && s_source->isLive && s_source->isLive(instance);
}

int32_t Instance_GetId(CInstance* instance)
{
    return instance && s_source && s_source->instanceId ? s_source->instanceId(instance) : -1;
}

CInstance* Instance_FirstForTarget(int32_t target)
{
    if (!s_source) return nullptr;
    if (target >= 100000) {
        CInstance* instance = Instance_FindById(target);
        return Instance_IsLive(instance) ? instance : nullptr;
    }
    InstanceList list;
    if (target == -3) {
        if (s_source->roomInstances) s_source->roomInstances(&list);
    } else if (target >= 0) {
        if (!s_source->objectInstances || !s_source->objectInstances(target, &list)) return nullptr;
    } else {
        return nullptr;
    }
    // The hooks also list instances that are not live, so the first entry is not necessarily the
    // answer.
    for (int32_t i = 0; i < list.count; ++i)
        if (Instance_IsLive(list.items[i])) return list.items[i];
    return nullptr;
}
