// Two notifications raised in the shipped game on the headless device: the game controller's own
// queue and listeners, the real text library and the "Notifications" layer; the first panel on
// screen in the panel colour, as wide as its measured text, which it shows in colour 0, while the
// second waits, the second sliding in once the first has
// gone (about 6.5 s later) and fully in after seven seconds.
#include <string>
#include <utility>

#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/GameHarness.h"

using ksl::Value;

namespace gametest {
namespace {

class NotificationRun : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        if (!shipped::Built(shipped::Game()))
            GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
        UseShippedGame();
        headlessDevice = true;
        frameMicros = 1000000 / 60;
    }
};

TEST_F(NotificationRun, TheSecondOfTwoWaitsForTheFirstToLeave)
{
    constexpr int kShot = 30, kLast = 1 + 7 * 60;
    Value first, second;
    double left = 0, right = 0, top = 0, bottom = 0, width = 0;
    uint32_t panel = 0, ink = 0;
    int secondStarted = 0;
    Capture(kShot, Source::ApplicationSurface);
    EXPECT_EQ(Run(kLast,
                  [&](ksl::Frame& c, int frame) {
                      const Value list = Get(Value(obj::game_obj), "notification_list");
                      if (frame == 1) {
                          Call(c, "create_notification", "First");
                          Call(c, "create_notification", "Second");
                          first = ksl::ds_list_find_value(c, list, 0);
                          second = ksl::ds_list_find_value(c, list, 1);
                          return;
                      }
                      if (secondStarted == 0 && Get(second, "state").real() != 0) secondStarted = frame;
                      if (frame == kShot) {
                          EXPECT_EQ(Get(second, "state").real(), 0) << "waiting, not drawn";
                          const Value area = Get(Value(obj::game_obj), "screen_area");
                          left = Get(area, "left").real(), right = Get(area, "right").real();
                          top = Get(area, "top").real(), bottom = Get(area, "bottom").real();
                          width = Get(first, "width").real();
                          panel = uint32_t(Value(Get(Value(obj::game_obj), "color"))[2].real());
                          ink = uint32_t(Value(Get(Value(obj::game_obj), "color"))[0].real());
                      } else if (frame == kLast) {
                          EXPECT_EQ(Get(second, "state").real(), 2);
                          EXPECT_EQ(Get(second, "x_offset").real(), -Get(second, "width").real()) << "fully in";
                          EXPECT_EQ(ksl::ds_list_size(c, list).real(), 1);
                      }
                  }),
              0);
    // 0.3 s in, 6 s shown, 0.2 s out, at 60 frames a second.
    EXPECT_NEAR((secondStarted - 1) / 60.0, 6.5, 0.1);

    const Image& shot = Captured(kShot, Source::ApplicationSurface);
    ASSERT_GT(shot.width, 0);
    auto at = [&](double x, double y) {
        const int px = int((x - left) / (right - left) * shot.width);
        const int py = int((y - top) / (bottom - top) * shot.height);
        return shot.pixels[size_t(py) * size_t(shot.width) + size_t(px)] & 0xFFFFFF;
    };
    // The panel's corners, inside the paddings beside the text.
    ASSERT_GT(width, 16) << "the text library measured the text";
    for (const auto& [dx, dy] : {std::pair{-3.5, 5.5}, {-3.5, 24.5}, {3.5 - width, 5.5}, {3.5 - width, 24.5}})
        EXPECT_EQ(at(right + dx, top + dy), panel) << "panel at " << dx << ", " << dy;
    // The text between the paddings, its solid strokes in colour 0, and nothing right of them.
    int inText = 0, solid = 0, besideText = 0;
    for (double y = top + 7.5; y < top + 25; ++y) {
        for (double x = right - width + 8.5; x < right - 8; ++x) inText += at(x, y) != panel, solid += at(x, y) == ink;
        for (double x = right - 7.5; x < right; ++x) besideText += at(x, y) != panel;
    }
    EXPECT_GT(inText, 20);
    EXPECT_GT(solid, 0);
    EXPECT_EQ(besideText, 0);
}

}  // namespace
}  // namespace gametest
