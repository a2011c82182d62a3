// Time lines from the data file's TMLN chunk: the table, its names, moment look-up and the
// start-up preparation.
#include "runner/TimeLine/TimeLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Object/Object_Class.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tools/datawriter/ChunkWriters.h"

using namespace datawriter;

namespace {

class TimeLineTableTest : public LoadLogFixture {
protected:
    void TearDown() override
    {
        // The hook is global and one test installs its own, so it is removed here even when that
        // test stops early.
        TimeLine_SetPrepareHook(nullptr);
        LoadLogFixture::TearDown();
        // Checked after the base teardown, so every test in this fixture also verifies that no
        // time line outlives it.
        EXPECT_EQ(TimeLine_GetCount(), 0);
    }

    // The smallest file these tests need: a header chunk and the time lines. It has no code chunk,
    // so the code numbers in the moments have nothing to refer to.
    static std::vector<uint8_t> Build(const std::vector<TimeLineDesc>& timeLines)
    {
        DataWriter w;
        WriteGen8(w, GameHeaderDesc{});
        WriteTmln(w, timeLines);
        return w.Finish();
    }

    bool Load(const std::vector<uint8_t>& bytes)
    {
        // The log then holds only what this load wrote, so a message from an earlier case cannot
        // satisfy a later check.
        log.text.clear();
        return LoadGame_FromMemory(bytes.data(), bytes.size());
    }

    static std::vector<TimeLineDesc> ThreeWithAGap()
    {
        // Three shapes in one table: a time line with moments at 0, 10 and 25, the last without an
        // event record (-1), an empty slot in the middle, and a time line with no moments.
        return {{"tl_walk", {{0, 1}, {10, 2}, {25, -1}}}, {"gap", {}, false}, {"tl_Jump", {}}};
    }

    LoadSandbox sandbox;
};

TEST_F(TimeLineTableTest, TheTableKeepsSlotsNamesAndEmptyEntries)
{
    const std::vector<uint8_t> bytes = Build(ThreeWithAGap());
    ASSERT_TRUE(Load(bytes)) << log.text;
    EXPECT_EQ(TimeLine_GetCount(), 3);
    // The count includes the empty slot and the live count does not.
    EXPECT_EQ(TimeLine_CountLive(), 2);
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_STREQ(TimeLine_GetName(0), "tl_walk");
    // The first index outside the table on either side.
    for (int32_t bad : {-1, 3}) {
        EXPECT_EQ(TimeLine_Get(bad), nullptr);
        EXPECT_FALSE(TimeLine_Exists(bad));
        EXPECT_STREQ(TimeLine_GetName(bad), "<undefined>");
    }
    EXPECT_EQ(TimeLine_FindIndexByName("tl_Jump"), 2);
    // Names are matched by exact case, and an empty slot is not found even by the name it was
    // described with.
    EXPECT_EQ(TimeLine_FindIndexByName("tl_jump"), -1);
    EXPECT_EQ(TimeLine_FindIndexByName("gap"), -1);

    const CTimeLine* walk = TimeLine_Get(0);
    ASSERT_EQ(walk->GetCount(), 3);
    EXPECT_EQ(walk->GetTime(1), 10);
    // One past the last moment reads as 0. A real moment can also be at step 0, so callers have to
    // check the count.
    EXPECT_EQ(walk->GetTime(3), 0);
    // Without code in the game a moment's handler carries none; the last moment has no record.
    ASSERT_NE(walk->GetEvent(1), nullptr);
    EXPECT_EQ(walk->GetEvent(2), nullptr);
    EXPECT_EQ(walk->GetEvent(-1), nullptr);

    // A new time line goes to the end and does not fill the empty slot 1, so existing indices keep
    // their meaning; its default name carries its index.
    EXPECT_EQ(TimeLine_Add(), 3);
    EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
    EXPECT_EQ(TimeLine_CountLive(), 3);
    // Deleting a loaded time line leaves its name text in the image (ASan sees a wrong free)
    // and the later slots keep their names.
    EXPECT_TRUE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Delete(1));
    EXPECT_TRUE(TimeLine_Delete(3));
    EXPECT_STREQ(TimeLine_GetName(2), "tl_Jump");
    EXPECT_EQ(TimeLine_FindIndexByName("tl_walk"), -1);
    // Slots 0, 2 and 3 were live and two of them were deleted, leaving tl_Jump.
    EXPECT_EQ(TimeLine_CountLive(), 1);
    TimeLine_FreeAll();
    EXPECT_EQ(TimeLine_GetCount(), 0);
    EXPECT_EQ(TimeLine_CountLive(), 0);
}

TEST_F(TimeLineTableTest, MomentLookUpsFindTheCrossedSteps)
{
    CTimeLine line;
    struct Case {
        double position;
        // When no moment qualifies, the first look-up gives the moment count and the second gives
        // -1, so a loop from the one to the other simply does not run.
        int32_t firstAtOrAfter, lastAtOrBefore;
    };
    for (const Case& c : {Case{0, 0, -1}}) {
        EXPECT_EQ(line.FirstMomentAtOrAfter(c.position), c.firstAtOrAfter);
        EXPECT_EQ(line.LastMomentAtOrBefore(c.position), c.lastAtOrBefore);
    }
    ASSERT_TRUE(line.AppendMoment(10, nullptr));
    ASSERT_TRUE(line.AppendMoment(20, nullptr));
    // Appending accepts only a step above the last one, which keeps the table sorted for the
    // look-ups.
    EXPECT_FALSE(line.AppendMoment(20, new CObjectEvent{nullptr, 0}));
    EXPECT_EQ(line.GetCount(), 2);
    // With moments at 10 and 20, position 10.5 gives 1 looking forward and 0 looking back.
    // Standing exactly on 10 gives 0 both ways, since both bounds are inclusive, and 21 is past
    // the end, so looking forward gives the count, 2.
    for (const Case& c : {Case{10.5, 1, 0}, Case{5, 0, -1}, Case{10, 0, 0}, Case{20, 1, 1}, Case{21, 2, 1}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(line.FirstMomentAtOrAfter(c.position), c.firstAtOrAfter);
        EXPECT_EQ(line.LastMomentAtOrBefore(c.position), c.lastAtOrBefore);
    }
}

TEST_F(TimeLineTableTest, DamagedChunksFailTheLoadNamingIt)
{
    const std::vector<uint8_t> good = Build(ThreeWithAGap());
    // Skips the chunk's eight-byte header. The body starts with the number of time lines, followed
    // by the file offsets of their records.
    const size_t body = FindChunk(good, "TMLN") + 8;
    const uint32_t record = WordAt(good, body + 4);
    const uint32_t size = uint32_t(good.size());
    // One word of a good file to overwrite, and the message it must cause. Each moment takes 8
    // bytes, so a count of 0x20000000 makes a size of 2^32, which would wrap to 0 in 32 bits and
    // pass a careless check. Setting the second step to 0 makes it equal to the first, so equal
    // steps are refused as well as falling ones.
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        const char* message;
    };
    // Record: +0 name, +4 moment count, +8 first step, +12 its event record, +16 second step.
    const Case cases[] = {
        {"time-line count past the chunk", body, 1000, "the time lines do not fit in the chunk"},
        {"record outside the file", body + 4, size - 2, "time line 0: the record lies outside"},
        {"name outside the file", record, size, "time line 0: the name lies outside"},
        {"moment count past the end", record + 4, 0x20000000, "the moments do not fit"},
        {"event record outside the file", record + 12, size - 4, "event record lies outside"},
        {"steps out of order", record + 16, 0, "the moments' steps do not ascend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an undamaged copy, so only its own word can be the cause of the
        // failure.
        std::vector<uint8_t> bytes = good;
        SetWordAt(bytes, c.at, c.value);
        EXPECT_FALSE(Load(bytes));
        EXPECT_NE(log.text.find("TMLN chunk: "), std::string::npos) << log.text;
        EXPECT_NE(log.text.find(c.message), std::string::npos) << log.text;
        // Clears what the failed load left behind before the next case loads.
        RunnerFreeGame();
    }
    // Both chunks are valid on their own; it is the repetition that must fail the load.
    DataWriter twice;
    WriteGen8(twice, GameHeaderDesc{});
    WriteTmln(twice, ThreeWithAGap());
    WriteTmln(twice, ThreeWithAGap());
    EXPECT_FALSE(Load(twice.Finish()));
    EXPECT_NE(log.text.find("a second TMLN chunk"), std::string::npos) << log.text;
}

TEST_F(TimeLineTableTest, APreparationFailureEndsTheStart)
{
    ASSERT_TRUE(Load(Build(ThreeWithAGap()))) << log.text;
    // Static so that the message hook, a lambda without captures, can write to it. It is cleared
    // by hand because its text would survive a repeated run of the test.
    static std::string shown;
    shown.clear();
    const PrepareGameHooks saved = PrepareGame_Hooks();
    PrepareGameHooks hooks;
    hooks.timeLines = TimeLine_Prepare;
    hooks.message = [](const char* text) { shown += text; };
    PrepareGame_SetHooks(hooks);
    // With no hook installed the preparation succeeds, so the failure below comes from the hook
    // alone.
    EXPECT_TRUE(TimeLine_Prepare());
    // Refuses only the last time line: the first one passes, and a single refusal must still fail
    // the whole start.
    TimeLine_SetPrepareHook([](const CTimeLine* t) { return t != TimeLine_Get(2); });
    EXPECT_FALSE(PrepareGame());
    // Put back before the last check, because the hooks are global and the teardown restores only
    // the time lines' own hook.
    PrepareGame_SetHooks(saved);
    EXPECT_NE(shown.find("Failed to compile the actions in the time lines."), std::string::npos) << shown;
}

}  // namespace
