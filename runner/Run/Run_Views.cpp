#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Run/Run_Events.h"

void Room_UpdateViews()
{
    CRoom* room = g_CurrentRoom;
    if (!room || !room->viewsEnabled || !Room_UsesLayers()) return;
    // Once per frame each: a second update in the frame would double every speed limit.
    for (int32_t v = 0; v < ROOM_SLOT_COUNT; ++v) {
        const RoomView* view = room->views[v];
        if (!view || !view->visible) continue;
        CCamera* camera = Camera_FindById(view->camera);
        if (!camera) continue;
        g_CurrentView = v;
        camera->Update();
        g_CurrentView = 0;
    }
}

void Room_DrawView(const RoomView* view)
{
    if (!Room_UsesLayers()) {
        DrawTheRoom();
        return;
    }
    if (CCamera* camera = Camera_SetActive(view->camera)) {
        camera->RunBeginScript();
        camera->Apply();
    }
    DrawTheRoom();
    // The scripts may have made another camera active.
    if (CCamera* camera = Camera_SetActive(view->camera)) camera->RunEndScript();
    Camera_SetActive(-1);
}
