#pragma once
// Entry points of the backends, for device creation only.
#include "platform/gfx/GfxDevice.h"

// Each makes a device at the highest feature level it reaches, or fails with
// GFX_ERROR_UNSUPPORTED when the driver type is not available.
GfxResult GfxNull_CreateDevice(GfxDriverType driverType, GfxDevice** device);
GfxResult GfxHeadless_CreateDevice(GfxDriverType driverType, GfxDevice** device);
GfxResult GfxSdl_CreateDevice(GfxDriverType driverType, GfxDevice** device);

// Description of the adapter a factory made without a device lists.
GfxAdapterDesc GfxBackend_AdapterDesc();

// The highest level with the given largest texture side.
GfxFeatureLevel GfxFeatureLevel_ForTextureSize(uint32_t maxTextureSize);
