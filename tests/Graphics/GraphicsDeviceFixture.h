#pragma once
// Graphics tests over the null backend's device, installed where the engine keeps its own;
// the fixture takes it away again and puts the process-wide graphics state back to its defaults.
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/StateManager.h"
#include "tests/gfx/GfxTestUtil.h"

#include <gtest/gtest.h>

namespace gfxtest {

inline void InstallDevice(GfxBackend backend)
{
    GfxRef<GfxContext> context;
    GR_D3D_Device = CreateDevice(backend, &context);
    GR_D3D_Context = context;
}

inline void ResetGraphicsState()
{
    float identity[16];
    Matrix_SetIdentity(identity);
    if (GR_D3D_Device) Matrix_SetAll(identity, identity, identity);
    StateManager_ReleaseAll();
    while (GPUState_StackDepth() > 0) GPUState_Pop();
    GPUState_InitDefaults();
    GPUState_FlushDirty();
    GR_D3D_Context = nullptr;
    GR_D3D_Device = nullptr;
}

class GraphicsDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallDevice(GfxBackend::Null);
        ASSERT_TRUE(GR_D3D_Device);
        ResetGraphicsState();
        InstallDevice(GfxBackend::Null);
    }
    void TearDown() override { ResetGraphicsState(); }
};

}  // namespace gfxtest
