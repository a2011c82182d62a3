// The particle-system table, the systems' settings and their places on room layers.
#include <algorithm>
#include <string>

#include "runner/Particle/Particle_Internal.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Base/CurrentRoom.h"

// Keeps the table of particle systems and gives each one an element on a layer of the current room
// while rooms use layers. A handle is a slot index, so slots are emptied rather than erased and
// ParticleSystem_Create fills the lowest empty one. Depth changes and queued destructions wait in
// two lists until ParticleSystem_ApplyPending works through them. At room end the elements are
// taken off and the layer names remembered, and room start puts the surviving systems back by
// those names. The live emitter count is shared with the spawning code, so whatever drops a live
// emitter must also lower it.
int32_t g_ParticleEmittersLive = 0;

namespace {
// A destroyed system leaves a null slot, which keeps the handles of the others valid; only
// ParticleSystem_DestroyAll shortens the table.
std::vector<std::unique_ptr<ParticleSystem>> s_systems;
// Unique indices, in the order they were queued.
std::vector<int32_t> s_depthQueue;
// Handles rather than pointers: each is looked up again when the queue is applied, so a slot
// emptied meanwhile is passed over.
std::vector<int32_t> s_destroyQueue;
// Per system slot, the name of the layer a persistent system left at room end.
std::vector<std::string> s_layerNames;

CRoom* TargetRoom() { return Layer_GetTargetRoom(); }

// The attaching helpers use g_CurrentRoom unchecked, so callers must get true from here first.
bool OnLayers() { return Room_UsesLayers() && g_CurrentRoom; }

void QueueUnique(std::vector<int32_t>* queue, int32_t index)
{
    // A repeated request keeps its first place in the queue. Two depth changes in one phase move
    // the element once, to the depth stored last.
    if (std::find(queue->begin(), queue->end(), index) == queue->end()) queue->push_back(index);
}

// The element belongs to the caller until a layer accepts it.
LayerParticleElement* NewElement(int32_t index)
{
    LayerParticleElement* element = Layer_NewParticleElement();
    element->systemId = index;
    return element;
}

// Onto a depth-managed layer of the current room.
void AttachAtDepth(ParticleSystem* system, int32_t index, int32_t depth)
{
    // Leaves system->depth as it is, unlike AttachToLayer, which overwrites it.
    system->elementId = Layer_AddElementAtDepth(g_CurrentRoom, depth, NewElement(index), true, true);
}

// Onto the layer; false (nothing attached) when the layer refuses the element.
bool AttachToLayer(ParticleSystem* system, int32_t index, CLayer* layer)
{
    LayerParticleElement* element = NewElement(index);
    const int32_t id = Layer_AddElement(g_CurrentRoom, layer, element, true);
    // A refused element is on no layer, so it has to be freed here.
    if (id < 0) {
        Layer_FreeElement(element);
        return false;
    }
    system->elementId = id;
    system->depth = float(layer->depth);
    return true;
}

void DetachElement(ParticleSystem* system)
{
    // The id is cleared even when there is no room to detach from, so a second call does nothing.
    if (system->elementId != -1 && g_CurrentRoom) Layer_DestroyElement(g_CurrentRoom, system->elementId, true, false);
    system->elementId = -1;
}
}  // namespace

std::vector<std::unique_ptr<ParticleSystem>>& ParticleSystem_Table() { return s_systems; }

ParticleSystem* ParticleSystem_Get(int32_t index)
{
    if (index < 0 || size_t(index) >= s_systems.size()) return nullptr;
    return s_systems[size_t(index)].get();
}

bool ParticleSystem_Exists(int32_t index) { return ParticleSystem_Get(index) != nullptr; }

int32_t ParticleSystem_Count()
{
    int32_t n = 0;
    for (const auto& s : s_systems) n += s ? 1 : 0;
    return n;
}

int32_t ParticleEmitter_CountLive() { return g_ParticleEmittersLive; }

int32_t ParticleSystem_Create(int32_t layerId, bool persistent)
{
    CLayer* layer = nullptr;
    CRoom* target = TargetRoom();
    // The layer is looked up before a slot is taken, so a bad id leaves the table untouched.
    if (layerId != -1) {
        layer = target ? Layer_FindById(target, layerId) : nullptr;
        if (!layer) return -1;
    }
    // With slots 0 and 2 in use the new system gets 1; with no gap the table grows by one. A
    // destroyed system's handle can therefore name a newer system later.
    size_t slot = 0;
    while (slot < s_systems.size() && s_systems[slot]) ++slot;
    if (slot == s_systems.size()) s_systems.emplace_back();
    s_systems[slot] = std::make_unique<ParticleSystem>();
    ParticleSystem* system = s_systems[slot].get();
    const int32_t index = int32_t(slot);
    system->destroyAtRoomEnd = !persistent;
    if (OnLayers()) {
        if (layer && target == g_CurrentRoom) {
            if (!AttachToLayer(system, index, layer)) {
                // AttachToLayer has already freed the element and there are no emitters to count
                // off, so emptying the slot undoes everything.
                s_systems[slot].reset();
                return -1;
            }
        } else {
            // A layer of another room: the system waits on this room's depth-0 layer.
            AttachAtDepth(system, index, 0);
        }
    }
    return index;
}

// Leaves elementId and destroyAtRoomEnd alone, so a cleared system keeps its place on the layer
// and its persistence.
void ParticleSystem_Reset(ParticleSystem* system)
{
    // Emitters already destroyed were counted off then, so only live ones are subtracted, and
    // before the list is emptied.
    for (const auto& e : system->emitters)
        if (e && e->alive) --g_ParticleEmittersLive;
    system->emitters.clear();
    system->emitters.shrink_to_fit();
    system->particles.clear();
    system->particles.shrink_to_fit();
    system->particleCount = 0;
    system->oldToNew = true;
    system->depth = 0;
    system->x = system->y = 0;
    system->automaticUpdate = system->automaticDraw = true;
}

void ParticleSystem_Clear(int32_t index, bool moveToDepthZero)
{
    ParticleSystem* system = ParticleSystem_Get(index);
    if (!system) return;
    ParticleSystem_Reset(system);
    if (!moveToDepthZero || !OnLayers()) return;
    CLayer* layer = nullptr;
    const bool found = system->elementId != -1 && Layer_FindElement(g_CurrentRoom, system->elementId, &layer);
    // Any layer at depth 0 will do, so a system already on one stays there.
    if (found && layer && layer->depth == 0) return;
    DetachElement(system);
    AttachAtDepth(system, index, 0);
}

void ParticleSystem_Destroy(int32_t index)
{
    ParticleSystem* system = ParticleSystem_Get(index);
    if (!system) return;
    // Freeing the slot alone would leave this system's live emitters in g_ParticleEmittersLive.
    ParticleSystem_Reset(system);
    if (Room_UsesLayers()) DetachElement(system);
    s_systems[size_t(index)].reset();
}

void ParticleSystem_DestroyAll()
{
    // ParticleSystem_Destroy empties slots without resizing the table, so the index loop stays
    // valid.
    for (size_t k = 0; k < s_systems.size(); ++k) ParticleSystem_Destroy(int32_t(k));
    s_systems.clear();
    s_systems.shrink_to_fit();
    // Handles start again from 0 after this, so leftover entries would hit new systems in the same
    // slots.
    s_depthQueue.clear();
    s_destroyQueue.clear();
    s_layerNames.clear();
    Effect_Reset();
}

void ParticleSystem_SetDrawOrder(int32_t index, bool oldToNew)
{
    if (ParticleSystem* s = ParticleSystem_Get(index)) s->oldToNew = oldToNew;
}

void ParticleSystem_SetDepth(int32_t index, float depth)
{
    ParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    // The depth queries for rooms without layers read this value directly, so there the change
    // needs no queue.
    s->depth = depth;
    QueueUnique(&s_depthQueue, index);
}

void ParticleSystem_SetPosition(int32_t index, float x, float y)
{
    if (ParticleSystem* s = ParticleSystem_Get(index)) s->x = x, s->y = y;
}

void ParticleSystem_SetAutomaticUpdate(int32_t index, bool on)
{
    if (ParticleSystem* s = ParticleSystem_Get(index)) s->automaticUpdate = on;
}

void ParticleSystem_SetAutomaticDraw(int32_t index, bool on)
{
    if (ParticleSystem* s = ParticleSystem_Get(index)) s->automaticDraw = on;
}

void ParticleSystem_SetLayer(int32_t index, int32_t layerId)
{
    ParticleSystem* system = ParticleSystem_Get(index);
    if (!system || !OnLayers()) return;
    CRoom* target = TargetRoom();
    // A target room other than the current one gives no layer, which leads to the fallback below.
    CLayer* layer = target == g_CurrentRoom ? Layer_FindById(target, layerId) : nullptr;
    // Must come before attaching: that overwrites elementId, and the old element would stay on its
    // layer with nothing pointing to it.
    DetachElement(system);
    // A missing layer, one of another room or one that refuses leaves the system where systems
    // without a layer go, never with the destroyed element's id.
    if (!layer || !AttachToLayer(system, index, layer)) AttachAtDepth(system, index, int32_t(system->depth));
}

// The layer is not stored but found through the element on each call, so the id may be that of a
// depth-managed layer.
int32_t ParticleSystem_GetLayer(int32_t index)
{
    ParticleSystem* system = ParticleSystem_Get(index);
    if (!system || system->elementId == -1 || !g_CurrentRoom) return -1;
    CLayer* layer = nullptr;
    if (!Layer_FindElement(g_CurrentRoom, system->elementId, &layer) || !layer) return -1;
    return layer->id;
}

void ParticleSystem_QueueDestroy(int32_t index)
{
    if (ParticleSystem_Exists(index)) QueueUnique(&s_destroyQueue, index);
}

void ParticleSystem_ApplyDepth(int32_t index)
{
    ParticleSystem* system = ParticleSystem_Get(index);
    if (!system || !OnLayers()) return;
    DetachElement(system);
    // The conversion drops the fraction: depth 10.9 goes to the layer at 10, while the system
    // keeps 10.9.
    AttachAtDepth(system, index, int32_t(system->depth));
}

void ParticleSystem_ApplyPending()
{
    // Each queue is taken before it is walked, so the walk never sees entries added under it.
    std::vector<int32_t> depths;
    depths.swap(s_depthQueue);
    for (int32_t index : depths) ParticleSystem_ApplyDepth(index);
    std::vector<int32_t> doomed;
    // Taken only after the depth walk, so a destruction queued during that walk is still carried
    // out in this call.
    doomed.swap(s_destroyQueue);
    for (int32_t index : doomed) ParticleSystem_Destroy(index);
}

void ParticleSystem_RoomEnd()
{
    CRoom* room = g_CurrentRoom;
    if (!Room_UsesLayers() || !room) return;
    // Sized to the table so that every slot index below is valid, with names from an earlier room
    // end wiped.
    s_layerNames.assign(s_systems.size(), std::string());
    for (size_t k = 0; k < s_systems.size(); ++k) {
        ParticleSystem* system = s_systems[k].get();
        if (!system) continue;
        CLayer* layer = nullptr;
        if (system->elementId != -1) Layer_FindElement(room, system->elementId, &layer);
        // Systems on managed layers get no name and are placed by depth in the next room.
        const bool named = layer && !layer->managed && layer->name;
        if (named) s_layerNames[k] = layer->name;
        // The cleared elementId is also what ParticleSystem_RoomStart looks for.
        DetachElement(system);
        if (system->destroyAtRoomEnd) {
            ParticleSystem_Destroy(int32_t(k));
            // Otherwise a system made later in this slot could be sent to the old one's layer.
            s_layerNames[k].clear();
        }
    }
}

void ParticleSystem_RoomStart()
{
    CRoom* room = g_CurrentRoom;
    if (!Room_UsesLayers() || !room) return;
    // Systems created since the room end get an empty name and are placed by depth.
    s_layerNames.resize(s_systems.size());
    for (size_t k = 0; k < s_systems.size(); ++k) {
        ParticleSystem* system = s_systems[k].get();
        // A system that already has an element has its place and is left there.
        if (!system || system->elementId != -1) continue;
        const int32_t index = int32_t(k);
        const std::string& name = s_layerNames[k];
        bool attached = false;
        if (!name.empty()) {
            CLayer* layer = Layer_FindByName(room, name.c_str());
            if (!layer) layer = Layer_Create(room, int32_t(system->depth), name.c_str());
            // Saved because AttachToLayer copies the layer's depth: a system at 50 put on a layer
            // at 300 would otherwise come out at 300.
            const float depth = system->depth;
            attached = layer && AttachToLayer(system, index, layer);
            // The system keeps its own depth; the layer of its name is only where it is drawn.
            system->depth = depth;
        }
        if (!attached) AttachAtDepth(system, index, int32_t(system->depth));
    }
    // The names serve a single room change.
    s_layerNames.clear();
}
