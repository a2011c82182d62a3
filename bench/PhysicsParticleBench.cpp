// Our particle system stepping 5000 particles settling in a static box (goal: 2 ms a step on one
// core), against the same number of small circle bodies in the same box on a bare b2World.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <memory>

#include "runner/Physics/PhysicsParticles.h"

namespace {

constexpr int32_t kParticles = 5000;
constexpr int32_t kSteps = 120;
constexpr float kRadius = 0.05f;
constexpr float kDt = 1.0f / 60.0f;

// A static box open at the top, 8 m wide inside, whose floor is at y = 0.
void MakeBox(b2World* world)
{
    b2BodyDef def;
    b2Body* box = world->CreateBody(&def);
    b2PolygonShape wall;
    wall.SetAsBox(4.5f, 0.5f, b2Vec2(0.0f, 0.5f), 0.0f);
    box->CreateFixture(&wall, 0.0f);
    for (float x : {-4.5f, 4.5f}) {
        wall.SetAsBox(0.5f, 6.0f, b2Vec2(x, -5.0f), 0.0f);
        box->CreateFixture(&wall, 0.0f);
    }
}

// Particle or body i: rows of 50, 3.2 radii apart, the block's bottom a little above the floor.
b2Vec2 At(int32_t i)
{
    const float s = 3.2f * kRadius;
    return b2Vec2((float(i % 50) - 24.5f) * s, -0.2f - float(i / 50) * s);
}

void PerStep(benchmark::State& state, int32_t steps)
{
    state.counters["per_step"] = benchmark::Counter(double(state.iterations()) * steps,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ParticlesSettlingInABox(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
        MakeBox(world.get());
        auto system = std::make_unique<PhysicsParticleSystem>();
        system->SetParticleRadius(kRadius);
        PhysicsParticleDef def;
        for (int32_t i = 0; i < kParticles; ++i) {
            def.position = At(i);
            system->CreateParticle(def);
        }
        state.ResumeTiming();
        for (int32_t k = 0; k < kSteps; ++k) {
            world->Step(kDt, 10, 10);
            system->Step(world.get(), kDt);
        }
        state.PauseTiming();
        system.reset();
        world.reset();
        state.ResumeTiming();
    }
    PerStep(state, kSteps);
}
BENCHMARK(BM_ParticlesSettlingInABox)->Unit(benchmark::kMillisecond);

void BM_CircleBodiesSettlingInABox(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
        MakeBox(world.get());
        b2CircleShape circle;
        circle.m_radius = kRadius;
        b2BodyDef def;
        def.type = b2_dynamicBody;
        for (int32_t i = 0; i < kParticles; ++i) {
            def.position = At(i);
            world->CreateBody(&def)->CreateFixture(&circle, 1.0f);
        }
        state.ResumeTiming();
        for (int32_t k = 0; k < kSteps; ++k) world->Step(kDt, 10, 10);
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    PerStep(state, kSteps);
}
// Two orders slower: one run is enough.
BENCHMARK(BM_CircleBodiesSettlingInABox)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
