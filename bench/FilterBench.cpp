// A whole-target filter pass over a 1280 × 720 surface on llvmpipe (the filter's shader into a
// pooled surface, then that surface copied back into the target) against surface_copy of the
// same size, in the same run. Each iteration ends with one texel read of what it wrote, so both
// wait for the device alike, and each case checks at the end that its pixels were written. The
// same pass with a filter that only inverts shows what the pass costs beyond its shader's work.
#include "bench/BenchLoad.h"
#include "bench/GraphicsBenchDevice.h"
#include "bench/SurfaceBuiltins.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Run/StartUp_Hooks.h"
#include "runner/Base/ErrorState.h"
#include "runner/Shader/EffectInstance.h"
#include "runner/Shader/EffectsManager.h"
#include "tests/Shader/FilterShaders.h"
#include "tools/datawriter/DataWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using benchdevice::Device;

constexpr int kWidth = 1280, kHeight = 720;
constexpr uint32_t kFill = 0x336699, kInverted = 0xCC9966;

// Inversion and nothing else: no parameters, no branch.
constexpr char kPlainPixel[] = R"(#version 330 core
#extension GL_ARB_shading_language_420pack : require
layout(binding = 0) uniform sampler2D cl_BaseTexture;
in vec2 v_uv;
out vec4 o_colour;
void main() {
    vec4 c = texture(cl_BaseTexture, v_uv);
    o_colour = vec4(vec3(c.a) - c.rgb, c.a);
}
)";

bool AddPlainShader(std::vector<datawriter::ShaderDesc>* shaders)
{
    GfxShaderInfo vi, pi;
    std::string errors;
    if (GfxReflectProgram(GR_D3D_Device.Get(), filtertest::kVertex, kPlainPixel, &vi, &pi, &errors) != GFX_OK)
        return false;
    datawriter::ShaderDesc plain;
    plain.vertexBlob = GfxShaderInfo_Write(vi);
    plain.pixelBlob = GfxShaderInfo_Write(pi);
    plain.name = "fx_plain_shader";
    shaders->push_back(plain);
    return true;
}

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
    explicit FilterSetUp(const char* effect = "fx_invert") : device(GfxBackend::Headless)
    {
        if (!device.ok) return;
        StartUp_InstallSurfaceHooks();
        std::vector<datawriter::ShaderDesc> shaders;
        if (!filtertest::FilterShaders(GR_D3D_Device.Get(), &shaders).empty() || !AddPlainShader(&shaders) ||
            !LoadShaders(shaders))
            return;
        auto info = std::make_shared<EffectInfo>();
        EffectInfo_ParseText(info.get(), filtertest::kDescription);
        EffectInfo_Store("fx_invert", info);
        auto plain = std::make_shared<EffectInfo>();
        EffectInfo_ParseText(plain.get(), R"({"name":"fx_plain","type":"filter"})");
        EffectInfo_Store("fx_plain", plain);
        fx = EffectInstance_Create(effect);
        source = Surface_Create(kWidth, kHeight, -1);
        copy = Surface_Create(kWidth, kHeight, -1);
        const std::vector<uint32_t> texels(size_t(kWidth) * kHeight, 0xFF000000u | kFill);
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
        static const BuiltinRoutine getPixel = SurfacePixelRoutine("surface_getpixel");
        getPixel(&result, nullptr, nullptr, 3, args);
        return result.val;
    }
    Device device;
    EffectInstance* fx = nullptr;
    int32_t source = -1, copy = -1;
    bool ok = false;
};

void FilterPass(benchmark::State& state, const char* effect)
{
    FilterSetUp s(effect);
    if (!s.ok) return state.SkipWithError("no headless device or filter shader");
    RValue layer = RValue_Real(0);
    for (auto _ : state) {
        Surface_SetTarget(s.source);
        FilterHost_CallEvent(s.fx->host, "layer_end", 1, &layer);
        Surface_ResetTarget();
        benchmark::DoNotOptimize(s.ReadTexel(s.source));
    }
    // Each pass inverts the one before.
    const uint32_t want = state.iterations() % 2 ? kInverted : kFill;
    if (uint32_t(s.ReadTexel(s.source)) != want) state.SkipWithError("the pass left the target's pixels unfiltered");
    state.counters["load"] = LoadAverage();
}

void BM_FilterPassWholeTarget1280x720(benchmark::State& state) { FilterPass(state, "fx_invert"); }
BENCHMARK(BM_FilterPassWholeTarget1280x720)->Unit(benchmark::kMillisecond);

void BM_FilterPassPlainInvert1280x720(benchmark::State& state) { FilterPass(state, "fx_plain"); }
BENCHMARK(BM_FilterPassPlainInvert1280x720)->Unit(benchmark::kMillisecond);

void BM_SurfaceCopy1280x720(benchmark::State& state)
{
    FilterSetUp s;
    if (!s.ok) return state.SkipWithError("no headless device or filter shader");
    RValue args[4] = {RValue_Real(s.copy), RValue_Real(0), RValue_Real(0), RValue_Real(s.source)};
    RValue result = RValue_Undefined();
    const BuiltinRoutine surfaceCopy = SurfacePixelRoutine("surface_copy");
    for (auto _ : state) {
        surfaceCopy(&result, nullptr, nullptr, 4, args);
        benchmark::DoNotOptimize(s.ReadTexel(s.copy));
    }
    if (uint32_t(s.ReadTexel(s.copy)) != kFill) state.SkipWithError("the copy left the destination's pixels unwritten");
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_SurfaceCopy1280x720)->Unit(benchmark::kMillisecond);

}  // namespace
