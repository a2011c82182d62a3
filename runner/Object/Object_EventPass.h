#pragma once
// The walk every event pass of the frame step shares: each listed object's instances, skipping
// destroyed, deactivated and those created after the pass began.
#include <vector>

#include "runner/Object/Instance.h"
#include "runner/Object/Object_Main.h"
#include "runner/Object/Object_Events.h"

inline bool Event_SkippedInPass(const CInstance* instance, int64_t passStamp)
{
    return (instance->instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) ||
           instance->creationStamp > passStamp;
}

inline int64_t Event_BeginPass() { return g_InstanceCreationStamp++; }

// The object's own instances, taken before any handler runs: handlers add instances to these
// lists, and the pass stamp leaves the new ones out anyway.
inline void Event_SnapshotInstances(CObject* object, std::vector<CInstance*>* out)
{
    out->clear();
    for (auto* n = object->instances.First(); n; n = n->next)
        if (n->item) out->push_back(n->item);
}

// Every instance of each object of the list, in the objects' list order.
template <class F>
void Event_ForEachListed(int32_t type, int32_t subtype, int64_t passStamp, F visit)
{
    const EventObjectList* list = Event_GetObjectList(type, subtype);
    if (!list) return;
    std::vector<CInstance*> instances;
    for (int32_t k = 0; k < list->count; ++k) {
        CObject* object = Object_Get(list->items[k]);
        if (!object) continue;
        Event_SnapshotInstances(object, &instances);
        for (CInstance* instance : instances)
            if (!Event_SkippedInPass(instance, passStamp)) visit(instance);
    }
}
