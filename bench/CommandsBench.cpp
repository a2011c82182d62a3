// Placement and nearest-instance queries in a room of 2000 instances: through the instance
// tree (an object target) and by scanning the room (nearest has no tree path).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/Object_Main.h"
#include "runner/Room/Room_Class.h"
#include "runner/Object/CollisionTree.h"
#include "runner/Object/Instance_Query.h"
#include "runner/Run/Run_Events.h"
#include "runner/Sprite/Sprite.h"
#include "tests/TestSupport/SpriteShapes.h"
#include "tests/Object/ObjtBuilder.h"

namespace {

constexpr int kInstances = 2000;
constexpr float kSide = 2000.0f;

// A room with one obj_mover, the asker, and kInstances of obj_crate, the targets. A query about
// object 1 thus never has the asker itself among its targets.
struct QueryWorld {
    std::vector<uint8_t> file;
    ObjtBuilder builder;
    CRoom* room = nullptr;
    CInstance* self = nullptr;

    QueryWorld()
    {
        ObjectTable_Init();
        ObjtObject mover("obj_mover"), crate("obj_crate");
        mover.sprite = crate.sprite = 0;
        file = builder.Build({mover, crate}, 9);
        Object_Load(file.data() + builder.bodyOffset, builder.bodySize, file.data(), file.size(), 9);
        Sprite_Init();
        Sprite_Install(Sprite_Square(16));
        // Comes before the instances are added to the room, and is released last in the
        // destructor, after the room that held them.
        InstanceMap_Create();
        Collision_ResetTree();
        // Set on the way in and again on the way out, so that no benchmark inherits another value
        // of this global.
        g_CollisionEveryInstance = false;
        room = Room_Create();
        g_CurrentRoom = room;
        g_RunRoom = &room->activeInstances;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> pos(0.0f, kSide);
        self = Room_AddInstanceAt(room, 0.0f, 0.0f, 0.0f, 0);
        // With 16 x 16 sprites, a random spot overlaps about (32 / 2000) squared times 2000, or
        // 0.5, crates on average, so the placement queries see both outcomes often.
        for (int i = 0; i < kInstances; ++i) Room_AddInstanceAt(room, pos(rng), pos(rng), 0.0f, 1);
    }
    ~QueryWorld()
    {
        Room_Reset(room);
        Room_Destroy(room, false);
        g_CurrentRoom = nullptr;
        g_RunRoom = nullptr;
        Collision_ResetTree();
        g_CollisionEveryInstance = false;
        Sprite_Init();
        ObjectTable_Free();
        InstanceMap_Release();
    }
};

// Drawing the two random coordinates is part of the timed work, here and in the two benchmarks
// below. The sum keeps the results in use.
void BM_PlaceMeetingObject(benchmark::State& state)
{
    QueryWorld world;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(0.0f, kSide);
    int64_t met = 0;
    for (auto _ : state) met += Command_PlaceMeeting(world.self, 1, pos(rng), pos(rng)) ? 1 : 0;
    benchmark::DoNotOptimize(met);
}
BENCHMARK(BM_PlaceMeetingObject);

// Names no target object, unlike the query above, so the two show what the choice of target costs.
void BM_PlaceFree(benchmark::State& state)
{
    QueryWorld world;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(0.0f, kSide);
    int64_t free = 0;
    for (auto _ : state) free += Command_PlaceFree(world.self, pos(rng), pos(rng)) ? 1 : 0;
    benchmark::DoNotOptimize(free);
}
BENCHMARK(BM_PlaceFree);

// The scan has to weigh the crates wherever the point lies, so its cost follows the room's size
// more than the position.
void BM_InstanceNearest(benchmark::State& state)
{
    QueryWorld world;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> pos(0.0f, kSide);
    for (auto _ : state) benchmark::DoNotOptimize(Command_InstanceNearest(pos(rng), pos(rng), 1));
}
BENCHMARK(BM_InstanceNearest);

}  // namespace
