// The data file's curves through the runner's chunk walk.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runner/Sequence/AnimCurve.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/ChunkWriters.h"

using namespace datawriter;

namespace {

// Between them the curves cover channel types 0, 1 and 2, a curve and a channel without a name, a
// channel without points and a curve without channels. The damage cases count byte offsets into
// the first curve and its first channel, so a change to "curve_ease" must keep those offsets true.
std::vector<AnimCurveDesc> ThreeCurves()
{
    CurveChannelDesc ease{"x", 1, 8, {{0, 0}, {0.5f, 0.8f}, {1, 1}}};
    CurveChannelDesc bend{"", 2, 16, {{0, 0, 0, 0, 0.2f, 0.5f}, {1, 1, -0.3f, 0.1f, 0, 0}}};
    CurveChannelDesc flat{"y", 0, 16, {}};
    return {{"curve_ease", {ease, flat}}, {"", {bend}}, {"curve_empty", {}}};
}

// Starts each test from an empty curve table, so that the ids of loaded curves can be told
// beforehand, and collects the loader's messages in a log.
class AnimCurveLoadTest : public LoadLogFixture {
protected:
    void SetUp() override
    {
        // A live curve here was left behind by an earlier test. It has to be caught before Clear,
        // which would hide it.
        ASSERT_EQ(g_AnimCurveTable.live, 0);
        g_AnimCurveTable.Clear();
        LoadLogFixture::SetUp();
    }

    // The header chunk is written first, then whatever the callback adds, and Finish gives the
    // bytes of the complete file for loading from memory.
    static std::vector<uint8_t> Build(const std::function<void(DataWriter&)>& chunks)
    {
        DataWriter w;
        WriteGen8(w, GameHeaderDesc{});
        chunks(w);
        return w.Finish();
    }

    LoadSandbox sandbox;
};

// Compares a loaded curve with its description field by field. A null name and an empty one count
// as the same. The counts are asserted, not just expected, because the loops index the description
// with them.
void ExpectAsWritten(const CAnimCurve* curve, const AnimCurveDesc& desc)
{
    EXPECT_EQ(std::string(curve->name ? curve->name : ""), desc.name);
    EXPECT_EQ(curve->fromDataFile, 1);
    ASSERT_EQ(curve->channelCount, int32_t(desc.channels.size()));
    for (int32_t c = 0; c < curve->channelCount; ++c) {
        const CAnimCurveChannel* channel = curve->channels[c];
        const CurveChannelDesc& want = desc.channels[c];
        EXPECT_EQ(std::string(channel->name ? channel->name : ""), want.name);
        EXPECT_EQ(channel->type, want.type);
        EXPECT_EQ(channel->iterations, want.iterations);
        ASSERT_EQ(channel->pointCount, int32_t(want.points.size()));
        for (int32_t i = 0; i < channel->pointCount; ++i) {
            const CCurvePoint* p = channel->points[i];
            const CurvePointDesc& q = want.points[i];
            EXPECT_EQ(p->kind, OBJECT_KIND_CURVE_POINT);
            // All six numbers are compared exactly, with no tolerance, as they are stored and read
            // back without arithmetic. Putting them in vectors makes a failure print the whole
            // point.
            EXPECT_EQ(std::vector<float>({p->posx, p->value, p->inDx, p->inDy, p->outDx, p->outDy}),
                      std::vector<float>({q.posx, q.value, q.inDx, q.inDy, q.outDx, q.outDy}));
        }
    }
}

TEST_F(AnimCurveLoadTest, CurvesTakeTheSlotsTheyGetWithTheirPointsAsWritten)
{
    // Loaded curves have to take whatever slots are free, so the load runs once with ids 0 to 2
    // and once with ids 1 to 3.
    for (bool slotTaken : {false, true}) {
        SCOPED_TRACE(slotTaken ? "slot 0 taken before the load" : "empty table");
        // A curve a sprite's sequence brought along before the chunk is read.
        CAnimCurve* early = slotTaken ? AnimCurve_Create() : nullptr;
        const std::vector<uint8_t> bytes = Build([](DataWriter& w) { WriteAcrv(w, ThreeCurves()); });
        ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << log.text;
        const int32_t first = slotTaken ? 1 : 0;
        // The curve made early stays alive beside the three loaded ones, so the second round
        // counts 4.
        EXPECT_EQ(g_AnimCurveTable.live, first + 3);
        for (int32_t i = 0; i < 3; ++i) {
            const CAnimCurve* curve = AnimCurve_Get(first + i);
            ASSERT_NE(curve, nullptr);
            EXPECT_EQ(curve->id, first + i);
            ExpectAsWritten(curve, ThreeCurves()[i]);
        }
        EXPECT_EQ(AnimCurve_FindByName("curve_empty"), first + 2);
        // Loading must not mark a curve that was in the table before as one from the data file.
        if (early) {
            EXPECT_EQ(early->fromDataFile, 0);
        }
        // Both rounds rely on an empty table: the second needs its early curve to land in slot 0.
        AnimCurve_FreeAll();
        RunnerFreeGame();
    }
}

TEST_F(AnimCurveLoadTest, DamagedChunksFailTheLoadAndMakeNoCurve)
{
    // One word of a good file to overwrite, and the message the loader must give for it.
    struct Case {
        const char* name;
        size_t at;  // from the chunk body: 4 count, 8 first curve reference
        std::function<uint32_t(uint32_t old, uint32_t fileSize)> value;
        const char* message;
    };
    // The first curve's record: +8 channel count, +12 first channel, whose +8 is its iterations
    // and +12 its point count.
    const Case cases[] = {
        {"curve count past the chunk", 4, [](uint32_t, uint32_t) { return 1000u; }, "curves do not fit in the chunk"},
        {"negative curve count", 4, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }, "curves do not fit in the chunk"},
        {"curve outside the file", 8, [](uint32_t, uint32_t size) { return size - 4; }, "curve 0 lies outside"},
        {"name outside the file", 100, [](uint32_t, uint32_t size) { return size + 10; },
         "the name of curve 0 lies outside"},
        {"channel count past the end", 108, [](uint32_t, uint32_t) { return 0x10000000u; },
         "channels of curve 0 do not fit"},
        {"point count past the end", 124, [](uint32_t, uint32_t) { return 0x07FFFFFFu; },
         "points of channel 0 of curve 0 do not fit"},
        {"iterations past the limit", 120, [](uint32_t, uint32_t) { return 0x00100000u; },
         "channel 0 of curve 0 has 1048576 iterations"},
        {"negative iterations", 120, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; },
         "channel 0 of curve 0 has -1 iterations"},
        {"channel name outside the file", 112, [](uint32_t, uint32_t size) { return size; },
         "the name of channel 0 of curve 0 lies outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = Build([](DataWriter& w) { WriteAcrv(w, ThreeCurves()); });
        // The file is built afresh for each case, so only one word is ever wrong. Adding 8 steps
        // over the chunk's header to its body. As an example, 120 means 20 bytes into the first
        // curve's record: 12 to its first channel and 8 more to that channel's iterations.
        const size_t body = FindChunk(bytes, "ACRV") + 8;
        // Offsets past the table (at >= 100) count from the first curve's record.
        const size_t at = c.at >= 100 ? WordAt(bytes, body + 8) + (c.at - 100) : body + c.at;
        // The new value may depend on the file's size: size - 4 still points into the file but
        // leaves no room for a curve's record. 0xFFFFFFFF is read as a signed -1, and 0x00100000
        // is the 1048576 named in the message.
        SetWordAt(bytes, at, c.value(WordAt(bytes, at), uint32_t(bytes.size())));
        // The log gathers text across loads, and a message from an earlier case must not satisfy
        // this one.
        log.text.clear();
        EXPECT_FALSE(LoadGame_FromMemory(bytes.data(), bytes.size()));
        EXPECT_NE(log.text.find(std::string("ACRV chunk: ")), std::string::npos) << log.text;
        EXPECT_NE(log.text.find(c.message), std::string::npos) << log.text;
        // A failed load must leave nothing in the table, which also keeps the next case starting
        // from empty.
        EXPECT_EQ(g_AnimCurveTable.live, 0);
        RunnerFreeGame();
    }
}
}  // namespace
