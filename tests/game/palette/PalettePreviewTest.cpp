// The palette miniature as recorded sprite draws: the default palette and place, a backing,
// the editor style's sprites and shift, the landing preview's opacity and given colours.
#include <string>
#include <vector>

#include "tests/game/save/SaveGame.h"

using ksl::Value;

namespace savetest {
namespace {

// One draw as "sprite frame x y colour alpha" (scales 1 and angle 0 checked apart).
struct Draw {
    int sprite, frame, x, y;
    double colour;
    std::string alpha;
};

// The miniature at (0, 0) in settings style, colours c0 to c5 = 10 to 15, landing alpha "op".
const std::vector<Draw> kPicture = {
    {10, 0, 0, 0, 10, "1"},    {39, 0, 0, 0, 11, "0.75"},
    {8, 1, 24, 12, 12, "1"},   {8, 2, 20, 16, 13, "1"},    {8, 3, 28, 16, 14, "1"},    {8, 4, 24, 20, 15, "1"},
    {8, 0, 16, 20, 11, "0.25"}, {8, 0, 12, 24, 11, "0.25"}, {8, 0, 20, 24, 11, "0.25"}, {8, 0, 16, 28, 11, "0.25"},
    {8, 0, 32, 20, 11, "0.25"}, {8, 0, 28, 24, 11, "0.25"}, {8, 0, 36, 24, 11, "0.25"}, {8, 0, 32, 28, 11, "0.25"},
    {8, 0, 24, 28, 11, "0.25"}, {8, 0, 20, 32, 11, "0.25"}, {8, 0, 28, 32, 11, "0.25"}, {8, 0, 24, 36, 11, "0.25"},
    {8, 1, 24, 28, 12, "op"},  {8, 2, 20, 32, 13, "op"},   {8, 3, 28, 32, 14, "op"},   {8, 4, 24, 36, 15, "op"},
};

std::string Shown(const Draw& d, const std::string& opacity)
{
    return std::to_string(d.sprite) + " " + std::to_string(d.frame) + " " + std::to_string(d.x) + " " +
           std::to_string(d.y) + " " + Value(d.colour).str() + " " + (d.alpha == "op" ? opacity : d.alpha);
}

// kPicture moved by (dx, dy), with the colours moved by dc, the backdrop sprite replaced and a
// backing (sprite, colour) first when given.
std::vector<std::string> Picture(int dx, int dy, double dc, int backdrop, const std::string& opacity,
                                 int backingSprite = -1, double backing = 0)
{
    std::vector<std::string> out;
    if (backingSprite >= 0) out.push_back(Shown({backingSprite, 0, dx, dy, backing, "1"}, opacity));
    for (Draw d : kPicture) {
        d.x += dx, d.y += dy, d.colour += dc;
        if (d.sprite == 10) d.sprite = backdrop;
        out.push_back(Shown(d, opacity));
    }
    return out;
}

class PalettePreviewTest : public SaveTest {
protected:
    void SetUp() override
    {
        SaveTest::SetUp();
        sprites = &ReplaceBuiltin("draw_sprite_ext");
    }
    // The draws of one call, with preview_opacity set first; palette_preview holds 10 to 15.
    template <class... A>
    std::vector<std::string> Drawn(ksl::Frame& c, double opacity, const A&... args)
    {
        Value preview = ksl::CallNamed<"@@NewKSLArray@@">(c);
        for (int k = 0; k < 6; ++k) preview[k] = 10 + k;
        Set(Value(obj::game_obj), "palette_preview", preview);
        Value settings = Get(Value(obj::game_obj), "user_settings");
        settings[1] = opacity;
        Set(Value(obj::game_obj), "user_settings", settings);
        sprites->calls.clear();
        Call(c, "draw_palette_preview", args...);
        std::vector<std::string> out;
        for (const gametest::RecordedCall& call : sprites->calls) {
            EXPECT_EQ(call.args.size(), 9u);
            if (call.args.size() != 9) continue;
            EXPECT_EQ(call.args[4] + call.args[5] + call.args[6], "110") << "scales 1, angle 0";
            out.push_back(call.args[0] + " " + call.args[1] + " " + call.args[2] + " " + call.args[3] + " " +
                          call.args[7] + " " + call.args[8]);
        }
        return out;
    }
    gametest::Recorder* sprites = nullptr;
};

TEST_F(PalettePreviewTest, DrawsTheMiniatureInEachStyle)
{
    const Value u;
    std::vector<std::vector<std::string>> got;
    RunOnce([&](ksl::Frame& c) {
        got.push_back(Drawn(c, 0.5));
        got.push_back(Drawn(c, 0.5, u, u, u, u, u, u, u, u, 0));
        got.push_back(Drawn(c, 0.5, u, u, u, u, u, u, u, u, 7, true));
        got.push_back(Drawn(c, 0, u, u, u, u, u, u, u, u, u, false));
        got.push_back(Drawn(c, 0.5, 5, 7, 100.7, 101, 102, 103, 104, 105.2));
    });
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], Picture(0, 0, 0, 10, "0.50")) << "no arguments: palette_preview at (0, 0)";
    EXPECT_EQ(got[1], Picture(0, 0, 0, 10, "0.50", 45, 0)) << "a backing of 0 is drawn";
    EXPECT_EQ(got[2], Picture(-4, -4, 0, 94, "0.50", 37, 7)) << "editor style";
    EXPECT_EQ(got[3], Picture(0, 0, 0, 10, "0")) << "opacity 0 hides only the landing preview";
    EXPECT_EQ(got[4], Picture(5, 7, 90, 10, "0.50")) << "given place and colours, truncated";
}

}  // namespace
}  // namespace savetest
