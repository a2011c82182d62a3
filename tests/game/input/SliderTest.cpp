// Slider steps from move_left and move_right, driven by keys through the input object's frames:
// a step on the press, a pause, a step every frame, then two.
#include <string>
#include <vector>

#include "runner/IO/IO_Input.h"
#include "tests/game/input/InputGame.h"

namespace inputtest {
namespace {

constexpr int kRightArrow = 39, kLeftArrow = 37;

class SliderTest : public InputGame {
protected:
    void SetUp() override
    {
        InputGame::SetUp();
        // 1/60 s as the engine's fixed step gives it (whole microseconds, rounded down): the
        // hold times at frames 8 and 40 fall on 2/15 s and 2/3 s within the comparison's epsilon.
        frameMicros = 16666;
        Place(obj::input_obj);
    }
    // The slider's step on each frame from the one after the first keys go down (frame 0).
    // keys: frame (counted the same way) -> keys going down (positive) or up (negative).
    std::vector<int> Steps(int frames, const std::vector<std::pair<int, int>>& keys)
    {
        std::vector<int> steps;
        Run(frames + 1, [&](ksl::Frame& c, int frame) {
            const int at = frame - 2;
            if (at >= 0) steps.push_back(Call(c, "get_slider_xaxis_with_acceleration").i32());
            for (const auto& [when, key] : keys) {
                if (when != at + 1) continue;
                if (key > 0) IO_KeyDown(key, false);
                else IO_KeyUp(-key);
            }
        });
        return steps;
    }
    // Runs of equal steps as "step x count".
    static std::string Runs(const std::vector<int>& steps)
    {
        std::string out;
        for (size_t i = 0; i < steps.size();) {
            size_t j = i;
            while (j < steps.size() && steps[j] == steps[i]) ++j;
            out += (out.empty() ? "" : ", ") + std::to_string(steps[i]) + " x" + std::to_string(j - i);
            i = j;
        }
        return out;
    }
};

TEST_F(SliderTest, StepsAccelerateWithTheHoldTime)
{
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> keys;
        int frames;
        std::string want;
    } cases[] = {
        {"move_right held, released at frame 45", {{0, kRightArrow}, {45, -kRightArrow}}, 48,
         "1 x1, 0 x8, 1 x32, 2 x4, 0 x3"},
        {"move_left held", {{0, kLeftArrow}}, 43, "-1 x1, 0 x8, -1 x32, -2 x2"},
        {"both held", {{0, kLeftArrow}, {0, kRightArrow}}, 12, "0 x12"},
        {"move_left held a second, then move_right", {{0, kLeftArrow}, {60, kRightArrow}}, 63,
         "-1 x1, 0 x8, -1 x32, -2 x20, 0 x2"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Runs(Steps(row.frames, row.keys)), row.want);
        for (int key : {kLeftArrow, kRightArrow}) IO_KeyUp(key);
    }
}

TEST_F(SliderTest, NoStepBeforeTheFirstUpdate)
{
    Run(1, [&](ksl::Frame& c, int) {
        ksl::instance_destroy(c, obj::input_obj);
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::input_obj);
        EXPECT_EQ(Call(c, "get_slider_xaxis_with_acceleration").real(), 0);
    });
}

}  // namespace
}  // namespace inputtest
