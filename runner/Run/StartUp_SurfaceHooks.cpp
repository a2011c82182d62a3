// What the surface target stack asks of the cameras and the room drawing above it.
#include "runner/Run/StartUp_Hooks.h"

#include <cstring>

#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Camera/Camera_View2D.h"
#include "runner/Function/Function_Gif.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Surface.h"
#include "runner/IO/GuiRequest.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Run/Run_DrawGUI.h"
#include "runner/Support/Support_Buffer.h"

namespace {
// Fills the record that RestoreCamera later reads back. Without an active camera it returns false
// before anything is written to out.
bool SaveCamera(SurfaceSavedView* out)
{
    const CCamera* camera = Camera_GetActive();
    if (!camera) return false;
    out->x = camera->GetViewX();
    out->y = camera->GetViewY();
    out->width = camera->GetViewWidth();
    out->height = camera->GetViewHeight();
    out->angle = camera->GetAngle();
    camera->GetViewMat(out->view);
    camera->GetProjMat(out->projection);
    out->camera = true;
    // The camera is kept by id and not by pointer, so RestoreCamera has to look it up again and
    // must cope with finding none.
    out->cameraId = camera->GetId();
    return true;
}

// The camera that was active when the target changed becomes active again with its own view.
void RestoreCamera(const SurfaceSavedView& saved)
{
    CCamera* camera = Camera_SetActive(saved.cameraId);
    // Runs even when the lookup gave null, so the saved rectangle and angle are still handed on.
    // The matrices follow it, so they have the last word on the camera before Apply.
    Camera_SetView2D(saved.x, saved.y, saved.width, saved.height, saved.angle, camera);
    if (!camera) return;
    camera->SetViewMat(saved.view);
    camera->SetProjMat(saved.projection);
    camera->Apply();
}
}  // namespace

void StartUp_InstallSurfaceHooks()
{
    SurfaceViewHooks hooks;
    hooks.saveCamera = SaveCamera;
    hooks.setDefaultView = Camera_SetDefaultView;
    hooks.restoreCamera = RestoreCamera;
    // The address of the flag goes in, not its value, so the surface stack can read the state at
    // the moment it needs it.
    hooks.guiFlag = &g_InGUIPass;
    hooks.restoreGUIView = Display_ResetToGUIProjection;
    Surface_SetViewHooks(hooks);
    Display_SetApplyGUISizeHook(Display_RebuildGUIView);
    Display_SetSurfaceFreeHook(Surface_FreeAll);
    Gif_SetSurfaceReader(Surface_ReadPixels);
    Buffer_SetSurfaceAccess({Surface_ReadPixels, Surface_GetSize, Surface_WritePixels});
}
