// The clear bursts of a big clear: 20 cells at song section 2 in one step (800 particles in the
// foreground system, 1800 in the background one), then the 240 steps that follow, each updating
// and drawing both systems on the null device (2600 particles live after the bursts, 1200 more
// born as background_part4 dies). Goals: at most 1 ms for the 20 bursts and 2 ms per step.
#include <benchmark/benchmark.h>

#include "bench/GraphicsBenchDevice.h"
#include "bench/game/GameBench.h"
#include "runner/Base/Common.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Particle/Particle.h"
#include "runner/Room/Room_Class.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/game/util/GameEntries.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(clear_particle_burst)

namespace {

constexpr int kCells = 20, kSteps = 240;

void SetMember(QBObjectBase* object, const char* name, const Value& value)
{
    ksl::MemberRef(object, Variable_GetSlotForName(name)) = value;
}

// The controller with its palette and systems, the song at section 2 and both emitter objects.
struct Clear {
    gamebench::ParkedSceneEnded parkedSceneEnded;
    benchdevice::Device device{GfxBackend::Null};
    gamebench::LoadedGame game;
    QBObjectBase* controller = game.room->Controller();
    CInstance* self = reinterpret_cast<CInstance*>(controller);
    int32_t front = -1, back = -1;

    Clear()
    {
        Particle_ResetAll();
        Random_SetSeed(5);
        Graphics_SetView2D(0, 0, 320, 180, 0);
        Particle_CreateShapeTextures();
        Value result;
        ksl_GlobalScript_particle_type_globals(self, self, &result.v, 0, nullptr);
        game.room->SetSetting(8, 1);
        front = ParticleSystem_Create(-1, true);
        back = ParticleSystem_Create(-1, true);
        SetMember(controller, "foreground_partsys", front);
        SetMember(controller, "background_partsys", back);
        Value palette = gamebench::EmptyArray();
        for (int i = 0; i < 6; ++i) palette[i] = 0x202020 * (i + 1);
        SetMember(controller, "color", palette);
        SetMember(reinterpret_cast<QBObjectBase*>(Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, obj::audio_obj)),
                  "song_section", 2);
        ksl_Object_block_clear_particle_obj_Create_0(Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, obj::block_clear_particle_obj),
                                                     self);
        ksl_Object_background_particle_obj_Create_0(Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, obj::background_particle_obj),
                                                    self);
    }
    ~Clear() { Particle_Shutdown(); }

    void Bursts()
    {
        for (int cell = 0; cell < kCells; ++cell) {
            Value x = 100 + 8 * (cell % 8), y = 40 + 4 * cell, colour = 2 + cell % 4, result;
            RValue* args[] = {&x.v, &y.v, &colour.v};
            ksl_Script_clear_particle_burst(self, self, &result.v, 3, args);
        }
    }
    void Empty()
    {
        ParticleSystem_ClearParticles(front);
        ParticleSystem_ClearParticles(back);
    }
    void Step()
    {
        ParticleSystem_Update(front);
        ParticleSystem_Update(back);
        ParticleSystem_Draw(back);
        ParticleSystem_Draw(front);
        VertexBuilder_Flush();
        VertexBuilder_NextFrame();
    }
};

void BM_ClearBurstsTwentyCells(benchmark::State& state)
{
    Clear clear;
    if (!clear.device.ok) return state.SkipWithError("no device");
    for (auto _ : state) {
        state.PauseTiming();
        clear.Empty();
        state.ResumeTiming();
        clear.Bursts();
    }
    if (ParticleSystem_CountParticles(clear.front) != 800 || ParticleSystem_CountParticles(clear.back) != 1800)
        state.SkipWithError("not 800 and 1800 particles");
}
BENCHMARK(BM_ClearBurstsTwentyCells)->Unit(benchmark::kMicrosecond);

// One iteration is the 240 steps after the bursts; "per step" is the time of one of them.
void BM_ClearBurstsFollowingSteps(benchmark::State& state)
{
    Clear clear;
    if (!clear.device.ok) return state.SkipWithError("no device");
    int born = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clear.Empty();
        clear.Bursts();
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step) clear.Step();
        born = ParticleSystem_CountParticles(clear.back);
    }
    state.counters["per step"] = benchmark::Counter(double(kSteps) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["left"] = born;
}
BENCHMARK(BM_ClearBurstsFollowingSteps)->Unit(benchmark::kMillisecond);

}  // namespace
