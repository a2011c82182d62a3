/*
 * Defines the one shared device and context, both empty at start.
 */
#include "runner/Graphics/Graphics_Device.h"

GfxRef<GfxDevice> GR_D3D_Device;
GfxRef<GfxContext> GR_D3D_Context;
