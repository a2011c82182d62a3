#pragma once
// The device and its immediate context. Empty until the display code creates them; everything
// that needs the device checks for it first and does nothing without one.
#include "platform/gfx/Gfx.h"

extern GfxRef<GfxDevice> GR_D3D_Device;
extern GfxRef<GfxContext> GR_D3D_Context;
