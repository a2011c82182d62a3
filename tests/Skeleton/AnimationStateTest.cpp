/*
 * Plays the fixture skeleton's "walk" and "idle" animations and checks both the resulting pose and
 * the events reported on the way. One test samples an animation straight onto the skeleton; the
 * others go through an animation state, where update advances time and apply then poses the
 * skeleton and delivers events. A listener reaches the fixture's list through the state's
 * rendererObject, so that pointer has to be set before the first animation starts. Expected angles
 * are the setup rotation plus the keyed angle.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Skeleton/SkeletonFixture.h"

namespace {

using namespace skeleton_test;

// A copy of what a callback reported, so the tests can inspect it after the entry and event it
// came from are gone.
struct Heard {
    spEventType type;
    std::string name;
    int intValue;
    float floatValue;
    std::string stringValue;
    float trackTime;
};

// Expects rendererObject to point at a vector of Heard, as SetUp arranges; with anything else
// there the cast below would be wrong.
void Listen(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event)
{
    auto* heard = static_cast<std::vector<Heard>*>(state->rendererObject);
    Heard h{type, "", 0, 0, "", entry->trackTime};
    // Only some notifications carry an event; for the rest, such as start and complete, the name
    // stays empty and the values stay 0.
    if (event) {
        h.name = event->data->name.c_str();
        h.intValue = event->intValue;
        h.floatValue = event->floatValue;
        h.stringValue = event->stringValue.c_str();
    }
    heard->push_back(h);
}

// Members are built in declaration order, which matters here: the skeleton and the state data need
// the loaded data, and the state needs its state data.
struct SkeletonAnimationTest : ::testing::Test {
    Loaded loaded;
    SkeletonPtr skeleton{spSkeleton_create(loaded.data.get())};
    spAnimationStateData* stateData = spAnimationStateData_create(loaded.data.get());
    spAnimationState* state = spAnimationState_create(stateData);
    std::vector<Heard> heard;

    void SetUp() override
    {
        state->listener = Listen;
        state->rendererObject = &heard;
    }
    void TearDown() override
    {
        // The state goes before the state data it was created from. Both are released here because
        // they are raw pointers, while heard is still alive for a listener to write to.
        spAnimationState_dispose(state);
        spAnimationStateData_dispose(stateData);
    }
    spBone* bone(const char* name) { return spSkeleton_findBone(skeleton.get(), name); }
    // Keeps the order of arrival and drops the start, complete and other lifecycle notifications.
    std::vector<Heard> events() const
    {
        std::vector<Heard> out;
        for (const Heard& h : heard)
            if (h.type == SP_ANIMATION_EVENT) out.push_back(h);
        return out;
    }
};

TEST_F(SkeletonAnimationTest, TimelinesSampleLinearAndSteppedKeys)
{
    // The arm gains 45 degrees a second, so 0.5 s gives 22.5 and 1.5 s gives 67.5. The hand's x
    // grows by 2 a second from 12, and the body's alpha falls by 0.5 a second.
    const spAnimation* walk = spSkeletonData_findAnimation(loaded.data.get(), "walk");
    const struct {
        float time;
        float arm, hand, handX;
        bool bodyShown;
        float bodyAlpha;
    } rows[] = {
        // Setup rotation 30 under the keyed angle; the hand holds its stepped 10 until 2 s.
        {0, 30, 10, 12, true, 1},
        {0.5f, 30 + 22.5f, 10, 13, true, 0.75f},
        {1.5f, 30 + 67.5f, 10, 15, false, 0.25f},
        {2, 30 + 90, 50, 16, false, 0},
        {3, 30 + 90, 50, 16, false, 0}, // past the end, not looping: the last key holds
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.time);
        // Each row starts from the setup pose, so a value left by the previous row can't make the
        // next one pass.
        spSkeleton_setToSetupPose(skeleton.get());
        spAnimation_apply(walk, skeleton.get(), -1, row.time, false, nullptr, 1);
        EXPECT_NEAR(bone("arm")->rotation, row.arm, 1e-4);
        EXPECT_NEAR(bone("hand")->rotation, row.hand, 1e-4);
        EXPECT_NEAR(bone("hand")->x, row.handX, 1e-4);
        spSlot* body = spSkeleton_findSlot(skeleton.get(), "body");
        EXPECT_EQ(body->attachment != nullptr, row.bodyShown);
        EXPECT_NEAR(body->color.a, row.bodyAlpha, 1e-5);
    }
}

TEST_F(SkeletonAnimationTest, ALoopingTrackFiresItsEventKeyOnEveryPass)
{
    spTrackEntry* entry = spAnimationState_setAnimationByName(state, 0, "walk", 1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->animation->duration, 2);
    EXPECT_EQ(entry->mixDuration, 0);
    // Sixteen quarter-second steps add up to 4 s, two passes of the 2 s animation. 0.25 is exact
    // in binary, so the track times below can be compared for equality.
    for (int i = 0; i < 16; ++i) {
        spAnimationState_update(state, 0.25f);
        spAnimationState_apply(state, skeleton.get());
    }
    std::vector<Heard> fired = events();
    ASSERT_EQ(fired.size(), 2u);
    for (const Heard& h : fired) {
        EXPECT_EQ(h.name, "step");
        EXPECT_EQ(h.intValue, 7);
        EXPECT_EQ(h.floatValue, 0.5f);
        EXPECT_EQ(h.stringValue, "left");
    }
    // The key sits 1 s into the animation, so the second pass reaches it at 2 + 1 = 3. Track time
    // keeps growing and doesn't wrap with the loop.
    EXPECT_EQ(fired[0].trackTime, 1);
    EXPECT_EQ(fired[1].trackTime, 3);
    EXPECT_EQ(entry->trackTime, 4);
    EXPECT_EQ(heard.front().type, SP_ANIMATION_START);
    int completes = 0;
    for (const Heard& h : heard) completes += h.type == SP_ANIMATION_COMPLETE;
    // The passes end at 2 s and 4 s, and the second end counts although the track stops exactly on
    // it.
    EXPECT_EQ(completes, 2);

    // One long step crosses several passes: one event per pass.
    heard.clear();
    // The track goes from 4 s to 10 s and passes the key at 5, 7 and 9.
    spAnimationState_update(state, 6);
    spAnimationState_apply(state, skeleton.get());
    EXPECT_EQ(events().size(), 3u);
}

TEST_F(SkeletonAnimationTest, ASecondAnimationCrossFadesOverItsMix)
{
    spAnimationStateData_setMixByName(stateData, "walk", "idle", 0.2f);
    spAnimationStateData_setMixByName(stateData, "walk", "gone", 1); // ignored
    spAnimationState_setAnimationByName(state, 0, "walk", 1);
    // Walk poses the skeleton once before idle replaces it, so there is an applied animation to
    // fade from.
    spAnimationState_apply(state, skeleton.get());
    spTrackEntry* idle = spAnimationState_setAnimationByName(state, 0, "idle", 1);
    ASSERT_NE(idle, nullptr);
    EXPECT_FLOAT_EQ(idle->mixDuration, 0.2f);
    ASSERT_NE(idle->mixingFrom, nullptr);

    spAnimationState_update(state, 0.1f);
    spAnimationState_apply(state, skeleton.get());
    // Walk at 0.1 s is 4.5 degrees, idle 40: half way between them, over the setup 30.
    EXPECT_NEAR(bone("arm")->rotation, 30 + (4.5f + 40) / 2, 1e-3);

    // The fade has now run 0.1 + 0.15 = 0.25 s, past its 0.2 s, so update alone lets go of walk
    // and the next apply shows idle's full 40 degrees over 30.
    spAnimationState_update(state, 0.15f);
    EXPECT_EQ(idle->mixingFrom, nullptr);
    spAnimationState_apply(state, skeleton.get());
    EXPECT_NEAR(bone("arm")->rotation, 70, 1e-4);

    // Without a mix the new animation replaces the old at once.
    spTrackEntry* walk = spAnimationState_setAnimationByName(state, 0, "walk", 0);
    // Mixes are set per direction: walk to idle has 0.2 s, but idle to walk was not given one.
    EXPECT_EQ(walk->mixDuration, 0);
    EXPECT_EQ(walk->mixingFrom, nullptr);
    EXPECT_EQ(spAnimationState_setAnimationByName(state, 0, "gone", 0), nullptr);
    // A failed lookup leaves the running entry on its track.
    EXPECT_EQ(spAnimationState_getCurrent(state, 0), walk);
}

TEST_F(SkeletonAnimationTest, AClearedTrackNoLongerApplies)
{
    // Track 0 is left empty on purpose: a higher track works without the ones below it.
    spAnimationState_setAnimationByName(state, 1, "idle", 1);
    EXPECT_EQ(spAnimationState_getCurrent(state, 0), nullptr);
    // The result tells whether any track was applied: 1 here, 0 once the track is cleared.
    EXPECT_EQ(spAnimationState_apply(state, skeleton.get()), 1);
    EXPECT_NEAR(bone("arm")->rotation, 70, 1e-4);
    spAnimationState_clearTrack(state, 1);
    spAnimationState_clearTrack(state, 7); // no such track: nothing happens
    EXPECT_EQ(spAnimationState_getCurrent(state, 1), nullptr);
    // Clearing a track doesn't touch the skeleton, so the arm would stay at 70 without this reset
    // and the last check would prove nothing.
    spSkeleton_setBonesToSetupPose(skeleton.get());
    EXPECT_EQ(spAnimationState_apply(state, skeleton.get()), 0);
    EXPECT_NEAR(bone("arm")->rotation, 30, 1e-4);
    EXPECT_EQ(heard.back().type, SP_ANIMATION_DISPOSE);
}

// A listener that clears its own track from inside an event must not pull the entry from
// under the state.
void ClearOnEvent(spAnimationState* state, spEventType type, spTrackEntry*, spEvent*)
{
    if (type == SP_ANIMATION_EVENT) spAnimationState_clearTrack(state, 0);
}

// The first apply delivers the event from inside the state's own processing, and the listener
// empties the track at that moment. The second apply has to find nothing left to play.
TEST_F(SkeletonAnimationTest, AListenerMayClearItsTrackWhileEventsArrive)
{
    state->listener = ClearOnEvent;
    spAnimationState_setAnimationByName(state, 0, "idle", 1);
    spAnimationState_apply(state, skeleton.get()); // "land" at 0 fires and clears
    EXPECT_EQ(spAnimationState_getCurrent(state, 0), nullptr);
    EXPECT_EQ(spAnimationState_apply(state, skeleton.get()), 0);
}

} // namespace
