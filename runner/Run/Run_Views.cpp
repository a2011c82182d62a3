/*
 * Works out what each visible view of the current room shows, where it lands on the window and how
 * large the render size should be. Without layers a view follows its object in three stages:
 * Follow finds the edge the border asks for, Clamp fits it to the room and Limit caps the distance
 * moved. With layers the view's camera is updated instead. Room_UpdateViews then publishes the
 * views to the mapping table and takes the port scale from the box around the visible ports, while
 * Room_ApplyWindowSize reads the ports on its own.
 */
#include <algorithm>
#include <cmath>

#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Class.h"
#include "runner/Object/Object_Main.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Run/Run_Events.h"

namespace {

constexpr int32_t kFirstInstanceId = 100000;
constexpr int32_t kMinWindowSide = 8;

// The view's object: below the first instance id the first live instance of that object or
// its descendants, else the live instance with that id.
CInstance* ViewTarget(int32_t object)
{
    CInstance* inst = nullptr;
    if (object >= kFirstInstanceId) {
        inst = g_InstanceMap ? g_InstanceMap->Find(object) : nullptr;
    } else if (CObject* o = Object_Get(object)) {
        for (auto* node = o->instancesWithChildren.First(); node; node = node->next)
            if (node->item && node->item->IsLive()) return node->item;
    }
    return inst && inst->IsLive() ? inst : nullptr;
}

// The new left (or top) edge that keeps the target inside the border; a border of half the
// view or more centres it.
float Follow(float at, float edge, float size, float border)
{
    // With a view of 640 at edge 0, a border of 200 and the target at 500, 700 passes the right
    // side and the edge becomes 60. With a border of 320 both side tests could hold at once, so
    // the view is centred and the edge is 180.
    if (2.0f * border >= size) return at - size / 2.0f;
    if (at - border < edge) return at - border;
    if (at + border > edge + size) return at + border - size;
    return edge;
}

// The far side is tested last and wins: a view of 640 in a room of 600 gets the edge -40, not 0.
float Clamp(float edge, float size, float roomSize)
{
    edge = std::max(0.0f, edge);
    return edge + size > roomSize ? roomSize - size : edge;
}

// A negative speed means no limit, and 0 holds the view still. From edge 0 towards 60 at speed 10
// the result is 10.
float Limit(float next, float edge, int32_t speed)
{
    if (speed < 0) return next;
    return std::clamp(next, edge - float(speed), edge + float(speed));
}

void FollowTarget(const CRoom* room, RoomView* view)
{
    CInstance* target = ViewTarget(view->object);
    if (!target) return;
    if (target->instanceFlags & INSTANCE_BBOX_DIRTY) target->Compute_BoundingBox(false);
    // Floored, so that a target moving by fractions of a pixel does not shift the view by them.
    const float ix = std::floor(target->x), iy = std::floor(target->y);
    float nx = Follow(ix, view->xview, view->wview, float(view->hborder));
    float ny = Follow(iy, view->yview, view->hview, float(view->vborder));
    nx = Clamp(nx, view->wview, float(room->width));
    ny = Clamp(ny, view->hview, float(room->height));
    // Limited after the clamp and against the old edge, so a view that lies outside the room
    // returns at its own speed instead of jumping.
    view->xview = Limit(nx, view->xview, view->hspeed);
    view->yview = Limit(ny, view->yview, view->vspeed);
}

}  // namespace

void Room_UpdateViews()
{
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    if (!room->viewsEnabled) {
        // Clears mappings set while views were enabled, which would otherwise stay in force.
        for (int32_t k = 0; k < ROOM_SLOT_COUNT; ++k) ViewMapping_Clear(k);
        return;
    }
    const bool layers = Room_UsesLayers();
    // Once per frame each: a second update in the frame would double every speed limit.
    for (int32_t v = 0; v < ROOM_SLOT_COUNT; ++v) {
        RoomView* view = room->views[v];
        if (!view || !view->visible) continue;
        if (!layers) {
            FollowTarget(room, view);
        } else if (CCamera* camera = Camera_FindById(view->camera)) {
            // Names the view while its camera updates; afterwards 0 is put back, not the earlier
            // value.
            g_CurrentView = v;
            camera->Update();
            g_CurrentView = 0;
        }
    }
    // The box starts inside out: the first visible port replaces all four sides, and with none
    // visible the size test below fails.
    float left = 999999.0f, top = 999999.0f, right = -999999.0f, bottom = -999999.0f;
    for (int32_t v = 0; v < ROOM_SLOT_COUNT; ++v) {
        // Cleared before the visibility test, so a view that has been hidden loses its old
        // mapping.
        ViewMapping_Clear(v);
        const RoomView* view = room->views[v];
        if (!view || !view->visible) continue;
        ViewMapping_Set(v, float(view->xport), float(view->yport), float(view->wport), float(view->hport), view->xview,
                        view->yview, view->wview, view->hview, view->angle, view->surface, view->camera);
        left = std::min(left, float(view->xport));
        top = std::min(top, float(view->yport));
        right = std::max(right, float(view->xport + view->wport));
        bottom = std::max(bottom, float(view->yport + view->hport));
    }
    // With no visible port nothing is drawn through the scale; it stays as it was.
    if (right > left && bottom > top) {
        const DisplayMapping& d = Display_Mapping();
        // Ports spanning 1280 on a surface 1920 wide give a scale of 1.5.
        g_ViewPortScaleX = float(d.surfaceWidth) / (right - left);
        g_ViewPortScaleY = float(d.surfaceHeight) / (bottom - top);
    }
}

void Room_ApplyWindowSize()
{
    const CRoom* room = g_CurrentRoom;
    if (!room) return;
    int width = room->width, height = room->height;
    if (room->viewsEnabled) {
        // The minimum also serves as the result when views are enabled but none is visible. Sizes
        // count from 0, so a port at 100 with width 640 needs 740.
        width = height = kMinWindowSide;
        for (const RoomView* view : room->views) {
            if (!view || !view->visible) continue;
            width = std::max(width, view->xport + view->wport);
            height = std::max(height, view->yport + view->hport);
        }
    }
    const int maxWidth = Display_GetTargetWidth(), maxHeight = Display_GetTargetHeight();
    // A target size of 0 or less sets no upper limit.
    if (maxWidth > 0) width = std::min(width, maxWidth);
    if (maxHeight > 0) height = std::min(height, maxHeight);
    int current = 0, currentHeight = 0;
    Display_GetRenderSize(&current, &currentHeight);
    if (width != current || height != currentHeight) Graphics_SetRenderSize(width, height);
}
