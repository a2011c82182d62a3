// The collision pass per frame with 2000 moving instances whose objects have collision events,
// and instance-tree searches against a brute-force scan at 10 000 boxes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/RTree.h"
#include "runner/Object/CollisionTree.h"
#include "runner/Sprite/Sprite.h"
#include "tests/TestSupport/SpriteShapes.h"
#include "tests/Object/ObjtBuilder.h"

namespace {

// A file-scope counter, because the event performer is a plain function that gets no context of
// its own. It runs on across calls of the benchmark functions until one of them clears it.
int64_t s_events = 0;
void CountEvent(CInstance*, CInstance*, int32_t, int32_t) { ++s_events; }

// Two objects that collide with each other, 16 x 16 sprites, movers bouncing inside a square.
struct CollisionWorld {
    // Held as a member so that the bytes handed to Object_Load stay in place as long as the loaded
    // objects do: the destructor frees the object table before the members go.
    std::vector<uint8_t> file;
    ObjtBuilder builder;
    RoomInstanceList room;
    std::vector<CInstance*> instances;
    float size;

    CollisionWorld(int count, float side) : size(side)
    {
        ObjectTable_Init();
        ObjtObject a("obj_a"), b("obj_b");
        a.sprite = b.sprite = 0;
        // The second number names the other object by its index: obj_a is 0 and reacts to 1, obj_b
        // is 1 and reacts to 0.
        a.events.push_back({4, 1, 0});
        b.events.push_back({4, 0, 0});
        file = builder.Build({a, b}, 9);
        Object_Load(file.data() + builder.bodyOffset, builder.bodySize, file.data(), file.size(), 9);
        // Set directly on both loaded objects, so the benchmark does not depend on another step to
        // mark them.
        for (int32_t i : {0, 1}) Object_Get(i)->flags |= OBJECT_HAS_COLLISION_EVENTS;
        Sprite_Init();
        Sprite_Install(Sprite_Square(16));
        Collision_ResetTree();
        // The global points into this struct, so the destructor clears it before the room is gone.
        g_RunRoom = &room;
        Collision_SetEventPerformer(CountEvent);
        // The fixed seed gives worlds of the same count and side the same layout, so runs can be
        // compared.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(0.0f, side), speed(-3.0f, 3.0f);
        for (int i = 0; i < count; ++i) {
            // Even instances are obj_a and odd ones obj_b: 2000 instances make 1000 of each, mixed
            // evenly over the square.
            CInstance* inst = new CInstance(pos(rng), pos(rng), 100000 + i, i & 1, true);
            inst->hspeed = speed(rng);
            inst->vspeed = speed(rng);
            Room_InsertByDepth(&room, inst);
            Collision_AddInstance(inst);
            instances.push_back(inst);
        }
    }
    ~CollisionWorld()
    {
        // The instances go first, while the room, tree, sprites and object table they were made
        // with still stand.
        for (CInstance* inst : instances) delete inst;
        g_RunRoom = nullptr;
        Collision_SetEventPerformer(nullptr);
        Collision_ResetTree();
        Sprite_Init();
        ObjectTable_Free();
    }

    // Turns a speed around before the step that would leave the square, so positions stay within 0
    // and size. With size 2560, x 2558 and hspeed 2.5 the step would reach 2560.5, so hspeed
    // becomes -2.5 and x 2555.5.
    void Move()
    {
        for (CInstance* inst : instances) {
            inst->xprevious = inst->x;
            inst->yprevious = inst->y;
            if (inst->x + inst->hspeed < 0 || inst->x + inst->hspeed > size) inst->hspeed = -inst->hspeed;
            if (inst->y + inst->vspeed < 0 || inst->y + inst->vspeed > size) inst->vspeed = -inst->vspeed;
            inst->SetPosition(inst->x + inst->hspeed, inst->y + inst->vspeed);
        }
    }
};

// Arguments: instance count, side of the square they move in.
void BM_HandleCollision(benchmark::State& state)
{
    CollisionWorld world(int(state.range(0)), float(state.range(1)));
    // One untimed step and pass first, so that the timed frames do not include the first pass over
    // a newly filled world. Its events are dropped by the reset below.
    world.Move();
    HandleCollision();
    s_events = 0;
    int64_t pairs = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.Move();
        state.ResumeTiming();
        HandleCollision();
        // Read after each pass and summed here, to give the mean per frame at the end.
        pairs += g_CollisionCount;
        ++frames;
    }
    state.counters["pairs/frame"] = double(pairs) / double(frames);
    state.counters["events/frame"] = double(s_events) / double(frames);
}
// Halving the side makes the crowd four times as dense. The area per instance falls from 3277 to
// 819 to 205 square pixels, the last less than the 256 a sprite covers, so overlaps are then
// common.
BENCHMARK(BM_HandleCollision)
    ->Args({2000, 2560})
    ->Args({2000, 1280})
    ->Args({2000, 640})
    ->Unit(benchmark::kMicrosecond);

// The part of the pass that re-enters the moved instances into the tree.
void BM_CollisionUpdateMoved(benchmark::State& state)
{
    CollisionWorld world(int(state.range(0)), float(state.range(1)));
    world.Move();
    HandleCollision();
    for (auto _ : state) {
        state.PauseTiming();
        world.Move();
        state.ResumeTiming();
        Collision_UpdateMoved();
        state.PauseTiming();
        // Finishes the frame untimed, so that each timed update starts from the state a whole pass
        // leaves, as in a real frame.
        HandleCollision();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CollisionUpdateMoved)->Args({2000, 1280})->Unit(benchmark::kMicrosecond);

struct Box {
    float min[2], max[2];
};

// The lower corner lies in the square and the box extends from it, so a box may reach past side by
// up to extent. The same seed gives the same boxes, which lets the tree and brute-force searches
// work on equal data.
std::vector<Box> RandomBoxes(int count, float side, float extent, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(0.0f, side);
    std::vector<Box> boxes;
    for (int i = 0; i < count; ++i) {
        const float x = pos(rng), y = pos(rng);
        boxes.push_back({{x, y}, {x + extent, y + extent}});
    }
    return boxes;
}

bool CountHit(intptr_t, void* context)
{
    ++*static_cast<int64_t*>(context);
    // True tells the search to go on, so that every hit is counted and not just the first.
    return true;
}

void BM_TreeSearch(benchmark::State& state)
{
    const std::vector<Box> boxes = RandomBoxes(int(state.range(0)), 4000, 16, 1);
    // A query of 32 meets a box of 16 when their corners lie within a span of 48 on both axes: (48
    // / 4000) squared times 10 000 boxes is about 1.4 hits a query.
    const std::vector<Box> queries = RandomBoxes(1024, 4000, 32, 2);
    RTree<intptr_t> tree;
    for (size_t i = 0; i < boxes.size(); ++i) tree.Insert(boxes[i].min, boxes[i].max, intptr_t(i + 1));
    size_t q = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        // The mask wraps the index at 1024 and works only while the number of queries is a power
        // of two.
        const Box& query = queries[q++ & 1023];
        tree.Search(query.min, query.max, CountHit, &hits);
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TreeSearch)->Arg(10000);

void BM_BruteForceSearch(benchmark::State& state)
{
    const std::vector<Box> boxes = RandomBoxes(int(state.range(0)), 4000, 16, 1);
    const std::vector<Box> queries = RandomBoxes(1024, 4000, 32, 2);
    size_t q = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const Box& query = queries[q++ & 1023];
        // Touching edges count as a hit, since the comparisons include equality.
        for (const Box& b : boxes)
            if (b.min[0] <= query.max[0] && query.min[0] <= b.max[0] && b.min[1] <= query.max[1] &&
                query.min[1] <= b.max[1])
                ++hits;
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BruteForceSearch)->Arg(10000);

// Moving one entry: removal under its old box, insertion under the new one.
void BM_TreeMove(benchmark::State& state)
{
    std::vector<Box> boxes = RandomBoxes(int(state.range(0)), 4000, 16, 1);
    RTree<intptr_t> tree;
    for (size_t i = 0; i < boxes.size(); ++i) tree.Insert(boxes[i].min, boxes[i].max, intptr_t(i + 1));
    size_t i = 0;
    float step = 2.0f;
    for (auto _ : state) {
        Box& b = boxes[i % boxes.size()];
        // Must come before the box changes, as the entry is removed under the box it was inserted
        // with. The number is the one given at insertion, index plus 1.
        tree.Remove(b.min, b.max, intptr_t(i % boxes.size() + 1), true);
        for (int d = 0; d < 2; ++d) {
            b.min[d] += step;
            b.max[d] += step;
        }
        tree.Insert(b.min, b.max, intptr_t(i % boxes.size() + 1));
        // After each full round the direction flips, so the boxes shift by 2 and back again and do
        // not drift away however long the run. With 10 000 boxes, moves 1 to 10 000 add 2 and the
        // next 10 000 subtract it.
        if (++i % boxes.size() == 0) step = -step;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TreeMove)->Arg(10000);

}  // namespace
