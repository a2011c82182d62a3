// A skeleton driven by the frame it is posed at: frame counts and track times at a rate, the
// wrap of a stepped frame, animations, skins and the animation events with their data.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "runner/Sprite/Sprite_Instance.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Skeleton/SkeletalSpriteFixture.h"

namespace {

using skeletaltest::Copy;
using skeletaltest::S;
using skeletaltest::SkeletalTest;

// Poses a skeleton at chosen frames and checks the track time, animation, skin and events that
// result. Frames become seconds at 30 a second, so the 2 s walk has 60 frames and idle has 30.
// Some tests call the CSkeletonInstance from Wear() directly; others set imageIndex and draw,
// which also runs the animation events through s_onEvent. The walk's "step" event lies at frame
// 30, so a draw at 20 followed by one at 40 crosses it.
class SkeletalFrames : public SkeletalTest {};

TEST_F(SkeletalFrames, AtThirtyATwoSecondAnimationHasSixtyFramesAndFramesSetTheTrackTime)
{
    CSkeletonInstance* s = Wear();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Instance_GetImageNumber(inst), 60);
    EXPECT_FLOAT_EQ(s->GetFrameCount(Sprite_Get(inst->spriteIndex), 0), 60);
    EXPECT_EQ(s->GetAnimationFrames("walk"), 60);
    EXPECT_EQ(s->GetAnimationFrames("idle"), 30);
    // Past the end the frame wraps: 75 - 60 = 15, and 15 / 30 = 0.5 s.
    s->SetFrame(0, 75);
    EXPECT_FLOAT_EQ(TrackTime(s), 0.5f);
    EXPECT_FLOAT_EQ(s->GetTrackFrame(0), 15);
    EXPECT_TRUE(s->dirty);
}

TEST_F(SkeletalFrames, SteppedFramesWrapTheShortWayRound)
{
    constexpr float kStep = 2.0f / 60;  // one frame of the 2 s walk
    struct Case {
        const char* what;
        std::vector<float> before;  // poses that set the direction
        float from, to, advance;
    };
    // After rising frames, 59 to 0 is one frame forward and the track time runs on instead of
    // falling back by 59 frames. After falling frames, 0 to 59 is one frame back. With no
    // direction known, 0 to 59 is taken as it stands, 59 frames or about 1.97 s.
    const Case cases[] = {
        {"forward over the end", {57, 58}, 59, 0, kStep},
        {"backward over the start", {2, 1}, 0, 59, -kStep},
        {"no earlier direction", {}, 0, 59, 59 * kStep},
        {"backward inside", {10}, 9, 8, -kStep},
    };
    for (const Case& c : cases) {
        // Worn anew for each case, since a direction left from the case before would spoil the one
        // that needs none.
        CSkeletonInstance* s = Wear();
        for (float f : c.before) s->Pose(f, 50, 50, 1, 1, 0, nullptr, nullptr);
        s->Pose(c.from, 50, 50, 1, 1, 0, nullptr, nullptr);
        const float t = TrackTime(s);
        s->Pose(c.to, 50, 50, 1, 1, 0, nullptr, nullptr);
        EXPECT_NEAR(TrackTime(s) - t, c.advance, 1e-4) << c.what;
    }
}

TEST_F(SkeletalFrames, AnimationsAnswerWhetherTheyAreMixedIn)
{
    CSkeletonInstance* s = Wear();
    // Set by hand so that the reset by SetAnimation shows.
    s->lastFrame = 12;
    EXPECT_FALSE(s->SetAnimation("idle"));
    EXPECT_EQ(s->lastFrame, 0);
    EXPECT_STREQ(s->GetAnimationName(0), "idle");
    // The mix is for idle to walk, so the change to walk answers true, while the earlier change to
    // idle, with no mix set, answered false.
    s->SetMix("idle", "walk", 0.5f);
    EXPECT_TRUE(s->SetAnimation("walk"));
    // An unknown name answers false and leaves the walk playing.
    EXPECT_FALSE(s->SetAnimation("missing"));
    EXPECT_STREQ(s->GetAnimationName(0), "walk");
    EXPECT_FALSE(s->SetAnimationOnTrack("idle", 1));
    EXPECT_STREQ(s->GetAnimationName(1), "idle");
    s->ClearTrack(1);
    // Nothing was ever put on track 7; clearing it must do no harm.
    s->ClearTrack(7);
    EXPECT_STREQ(s->GetAnimationName(1), "");
    EXPECT_FLOAT_EQ(s->GetAnimationDuration("missing"), 0);
    EXPECT_NE(log.text.find("WARNING: Could not find animation \"missing\"\n"), std::string::npos);
}

TEST_F(SkeletalFrames, TheWornSkinKeepsItsAttachmentsAnotherGoesBackToSetup)
{
    CSkeletonInstance* s = Wear();
    s->SetAttachment("body", nullptr, false);
    // The skin already worn, so the emptied slot stays empty. Changing to "alt" below brings the
    // setup attachment back.
    s->SetSkin("default");
    EXPECT_STREQ(s->GetSlotAttachmentName("body"), "");
    s->SetSkin("alt");
    EXPECT_STREQ(s->GetSkinName(), "alt");
    EXPECT_STREQ(s->GetSlotAttachmentName("body"), "body");
    s->SetAttachment("arm", "body", false);
    EXPECT_STREQ(s->GetSlotAttachmentName("arm"), "arm") << "no skin has body in the arm slot";
    EXPECT_EQ(s->FindAttachment("arm", "body"), nullptr);
    EXPECT_STREQ(s->FindAttachment("body", "body"), "body");
}

TEST_F(SkeletalFrames, TheImageIndexFollowsAChangedFrameCount)
{
    CSkeletonInstance* s = Wear();
    inst->imageIndex = 30;
    EXPECT_FLOAT_EQ(Instance_GetImageIndex(inst), 30);
    s->SetAnimation("idle");
    // The index keeps its share of the animation: 30 of 60 frames becomes 15 of 30.
    EXPECT_FLOAT_EQ(Instance_GetImageIndex(inst), 15) << "half as many frames";
}

// Each event's data map as text, read while the event runs.
std::map<std::string, std::string> ReadMap(int32_t index)
{
    // A copy, because the data map is gone once the event has returned. An index without a map
    // gives an empty result.
    std::map<std::string, std::string> out;
    CDS_Map* m = DsMap_Get(index);
    if (!m) return out;
    for (CDS_MapNode* n = m->FirstNode(); n; n = m->NextNode(n)) {
        const RValue* v = &n->entry.value;
        out[RValue_GetStringOrEmpty(&n->entry.key)] =
            RValue_GetKind(v) == KIND_STRING ? RValue_GetStringOrEmpty(v) : std::to_string(RValue_ToReal(v));
    }
    return out;
}

TEST_F(SkeletalFrames, AnEventCrossedWhileDrawingRunsOther59WithItsData)
{
    Wear();
    std::vector<std::map<std::string, std::string>> seen;
    int updates = 0;
    s_onEvent = [&](CInstance* i, int32_t subtype) {
        EXPECT_EQ(i, inst);
        if (subtype == OTHER_ANIMATION_UPDATE) ++updates;
        if (subtype == OTHER_ANIMATION_EVENT) seen.push_back(ReadMap(g_BuiltinFrame.eventData));
    };
    inst->imageIndex = 20;
    Call("draw_self", {}, inst);
    // Going from the start to frame 20 does not reach the event at 30; the next draw, at 40,
    // crosses it once.
    EXPECT_TRUE(seen.empty());
    inst->imageIndex = 40;
    Call("draw_self", {}, inst);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["name"], "step");
    EXPECT_EQ(seen[0]["track"], "0.000000");
    EXPECT_EQ(seen[0]["integer"], "7.000000");
    EXPECT_EQ(seen[0]["float"], "0.500000");
    EXPECT_EQ(seen[0]["string"], "left");
    EXPECT_EQ(g_BuiltinFrame.eventData, -1);
    // One update for each of the two draws, whether or not an event was crossed.
    EXPECT_EQ(updates, 2);
    int32_t slots = 0;
    EXPECT_EQ(DsMap_CountLive(&slots), 0) << "the event's map is freed";
}

TEST_F(SkeletalFrames, TheEventDataMapGoesAlsoWhenTheEventRaises)
{
    Wear();
    s_onEvent = [](CInstance*, int32_t subtype) {
        if (subtype == OTHER_ANIMATION_EVENT) throw std::runtime_error("raised");
    };
    inst->imageIndex = 20;
    Call("draw_self", {}, inst);
    inst->imageIndex = 40;
    // The raise passes out through the draw, so the map and eventData must be cleaned up on that
    // way out too.
    EXPECT_THROW(Call("draw_self", {}, inst), std::runtime_error);
    EXPECT_EQ(g_BuiltinFrame.eventData, -1);
    int32_t slots = 0;
    EXPECT_EQ(DsMap_CountLive(&slots), 0);
    // The exception left draw_self before its end, so the test clears this global for those that
    // follow.
    Draw_SkeletonInstance = nullptr;
}

TEST_F(SkeletalFrames, ASpriteChangeInsideEitherEventWaitsUntilThePoseReturns)
{
    for (int32_t subtype : {OTHER_ANIMATION_UPDATE, OTHER_ANIMATION_EVENT}) {
        Wear();
        s_onEvent = [&](CInstance* i, int32_t t) {
            if (t == subtype) i->SetSpriteIndex(-1);
        };
        inst->imageIndex = 20;
        Call("draw_self", {}, inst);
        // With the update event the first draw has already taken the sprite away. The animation
        // event needs a second draw that crosses frame 30.
        if (inst->spriteIndex >= 0) {
            inst->imageIndex = 40;
            Call("draw_self", {}, inst);
        }
        EXPECT_EQ(inst->spriteIndex, -1) << subtype;
        EXPECT_EQ(inst->skeleton, nullptr) << subtype;
        EXPECT_FALSE(Drawn().empty()) << "the pose in progress still drew, " << subtype;
        // The handler refers to this pass's subtype, so it must not outlive the pass.
        s_onEvent = nullptr;
    }
}

}  // namespace
