// Frames taken back on the headless device against a golden image: a known scene drawn with
// the game's own sprite and font, its golden, what a one-pixel change reports, and that two
// runs draw alike.
#include <filesystem>
#include <string>

#include "tests/TestSupport/GoldenImage.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/GameHarness.h"

namespace gametest {
namespace {

constexpr char kGolden[] = "game/golden/harness_scene.png";

class GameHarnessGolden : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
        gameAssets = true;
        gameView = true;
        headlessDevice = true;
        // A filled rectangle, the game's white pixel stretched and tinted, a line in the game's
        // font; with changed set, one pixel more.
        Place(AddDrawObject("harnesstest_scene_obj", {.gui = [this](ksl::Frame& c, int) {
                                ksl::draw_set_colour(c, 0x3060C0);
                                ksl::draw_rectangle(c, 8, 8, 71, 39, false);
                                ksl::draw_sprite_stretched_ext(c, spr::white_pixel_spr, 0, 80, 8, 24, 32, 0x00A0FF, 1);
                                ksl::draw_set_font(c, fnt::lanapixel);
                                ksl::draw_set_colour(c, 0xFFFFFF);
                                ksl::draw_text(c, 8, 48, "Prismvale 0123");
                                if (changed) ksl::draw_point(c, 150, 20);
                            }}));
        Capture(1);
    }
    Image Scene()
    {
        EXPECT_EQ(Run(1), 0);
        return Captured(1);
    }
    bool changed = false;
};

TEST_F(GameHarnessGolden, AKnownSceneMatchesItsGoldenAndDrawsAlikeEachRun)
{
    const Image first = Scene();
    ASSERT_FALSE(first.pixels.empty());
    goldentest::ExpectMatchesGolden(first.pixels, first.width, first.height, kGolden);
    const Image second = Scene();
    EXPECT_TRUE(first.pixels == second.pixels) << "the golden must not flicker";
}

TEST_F(GameHarnessGolden, AOnePixelChangeIsCountedAndWrittenOutForLooking)
{
    changed = true;
    const Image shot = Scene();
    ASSERT_FALSE(shot.pixels.empty());
    const struct {
        goldentest::Tolerance tolerance;
        int differing;
        bool matches;
    } cases[] = {
        {{2, 0}, 1, false},   // white over black
        {{2, 1}, 1, true},    // one differing pixel allowed
        {{255, 0}, 0, true},  // every channel within the tolerance
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.tolerance.channel) + " per channel, " + std::to_string(k.tolerance.pixels) +
                     " pixels");
        const goldentest::Comparison c =
            goldentest::CompareWithGolden(shot.pixels, shot.width, shot.height, kGolden, k.tolerance);
        EXPECT_EQ(c.differing, k.differing) << c.report;
        if (k.matches) {
            EXPECT_EQ(c.report, "");
            EXPECT_EQ(c.actualPath, "") << "nothing written for a match";
            continue;
        }
        EXPECT_NE(c.report.find("1 pixels differ"), std::string::npos) << c.report;
        EXPECT_NE(c.report.find("pixel 150, "), std::string::npos) << c.report;
        for (const std::string& path : {c.actualPath, c.diffPath}) {
            EXPECT_TRUE(std::filesystem::exists(path)) << path;
            std::filesystem::remove(path);
        }
    }
}

}  // namespace
}  // namespace gametest
