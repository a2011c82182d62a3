// The menu diamond: its four mirrored quarter draws (recorded) and, on the headless device with the
// game's own quarter sprite, the closed outline they form around the view's middle.
#include <string>
#include <utility>
#include <vector>

#include "runner/Graphics/Surface.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/game/GameHarness.h"

namespace gametest {
namespace {

using ksl::Value;
using Lines = std::vector<std::string>;

// Colour 1 of the controller's palette set to colour.
void SetColour1(GameHarness& h, const Value& colour)
{
    Value palette = h.Get(Value(obj::game_obj), "color");
    palette[1] = colour;
    h.Set(Value(obj::game_obj), "color", palette);
}

class MenuDiamond : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        PlaceLightController();
    }
};

TEST_F(MenuDiamond, FourQuartersMirroredAboutTheMiddleInColourOneAtTheGivenAlpha)
{
    Recorder& sprites = ReplaceBuiltin("draw_sprite_ext");
    const struct {
        Value alpha, colour;
        std::string alphaText, colourText;
    } cases[] = {
        {1, 2236962, "1", "2236962"},
        {0.4, 2236962, "0.40", "2236962"},
        {0, 2236962, "0", "2236962"},
        // A palette change shows at the next call, truncated to a whole colour number.
        {1, 1193046.9, "1", "1193046"},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            SCOPED_TRACE("alpha " + k.alphaText + ", colour " + k.colourText);
            SetColour1(*this, k.colour);
            sprites.calls.clear();
            Call(c, "draw_menu_diamond", k.alpha);
            Lines calls;
            for (const auto& call : sprites.calls) {
                std::string line;
                for (const auto& a : call.args) line += (line.empty() ? "" : " ") + a;
                calls.push_back(line);
            }
            const std::string tail = " 0 " + k.colourText + " " + k.alphaText;
            const std::string sprite = std::to_string(spr::menu_diamond_spr) + " 0 ";
            EXPECT_EQ(calls, (Lines{sprite + "4 90 1 1" + tail, sprite + "4 90 1 -1" + tail,
                                    sprite + "316 90 -1 1" + tail, sprite + "316 90 -1 -1" + tail}));
        }
    });
}

// Lit pixels of a 320 x 180 frame, row by row.
struct Shot {
    int width = 0, height = 0;
    std::vector<bool> lit;
    bool At(int x, int y) const { return lit[size_t(y * width + x)]; }
};

// The dark pixels reached from (x, y) through dark neighbours, up, down, left and right; true when
// they reach the frame's border.
bool LeaksToBorder(const Shot& f, int x, int y)
{
    std::vector<bool> seen(f.lit.size());
    std::vector<std::pair<int, int>> open{{x, y}};
    while (!open.empty()) {
        const auto [px, py] = open.back();
        open.pop_back();
        if (px < 0 || py < 0 || px >= f.width || py >= f.height) return true;
        const size_t at = size_t(py * f.width + px);
        if (seen[at] || f.lit[at]) continue;
        seen[at] = true;
        open.insert(open.end(), {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}});
    }
    return false;
}

TEST_F(MenuDiamond, TheQuartersCloseIntoOneOutlineThroughTheFourPoints)
{
    gameAssets = true;
    headlessDevice = true;
    Shot f;
    Run(1, [&](ksl::Frame& c, int) {
        SetColour1(*this, 0xFFFFFF);
        const Value surface = ksl::surface_create(c, 320, 180);
        ksl::surface_set_target(c, surface);
        ksl::draw_clear_alpha(c, 0, 1);
        Call(c, "draw_menu_diamond", 1);
        ksl::surface_reset_target(c);
        uint32_t* texels = nullptr;
        ASSERT_EQ(Surface_ReadPixels(surface.i32(), &f.width, &f.height, &texels), 1);
        for (int i = 0; i < f.width * f.height; ++i) f.lit.push_back((texels[i] & 0xFF) > 128);
        MemoryManager::Free(texels);
        ksl::surface_free(c, surface);
    });
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 180);
    // The pixels on either side of each point where two quarters meet.
    for (const auto& [x, y] : {std::pair{4, 89}, {4, 90}, {159, 12}, {160, 12}, {315, 89}, {315, 90}, {159, 167},
                               {160, 167}})
        EXPECT_TRUE(f.At(x, y)) << "(" << x << ", " << y << ") dark";
    EXPECT_FALSE(LeaksToBorder(f, 160, 90)) << "the outline has a gap";
    // Every lit pixel lies on the diamond |x - 160| / 156 + |y - 90| / 78 = 1, within two pixels.
    int astray = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const double dx = x + 0.5 - 160, dy = y + 0.5 - 90;
            const double off = (dx < 0 ? -dx : dx) / 2 + (dy < 0 ? -dy : dy) - 78;
            if (f.At(x, y) && (off < -2 || off > 2)) ++astray;
        }
    EXPECT_EQ(astray, 0);
}

}  // namespace
}  // namespace gametest
