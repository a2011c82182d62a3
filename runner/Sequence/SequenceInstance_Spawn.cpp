// The object instances a sequence instance drives: made for its instance keys when its
// evaluation tree is built, overridden by scripts, released when it finishes or pauses, and
// destroyed with it.
#include <algorithm>
#include <utility>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Commands.h"
#include "runner/Object/Object_Class.h"
#include "runner/Object/Object_Main.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Sequence/SequenceInstance_Internal.h"
#include "runner/Sequence/SequencePlacement.h"
#include "runner/Sequence/TrackKeyWalk.h"
#include "runner/Sequence/TrackPath.h"

namespace {

// A negative id, or a call while there is no instance map, gives null, so the -1 of an element
// without an instance can be passed in unchecked.
CInstance* InstanceById(int32_t id) { return id >= 0 && g_InstanceMap ? g_InstanceMap->Find(id) : nullptr; }

// At (0, 0) on the layer, or at the object's depth in the current room; null when it cannot be
// made (the creation routines report why).
CInstance* Spawn(CSequenceInstance* instance, int32_t objectIndex, int32_t layerId)
{
    if (layerId != -1) return g_SequenceRoomHooks.createInstanceLayer(objectIndex, 0, 0, layerId, instance);
    const CObject* object = Object_Get(objectIndex);
    // An index without an object still reaches the hook, with depth 0, and the creation reports
    // the failure.
    return g_SequenceRoomHooks.createInstanceDepth(objectIndex, 0, 0, object ? object->depth : 0, instance);
}

// Per instance key: an override replaces its element, a key without one gets its instance, an
// overriding object without an instance yet gets one.
void SpawnForKey(CSequenceInstance* instance, CTrackKeyBase* base, int32_t filter, int32_t replacement,
                 int32_t layerId)
{
    auto* payload = TrackKey_As<CInstanceTrackKey>(base);
    // An object index of -1 names no object, so such a key gets no element at all.
    if (!payload || payload->objectIndex == -1) return;
    SpawnedPathMap& map = instance->spawnedInstances;
    SpawnedInstance* element = PathMap_FindSpawned(&map);
    // The per-frame update walks with a filter of -1. That never matches here, because keys whose
    // object is -1 have just returned, so its walk only makes what is missing.
    if (filter == -3 || filter == payload->objectIndex) {
        // The instance is looked up before the erase, which ends the element pointer, and the
        // element is gone before the destroy, whose events may reach the map.
        if (element && element->own == 1 && element->instanceId >= 0) {
            CInstance* made = InstanceById(element->instanceId);
            PathMap_EraseSpawned(&map);
            if (made) Command_DestroyInstance(made);
        } else if (element) {
            // A lent instance, or an override whose instance was never made, is only forgotten;
            // nothing is destroyed.
            PathMap_EraseSpawned(&map);
        }
        // A replacement of 100005 is stored as instance 100005 with own 0. A replacement of 12 is
        // stored as override object 12 with instance -1 and own 1, which a later walk turns into
        // an instance further down.
        if (replacement > 9999) PathMap_InsertSpawned(&map, payload, -1, replacement, 0);
        else PathMap_InsertSpawned(&map, payload, replacement, -1, 1);
        return;
    }
    if (!element) {
        CInstance* made = Spawn(instance, payload->objectIndex, layerId);
        // When the creation fails nothing is stored, so a later walk tries this key again.
        if (made) PathMap_InsertSpawned(&map, payload, -1, made->id, 1);
        return;
    }
    // An element with neither an override nor an instance, as SequenceInstance_ReleaseSpawned
    // leaves a plain key, makes nothing here. Only a released override gets a new instance.
    if (element->overrideObject != -1 && element->instanceId < 0) {
        CInstance* made = Spawn(instance, element->overrideObject, layerId);
        // Found again: the creation events may have changed the map.
        if (made && (element = PathMap_FindSpawned(&map)) != nullptr) {
            element->instanceId = made->id;
            map.MarkChanged();
        }
    }
}

}  // namespace

// The key is the evaluation path and not the payload, so the caller must have the right
// TrackPathScope open.
SpawnedInstance* PathMap_FindSpawned(SpawnedPathMap* map) { return map->FindCurrent(); }

SpawnedInstance* PathMap_InsertSpawned(SpawnedPathMap* map, CInstanceTrackKey* payload, int32_t overrideObject,
                                       int32_t instanceId, int32_t own)
{
    // Built as a new element so that its look-up memo starts empty and cannot answer for an
    // earlier instance.
    SpawnedInstance element;
    PathMap_SetSpawned(&element, payload, overrideObject, instanceId, own);
    map->InsertCurrent(element);
    // Looked up again because an insert ends the element pointers handed out before it.
    return map->FindCurrent();
}

void PathMap_EraseSpawned(SpawnedPathMap* map) { map->EraseCurrent(); }

// Leaves the look-up memo alone and does not mark the map; a caller that uses it on an element
// inside the map calls MarkChanged itself.
void PathMap_SetSpawned(SpawnedInstance* element, CInstanceTrackKey* payload, int32_t overrideObject,
                        int32_t instanceId, int32_t own)
{
    element->payload = payload;
    element->overrideObject = overrideObject;
    element->instanceId = instanceId;
    element->own = own;
}

void SequenceInstance_SpawnInstances(CSequenceInstance* instance, CSequenceBaseTrack* first, int32_t filter,
                                     int32_t replacement, int32_t layerId)
{
    if (!instance) return;
    auto visit = [&](Keyframe*, CTrackKeyBase* payload) { SpawnForKey(instance, payload, filter, replacement, layerId); };
    TrackList_ForEachPayload(first, SEQUENCE_TRACK_INSTANCE, visit);
}

void SequenceInstance_SetSpawnedDriven(CSequenceInstance* instance, bool driven)
{
    if (!instance) return;
    // Goes over the whole map whatever the nesting, so no evaluation path has to be open.
    for (auto& element : instance->spawnedInstances) {
        CInstance* spawned = InstanceById(element.value.instanceId);
        if (!spawned) continue;
        if (driven) {
            spawned->instanceFlags |= INSTANCE_DRIVEN_BY_SEQUENCE;
            spawned->sequenceInstance = instance;
            // The spawned instance now refers to the sequence instance, which the collector has to
            // be told; clearing the reference below adds none.
            GC_WriteBarrier(spawned, instance);
        } else {
            spawned->instanceFlags &= ~INSTANCE_DRIVEN_BY_SEQUENCE;
            spawned->sequenceInstance = nullptr;
        }
    }
}

// Works in two passes: the first empties the elements and notes the ids with their ownership, the
// second undrives and destroys. An event run by a destroy therefore finds no instance in the map,
// not even one still waiting its turn. The sequence instance must not be null.
void SequenceInstance_ReleaseSpawned(CSequenceInstance* instance)
{
    // Ids first: destroying runs events that may reach the map.
    std::vector<std::pair<int32_t, bool>> spawned;
    for (auto& element : instance->spawnedInstances) {
        if (element.value.instanceId < 0) continue;
        spawned.emplace_back(element.value.instanceId, element.value.own == 1);
        element.value.instanceId = -1;
    }
    instance->spawnedInstances.MarkChanged();
    for (const auto& [id, own] : spawned) {
        // Looked up by id only now, since destroying an earlier one may have removed this one too.
        CInstance* made = InstanceById(id);
        if (!made) continue;
        // Undriven before the destroy, so its events no longer see a link to the sequence. Lent
        // instances stop at this step and stay in the room.
        made->instanceFlags &= ~INSTANCE_DRIVEN_BY_SEQUENCE;
        made->sequenceInstance = nullptr;
        if (own) Command_DestroyInstance(made);
    }
}

std::vector<int32_t> Sequence_CollectObjects(CSequence* sequence)
{
    std::vector<int32_t> objects;
    if (!sequence) return objects;
    auto collect = [&](Keyframe*, CTrackKeyBase* base) {
        const auto* payload = TrackKey_As<CInstanceTrackKey>(base);
        if (!payload || payload->objectIndex == -1) return;
        // A linear search keeps the order of first meeting: keys naming objects 4, 7 and 4 give 4,
        // 7.
        if (std::find(objects.begin(), objects.end(), payload->objectIndex) == objects.end())
            objects.push_back(payload->objectIndex);
    };
    const TrackPathScope path(sequence);
    TrackList_ForEachPayload(sequence->firstTrack, SEQUENCE_TRACK_INSTANCE, collect);
    return objects;
}
