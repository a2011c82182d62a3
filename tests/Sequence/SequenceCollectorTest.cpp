// Sequence graphs under the collector: kept alive through what each object marks, freed whole
// once nothing holds them.
#include <gtest/gtest.h>

#include <vector>

#include "runner/Run/StartUp.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/Sequence.h"
#include "tests/Code/GCTestUtil.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/EveryBuiltin.h"

namespace {

class SequenceCollectorTest : public GCFixture {
protected:
    // The prototypes belong to the collector they were made under.
    void SetUp() override
    {
        Runner_ForgetCachedPrototypes();
        GCFixture::SetUp();
    }
    void TearDown() override
    {
        Sequence_FreeAll();
        GCFixture::TearDown();
        Runner_ForgetCachedPrototypes();
    }
};

TEST_F(SequenceCollectorTest, AnInstanceKeepsItsSequenceGraphUntilDropped)
{
    const int32_t tracksBefore = Track_CountLive();
    CSequence* sequence = Sequence_Create();
    CSequenceRealTrack* track = new CSequenceRealTrack();
    CSequenceGroupTrack* group = new CSequenceGroupTrack();
    CSequenceSpriteFramesTrack* sub = new CSequenceSpriteFramesTrack();
    group->firstSubTrack = group->lastSubTrack = sub;
    sub->parent = group;
    GC_WriteBarrier(group, sub);
    GC_WriteBarrier(sub, group);
    Value tracks = MakeArray({RValue_Object(track), RValue_Object(group)});
    Sequence_SetTracks(sequence, &tracks.v, ARRAY_NO_INDEX);
    tracks = Value();

    CRealTrackKey* payload = new CRealTrackKey();
    CAnimCurve* embedded = new CAnimCurve();
    payload->embeddedCurve = embedded;
    GC_WriteBarrier(payload, embedded);
    auto* channels = new KeyframeChannelMap(1);
    channels->Insert(0, payload);
    ASSERT_TRUE(Keyframe_Add(track->keyframeStore, 2, 1, false, false, channels));
    Keyframe* first = track->keyframeStore->keyframes[0];

    CSequenceInstance* instance = SequenceInstance_Create();
    instance->sequenceId = sequence->index;
    // Only the instance holds the sequence now: the table alone keeps nothing alive.
    ObjectContainer_Remove(sequence);

    const std::vector<QBObjectBase*> graph = {sequence, sequence->moments, track, track->keyframeStore, first, payload,
                                              embedded, group, sub};
    std::vector<CWeakRef*> watches;
    for (QBObjectBase* o : graph) watches.push_back(Watch(o));
    for (int generation : {0, 1, 4}) GC_Collect(generation);
    for (size_t i = 0; i < graph.size(); ++i) EXPECT_FALSE(Freed(watches[i])) << i;

    // The store is old now; a keyframe added to it just before a young collection survives it.
    ASSERT_GT(track->keyframeStore->generation, 0);
    ASSERT_TRUE(Keyframe_Add(track->keyframeStore, 6, 1, false, false, nullptr));
    CWeakRef* added = Watch(track->keyframeStore->keyframes[1]);
    GC_Collect(0);
    EXPECT_FALSE(Freed(added));
    EXPECT_EQ(Track_CountLive(), tracksBefore + 3);

    g_SequenceInstanceTable.Remove(instance);
    ObjectContainer_Remove(instance);
    Sequence_Destroy(sequence);
    GC_Collect(4);
    for (size_t i = 0; i < graph.size(); ++i) EXPECT_TRUE(Freed(watches[i])) << i;
    EXPECT_TRUE(Freed(added));
    EXPECT_EQ(Track_CountLive(), tracksBefore);
    EXPECT_EQ(g_SequenceTable.live, 0);
}

TEST_F(SequenceCollectorTest, TableCurvesNamedByKeysStayWhileTheKeyLives)
{
    CAnimCurve* curve = AnimCurve_Create();
    CRealTrackKey* key = new CRealTrackKey();
    key->curveId = curve->id;
    Root("key", key);
    // Out of the container, the curve lives through the key that names it.
    ObjectContainer_Remove(curve);
    CWeakRef* watch = Watch(curve);
    GC_Collect(4);
    EXPECT_FALSE(Freed(watch));
    EXPECT_TRUE(AnimCurve_IsInTable(curve));
    Unroot("key");
    GC_Collect(4);
    EXPECT_TRUE(Freed(watch));
    // A freed curve leaves its slot.
    EXPECT_EQ(AnimCurve_Get(0), nullptr);
    EXPECT_EQ(g_AnimCurveTable.live, 0);
}

// What animcurve_channel_new and animcurve_point_new answer joins no table: a script value is
// all that keeps it, and once that goes the collector frees it (and LeakSanitizer sees nothing).
TEST_F(SequenceCollectorTest, ChannelsAndPointsMadeByScriptLiveOnlyThroughTheirValues)
{
    RegisterEveryBuiltinAsNewerGame();
    for (const char* maker : {"animcurve_channel_new", "animcurve_point_new"}) {
        SCOPED_TRACE(maker);
        RValue made = RValue_Undefined();
        CallBuiltinByName(maker, &made, nullptr, nullptr, 0, nullptr);
        ASSERT_EQ(RValue_GetKind(&made), KIND_OBJECT);
        QBObjectBase* object = made.pObj;
        Root("made", object);
        RValue_Free(&made);
        CWeakRef* watch = Watch(object);
        GC_Collect(4);
        EXPECT_FALSE(Freed(watch));
        Unroot("made");
        GC_Collect(4);
        EXPECT_TRUE(Freed(watch));
    }
    Function_Clear();
}
}  // namespace
