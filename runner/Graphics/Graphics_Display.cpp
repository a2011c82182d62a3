/*
 * Defines the display globals; the back-buffer sizes are plain numbers and outlast the buffer.
 */
#include "runner/Graphics/Graphics_Display.h"

GfxFeatureLevel GR_D3D_FeatureLevel = GfxFeatureLevel::Level_9_1;
GfxRef<GfxTexture2D> GR_D3D_BackBuffer;
GfxRef<GfxRenderTargetView> GR_D3D_BackBufferView;
int GR_D3D_BackBufferWidth = 0;
int GR_D3D_BackBufferHeight = 0;
uint32_t GR_D3D_DeviceGeneration = 0;
int g_MultisampleLevel = 0;
