/*
 * Gives room layers their effects, steps them once a frame and lends out temporary surfaces.
 * EffectsManager_Init walks the rooms and lets EffectsManager_SetUpLayer create and attach an
 * instance where a layer calls for one. EffectsManager_Step then runs the hosts' "step" methods,
 * drops pooled surfaces that have been idle too long and advances the frame counter, which both
 * the once-per-frame test and the surface ages rely on. All state sits in s_manager;
 * EffectsManager_Free releases it, after which EffectsManager_Init can run again.
 */
#include "runner/Shader/EffectsManager.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Graphics/Surface.h"
#include "runner/Object/Instance.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Room/Room_Main.h"
#include "runner/Base/CurrentRoom.h"
#include "runner/Shader/EffectInstance.h"

namespace {

// A surface lent out by exact size. releasedAt is a frame number and counts only while inUse is
// false.
struct PoolEntry {
    int32_t width = 0, height = 0;
    int32_t surface = -1;
    int64_t releasedAt = -1;
    bool inUse = false;
};

struct Manager {
    CInstance* internal = nullptr;
    std::vector<PoolEntry> pool;
    int64_t frame = 0;
    bool initialised = false;
};

Manager s_manager;

bool HasEffectPrefix(const char* name)
{
    // Both prefixes are 7 characters long. "effect_rain" matches, "_effect_rain" does not.
    return name && (std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "filter_", 7) == 0);
}

// A copy: a host's method may add or remove effect layers.
std::vector<int32_t> EffectLayerIds(const CRoom* room)
{
    const RoomIdList& list = room->effectLayerIds;
    return std::vector<int32_t>(list.items, list.items + list.count);
}

void Attach(CRoom* room, CLayer* layer, EffectInstance* instance)
{
    RValue value = RValue_Object(instance);
    Layer_SetEffect(layer, &value);
    // The room's id list is what the step and event loops walk; a layer missing from it would hold
    // an effect that is never run.
    Room_AddEffectLayer(room, layer->id);
}

void SetSingleLayer(EffectInstance* instance, uint8_t single)
{
    // Type 3 is read as bytes, so one uint8_t with a count of 1 is the right shape.
    EffectInstance_SetParamValues(instance, "clAffectsSingleLayerOnly", 3, 1, &single);
}

void ReleaseInternal()
{
    CInstance* instance = s_manager.internal;
    if (!instance) return;
    // Cleared first, so a later EffectsManager_InternalInstance makes a new instance and does not
    // return this one.
    s_manager.internal = nullptr;
    ObjectContainer_Remove(instance);
    // It is in none of its object's lists.
    instance->object = nullptr;
    // With the collector on, the instance is not deleted by hand.
    if (!g_GCEnabled) delete instance;
}

}  // namespace

// Made on demand, since constructing an effect may need it before EffectsManager_Init has run.
CInstance* EffectsManager_InternalInstance()
{
    if (!s_manager.internal) {
        s_manager.internal = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
        ObjectContainer_Add(s_manager.internal);
    }
    return s_manager.internal;
}

void EffectsManager_SetUpLayer(CRoom* room, CLayer* layer)
{
    if (!room || !layer) return;
    // The effect's name is the layer's with an underscore in front: layer "effect_rain" asks for
    // "_effect_rain".
    const std::string ownName = layer->name ? std::string("_") + layer->name : std::string();
    if (const LayerEffectInfo* info = layer->effectInfo) {
        EffectInstance* instance = EffectInstance_Create(info->typeName);
        if (!instance) return;
        Attach(room, layer, instance);
        // EffectInstance_Create has already written the defaults, so the room's values replace
        // them.
        for (int32_t k = 0; k < info->paramCount; ++k) {
            const LayerEffectParam& p = info->params[k];
            EffectInstance_SetParamValues(instance, p.name, p.type, p.count, p.values);
        }
        SetSingleLayer(instance, info->affectsSingleLayerOnly);
    } else if (HasEffectPrefix(layer->name) && RValue_GetKind(&layer->effect) == KIND_UNDEFINED) {
        // Reached only when the layer has no effect data and its effect is still undefined, so an
        // effect set earlier is kept.
        EffectInstance* instance = EffectInstance_Create(ownName.c_str());
        if (!instance) return;
        Attach(room, layer, instance);
        SetSingleLayer(instance, 0);
    }
}

void EffectsManager_Init()
{
    if (s_manager.initialised) return;
    s_manager.initialised = true;
    EffectsManager_InternalInstance();
    for (int32_t r = 0; r < Room_GetCount(); ++r)
        if (CRoom* room = Room_Get(r))
            for (CLayer* layer = room->layers; layer; layer = layer->next) EffectsManager_SetUpLayer(room, layer);
}

void EffectsManager_Step(CRoom* room)
{
    if (room) {
        for (int32_t id : EffectLayerIds(room)) {
            CLayer* layer = Layer_FindById(room, id);
            // A step method that ran earlier in this loop may have removed the layer; its id is
            // still in the copied list.
            if (!layer) continue;
            // Copied before the visibility test, so hidden layers follow too. A change to
            // effectEnabled takes hold at the next step.
            layer->effectActive = layer->effectEnabled;
            if (!layer->visible || !layer->effectActive) continue;
            EffectInstance* instance = EffectInstance_FromValue(&layer->effect);
            // One step per frame, however many layers share the instance.
            if (!instance || !instance->host || instance->lastStepFrame == s_manager.frame) continue;
            instance->lastStepFrame = s_manager.frame;
            FilterHost_CallEvent(instance->host, "step", 0, nullptr);
        }
    }
    std::vector<PoolEntry>& pool = s_manager.pool;
    for (size_t k = 0; k < pool.size();) {
        PoolEntry& e = pool[k];
        // A surface released in frame 10 is kept by the steps of frames 10 and 11 and freed by
        // that of frame 12, unless it was taken again.
        const bool recent = e.inUse || s_manager.frame - e.releasedAt <= 1;
        if (recent && Surface_Exists(e.surface)) {
            ++k;
            continue;
        }
        Surface_Free(e.surface, false);
        // The last entry fills the gap and k stays put, so the moved entry is examined next.
        e = pool.back();
        pool.pop_back();
    }
    // Must follow both loops, and runs without a room too; if it stood still, no instance would
    // step again.
    ++s_manager.frame;
}

void EffectsManager_Free()
{
    const RValue undefined = RValue_Undefined();
    for (int32_t r = 0; r < Room_GetCount(); ++r) {
        CRoom* room = Room_Get(r);
        if (!room) continue;
        // The layers let go of their effects before the internal instance is released.
        for (int32_t id : EffectLayerIds(room))
            if (CLayer* layer = Layer_FindById(room, id)) Layer_SetEffect(layer, &undefined);
        Room_ClearEffectLayers(room);
    }
    ReleaseInternal();
    for (const PoolEntry& e : s_manager.pool) Surface_Free(e.surface, false);
    s_manager.pool.clear();
    s_manager.initialised = false;
}

// Frees neither the instance nor the surfaces; it only drops the records and sets the frame back
// to 0.
void EffectsManager_Forget() { s_manager = Manager{}; }

bool EffectsManager_IsInitialised() { return s_manager.initialised; }

// A null room means the current one. Unlike the step, an instance shared by two layers is called
// twice.
void Room_CallLayerEffectEvent(const char* method, CRoom* room, bool visibleOnly)
{
    if (!room) room = g_CurrentRoom;
    if (!room) return;
    for (int32_t id : EffectLayerIds(room)) {
        CLayer* layer = Layer_FindById(room, id);
        if (!layer || (visibleOnly && !layer->visible)) continue;
        if (EffectInstance* instance = EffectInstance_FromValue(&layer->effect))
            FilterHost_CallEvent(instance->host, method, 0, nullptr);
    }
}

int32_t TempSurface_Get(int32_t width, int32_t height)
{
    for (PoolEntry& e : s_manager.pool) {
        // Only an exact size match is reused, and a surface destroyed elsewhere is passed over;
        // the next step removes its entry.
        if (e.inUse || e.width != width || e.height != height || !Surface_Exists(e.surface)) continue;
        e.inUse = true;
        return e.surface;
    }
    PoolEntry e;
    e.width = width;
    e.height = height;
    e.surface = Surface_Create(width, height, -1);
    e.inUse = true;
    s_manager.pool.push_back(e);
    return e.surface;
}

// The surface stays in the pool and can be lent again at once. An unknown id, or one released
// twice, changes nothing and is logged.
void TempSurface_Release(int32_t surface)
{
    for (PoolEntry& e : s_manager.pool) {
        if (e.surface != surface) continue;
        if (!e.inUse) break;
        e.inUse = false;
        e.releasedAt = s_manager.frame;
        return;
    }
    const std::string id = std::to_string(surface);
    g_ReleaseLog->Output("Trying to release temp surface %s which isn't in use\n", id.c_str());
}

// Counts idle surfaces as well as those in use.
int32_t TempSurface_Count() { return int32_t(s_manager.pool.size()); }
