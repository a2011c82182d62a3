// The object instances a sequence instance drives: made for its instance keys when its
// evaluation tree is built, overridden by scripts, released when it finishes or pauses, and
// destroyed with it.
#include <algorithm>
#include <utility>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Class.h"
#include "runner/Object/Object_Main.h"
#include "runner/Run/Run_Commands.h"
#include "runner/Run/Run_CommandsInstance.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Sequence/SequenceInstance_Internal.h"
#include "runner/Sequence/TrackPath.h"

namespace {

struct KeyRef {
    Keyframe* keyframe;
    CTrackKeyBase* payload;
};

// Taken before any visit: visits may run scripts that edit the store.
std::vector<KeyRef> KeysOf(CSequenceBaseTrack* track)
{
    std::vector<KeyRef> keys;
    CKeyFrameStore* store = track->GetKeyframeStoreOfKind();
    for (int32_t k = 0; store && k < store->count; ++k) {
        Keyframe* keyframe = store->keyframes[k];
        if (!keyframe->channels) continue;
        for (auto& element : *keyframe->channels) keys.push_back({keyframe, element.value});
    }
    return keys;
}

void WalkNested(CSequenceBaseTrack* track, int32_t type, TrackKeyVisitor visit, void* context)
{
    for (const KeyRef& key : KeysOf(track)) {
        auto* payload = TrackKey_As<CSequenceTrackKey>(key.payload);
        CSequence* nested = payload && payload->sequenceId != -1 ? Sequence_Get(payload->sequenceId) : nullptr;
        if (!nested || TrackPath_Contains(nested)) continue;
        const TrackPathScope keyframe(key.keyframe), held(payload), sequence(nested);
        SequenceTrack_WalkKeys(nested->firstTrack, type, visit, context);
    }
}

CInstance* InstanceById(int32_t id) { return id >= 0 && g_InstanceMap ? g_InstanceMap->Find(id) : nullptr; }

// At (0, 0) on the layer, or at the object's depth in the current room; null when it cannot be
// made (the creation routines report why).
CInstance* Spawn(CSequenceInstance* instance, int32_t objectIndex, int32_t layerId)
{
    if (layerId != -1) return Command_CreateInstanceLayer(objectIndex, 0, 0, layerId, instance);
    const CObject* object = Object_Get(objectIndex);
    return Command_CreateInstanceDepth(objectIndex, 0, 0, object ? object->depth : 0, instance);
}

struct SpawnWalk {
    CSequenceInstance* instance;
    int32_t filter;
    int32_t replacement;
    int32_t layerId;
};

void SpawnForKey(CTrackKeyBase* base, void* context)
{
    auto* walk = static_cast<SpawnWalk*>(context);
    auto* payload = TrackKey_As<CInstanceTrackKey>(base);
    if (!payload || payload->objectIndex == -1) return;
    SpawnedPathMap& map = walk->instance->spawnedInstances;
    SpawnedInstance* element = PathMap_FindSpawned(&map);
    if (walk->filter == -3 || walk->filter == payload->objectIndex) {
        if (element && element->own == 1 && element->instanceId >= 0) {
            CInstance* made = InstanceById(element->instanceId);
            PathMap_EraseSpawned(&map);
            if (made) Command_DestroyInstance(made);
        } else if (element) {
            PathMap_EraseSpawned(&map);
        }
        if (walk->replacement > 9999) PathMap_InsertSpawned(&map, payload, -1, walk->replacement, 0);
        else PathMap_InsertSpawned(&map, payload, walk->replacement, -1, 1);
        return;
    }
    if (!element) {
        CInstance* made = Spawn(walk->instance, payload->objectIndex, walk->layerId);
        if (made) PathMap_InsertSpawned(&map, payload, -1, made->id, 1);
        return;
    }
    if (element->overrideObject != -1 && element->instanceId < 0) {
        CInstance* made = Spawn(walk->instance, element->overrideObject, walk->layerId);
        // Found again: the creation events may have changed the map.
        if (made && (element = PathMap_FindSpawned(&map)) != nullptr) element->instanceId = made->id;
    }
}

void CollectObject(CTrackKeyBase* base, void* context)
{
    auto* objects = static_cast<std::vector<int32_t>*>(context);
    auto* payload = TrackKey_As<CInstanceTrackKey>(base);
    if (!payload || payload->objectIndex == -1) return;
    if (std::find(objects->begin(), objects->end(), payload->objectIndex) == objects->end())
        objects->push_back(payload->objectIndex);
}

}  // namespace

void SequenceTrack_WalkKeys(CSequenceBaseTrack* first, int32_t type, TrackKeyVisitor visit, void* context)
{
    for (CSequenceBaseTrack* track = first; track; track = track->next) {
        const TrackPathScope path(track);
        if (track->type == type) {
            for (const KeyRef& key : KeysOf(track)) {
                const TrackPathScope keyframe(key.keyframe), payload(key.payload);
                visit(key.payload, context);
            }
        }
        if (track->type == SEQUENCE_TRACK_CLIPMASK) {
            auto* clip = static_cast<CSequenceClipMaskTrack*>(track);
            SequenceTrack_WalkKeys(clip->maskTrack, type, visit, context);
            SequenceTrack_WalkKeys(clip->subjectTrack, type, visit, context);
        }
        if (track->type == SEQUENCE_TRACK_SEQUENCE) WalkNested(track, type, visit, context);
        SequenceTrack_WalkKeys(track->firstSubTrack, type, visit, context);
    }
}

void SequenceInstance_SpawnInstances(CSequenceInstance* instance, CSequenceBaseTrack* first, int32_t filter,
                                     int32_t replacement, int32_t layerId)
{
    if (!instance) return;
    SpawnWalk walk{instance, filter, replacement, layerId};
    SequenceTrack_WalkKeys(first, SEQUENCE_TRACK_INSTANCE, SpawnForKey, &walk);
}

void SequenceInstance_SetSpawnedDriven(CSequenceInstance* instance, bool driven)
{
    if (!instance) return;
    for (auto& element : instance->spawnedInstances) {
        CInstance* spawned = InstanceById(element.value.instanceId);
        if (!spawned) continue;
        if (driven) {
            spawned->instanceFlags |= INSTANCE_DRIVEN_BY_SEQUENCE;
            spawned->sequenceInstance = instance;
            GC_WriteBarrier(spawned, instance);
        } else {
            spawned->instanceFlags &= ~INSTANCE_DRIVEN_BY_SEQUENCE;
            spawned->sequenceInstance = nullptr;
        }
    }
}

void SequenceInstance_ReleaseSpawned(CSequenceInstance* instance)
{
    // Ids first: destroying runs events that may reach the map.
    std::vector<std::pair<int32_t, bool>> spawned;
    for (auto& element : instance->spawnedInstances) {
        if (element.value.instanceId < 0) continue;
        spawned.emplace_back(element.value.instanceId, element.value.own == 1);
        element.value.instanceId = -1;
    }
    for (const auto& [id, own] : spawned) {
        CInstance* made = InstanceById(id);
        if (!made) continue;
        made->instanceFlags &= ~INSTANCE_DRIVEN_BY_SEQUENCE;
        made->sequenceInstance = nullptr;
        if (own) Command_DestroyInstance(made);
    }
}

std::vector<int32_t> Sequence_CollectObjects(CSequence* sequence)
{
    std::vector<int32_t> objects;
    if (!sequence) return objects;
    const TrackPathScope path(sequence);
    SequenceTrack_WalkKeys(sequence->firstTrack, SEQUENCE_TRACK_INSTANCE, CollectObject, &objects);
    return objects;
}
