#include "runner/Run/Run_Draw.h"

#include <vector>

#include "runner/Debug/Profiler.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Class.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Events.h"
#include "runner/Sprite/Sprite.h"

int32_t g_CurrentView = 0;
bool g_InGUIPass = false;

namespace {
bool Drawable(const CInstance* inst)
{
    return (inst->instanceFlags & INSTANCE_VISIBLE) && !(inst->instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) &&
           inst->object;
}

// No object has a handler for the event: the pass has nothing to do.
bool NoHandlers(int32_t type, int32_t subtype)
{
    const EventObjectList* list = Event_GetObjectList(type, subtype);
    return list && list->count == 0;
}

// The Draw event proper: an instance whose object does not handle it shows its sprite.
bool IsDefaultDrawn(int32_t type, int32_t subtype) { return type == EVENT_DRAW && subtype == DRAW_NORMAL; }

void DrawDefault(CInstance* inst)
{
    CSprite* sprite = Sprite_Get(inst->spriteIndex);
    if (!sprite) return;
    if (inst->instanceFlags & INSTANCE_PLAIN_DRAWING)
        sprite->DrawInstanceSimple(inst);
    else
        sprite->DrawInstance(inst);
}

void RunOn(CInstance* inst, int32_t type, int32_t subtype)
{
    if (!Drawable(inst)) return;
    if (inst->object->HasEvent(type, subtype))
        Event_Perform(inst, inst, type, subtype);
    else if (IsDefaultDrawn(type, subtype))
        DrawDefault(inst);
}

// Deepest layer first; in each, the instance elements from the head up to the first
// deactivated instance (they gather at the tail).
void LayerWalk(CRoom* room, int32_t type, int32_t subtype)
{
    // Events may make or destroy layers: the walk goes by id and checks each layer is there.
    std::vector<int32_t> layers;
    for (CLayer* layer = room->lastLayer; layer; layer = layer->prev) layers.push_back(layer->id);
    for (int32_t id : layers) {
        CLayer* layer = Layer_FindById(room, id);
        if (!layer) continue;
        // Gathered first: an event may take another instance off this layer, and with it the
        // element the walk would go to next. Instances themselves outlive the pass.
        std::vector<CInstance*> instances;
        for (LayerElement* e = layer->first; e; e = e->next) {
            if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
            CInstance* inst = static_cast<LayerInstanceElement*>(e)->instance;
            if (inst && (inst->instanceFlags & INSTANCE_DEACTIVATED)) break;
            if (inst) instances.push_back(inst);
        }
        for (CInstance* inst : instances) RunOn(inst, type, subtype);
    }
}

bool AnyVisibleView(CRoom* room)
{
    for (int32_t v = 0; v < ROOM_SLOT_COUNT; ++v)
        if (room->views[v] && room->views[v]->visible) return true;
    return false;
}
}  // namespace

void Room_DrawEventPass(int32_t type, int32_t subtype)
{
    CRoom* room = g_CurrentRoom;
    if (!room || (!IsDefaultDrawn(type, subtype) && NoHandlers(type, subtype))) return;
    if (room->layerCount > 0 && room->layers) {
        LayerWalk(room, type, subtype);
        return;
    }
    for (CInstance* inst = room->activeInstances.tail; inst; inst = inst->roomPrev) RunOn(inst, type, subtype);
}

void DrawTheRoom()
{
    Room_DrawEventPass(EVENT_DRAW, DRAW_BEGIN);
    Room_DrawEventPass(EVENT_DRAW, DRAW_NORMAL);
    Room_DrawEventPass(EVENT_DRAW, DRAW_END);
}

void DrawRoom()
{
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    const bool profiling = g_ProfilingThisFrame;
    if (profiling) Profiler_Push(kProfilePhase, kPhase_DrawRoom);
    // The mouse maps through the views this frame shows.
    ViewMapping_UpdateFromRoom(room);
    Room_DrawEventPass(EVENT_DRAW, DRAW_PRE);
    Room_UpdateViews();
    if (!room->viewsEnabled) {
        g_CurrentView = 0;
        DrawTheRoom();
    } else if (AnyVisibleView(room)) {
        // Every slot becomes the current view in turn, so view_current is 7 after the loop.
        for (int32_t v = 0; v < ROOM_SLOT_COUNT; ++v) {
            g_CurrentView = v;
            if (room->views[v] && room->views[v]->visible) Room_DrawView(room->views[v]);
        }
    }
    Room_DrawEventPass(EVENT_DRAW, DRAW_POST);
    g_InGUIPass = true;
    Room_DrawEventPass(EVENT_DRAW, DRAW_GUI_BEGIN);
    Room_DrawEventPass(EVENT_DRAW, DRAW_GUI);
    Room_DrawEventPass(EVENT_DRAW, DRAW_GUI_END);
    g_InGUIPass = false;
    g_CurrentView = 0;
    if (profiling) Profiler_Pop();
}
