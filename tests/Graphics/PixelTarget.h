#pragma once
// A square render target on the headless device seen through an orthographic camera over its
// own pixels, cleared to black: what the pixel tests draw into and read back.
#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"

namespace gfxtest {

// The target's page, or -1 when it cannot be made.
inline int BindPixelTarget(int side)
{
    const int target = TexturePage_CreateTarget(side, side, true, 0);
    if (!TexturePage_Exists(target)) return -1;
    SetRenderTarget(0, TexturePage_GetGPUTexture(target));
    Graphics_SetViewport(0, 0, side, side);
    CCamera* camera = CameraManager::Create();
    camera->SetViewWidth(float(side)), camera->SetViewHeight(float(side));
    camera->BuildOrthoView(side / 2.0f, side / 2.0f);
    camera->Apply();
    Graphics_SetVisibleRegion(0, 0, float(side), float(side), 0);
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    return target;
}

inline void UnbindPixelTarget()
{
    VertexBuilder_Flush();
    SetRenderTarget(0, Texture_Screen());
    CameraManager::FreeAll();
}

}  // namespace gfxtest
