// The track evaluation tree: world positions through group tracks, merged colours, when the
// parameter pass runs, apply-once values, which tracks get nodes, parameter names, and the
// evaluation path's hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "runner/Graphics/Matrix.h"
#include "runner/Sequence/TrackEvalNode.h"
#include "tests/Sequence/TrackTreeTestUtil.h"

namespace {
using namespace seqroom;

class TrackEvalTest : public TrackTreeFixture {};

TEST_F(TrackEvalTest, ATrackUnderAGroupIsPlacedByBothAndTheParentOriginShiftsOnlyTheParent)
{
    // Trait 0 gives 100 + 10 = 110 and 0 + 20 = 20, so the group's origin does not move the child.
    // Trait 1 also takes the group's origin of 5 off both axes, which gives 105 and 15.
    struct Case {
        int32_t traits;
        float x, y;
    } cases[] = {{0, 110, 20}, {1, 105, 15}};
    for (const Case& c : cases) {
        // Evaluate creates an instance only when this is null, so clearing it gives each case its
        // own node tree instead of nodes built for the previous sequence.
        instance = nullptr;
        CSequenceBaseTrack* sprite = Under(new CSequenceGraphicTrack(), {Parameter(TRACK_PARAM_POSITION, {10, 20})});
        CSequenceBaseTrack* group = Under(new CSequenceGroupTrack(), {Parameter(TRACK_PARAM_POSITION, {100, 0}),
                                                                      Parameter(TRACK_PARAM_ORIGIN, {5, 5}), sprite});
        group->traits = c.traits;
        Evaluate(SequenceOf({group}), 1);
        const TrackEvalNode* child = instance->activeTracks->firstChild;
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->track, sprite);
        const auto [x, y] = WorldPosition(child);
        EXPECT_FLOAT_EQ(x, c.x) << "traits " << c.traits;
        EXPECT_FLOAT_EQ(y, c.y) << "traits " << c.traits;
    }
}

TEST_F(TrackEvalTest, AColourMultiplyCombinesWithTheParentsAndKeepsRed)
{
    // Alpha in the top byte, red in the low one.
    CSequenceBaseTrack* sprite = Under(new CSequenceGraphicTrack(), {Colour(TRACK_PARAM_BLEND_MULTIPLY, 0xFF0000FFu)});
    CSequenceBaseTrack* plain = new CSequenceGraphicTrack();
    CSequenceBaseTrack* group =
        Under(new CSequenceGroupTrack(), {Colour(TRACK_PARAM_BLEND_MULTIPLY, 0x80FFFFFFu), sprite, plain});
    Evaluate(SequenceOf({group}), 1);
    const TrackEvalNode* red = instance->activeTracks->firstChild;
    // The child's 0xFF0000FF has full alpha and red with no green or blue, so multiplying by the
    // group's white leaves the colour as it was. Only alpha changes: 0x80 is 128 of 255, about
    // 0.502, hence the tolerance of 0.003 around one half.
    EXPECT_FLOAT_EQ(red->multiply[0], 1);
    EXPECT_FLOAT_EQ(red->multiply[1], 0);
    EXPECT_FLOAT_EQ(red->multiply[2], 0);
    EXPECT_NEAR(red->multiply[3], 0.5f, 0.003f);
    // Without a colour of its own the child takes the parent's.
    const TrackEvalNode* other = red->next;
    EXPECT_FLOAT_EQ(other->multiply[0], 1);
    EXPECT_NEAR(other->multiply[3], 0.5f, 0.003f);
    EXPECT_TRUE(other->valueFlags & TRACK_VALUE_COLOUR_MULTIPLY);
}

TEST_F(TrackEvalTest, AStillHeadRunsNoParameterPassAndForcingTheParentReachesEverySubTrack)
{
    CSequenceBaseTrack* a = Under(new CSequenceGraphicTrack(), {Parameter(TRACK_PARAM_ORIGIN, {1, 1})});
    CSequenceBaseTrack* b = Under(new CSequenceGroupTrack(), {Under(new CSequenceGraphicTrack(), {})});
    CSequenceBaseTrack* group = Under(new CSequenceGroupTrack(), {Parameter(TRACK_PARAM_ORIGIN, {2, 2}), a, b});
    CSequence* sequence = SequenceOf({group});
    Evaluate(sequence, 3);
    TrackEvalNode* top = instance->activeTracks;
    // The order is the group, a, b and then the track nested under b. The origins expected below
    // follow the same order, so the last entry shows whether a forced pass gets two levels down.
    std::vector<TrackEvalNode*> nodes = {top, top->firstChild, top->firstChild->next, top->firstChild->next->firstChild};
    for (TrackEvalNode* n : nodes) {
        ASSERT_NE(n, nullptr);
        // What a script sets lasts until the next parameter pass.
        n->xorigin = 99;
    }
    // The head and the instance are the same as before, so the nodes are reused and the 99 written
    // by hand must survive.
    Evaluate(sequence, 3);
    for (TrackEvalNode* n : nodes) EXPECT_EQ(n->xorigin, 99) << "no pass while the head stays";
    // Only the group and a have an origin parameter. The other two nodes must fall from 99 back to
    // 0, so a pass also resets values that no parameter track supplies.
    Evaluate(sequence, 3, true);
    const float expected[] = {2, 1, 0, 0};
    for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i]->xorigin, expected[i]) << "node " << i;
    EXPECT_EQ(top->firstChild->next->firstChild->lastHead, 3);
}

TEST_F(TrackEvalTest, AnApplyOnceValueIsHeldBackAfterItsFirstPassButTheOriginNever)
{
    // Both parameters run linearly from key 0 to key 10 and both are marked apply-once. At head 5
    // the position would be 50 if it were still applied, while the origin is 5 as usual.
    CSequenceBaseTrack* sprite = Under(new CSequenceGraphicTrack(),
                                       {Parameter(TRACK_PARAM_POSITION, {0, 0}, {100, 100}, true),
                                        Parameter(TRACK_PARAM_ORIGIN, {0, 0}, {10, 10}, true)});
    CSequence* sequence = SequenceOf({sprite});
    Evaluate(sequence, 0);
    // The pointer is kept across the later evaluations, which relies on the same instance reusing
    // its node for the same track.
    const TrackEvalNode* node = instance->activeTracks;
    EXPECT_FLOAT_EQ(node->posx, 0);
    Evaluate(sequence, 5);
    EXPECT_FLOAT_EQ(node->posx, 0) << "held back";
    // Holding back does more than keep the old number: the flag is cleared too, so the node no
    // longer reports a position from this pass.
    EXPECT_FALSE(node->valueFlags & TRACK_VALUE_POSITION);
    EXPECT_FLOAT_EQ(node->xorigin, 5);
    Evaluate(sequence, 8);
    EXPECT_FLOAT_EQ(node->xorigin, 8);
}

TEST_F(TrackEvalTest, DisabledAndParameterTracksGetNoNode)
{
    CSequenceBaseTrack* disabled = new CSequenceGroupTrack();
    disabled->SetTag(new TrackTag(TRACK_TAG_DISABLE));
    CSequenceBaseTrack* shown = new CSequenceGroupTrack();
    // The one track that should get a node comes last, so the evaluation has to step over three
    // others without stopping or leaving an empty node in the list.
    Evaluate(SequenceOf({Parameter(TRACK_PARAM_POSITION, {1, 1}), disabled, new CSequenceBoolTrack(), shown}), 1);
    ASSERT_NE(instance->activeTracks, nullptr);
    EXPECT_EQ(instance->activeTracks->track, shown);
    EXPECT_EQ(instance->activeTracks->next, nullptr);
}

TEST_F(TrackEvalTest, AParameterTracksNameGivesItsIdWithoutRegardToCase)
{
    const struct {
        const char* name;
        int32_t id;
    } cases[] = {{"Position", 14}, {"POSITION", 14}, {"scale", 15},       {"Blend_Multiply", 10},
                 {"image_blend", 20}, {"image_angle", 19}, {"origin", 16}, {"mask", 12},
                 {"width", 0},       {"positions", 0},   {nullptr, 0}};
    CSequenceRealTrack track;
    for (const auto& c : cases) {
        // No name maps to 99, so an unknown or missing name passes only if the call writes 0
        // itself and does not leave the old id in place.
        track.subType = 99;
        // The track holds its own copy of the name, so the copy from the previous round is
        // released before the pointer is replaced.
        MEM_FREE(track.name);
        track.name = c.name ? String_Duplicate(c.name) : nullptr;
        ParameterTrack_SetSubTypeFromName(&track);
        EXPECT_EQ(track.subType, c.id) << (c.name ? c.name : "(no name)");
    }
}

TEST(TrackPathTest, TheHashFoldsEachWordAndShiftsItByItsPlace)
{
    // A word's place shifts its bits down: 1 in the first place and 4 in the third both give
    // 16777216. In {1, 2} both words land on that same bit and cancel, so this path has the same
    // hash as the empty one. Equal hashes therefore do not prove equal paths.
    const struct {
        std::vector<TrackPathWord> words;
        int32_t hash;
    } cases[] = {
        {{}, 0},
        {{1}, 16777216},
        {{0x80000000u}, 16777216},
        {{1, 2}, 0},
        {{0xFFFFFFFFu}, 2147483647},
        {{0, 0, 4}, 16777216},
        {std::vector<TrackPathWord>(26, 1), 33554430},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackPath_Hash(int32_t(c.words.size()), c.words.data()), c.hash) << c.words.size() << " words";
    // This is not a template, so the branch is compiled even where words are narrower. The
    // explicit conversions keep the wide constants from being narrowing errors inside the braces.
    if constexpr (sizeof(TrackPathWord) == 8) {
        // Low and high halves cancel; the path still differs by its whole word.
        const TrackPathWord wide[] = {TrackPathWord(0x100000001ull)}, zero[] = {0};
        EXPECT_EQ(TrackPath_Hash(1, wide), 0);
        EXPECT_FALSE(TrackPath_Equal(1, wide, 1, zero));
        const TrackPathWord three[] = {0x12345678u, 0x9ABCDEF0u, TrackPathWord(0x0FEDCBA987654321ull)};
        EXPECT_EQ(TrackPath_Hash(3, three), 586846262);
    }
    // The counts decide how much is compared: with 2 and 2 the third word of b is not looked at,
    // while 2 against 3 differs although the shared words match.
    const TrackPathWord a[] = {1, 2}, b[] = {1, 2, 3};
    EXPECT_TRUE(TrackPath_Equal(2, a, 2, b));
    EXPECT_FALSE(TrackPath_Equal(2, a, 3, b));
}

}  // namespace
