// The world layer over Box2D against the same scene on a bare b2World in the same run: 500
// boxes falling onto a floor and settling, 120 frames at 60 steps a second.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "runner/Object/Instance.h"
#include "runner/Physics/PhysicsBody.h"
#include "runner/Physics/PhysicsFixture_Class.h"
#include "runner/Physics/PhysicsWorld_Class.h"

namespace {

constexpr int32_t kBoxes = 500;
constexpr int32_t kFrames = 120;
// Metres per pixel. The 20-pixel spacing of BoxAt becomes 2 m, so the boxes, 1 m wide, start with
// 1 m of air between them.
constexpr float kScale = 0.1f;

// Box i's place in pixels: rows of 25, 20 pixels apart, above the floor.
b2Vec2 BoxAt(int32_t i) { return b2Vec2(20.0f + float(i % 25) * 20.0f, 380.0f - float(i / 25) * 20.0f); }

void BM_PhysicsWorldUpdate(benchmark::State& state)
{
    for (auto _ : state) {
        // Set-up and teardown stay off the clock, and each iteration builds a new scene. Reusing
        // the world would time an already settled pile from the second iteration on.
        state.PauseTiming();
        auto world = std::make_unique<CPhysicsWorld>(kScale, 60);
        CPhysicsFixture* floor = PhysicsFixture_Create();
        floor->SetBoxShape(30.0f, 1.0f);
        CPhysicsFixture* box = PhysicsFixture_Create();
        box->SetBoxShape(0.5f, 0.5f);
        box->definition.density = 1.0f;
        // Objects without collision pairs meet through a shared positive group.
        floor->definition.filter.groupIndex = box->definition.filter.groupIndex = 1;
        std::vector<CInstance*> instances;
        instances.push_back(new CInstance(260.0f, 420.0f, 100000, -1, false));
        world->BindFixture(floor, instances.back(), 0.0f, 0.0f, false);
        for (int32_t i = 0; i < kBoxes; ++i) {
            const b2Vec2 at = BoxAt(i);
            instances.push_back(new CInstance(at.x, at.y, 100001 + i, -1, false));
            world->BindFixture(box, instances.back(), 0.0f, 0.0f, false);
        }
        state.ResumeTiming();
        for (int32_t f = 0; f < kFrames; ++f) PhysicsWorldUpdate(world.get(), 60, false);
        state.PauseTiming();
        // The world goes first, while the instances and fixtures bound into it still exist.
        world.reset();
        for (CInstance* i : instances) delete i;
        PhysicsFixture_Delete(floor->id);
        PhysicsFixture_Delete(box->id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PhysicsWorldUpdate)->Unit(benchmark::kMillisecond);

void BM_BareBox2DWorld(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Gravity is positive because y grows downwards, as in pixels: the floor at 420 lies below
        // the first row at 380.
        auto world = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
        b2PolygonShape floorShape, boxShape;
        floorShape.SetAsBox(30.0f, 1.0f);
        boxShape.SetAsBox(0.5f, 0.5f);
        b2BodyDef def;
        // A new b2BodyDef describes a static body, so the floor is created before the type changes
        // to dynamic for the boxes that reuse def.
        def.position.Set(260.0f * kScale, 420.0f * kScale);
        world->CreateBody(&def)->CreateFixture(&floorShape, 0.0f);
        def.type = b2_dynamicBody;
        for (int32_t i = 0; i < kBoxes; ++i) {
            // Box 0 starts at (2, 38) and box 499, the last of row 20, at (50, 0). The floor
            // reaches from x = -4 to 56, with its top at y = 41, so it lies under every column.
            def.position = kScale * BoxAt(i);
            world->CreateBody(&def)->CreateFixture(&boxShape, 1.0f);
        }
        state.ResumeTiming();
        for (int32_t f = 0; f < kFrames; ++f) {
            world->Step(1.0f / 60.0f, 10, 10);
            world->ClearForces();
        }
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareBox2DWorld)->Unit(benchmark::kMillisecond);

}  // namespace
