// The application surface: the off-screen surface the room is drawn into, then drawn into the
// window by the pipeline itself unless the game takes that over.
#include "runner/Function/Function_Surface.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/IO/GuiRequest.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Run/Run_Draw.h"

namespace {

// Switched off while the surface is drawn into the window.
constexpr int kResetStates[] = {GPU_RS_ZTESTENABLE,   GPU_RS_ZWRITEENABLE, GPU_RS_BLENDENABLE, GPU_RS_ALPHATESTENABLE,
                                GPU_RS_STENCILENABLE, GPU_RS_FOGENABLE,    GPU_RS_LIGHTING};

// Each dimension falls back on its own: a width of 640 with a height of 0 keeps 640 and takes the
// back buffer's height.
void KeepSize(DisplayMapping& d, int32_t width, int32_t height)
{
    // A size nobody set yet (the first frame) is the back buffer's.
    d.surfaceWidth = width > 0 ? width : GR_D3D_BackBufferWidth;
    d.surfaceHeight = height > 0 ? height : GR_D3D_BackBufferHeight;
}

}  // namespace

// Brings the surface in line with the switch and returns whether the room is to be drawn into it.
// The size in the mapping is settled before a surface is created from it.
bool Room_ApplicationSurfaceUpkeep()
{
    DisplayMapping& d = Display_Mapping();
    int32_t id = Surface_GetApplicationId();
    if (!d.surfaceEnabled) {
        KeepSize(d, GR_D3D_BackBufferWidth, GR_D3D_BackBufferHeight);
        if (Surface_Exists(id)) Surface_Free(id, true);
        Surface_SetApplicationId(SURFACE_NO_APPLICATION);
    } else {
        // surfaceInUse still holds the previous call's result, so this runs only on the change
        // from off to on. A saved size wins over the one already in the mapping.
        if (!d.surfaceInUse) {
            const AppSurfaceSwitches& saved = Display_AppSurfaceSwitches();
            KeepSize(d, saved.savedWidth > 0 ? saved.savedWidth : d.surfaceWidth,
                     saved.savedHeight > 0 ? saved.savedHeight : d.surfaceHeight);
        }
        if (id < 0 || !Surface_Exists(id)) {
            id = Surface_Create(d.surfaceWidth, d.surfaceHeight, -1);
            Surface_SetApplicationId(id);
        }
        int32_t width = 0, height = 0;
        // The mapping takes the new size only after the resize succeeded, so it keeps describing
        // the surface that exists.
        if (Surface_TakeApplicationResize(&width, &height) && Surface_Resize(id, width, height)) {
            Surface_SetApplicationId(id);
            KeepSize(d, width, height);
        }
    }
    d.surfaceInUse = d.surfaceEnabled;
    return d.surfaceInUse;
}

void Room_DrawApplicationSurface(int32_t surface, float x, float y, float w, float h, bool keepAspect,
                                 bool resetStates)
{
    // Vertices queued so far belong to the current render states and have to go out before those
    // change.
    VertexBuilder_Flush();
    if (!Surface_GetGPUTexture(surface)) return;
    if (resetStates) {
        GPUState_Push();
        for (int state : kResetStates) GPUState_SetRenderState(state, 0);
    }
    const float sw = float(Surface_GetWidth(surface)), sh = float(Surface_GetHeight(surface));
    float dx = x, dy = y, dw = w, dh = h;
    if (keepAspect && sw > 0 && sh > 0 && w > 0 && h > 0) {
        // A 320x240 surface in a 1920x1080 area: 1.78 is wider than 1.33, so dw becomes 1080 * 320
        // / 240 = 1440 and dx moves in by 240.
        if (w / h > sw / sh) {
            dw = h * sw / sh;
            dx = x + (w - dw) / 2;
        } else {
            dh = w * sh / sw;
            dy = y + (h - dh) / 2;
        }
    }
    Surface_DrawStretched(surface, dx, dy, dw, dh, 0xFFFFFF, 1.0f);
    // The stretched quad must be submitted while the states are still off, so this comes before
    // the pop.
    VertexBuilder_Flush();
    if (resetStates) {
        WindowArea& area = Window_AppSurfaceArea();
        area.left = int32_t(dx - x);
        area.top = 0;
        area.right = int32_t(dx - x + dw);
        area.bottom = GR_D3D_BackBufferHeight;
        GPUState_Pop();
        GPUState_ReapplyAll();
    }
}
