#pragma once
// Surface tests on the headless device: the surface hooks installed as start-up installs them,
// and every surface and stack entry gone again afterwards.
#include "runner/Function/Function_Surface.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Run/StartUp_Hooks.h"
#include "tests/Graphics/TextureFixture.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/RaisedMessage.h"

#include <initializer_list>
#include <vector>

namespace gfxtest {

class SurfaceTest : public TextureDeviceTest {
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        StartUp_InstallSurfaceHooks();
        Function_Clear();
        Surface_AddRows();
        Surface_AddPixelRows();
        Surface_AddBufferRows();
        Graphics_SetView2D(0, 0, float(kScreenWidth), float(kScreenHeight), 0);
    }
    void TearDown() override
    {
        while (Surface_StackDepth() > 0) Surface_ResetTarget();
        // The GUI pass's set-up leaves its window transform behind.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Window_SetGUITransform(identity);
        Surface_FreeAll();
        TexturePage_FreeAll();
        Function_Clear();
        TextureDeviceTest::TearDown();
    }

    // Calls a surface built-in by name, as the runtime does.
    static double Call(const char* name, std::initializer_list<double> values)
    {
        std::vector<RValue> args;
        for (double v : values) args.push_back(RValue_Real(v));
        RValue result = RValue_Undefined();
        CallBuiltinByName(name, &result, nullptr, nullptr, int(args.size()), args.data());
        return result.kind == KIND_NUMBER ? result.val : -12345;
    }
    static std::string Raised(const char* name, std::initializer_list<double> values)
    {
        return RaisedMessage([&] { Call(name, values); });
    }
    static int32_t Make(int w, int h) { return int32_t(Call("surface_create", {double(w), double(h)})); }
    // A surface filled with one colour (0xAABBGGRR).
    static int32_t Filled(int w, int h, uint32_t texel)
    {
        const int32_t id = Make(w, h);
        const std::vector<uint32_t> texels(size_t(w) * h, texel);
        WriteD3DTexturePixels(texels.data(), Surface_GetGPUTexture(id), 0, 0, w, h);
        return id;
    }
};

}  // namespace gfxtest
