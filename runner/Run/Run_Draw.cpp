#include "runner/Run/Run_Draw.h"

#include <vector>

#include "runner/Debug/Profiler.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Class.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Events.h"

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

void RunOn(CInstance* inst, int32_t type, int32_t subtype)
{
    if (Drawable(inst) && inst->object->HasEvent(type, subtype)) Event_Perform(inst, inst, type, subtype);
}

void LayerWalk(CRoom* room, int32_t type, int32_t subtype)
{
    std::vector<CLayer*> layers;
    for (CLayer* layer = room->layers; layer; layer = layer->next) layers.push_back(layer);
    // Events may add instances to a layer; walking by index sees a consistent array.
    for (size_t l = layers.size(); l-- > 0;) {
        CLayer* layer = layers[l];
        for (int32_t i = 0; i < layer->instanceCount; ++i) {
            CInstance* inst = layer->instances[i];
            if (!inst || (inst->instanceFlags & INSTANCE_DEACTIVATED)) break;
            RunOn(inst, type, subtype);
        }
    }
}

bool AnyVisibleView(CRoom* room)
{
    for (int32_t v = 0; v < ROOM_SLOT_COUNT; ++v)
        if (room->views[v] && room->views[v]->visible) return true;
    return false;
}
}  // namespace

void Graphics_StartFrame() {}
void Graphics_EndFrame(bool) {}

void Room_DrawEventPass(int32_t type, int32_t subtype)
{
    CRoom* room = g_CurrentRoom;
    if (!room || NoHandlers(type, subtype)) return;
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
    if (!room->viewsEnabled) {
        g_CurrentView = 0;
        DrawTheRoom();
    } else if (AnyVisibleView(room)) {
        // Every slot becomes the current view in turn, so view_current is 7 after the loop.
        for (int32_t v = 0; v < ROOM_SLOT_COUNT; ++v) {
            g_CurrentView = v;
            if (room->views[v] && room->views[v]->visible) DrawTheRoom();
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
