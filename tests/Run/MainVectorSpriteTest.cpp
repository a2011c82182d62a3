// A vector sprite drawn by a running game on the headless device into surfaces: a red square
// under a circular clip mask and a linear-gradient square. Surfaces with a depth buffer have a
// stencil, so the mask masks; a surface made without one shows the whole square.
#include <cmath>
#include <map>

#include "tests/Run/MainTestGame.h"
#include "tools/datawriter/SpriteWriter.h"
#include "tools/datawriter/VectorWriter.h"

namespace maingame {
namespace {

using namespace datawriter;

constexpr float kTwips = 20;

// Items: 0 the red square (0..32 pixels), 1 a disk of radius 10 at (16, 16) as a fan, 2 a square
// at 40..72 pixels whose gradient runs from red at its left edge to blue at its right.
VectorDesc MaskedShapes()
{
    VectorDesc v;
    v.version = 6;
    VectorItemDesc red;
    red.groups.resize(1);
    red.groups[0].fills = {VectorFillDesc{1, 0xFF0000FFu}};
    red.groups[0].subshapes = {VectorSquare(0, 0, 32 * kTwips, 0)};
    VectorItemDesc disk = red;
    VectorSubshapeDesc fan;
    fan.fillStyle = 0;
    fan.fillPoints = {16 * kTwips, 16 * kTwips};
    constexpr int kRim = 48;
    for (int i = 0; i <= kRim; ++i) {
        const float a = float(i) * 6.2831853f / kRim;
        fan.fillPoints.insert(fan.fillPoints.end(), {(16 + 10 * std::cos(a)) * kTwips, (16 + 10 * std::sin(a)) * kTwips});
        if (i > 0) fan.fillTriangles.insert(fan.fillTriangles.end(), {0, i, i + 1});
    }
    disk.groups[0].subshapes = {fan};
    VectorItemDesc gradient;
    gradient.groups.resize(1);
    VectorFillDesc g;
    g.type = 2;
    g.kind = 0;
    g.stops = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    // Gradient space -16384..16384 across the square's 640 twips from x = 800.
    const float a = 32768.0f / (32 * kTwips);
    g.matrix = {a, 0, -16384 - a * 40 * kTwips, 0, 0, 0};
    gradient.groups[0].fills = {g};
    gradient.groups[0].subshapes = {VectorSquare(40 * kTwips, 0, 32 * kTwips, 0)};
    v.items = {red, disk, gradient};
    v.bounds[1] = 80 * kTwips, v.bounds[3] = 40 * kTwips;
    v.frames.resize(1);
    v.frames[0].objects.resize(3);
    VectorObjectDesc* o = v.frames[0].objects.data();
    o[0].item = 1, o[0].depth = 1, o[0].clipDepth = 2;
    o[1].item = 0, o[1].depth = 2;
    o[2].item = 2, o[2].depth = 3;
    return v;
}

using MainVectorSpriteTest = MainHeadlessGameTest;

struct Rgba {
    int r, g, b;
};
Rgba Channels(double pixel)
{
    const uint32_t p = uint32_t(pixel);
    return {int(p & 0xFF), int(p >> 8 & 0xFF), int(p >> 16 & 0xFF)};
}

TEST_F(MainVectorSpriteTest, ClipMasksMaskInSurfacesWithADepthBufferOnly)
{
    extraChunks = [](DataWriter& w) {
        SpriteDesc s;
        s.name = "spr_shapes";
        s.extended = true;
        s.kind = SPRITE_VECTOR;
        s.width = 80, s.height = 40;
        s.bboxRight = 80, s.bboxBottom = 40;
        s.kindBody = VectorSpriteBody(MaskedShapes(), {});
        WriteSprt(w, {s}, false);
    };
    const std::string path = WriteGame("game.win");
    std::map<std::string, Rgba> masked, unmasked;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Draw" || g_game->frame != 1) return;
        auto drawInto = [&](std::map<std::string, Rgba>& out) {
            const double surface = Do(c, "surface_create", 80, 40).real();
            Do(c, "surface_set_target", surface);
            Do(c, "draw_clear", 0);
            Do(c, "draw_sprite", 0, 0, 0, 0);
            Do(c, "surface_reset_target");
            const std::pair<const char*, std::pair<int, int>> points[] = {
                {"centre", {16, 16}}, {"corner", {2, 2}}, {"inside", {16, 24}}, {"below", {16, 29}},
                {"gradient left", {41, 16}}, {"gradient right", {70, 16}}};
            for (const auto& [name, at] : points)
                out[name] = Channels(Do(c, "surface_getpixel_ext", surface, at.first, at.second).real());
            Do(c, "surface_free", surface);
        };
        drawInto(masked);
        Do(c, "surface_depth_disable", true);
        drawInto(unmasked);
        Do(c, "surface_depth_disable", false);
        GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    auto isRed = [](Rgba p) { return p.r > 200 && p.g < 40 && p.b < 40; };
    auto isBlack = [](Rgba p) { return p.r < 40 && p.g < 40 && p.b < 40; };
    ASSERT_EQ(masked.size(), 6u);
    EXPECT_TRUE(isRed(masked["centre"]));
    EXPECT_TRUE(isBlack(masked["corner"])) << masked["corner"].r;
    EXPECT_TRUE(isRed(masked["inside"]));
    EXPECT_TRUE(isBlack(masked["below"]));
    EXPECT_GT(masked["gradient left"].r, 200);
    EXPECT_LT(masked["gradient left"].b, 40);
    EXPECT_GT(masked["gradient right"].b, 180);
    EXPECT_LT(masked["gradient right"].r, 60);
    EXPECT_TRUE(isRed(unmasked["centre"]));
    EXPECT_TRUE(isRed(unmasked["corner"])) << unmasked["corner"].r;
    EXPECT_TRUE(isRed(unmasked["below"]));
}

}  // namespace
}  // namespace maingame
