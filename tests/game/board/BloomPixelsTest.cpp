// The bloom's pixels on the headless Mesa device: over a black ground the glow of a white block
// is added beside it, fading with distance; over a white ground the darkening composite darkens
// the ground beside a black block and leaves a plain white picture white.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>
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
    // A frame whose picture is ground with a block (by default 20 x 20 at (150, 80); none when
    // block is ground), put on the screen unblended at (0, 0) and bloomed, as the controller's
    // Post-Draw does (the glow at `scale`); answers the screen.
    Image Picture(int ground, int block, std::array<int, 4> rect = {150, 80, 169, 99}, int scale = 1,
                  bool generic = false)
    {
        Place(AddDrawObject("bloom_picture", {nullptr, [&](ksl::Frame& c, int frame) {
                                            if (frame != 1) return;
                                            const Value game = obj::game_obj;
                                            SetEntry(*this, game, "user_settings", kBloomSetting, 1);
                                            SetEntry(*this, game, "user_settings", kFlashingSetting, false);
                                            SetEntry(*this, game, "color", 0, ground);
                                            Set(Value(obj::game_obj), "palette_previewing", false);
                                            if (generic) Set(Value(obj::bloom_obj), "blur_split", false);
                                            const Value app = game::BuiltinVariable(c, "application_surface");
                                            // The controller draws the surface itself.
                                            ksl::application_surface_draw_enable(c, false);
                                            ksl::surface_set_target(c, app);
                                            ksl::draw_clear(c, ground);
                                            ksl::draw_set_color(c, block);
                                            ksl::draw_rectangle(c, rect[0], rect[1], rect[2], rect[3], false);
                                            ksl::draw_set_color(c, kWhite);
                                            ksl::surface_reset_target(c);
                                            ksl::gpu_set_blendenable(c, false);
                                            ksl::draw_surface(c, app, 0, 0);
                                            ksl::gpu_set_blendenable(c, true);
                                            Call(c, "draw_bloom", 0, 0, scale, 0);
                                        }}));
        Capture(1);
        EXPECT_EQ(Run(2), 0);
        return Captured(1);
    }
    static int Red(const Image& image, int x, int y) { return int(image.pixels[size_t(y * image.width + x)] & 0xFF); }
};

// The glow expected of a white block on black, worked out on the CPU: four separable Gaussian
// passes (half strength, then full) with the edge texels repeated, each stored in 8 bits, then
// added at 0.4. The kernel is the one the shader's comments give: taps out to ceil(steps) on each
// side, spread sigma x steps, weights summing to 1.
class ExpectedGlow {
public:
    ExpectedGlow(int width, int height, std::array<int, 4> rect) : m_width(width), m_height(height)
    {
        m_red.assign(size_t(width * height), 0.0);
        for (int y = rect[1]; y <= rect[3]; ++y)
            for (int x = rect[0]; x <= rect[2]; ++x) m_red[size_t(y * width + x)] = 1.0;
        for (const auto& [steps, sigma] : {std::pair{1.5, 0.25}, {3.0, 0.5}}) {
            Pass(steps, sigma, 1, 0);
            Pass(steps, sigma, 0, 1);
        }
    }
    int Red(int x, int y) const { return std::min(255, int(std::lround(0.4 * 255 * m_red[size_t(y * m_width + x)]))); }

private:
    void Pass(double steps, double sigma, int dx, int dy)
    {
        const int reach = int(std::ceil(steps));
        const double spread = sigma * std::max(steps, 1.0);
        std::vector<double> weights;
        double total = 0;
        for (int i = 0; i <= reach; ++i) {
            weights.push_back(std::exp(-i * i / (2 * spread * spread)));
            total += i == 0 ? weights.back() : 2 * weights.back();
        }
        std::vector<double> out(m_red.size());
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                double sum = 0;
                for (int i = -reach; i <= reach; ++i) {
                    const int sx = std::clamp(x + i * dx, 0, m_width - 1), sy = std::clamp(y + i * dy, 0, m_height - 1);
                    sum += weights[size_t(std::abs(i))] * m_red[size_t(sy * m_width + sx)];
                }
                out[size_t(y * m_width + x)] = std::round(sum / total * 255) / 255;
            }
        m_red = std::move(out);
    }

    int m_width, m_height;
    std::vector<double> m_red;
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

// A block in the middle and one against the picture's left edge, through the programs made for
// each direction and through the blur that takes any (for data files without the former).
class BloomGlowTest : public BloomPixelsTest,
                      public ::testing::WithParamInterface<std::tuple<std::array<int, 4>, bool>> {};

TEST_P(BloomGlowTest, FollowsTheFourPassesAcrossAndDownAndRepeatsTheEdge)
{
    const auto [rect, generic] = GetParam();
    const Image image = Picture(kBlack, kWhite, rect, 1, generic);
    ASSERT_GE(image.width, 320);
    const ExpectedGlow glow(320, 180, rect);
    // Rows and columns through the block, read beside it, where the picture holds the glow alone.
    const int midX = (rect[0] + rect[2]) / 2, midY = (rect[1] + rect[3]) / 2;
    for (int d = 1; d <= 8; ++d) {
        for (const auto& [x, y] :
             {std::pair{rect[2] + d, midY}, {midX, rect[1] - d}, {midX, rect[3] + d}, {rect[0] - d, midY}}) {
            if (x >= 0) {
                EXPECT_NEAR(Red(image, x, y), glow.Red(x, y), 2) << x << "," << y;
            }
        }
    }
    // On the edge column the taps past the edge read the edge texel again.
    if (rect[0] == 0) {
        EXPECT_NEAR(Red(image, 0, rect[1] - 2), glow.Red(0, rect[1] - 2), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, BloomGlowTest,
                         ::testing::Combine(::testing::Values(std::array{150, 80, 169, 99}, std::array{0, 60, 9, 79}),
                                            ::testing::Bool()));

// Drawn twice as large, the glow is filtered: the two pixels over one texel of its fading edge
// take different values.
TEST_F(BloomPixelsTest, AGlowDrawnLargerIsFilteredBetweenItsTexels)
{
    const Image image = Picture(kBlack, kWhite, {20, 60, 39, 79}, 2);
    ASSERT_GE(image.width, 320);
    // Doubled, the glowing block covers 40-79 across and 120-159 down; right of it only the glow
    // shows, the picture's own block lying at 20-39.
    for (int texel = 40; texel < 43; ++texel)
        EXPECT_GT(Red(image, 2 * texel, 140), Red(image, 2 * texel + 1, 140)) << "texel " << texel;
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
