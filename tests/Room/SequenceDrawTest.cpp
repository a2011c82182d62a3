// The track walk of sequence drawing over test tracks: nested clip masks and the render states
// they leave, and the key a track shows at a position.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runner/Graphics/GPUState.h"
#include "runner/Run/Run_DrawSequence.h"
#include "tests/Graphics/GraphicsDeviceFixture.h"

namespace {

// What each drawing track saw: its name and the stencil reference it drew with.
std::vector<std::pair<std::string, uint32_t>> g_drawn;

// A stand-alone track tree for Sequence_DrawTracks, needing no loaded sequence. A parent owns its
// children, so dropping the root frees the tree, while Child only lends a pointer and expects an
// index below ChildCount. Draw puts nothing on the device: it logs the track's name with the
// stencil reference in force at that moment, which is how the tests see the clip level.
struct TestTrack : SequenceDrawTrack {
    TestTrack(int32_t k, std::string n = {}) : kind(k), name(std::move(n)) {}
    int32_t Kind() const override { return kind; }
    int32_t ChildCount() const override { return int32_t(children.size()); }
    SequenceDrawTrack* Child(int32_t i) const override { return children[size_t(i)].get(); }
    void Draw(float) override { g_drawn.push_back({name, GPUState_GetRenderState(GPU_RS_STENCILREF)}); }
    int32_t kind;
    std::string name;
    std::vector<std::unique_ptr<TestTrack>> children;
};

std::unique_ptr<TestTrack> Rect(const std::string& name) { return std::make_unique<TestTrack>(SEQ_TRACK_GRAPHIC, name); }

// Builds the shape the walk expects: a clip mask node holding a mask node, then a subject node,
// each around one track. These three have no name, so a Draw call on one would show up as an empty
// entry in the log.
std::unique_ptr<TestTrack> Clip(std::unique_ptr<TestTrack> mask, std::unique_ptr<TestTrack> subject)
{
    auto clip = std::make_unique<TestTrack>(SEQ_TRACK_CLIP_MASK);
    auto m = std::make_unique<TestTrack>(SEQ_TRACK_MASK);
    m->children.push_back(std::move(mask));
    auto s = std::make_unique<TestTrack>(SEQ_TRACK_SUBJECT);
    s->children.push_back(std::move(subject));
    clip->children.push_back(std::move(m));
    clip->children.push_back(std::move(s));
    return clip;
}

using SequenceDraw = gfxtest::GraphicsDeviceTest;

TEST_F(SequenceDraw, NestedClipMasksCountTheirLevelsAndPutTheStatesBack)
{
    g_drawn.clear();
    const int states[] = {30, 25, 29, 28, 24, 4, 5, 10, 11};
    std::vector<uint32_t> before;
    for (int s : states) before.push_back(GPUState_GetRenderState(s));
    // Each clip is the subject of the one outside it, so the levels run 1, 2, 3. The innermost
    // subject s3 draws at 3, the level of its own mask.
    std::unique_ptr<TestTrack> tree = Clip(Rect("m1"), Clip(Rect("m2"), Clip(Rect("m3"), Rect("s3"))));
    SequenceDrawTrack* tracks[] = {tree.get()};
    Sequence_DrawTracks(tracks, 1, 0.0f);
    // Stops the test before the fixed indexes below could read past a shorter log.
    ASSERT_GE(g_drawn.size(), 4u);
    EXPECT_EQ(g_drawn[0], (std::pair<std::string, uint32_t>{"m1", 1}));
    EXPECT_EQ(g_drawn[1], (std::pair<std::string, uint32_t>{"m2", 2}));
    EXPECT_EQ(g_drawn[2], (std::pair<std::string, uint32_t>{"m3", 3}));
    EXPECT_EQ(g_drawn[3], (std::pair<std::string, uint32_t>{"s3", 3}));
    std::vector<std::string> order;
    for (const auto& d : g_drawn) order.push_back(d.first);
    EXPECT_EQ(order, (std::vector<std::string>{"m1", "m2", "m3", "s3", "m3", "m2", "m1"}))
        << "each mask drawn again after its subject";
    std::vector<uint32_t> after;
    for (int s : states) after.push_back(GPUState_GetRenderState(s));
    // Both lists were read in the same order, so a state left changed shows as a difference at its
    // own position.
    EXPECT_EQ(after, before);
    EXPECT_EQ(Sequence_ClipMaskDepth(), 0);
}

TEST(SequenceKeys, TheKeyCoveringAPosition)
{
    // Keys at 0 (length 2), 4 (stretching to the next), 6 (length 4, ending the sequence at 10).
    const SequenceKeySpan keys[] = {{0, 2, false}, {4, 1, true}, {6, 4, false}};
    struct Case {
        float position;
        // The expected index into keys, or -1 where no key covers the position.
        int32_t key;
    } cases[] = {{0, 0}, {1.99f, 0}, {2, -1}, {3.5f, -1}, {4, 1}, {5.5f, 1}, {6, 2}, {9.99f, 2},
                 {10, 2}, {11, -1}, {-1, -1}};
    for (const Case& c : cases) EXPECT_EQ(Sequence_FindKey(keys, 3, c.position, 10.0f), c.key) << c.position;
    EXPECT_EQ(Sequence_FindKey(keys, 3, 10.0f, 12.0f), -1) << "the end of a longer sequence";
    const SequenceKeySpan last[] = {{0, 1, true}};
    EXPECT_EQ(Sequence_FindKey(last, 1, 100.0f, 5.0f), 0) << "a last key that stretches has no end";
    // The count decides, not the array: with zero keys the answer is -1, though position 1 lies
    // inside the first one.
    EXPECT_EQ(Sequence_FindKey(keys, 0, 1.0f, 10.0f), -1);
}

}  // namespace
