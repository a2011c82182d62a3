// Sprites from a written data file in a running game: precise collision events and animation
// speeds.
#include <gtest/gtest.h>

#include "runner/Code/FrameTimer.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Step.h"
#include "runner/Sprite/Sprite.h"
#include "tests/Room/RoomTestUtil.h"
#include "tools/datawriter/TexturePacker.h"

namespace {

using namespace roomtest;
using datawriter::SpriteDesc;

// These are the test's own codes: an object lists one as the third number of an event, after the
// event and its subtype, and the hook and g_seen get it back when that event runs.
constexpr int32_t kCreate = 1, kCollision = 2, kAnimationEnd = 3;

// An 8 x 8 precise sprite whose only solid pixels are column `column`.
SpriteDesc Column(const char* name, int32_t column)
{
    datawriter::Image image(8, 8);
    for (int32_t y = 0; y < 8; ++y) image.Set(column, y, 0xFFFFFFFFu);
    // The box covers all 8 x 8 pixels although one column is solid. This gap lets a test tell a
    // meeting of boxes from a meeting of pixels.
    SpriteDesc s;
    s.name = name;
    s.width = s.height = 8;
    s.bboxRight = s.bboxBottom = 7;
    s.collisionKind = 1;
    s.frames = {0};
    s.masks = {datawriter::PackMask(image)};
    return s;
}

class SpriteGameTest : public RoomGame {
protected:
    void TearDown() override
    {
        // The animation test sets the timer to 60; it goes back to 0 here even when an assertion
        // ends that test early.
        GameTimer_Set(0);
        RoomGame::TearDown();
    }
};

TEST_F(SpriteGameTest, CollisionEventWaitsForSolidPixelsToMeet)
{
    // A moves right from 0 with its solid column at its left edge; B's solid column is at 9 + 3.
    // The boxes meet from x = 2, the solid pixels only at x = 12.
    GameDesc g;
    g.sprites = {Column("spr_a", 0), Column("spr_b", 3)};
    // The subtype 1 is the index of obj_b. As obj_b has no events, only A's side of the meeting is
    // recorded.
    g.objects = {Obj("obj_a", {{0, 0, kCreate}, {4, 1, kCollision}}), Obj("obj_b", {})};
    g.objects[0].sprite = 0;
    g.objects[1].sprite = 1;
    datawriter::RoomDesc room;
    room.name = "rm_meet";
    room.instances = {At(0, 100001, 0, 0), At(1, 100002, 9, 0)};
    g.rooms = {room};
    g.header.lastInstanceId = 100002;
    g.header.roomOrder = {0};
    g_hook = [](CInstance* self, int32_t code) {
        if (code == kCreate) self->hspeed = 1;
    };
    ASSERT_TRUE(Load(g)) << log.text;
    Run_GameStart();
    ASSERT_NE(nullptr, g_CurrentRoom);
    // The list's order is not relied on: the search goes by object index.
    CInstance* a = g_CurrentRoom->activeInstances.head;
    while (a && a->objectIndex != 0) a = a->roomNext;
    ASSERT_NE(nullptr, a);
    float metAt = -1;
    // Twenty steps are more than the 12 that A needs at one pixel a step. If the event never
    // comes, metAt stays -1 and the check fails instead of hanging.
    for (int step = 0; step < 20 && metAt < 0; ++step) {
        // Only events of the coming step may count, so that the x read afterwards belongs to the
        // meeting.
        g_seen.clear();
        DoAStep();
        for (const Seen& s : g_seen)
            if (s.code == kCollision) metAt = a->x;
    }
    EXPECT_EQ(12.0f, metAt);
}

TEST_F(SpriteGameTest, AnimationFollowsTheSpritesPlaybackSpeed)
{
    SpriteDesc perSecond;
    perSecond.name = "spr_per_second";  // 30 frames per second
    perSecond.frames = {0, 0, 0, 0};
    // The copy keeps the four frames, so both sprites wrap at the same place.
    SpriteDesc perFrame = perSecond;
    perFrame.name = "spr_per_frame";
    perFrame.extended = true;
    perFrame.version = 1;
    perFrame.playbackSpeed = 2;
    perFrame.playbackSpeedType = 1;
    // At 60 steps a second, 30 frames a second make 30 / 60 = 0.5 frames a step. The per-frame
    // sprite moves on by its speed of 2, and the older format always by 1.
    const struct {
        const char* name;
        uint32_t major;
        int32_t sprite;
        float step;
    } cases[] = {{"30 per second", 2, 0, 0.5f}, {"2 per frame", 2, 1, 2.0f}, {"older format", 1, 0, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameDesc g;
        g.header.major = c.major;
        g.header.bytecodeVersion = c.major >= 2 ? 17 : 14;
        g.sprites = {perSecond};
        if (c.major >= 2) g.sprites.push_back(perFrame);
        g.objects = {Obj("obj_anim", {{7, 7, kAnimationEnd}})};
        g.objects[0].sprite = c.sprite;
        datawriter::RoomDesc room;
        room.name = "rm_anim";
        room.instances = {At(0, 100001)};
        g.rooms = {room};
        g.header.lastInstanceId = 100001;
        g.header.roomOrder = {0};
        ASSERT_TRUE(Load(g)) << log.text;
        GameTimer_Set(60);
        Run_GameStart();
        ASSERT_NE(nullptr, g_CurrentRoom);
        CInstance* i = g_CurrentRoom->activeInstances.head;
        ASSERT_NE(nullptr, i);
        // Drops what the game start recorded, so the animation end is the only event counted
        // below.
        g_seen.clear();
        Run_AdvanceAnimation(i);
        EXPECT_FLOAT_EQ(c.step, i->imageIndex);
        // Wrapping past the fourth frame ends the animation, as before.
        while (g_seen.empty() && i->imageIndex < 100) Run_AdvanceAnimation(i);
        // Reaching 100 without an event would also end the loop; this check catches that.
        ASSERT_EQ(1u, g_seen.size());
        EXPECT_EQ(kAnimationEnd, g_seen[0].code);
        EXPECT_LT(i->imageIndex, 4.0f);
        // Each case loads a game of its own, so the last one is ended and freed and the format
        // flag reset first.
        Run_GameEnd();
        RunnerFreeGame();
        Console_SetNewFormatGame(false);
    }
}

}  // namespace
