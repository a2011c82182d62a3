// The sprite drawing built-ins and the direct entries compiled code calls, on the null device:
// which frame each shows, the errors of missing and unsuitable sprites, the tiled draws outside
// any room and the drawing switches.
#include <gtest/gtest.h>

#include <string>

#include "runner/Object/Instance.h"
#include "runner/Room/Room_Class.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Sprite/Sprite_DrawEntries.h"
#include "runner/Sprite/Sprite_DrawSwitches.h"
#include "tests/Sprite/SpriteBuiltinFixture.h"

namespace {

using gfxtest::Num;

// Checks which frame or error a sprite draw yields, both through the built-ins called by name and
// through the direct Draw_Sprite entries. Reading back what was drawn also empties the capture, so
// each FrameDrawn judges just the draws since the previous read. The fixture hides the current
// room to make the draws run outside any room. TearDown puts it back and resets the switches,
// since these are globals that would otherwise carry over into the next test.
class SpriteDrawBuiltins : public spritetest::SpriteBuiltinTest {
protected:
    void SetUp() override
    {
        SpriteBuiltinTest::SetUp();
        room = g_CurrentRoom;
        g_CurrentRoom = nullptr;
    }
    void TearDown() override
    {
        g_CurrentRoom = room;
        Sprite_ResetDrawSwitches();
        g_DrawEventsEnabled = true;
        SpriteBuiltinTest::TearDown();
    }

    CRoom* room = nullptr;
};

TEST_F(SpriteDrawBuiltins, ANegativeSubImageTakesTheInstanceFrameInBothCallPaths)
{
    // The frames lie 16 pixels apart on the page, so a quad whose left edge is at 32 reads back as
    // frame 32 / 16 = 2, which is also 2.7 without its fraction.
    MakeSprite(3, 16, 16);
    inst->imageIndex = 2.7f;
    Call("draw_sprite", {Num(0), Num(-1), Num(50), Num(50)}, inst);
    EXPECT_EQ(FrameDrawn(16), 2) << "draw_sprite";
    Draw_Sprite(inst, 0, -1, 50, 50);
    EXPECT_EQ(FrameDrawn(16), 2) << "Draw_Sprite";
    Call("draw_sprite_ext", {Num(0), Num(-1), Num(50), Num(50), Num(1), Num(1), Num(0), Num(0xFFFFFF), Num(1)}, inst);
    EXPECT_EQ(FrameDrawn(16), 2) << "draw_sprite_ext";
    Draw_SpriteExt(inst, 0, -1, 50, 50, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(FrameDrawn(16), 2) << "Draw_SpriteExt";

    // Below zero the built-ins round down and the direct entries toward zero.
    inst->imageIndex = -0.5f;
    Call("draw_sprite", {Num(0), Num(-1), Num(50), Num(50)}, inst);
    EXPECT_EQ(FrameDrawn(16), 2) << "floor(-0.5) wraps to the last frame";
    Draw_Sprite(inst, 0, -1, 50, 50);
    EXPECT_EQ(FrameDrawn(16), 0) << "trunc(-0.5) is frame 0";

    // draw_sprite_pos uses the sub-image as given.
    inst->imageIndex = 0;
    // With imageIndex at 0, taking the instance's frame would show 0. The 2 comes from -1 itself
    // wrapping round in three frames.
    Call("draw_sprite_pos", {Num(0), Num(-1), Num(40), Num(40), Num(56), Num(40), Num(56), Num(56), Num(40), Num(56),
                             Num(1)},
         inst);
    EXPECT_EQ(FrameDrawn(16), 2);
}

TEST_F(SpriteDrawBuiltins, MissingSpritesRaiseTheirCallPathsMessage)
{
    // Each name goes with its argument count, kept as text and parsed in the loop, because the
    // call has to be complete for the sprite check to be what fails.
    const char* const builtins[][2] = {
        {"draw_sprite", "4"},          {"draw_sprite_ext", "9"},      {"draw_sprite_pos", "11"},
        {"draw_sprite_stretched", "6"}, {"draw_sprite_stretched_ext", "8"}, {"draw_sprite_part", "8"},
        {"draw_sprite_part_ext", "12"}, {"draw_sprite_general", "16"},
    };
    for (const auto& [name, count] : builtins) {
        std::vector<Value> args;
        // No sprite was made in this test, so index 7 is missing.
        args.push_back(Num(7));
        for (int i = 1; i < std::stoi(count); ++i) args.push_back(Num(1));
        EXPECT_EQ(Raised(name, args, inst), "Trying to draw non-existing sprite.") << name;
    }
    // The direct entries word the error differently, with the index and a line break.
    EXPECT_EQ(ErrorOf([&] { Draw_Sprite(inst, 7, 0, 0, 0); }), "Unable to render sprite 7\n");
    EXPECT_EQ(ErrorOf([&] { Draw_SpriteExt(inst, 7, 0, 0, 0, 1, 1, 0, 0, 1); }), "Unable to render sprite 7\n");
    inst->spriteIndex = 7;
    EXPECT_EQ(Raised("draw_self", {}, inst), "Trying to draw non-existing sprite.");
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(SpriteDrawBuiltins, TiledDrawsNeedARoomAndCheckNothingWithout)
{
    MakeSprite(1, 16, 16);
    // Index 0 exists and 7 does not, yet neither raises an error, as without a room the sprite is
    // not even looked up.
    for (double sprite : {0.0, 7.0}) {
        EXPECT_EQ(Raised("draw_sprite_tiled", {Num(sprite), Num(0), Num(0), Num(0)}), "") << sprite;
        EXPECT_EQ(Raised("draw_sprite_tiled_ext", {Num(sprite), Num(0), Num(0), Num(0), Num(1), Num(1), Num(0xFFFFFF),
                                                   Num(1)}),
                  "")
            << sprite;
    }
    EXPECT_TRUE(Drawn().empty());

    CRoom current;
    current.width = 64, current.height = 64;
    g_CurrentRoom = &current;
    Call("draw_sprite_tiled", {Num(0), Num(0), Num(0), Num(0)}, inst);
    // One quad is six vertices, so more than six means that the sprite was repeated.
    EXPECT_GT(Vertices().size(), 6u) << "copies across the view";
    EXPECT_EQ(Raised("draw_sprite_tiled", {Num(7), Num(0), Num(0), Num(0)}), "Trying to draw non-existing sprite.");
    // The room is a local of this test, so the global must not keep pointing at it.
    g_CurrentRoom = nullptr;
}

TEST_F(SpriteDrawBuiltins, PartDrawsRefuseVectorAndSkeletalSprites)
{
    CSprite* s = MakeSprite(1, 16, 16);
    struct Case {
        const char* name;
        int count;
    };
    const Case cases[] = {
        {"draw_sprite_part", 8}, {"draw_sprite_part_ext", 12}, {"draw_sprite_general", 16}, {"draw_sprite_pos", 11}};
    const std::pair<int32_t, const char*> kinds[] = {{SPRITE_KIND_VECTOR, "vector sprites"},
                                                     {SPRITE_KIND_SKELETON, "skeleton based sprites"}};
    for (const auto& [kind, what] : kinds) {
        s->kind = kind;
        for (const Case& c : cases) {
            std::vector<Value> args(size_t(c.count), Num(1));
            // The sprite made above has index 0. Left at 1, the argument would name a missing
            // sprite and raise the other error.
            args[0] = Num(0);
            EXPECT_EQ(Raised(c.name, args, inst), std::string(c.name) + ": not supported for " + what);
        }
    }
    // The sprite stays in the table until TearDown, so it gets back the kind that fits its data.
    s->kind = SPRITE_KIND_BITMAP;
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(SpriteDrawBuiltins, DrawSelfDrawsTheInstanceAndLeavesNoDrawInstanceBehind)
{
    MakeSprite(3, 16, 16);
    inst->spriteIndex = 0;
    inst->imageIndex = 1.2f;
    Call("draw_self", {}, inst);
    EXPECT_EQ(FrameDrawn(16), 1);
    // The draw must not leave this global pointing at the instance, which the fixture deletes.
    EXPECT_EQ(Draw_SkeletonInstance, nullptr);
}

TEST_F(SpriteDrawBuiltins, SwitchesKeepWhatTheyAreGiven)
{
    EXPECT_EQ(Call("draw_enable_skeleton_blendmodes", {Num(1)}).v.val, -1);
    EXPECT_EQ(Call("draw_get_enable_skeleton_blendmodes").v.val, 1);
    EXPECT_EQ(Call("draw_get_swf_aa_level").v.val, 1) << "at start";
    // Levels are held to 0..1: 0.25 stays, -1 becomes 0 and 3 becomes 1.
    const std::pair<double, double> levels[] = {{0.25, 0.25}, {-1, 0}, {3, 1}};
    for (const auto& [given, kept] : levels) {
        Call("draw_set_swf_aa_level", {Num(given)});
        EXPECT_EQ(Call("draw_get_swf_aa_level").v.val, kept) << given;
    }
    Call("draw_enable_swf_aa", {Num(1)});
    EXPECT_TRUE(Sprite_GetVectorAAEnabled());
    // 0.4 counts as off although it is not zero.
    Call("draw_enable_drawevent", {Num(0.4)});
    EXPECT_FALSE(g_DrawEventsEnabled);
}

}  // namespace
