#pragma once
// Filters on the headless device: the inverting filter shader loaded through the SHDR reader
// under its two names, its description in the effect map, the surface hooks
// installed, the Draw event current and the engine clock manual. Everything made is gone again
// afterwards.
#include "platform/os/Clock.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_CompiledShader.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Object/StructSetters.h"
#include "runner/Platform/Timing.h"
#include "runner/Base/ErrorState.h"
#include "runner/Shader/EffectInstance.h"
#include "runner/Shader/EffectsManager.h"
#include "runner/Sprite/Sprite.h"
#include "tests/Graphics/ShaderFixture.h"
#include "tests/Graphics/SurfaceFixture.h"
#include "tests/Object/ObjectTestUtil.h"
#include "tests/Shader/FilterShaders.h"
#include "tests/gfx/GfxTestUtil.h"

#include <cstring>
#include <string>

namespace filtertest {

class FilterFixture : public gfxtest::SurfaceTest {
protected:
    struct Sweep : ObjectFixture {
        void Begin() { ObjectFixture::SetUp(); }
        void End() { ObjectFixture::TearDown(); }
        void TestBody() override {}
    };

    void SetUp() override
    {
        // The null device reflects nothing: its shaders come from a headless device of their
        // own, made before it is installed.
        std::vector<datawriter::ShaderDesc> shaders;
        if (Backend() == GfxBackend::Null) {
            GfxRef<GfxDevice> reflector = gfxtest::CreateDevice(GfxBackend::Headless);
            ASSERT_TRUE(reflector);
            ASSERT_EQ(FilterShaders(reflector.Get(), &shaders), "");
        }
        SurfaceTest::SetUp();
        if (shaders.empty()) { ASSERT_EQ(FilterShaders(GR_D3D_Device.Get(), &shaders), ""); }
        sweep.Begin();
        EffectInfo_MakeMap();
        EffectsManager_Forget();
        savedType = g_EventType;
        savedNumber = g_EventNumber;
        g_EventType = 8;
        g_EventNumber = 0;
        Timing_SetClock(&clock);
        ASSERT_TRUE(shadertest::Load(shadertest::File(shaders)));
        auto info = std::make_shared<EffectInfo>();
        ASSERT_TRUE(EffectInfo_ParseText(info.get(), kDescription));
        EffectInfo_Store("fx_invert", info);
    }
    void TearDown() override
    {
        g_EventType = savedType;
        g_EventNumber = savedNumber;
        Timing_SetClock(nullptr);
        while (Surface_StackDepth() > 0) Surface_ResetTarget();
        while (GPUState_StackDepth() > 0) GPUState_Pop();
        EffectsManager_Forget();
        EffectInfo_MakeMap();
        Shader_SetPending(nullptr);
        Shader_Apply();
        Shader_FreeAll();
        // Their device objects go while the device that made them is still there.
        CompiledShader_FreeAll();
        Sprite_FreeAll();
        sweep.End();
        SurfaceTest::TearDown();
    }

    static FilterHost* Host(EffectInstance* instance) { return static_cast<FilterHost*>(instance->host); }

    static void Call(EffectInstance* instance, const char* method, double layer = 0)
    {
        RValue arg = RValue_Real(layer);
        FilterHost_CallEvent(instance->host, method, 1, &arg);
    }

    static void SetSingleLayer(EffectInstance* instance, bool single)
    {
        RValue flag = RValue_Bool(single);
        Struct_SetValue(instance->host, "clAffectsSingleLayerOnly", &flag, MEMBER_WRITABLE);
    }

    // What the filter's constant buffers hold for a uniform, as floats.
    static std::vector<float> Uniform(const FilterHost* host, const char* name, int count)
    {
        std::vector<float> out;
        const CompiledShader* c = CompiledShader_Get(host->shader->compiled);
        const int handle = Shader_GetUniform(host->shader, name);
        if (!c || handle < 0) return out;
        const ShaderUniform& u = c->uniforms[size_t(handle)];
        const std::vector<uint8_t>& cpu = c->buffers[u.buffer].cpu;
        for (int k = 0; k < count && u.offset + 4 * (k + 1) <= cpu.size(); ++k) {
            float f;
            std::memcpy(&f, cpu.data() + u.offset + 4 * k, 4);
            out.push_back(f);
        }
        return out;
    }

    static uint32_t Pixel(int32_t surface, int x, int y)
    {
        return uint32_t(Call("surface_getpixel_ext", {double(surface), double(x), double(y)}));
    }
    using SurfaceTest::Call;

    Sweep sweep;
    os::ManualClock clock{1000000};
    int32_t savedType = -1, savedNumber = 0;
};

// The same on the null device, whose call log shows the states each draw was made with.
class NullFilterFixture : public FilterFixture {
protected:
    GfxBackend Backend() const override { return GfxBackend::Null; }
};

}  // namespace filtertest
