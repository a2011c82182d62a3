// A whole-target filter pass over a 1280 × 720 surface on llvmpipe (the filter's shader into a
// pooled surface, then that surface back over the target) against surface_copy of the same size,
// in the same run. Each iteration ends with one texel read of what it wrote, so both wait for
// the device alike.
#include "bench/BenchLoad.h"
#include "bench/GraphicsBenchDevice.h"
#include "runner/Function/Function_Surface.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Run/StartUp_Hooks.h"
#include "runner/Script/ErrorState.h"
#include "runner/Shader/EffectInstance.h"
#include "runner/Shader/EffectsManager.h"
#include "tests/Shader/FilterShaders.h"
#include "tools/datawriter/DataWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using benchdevice::Device;

constexpr int kWidth = 1280, kHeight = 720;

bool LoadShaders(const std::vector<datawriter::ShaderDesc>& shaders)
{
    datawriter::DataWriter w;
    datawriter::WriteShaders(w, shaders);
    const std::vector<uint8_t> file = w.Finish();
    for (size_t at = 8; at + 8 <= file.size();) {
        uint32_t size;
        std::memcpy(&size, &file[at + 4], 4);
        if (std::memcmp(&file[at], "SHDR", 4) == 0) return SHDR_Load(&file[at + 8], size, file.data(), file.size());
        at += 8 + size_t(size);
    }
    return false;
}

struct FilterSetUp {
    FilterSetUp() : device(GfxBackend::Headless)
    {
        if (!device.ok) return;
        StartUp_InstallSurfaceHooks();
        std::vector<datawriter::ShaderDesc> shaders;
        if (!filtertest::FilterShaders(GR_D3D_Device.Get(), &shaders).empty() || !LoadShaders(shaders)) return;
        auto info = std::make_shared<EffectInfo>();
        EffectInfo_ParseText(info.get(), filtertest::kDescription);
        EffectInfo_Store("fx_invert", info);
        fx = EffectInstance_Create("fx_invert");
        source = Surface_Create(kWidth, kHeight, -1);
        copy = Surface_Create(kWidth, kHeight, -1);
        const std::vector<uint32_t> texels(size_t(kWidth) * kHeight, 0xFF336699u);
        WriteD3DTexturePixels(texels.data(), Surface_GetGPUTexture(source), 0, 0, kWidth, kHeight);
        g_EventType = 8;
        g_EventNumber = 0;
        ok = fx != nullptr;
    }
    ~FilterSetUp()
    {
        EffectsManager_Free();
        Shader_FreeAll();
        Surface_FreeAll();
        TexturePage_FreeAll();
        EffectInfo_FreeMap();
    }
    // Waits for what the device still has to do to the surface.
    double ReadTexel(int32_t id) const
    {
        RValue args[3] = {RValue_Real(id), RValue_Real(640), RValue_Real(360)};
        RValue result = RValue_Undefined();
        F_SurfaceGetPixel(&result, nullptr, nullptr, 3, args);
        return result.val;
    }
    Device device;
    EffectInstance* fx = nullptr;
    int32_t source = -1, copy = -1;
    bool ok = false;
};

void BM_FilterPassWholeTarget1280x720(benchmark::State& state)
{
    FilterSetUp s;
    if (!s.ok) return state.SkipWithError("no headless device or filter shader");
    RValue layer = RValue_Real(0);
    for (auto _ : state) {
        Surface_SetTarget(s.source);
        FilterHost_CallEvent(s.fx->host, "layer_end", 1, &layer);
        Surface_ResetTarget();
        benchmark::DoNotOptimize(s.ReadTexel(s.source));
    }
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_FilterPassWholeTarget1280x720)->Unit(benchmark::kMillisecond);

void BM_SurfaceCopy1280x720(benchmark::State& state)
{
    FilterSetUp s;
    if (!s.ok) return state.SkipWithError("no headless device or filter shader");
    RValue args[4] = {RValue_Real(s.copy), RValue_Real(0), RValue_Real(0), RValue_Real(s.source)};
    RValue result = RValue_Undefined();
    for (auto _ : state) {
        F_SurfaceCopy(&result, nullptr, nullptr, 4, args);
        benchmark::DoNotOptimize(s.ReadTexel(s.copy));
    }
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_SurfaceCopy1280x720)->Unit(benchmark::kMillisecond);

}  // namespace
