// The gesture recogniser's frame with two fingers down and moving (a pinch and two drags
// running, their maps made and freed every frame) among 500 instances whose object has every
// Gesture event, against the same frame with no finger down.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/os/Clock.h"
#include "runner/IO/Gesture.h"
#include "runner/IO/IO_InputState.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Timing.h"
#include "runner/Run/Run_Events.h"
#include "runner/Sprite/Sprite.h"
#include "tests/Object/ObjtBuilder.h"
#include "tests/TestSupport/SpriteShapes.h"

namespace {

// 500 instances with 16 x 16 sprites in a 400-pixel square; the fingers work beside it.
struct GestureWorld {
    std::vector<uint8_t> file;
    ObjtBuilder builder;
    std::vector<CInstance*> instances;
    os::ManualClock clock{1000000};

    GestureWorld()
    {
        Timing_SetClock(&clock);
        ObjectTable_Init();
        ObjtObject touchable("obj_touchable");
        touchable.sprite = 0;
        for (int32_t n = 0; n < GESTURE_EVENT_COUNT; ++n) touchable.events.push_back({EVENT_GESTURE, n, 0});
        file = builder.Build({touchable}, 9);
        Object_Load(file.data() + builder.bodyOffset, builder.bodySize, file.data(), file.size(), 9);
        Object_BuildEventLists();
        Sprite_Init();
        Sprite_Install(Sprite_Square(16));
        for (int i = 0; i < 500; ++i)
            instances.push_back(new CInstance(float(i % 25) * 16, float(i / 25) * 16, 100000 + i, 0, true));
        Gesture_FreeAll();
    }
    ~GestureWorld()
    {
        Gesture_FreeAll();
        for (int d = 0; d < 2; ++d) Finger(d, false, 0, 0);
        for (CInstance* i : instances) delete i;
        Sprite_Init();
        ObjectTable_Free();
        Timing_SetClock(nullptr);
    }
    static void Finger(int device, bool down, int32_t x, int32_t y)
    {
        IO_State().buttonDown[1 + IO_MOUSE_BUTTONS * device] = down ? 1 : 0;
        IO_SetDevicePosition(device, x, y);
    }
};

void BM_GestureFrameTwoFingers(benchmark::State& state)
{
    GestureWorld world;
    int32_t spread = 0;
    for (auto _ : state) {
        // Apart and back again, a few pixels each frame.
        spread = (spread + 4) % 200;
        const int32_t s = spread < 100 ? spread : 200 - spread;
        GestureWorld::Finger(0, true, 600 - s, 500);
        GestureWorld::Finger(1, true, 800 + s, 500);
        world.clock.Advance(16667);
        Gesture_ProcessFrame();
    }
    state.counters["gestures"] = double(Gesture_GestureCount());
}
BENCHMARK(BM_GestureFrameTwoFingers);

void BM_GestureFrameIdle(benchmark::State& state)
{
    GestureWorld world;
    for (auto _ : state) {
        world.clock.Advance(16667);
        Gesture_ProcessFrame();
    }
}
BENCHMARK(BM_GestureFrameIdle);

}  // namespace
