#pragma once
// What the display start-up keeps beside the device: the feature level it got, the back buffer,
// a count of device creations and the multisample level render targets are made with.
#include "platform/gfx/Gfx.h"

#include <cstdint>

extern GfxFeatureLevel GR_D3D_FeatureLevel;
extern GfxRef<GfxTexture2D> GR_D3D_BackBuffer;
extern GfxRef<GfxRenderTargetView> GR_D3D_BackBufferView;
extern int GR_D3D_BackBufferWidth;
extern int GR_D3D_BackBufferHeight;
// Advanced on every device creation; texture objects stamped with an older one are stale.
extern uint32_t GR_D3D_DeviceGeneration;
// 0, 2, 4, 8 or 16.
extern int g_MultisampleLevel;
