#pragma once
// The engine's device globals filled from a device of the given backend, for the graphics
// benchmarks; taken down again at the end of the benchmark.
#include "platform/gfx/Gfx.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/StateManager.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"

#include <cstdlib>

namespace benchdevice {

struct Device {
    explicit Device(GfxBackend backend)
    {
        if (backend == GfxBackend::Headless) {
            setenv("EGL_PLATFORM", "surfaceless", 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        }
        GfxSetBackend(backend);
        GfxRef<GfxDevice> device;
        GfxRef<GfxContext> context;
        if (GfxFailed(GfxCreateDevice(GfxDriverType::Warp, 0, nullptr, 0, device.Put(), nullptr, context.Put())))
            return;
        GR_D3D_Device = device;
        GR_D3D_Context = context;
        GR_D3D_FeatureLevel = device->GetFeatureLevel();
        GR_D3D_BackBufferWidth = 256;
        GR_D3D_BackBufferHeight = 256;
        ++GR_D3D_DeviceGeneration;
        UpdateMaxTextureSize();
        CreateDefaultTextures();
        VertexBuilder_CreateDeviceObjects();
        ResetTextureStages();
        ok = true;
    }
    ~Device()
    {
        VertexBuilder_Shutdown();
        FreeDefaultTextures();
        Texture_ClearStages();
        // Cached state objects belong to this device; the next benchmark's device would be
        // handed them and draw nothing.
        StateManager_ReleaseAll();
        while (GPUState_StackDepth() > 0) GPUState_Pop();
        GPUState_InitDefaults();
        GR_D3D_Context = nullptr;
        GR_D3D_Device = nullptr;
    }
    bool ok = false;
};

}  // namespace benchdevice
