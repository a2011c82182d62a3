// Particle systems, 10,000 built-in-shape particles in one system: one update of every system
// (ParticleSystem_UpdateAll) and one draw over the null device. The goals: at most 1 ms per
// update and 2 ms per draw.
#include "bench/BenchLoad.h"
#include "bench/GraphicsBenchDevice.h"
#include "runner/Base/Common.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Particle/Particle.h"

#include <benchmark/benchmark.h>

namespace {

using benchdevice::Device;

constexpr int kParticles = 10000;

// Long-lived moving particles that shrink, fade and ramp their colour, as games use them.
int32_t MakeSystem()
{
    Particle_ResetAll();
    Random_SetSeed(5);
    const int32_t type = ParticleType_Create();
    ParticleType_SetShape(type, PT_SHAPE_DISK);
    ParticleType_SetLife(type, 1000000, 1000000);
    ParticleType_SetSpeed(type, 1, 3, 0, 0.5f);
    ParticleType_SetDirection(type, 0, 360, 1, 0);
    ParticleType_SetOrientation(type, 0, 360, 2, 0, false);
    ParticleType_SetSize(type, 0.2f, 0.5f, 0, 0.05f);
    ParticleType_SetColour2(type, 0xFF0000, 0x00FF00);
    ParticleType_SetAlpha2(type, 1, 0);
    const int32_t system = ParticleSystem_Create(-1, true);
    ParticleSystem_CreateParticles(system, 128, 128, type, kParticles);
    return system;
}

void Report(benchmark::State& state)
{
    state.counters["ns/particle"] = benchmark::Counter(double(kParticles) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["load"] = LoadAverage();
}

void BM_ParticleUpdateAll(benchmark::State& state)
{
    MakeSystem();
    for (auto _ : state) ParticleSystem_UpdateAll();
    Report(state);
    Particle_ResetAll();
}
BENCHMARK(BM_ParticleUpdateAll)->Unit(benchmark::kMicrosecond);

void BM_ParticleDraw(benchmark::State& state)
{
    Device device{GfxBackend::Null};
    if (!device.ok) return state.SkipWithError("no device");
    Graphics_SetView2D(0, 0, 256, 256, 0);
    const int32_t system = MakeSystem();
    Particle_CreateShapeTextures();
    ParticleSystem_UpdateAll();
    for (auto _ : state) {
        ParticleSystem_Draw(system);
        VertexBuilder_Flush();
        VertexBuilder_NextFrame();
    }
    Report(state);
    Particle_Shutdown();
}
BENCHMARK(BM_ParticleDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
