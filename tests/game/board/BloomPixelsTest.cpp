// The bloom's pixels on the headless Mesa device: over a black ground the glow of a white block
// is added beside it, fading with distance; over a white ground the darkening composite darkens
// the ground beside a black block and leaves a plain white picture white.
#include <string>
#include <vector>

#include "tests/game/board/ScreenGame.h"

using ksl::Value;

namespace gametest {
namespace {

constexpr int kBloomSetting = 6, kFlashingSetting = 9;
constexpr int kBlack = 0, kWhite = 0xFFFFFF;

class BloomPixelsTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        headlessDevice = true;
        gameAssets = true;
        gameView = true;
        PlaceLightController();
        Place(obj::bloom_obj);
    }
    // A frame whose picture is ground with a 20 x 20 block at (150, 80) (none when block is
    // ground), put on the screen unblended at (0, 0) and bloomed, as the controller's Post-Draw
    // does; answers the screen.
    Image Picture(int ground, int block)
    {
        Place(AddDrawObject("bloom_picture", {nullptr, [&](ksl::Frame& c, int frame) {
                                            if (frame != 1) return;
                                            const Value game = obj::game_obj;
                                            SetEntry(*this, game, "user_settings", kBloomSetting, 1);
                                            SetEntry(*this, game, "user_settings", kFlashingSetting, false);
                                            SetEntry(*this, game, "color", 0, ground);
                                            Set(Value(obj::game_obj), "palette_previewing", false);
                                            const Value app = game::BuiltinVariable(c, "application_surface");
                                            // The controller draws the surface itself.
                                            ksl::application_surface_draw_enable(c, false);
                                            ksl::surface_set_target(c, app);
                                            ksl::draw_clear(c, ground);
                                            ksl::draw_set_color(c, block);
                                            ksl::draw_rectangle(c, 150, 80, 169, 99, false);
                                            ksl::draw_set_color(c, kWhite);
                                            ksl::surface_reset_target(c);
                                            ksl::gpu_set_blendenable(c, false);
                                            ksl::draw_surface(c, app, 0, 0);
                                            ksl::gpu_set_blendenable(c, true);
                                            Call(c, "draw_bloom", 0, 0, 1, 0);
                                        }}));
        Capture(1);
        EXPECT_EQ(Run(2), 0);
        return Captured(1);
    }
    static int Red(const Image& image, int x, int y) { return int(image.pixels[size_t(y * image.width + x)] & 0xFF); }
};

TEST_F(BloomPixelsTest, DarkGroundGlowsBesideTheBlock)
{
    const Image image = Picture(kBlack, kWhite);
    ASSERT_GE(image.width, 320);
    // The block itself stays white; beside it the glow, about 0.4 of the blurred value, falls
    // off with distance; far away the ground stays black.
    EXPECT_EQ(Red(image, 160, 90), 255);
    const int near = Red(image, 170, 90), further = Red(image, 172, 90), far = Red(image, 200, 90);
    EXPECT_GT(near, 20);
    EXPECT_LT(near, 0.4 * 255 + 10);
    EXPECT_LT(further, near);
    EXPECT_EQ(far, 0);
}

TEST_F(BloomPixelsTest, LightGroundDarkensBesideTheBlock)
{
    const Image image = Picture(kWhite, kBlack);
    ASSERT_GE(image.width, 320);
    EXPECT_LT(Red(image, 170, 90), 255);
    EXPECT_EQ(Red(image, 200, 90), 255);
}

TEST_F(BloomPixelsTest, PlainWhiteStaysWhite)
{
    const Image image = Picture(kWhite, kWhite);
    ASSERT_GE(image.width, 320);
    for (const auto& [x, y] : {std::pair{0, 0}, {160, 90}, {319, 179}}) EXPECT_EQ(Red(image, x, y), 255) << x << "," << y;
}

}  // namespace
}  // namespace gametest
