// draw_rect_outline on the headless device: the pixels its four pieces cover and how often,
// with a translucent white on black, and the drawing state it leaves as it found it.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runner/Graphics/Surface.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/game/GameHarness.h"

namespace gametest {
namespace {

using DrawRectOutlineTest = GameHarness;

// White at 0.5 over black, blended n times, per channel.
int Expected(int times)
{
    double v = 0;
    for (int i = 0; i < times; ++i) v = v * 0.5 + 0.5;
    return int(v * 255 + 0.5);
}

TEST_F(DrawRectOutlineTest, CoversEachOutlinePixelOnceAndKeepsTheDrawState)
{
    gameAssets = true;
    headlessDevice = true;
    using Cover = std::map<std::pair<int, int>, int>;
    const struct {
        int x1, y1, x2, y2;
        Cover cover;  // pixel -> times drawn
    } cases[] = {
        {10, 20, 13, 22, {{{11, 20}, 1}, {{12, 20}, 1}, {{10, 20}, 1}, {{10, 21}, 1}, {{13, 20}, 1},
                          {{13, 21}, 1}, {{10, 22}, 1}, {{11, 22}, 1}, {{12, 22}, 1}, {{13, 22}, 1}}},
        // The top piece has no width: the top row is the side pieces' corners.
        {10, 20, 11, 22, {{{10, 20}, 1}, {{10, 21}, 1}, {{11, 20}, 1}, {{11, 21}, 1}, {{10, 22}, 1}, {{11, 22}, 1}}},
        // The sides have no height: the top and bottom pieces share a row.
        {10, 20, 13, 20, {{{10, 20}, 1}, {{11, 20}, 2}, {{12, 20}, 2}, {{13, 20}, 1}}},
        // One column: the sides coincide and the mirrored top falls on them.
        {10, 20, 10, 22, {{{10, 20}, 3}, {{10, 21}, 2}, {{10, 22}, 1}}},
    };
    std::vector<std::string> faults;
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            const ksl::Value surface = ksl::surface_create(c, 32, 32);
            ksl::surface_set_target(c, surface);
            ksl::draw_clear_alpha(c, 0, 1);
            ksl::draw_set_colour(c, 0x123456);
            ksl::draw_set_alpha(c, 0.3);
            ksl::gpu_set_blendmode(c, 0);
            const double alpha = ksl::draw_get_alpha(c).real();
            Call(c, "draw_rect_outline", k.x1, k.y1, k.x2, k.y2, 0xFFFFFF + 0.75, 0.5);
            EXPECT_EQ(ksl::draw_get_colour(c).real(), 0x123456);
            EXPECT_EQ(ksl::draw_get_alpha(c).real(), alpha);
            EXPECT_EQ(ksl::gpu_get_blendmode(c).real(), 0);
            ksl::surface_reset_target(c);
            int32_t width = 0, height = 0;
            uint32_t* texels = nullptr;
            ASSERT_EQ(Surface_ReadPixels(surface.i32(), &width, &height, &texels), 1);
            const std::string what = std::to_string(k.x1) + "," + std::to_string(k.y1) + " to " + std::to_string(k.x2) +
                                     "," + std::to_string(k.y2);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const auto found = k.cover.find({x, y});
                    const int want = Expected(found == k.cover.end() ? 0 : found->second);
                    const int red = int(texels[size_t(y * width + x)] & 0xFF);
                    if (red < want - 2 || red > want + 2)
                        faults.push_back(what + ": (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                                         std::to_string(red) + ", not " + std::to_string(want));
                }
            MemoryManager::Free(texels);
            ksl::surface_free(c, surface);
        }
        // Another blend mode is the pieces' too, and stays.
        ksl::gpu_set_blendmode(c, 1);
        Call(c, "draw_rect_outline", 1, 1, 4, 4, 0xFFFFFF, 1);
        EXPECT_EQ(ksl::gpu_get_blendmode(c).real(), 1);
        ksl::gpu_set_blendmode(c, 0);
    });
    EXPECT_TRUE(faults.empty()) << faults.size() << " pixels wrong, first " << (faults.empty() ? "" : faults[0]);
}

}  // namespace
}  // namespace gametest
