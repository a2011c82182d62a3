// The timeline_* built-ins over the time-line table, and script moments run as the time-line
// pass runs them, with the linked test program's scripts.
#include <string>
#include <vector>

#include "runner/Script/Script_Method.h"
#include "runner/Run/Run_Events.h"
#include "runner/Base/ErrorState.h"
#include "runner/Script/Script_Main.h"
#include "runner/TimeLine/TimeLine.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/ksl/KslTestUtil.h"

using ksl::Value;

namespace {

// A copy of the event globals as they stood while a moment's script ran. The copy is needed
// because the runner puts the globals back once the moment ends, so a test that looked afterwards
// would see the old values.
struct MomentSeen {
    int32_t type, number, object;
};
// Global because the scripts below are free functions with no way to reach the fixture. SetUp
// empties it, and a test that loops over several scripts must empty it again for each round.
std::vector<MomentSeen> g_moments;

// Reads the globals at the moment of the call, so the scripts call it before they touch the time
// line.
void Record() { g_moments.push_back({g_EventType, g_EventNumber, g_EventObject}); }

}  // namespace

KSL_SCRIPT(ksltest_moment_record)
{
    Record();
    return 0;
}

// Frees or empties the time line whose moment is running: nothing of it may be read after.
KSL_SCRIPT(ksltest_moment_delete_own)
{
    Record();
    TimeLine_Delete(g_EventObject);
    return 0;
}

// Unlike deletion, this leaves the table entry alive with a count of 0, so a later look-up by
// index still finds a time line, just one without moments.
KSL_SCRIPT(ksltest_moment_clear_own)
{
    Record();
    TimeLine_Get(g_EventObject)->Clear();
    return 0;
}

namespace {

class TimeLineBuiltins : public ksltest::KslGame {
protected:
    void SetUp() override
    {
        KslGame::SetUp();
        // The release log is a global pointer and log is a member of the fixture, so the earlier
        // console is kept and must be put back before the fixture goes.
        m_release = g_ReleaseLog;
        g_ReleaseLog = &log;
        g_moments.clear();
    }
    void TearDown() override
    {
        // The table is shared by the whole process. Emptying it after each test is what lets the
        // next one count on its first timeline_add giving index 0.
        TimeLine_FreeAll();
        g_ReleaseLog = m_release;
        KslGame::TearDown();
    }

    static Value Call(const char* name, std::vector<Value> args) { return ksltest::CallBuiltin(name, std::move(args)); }
    // The text of the error the built-in raises, or an empty string when it raises none, which is
    // how the tests below assert silence.
    static std::string Error(const char* name, std::vector<Value> args)
    {
        return ksltest::BuiltinError(name, std::move(args));
    }
    static int32_t ScriptId(const char* name) { return Script_FindIdByName(name); }
    static Value MethodOf(int32_t id)
    {
        Value method;
        Method_FromFunctionId(&method.v, nullptr, nullptr, id);
        return method;
    }

    CaptureConsole log;
    tagIConsole* m_release = nullptr;
};

TEST_F(TimeLineBuiltins, MomentTableThroughTheBuiltIns)
{
    const int32_t record = ScriptId("ksltest_moment_record");
    // The id is stored in moments and used for arithmetic below, so the test stops here if the
    // name did not resolve to a script.
    ASSERT_GE(record, FUNCTION_SCRIPT_BASE);
    const double tl = Call("timeline_add", {}).real();
    EXPECT_EQ(tl, 0.0);
    EXPECT_STREQ(Call("timeline_get_name", {tl}).text(), "__newtimeline0");
    EXPECT_EQ(Call("timeline_add", {}).real(), 1.0);
    EXPECT_EQ(Call("timeline_max_moment", {tl}).real(), 0.0) << "no moments";
    // Added out of order on purpose: the table sorts them to 10, 20, 30, and the largest moment is
    // 30 although 20 was added last.
    for (int time : {30, 10, 20}) Call("timeline_moment_add_script", {tl, time, record});
    EXPECT_EQ(Call("timeline_size", {tl}).real(), 3.0);
    EXPECT_EQ(Call("timeline_max_moment", {tl}).real(), 30.0);
    // A method value names its script by function id; a taken time is replaced in place.
    Call("timeline_moment_add_script", {tl, 20.7, MethodOf(record + 1)});
    // The time 20.7 lands on the moment at 20, so the count stays 3 and only the script in slot 1
    // changes.
    const CTimeLine* line = TimeLine_Get(0);
    ASSERT_EQ(line->GetCount(), 3);
    // A script moment is stored as its id shifted left by one with the low bit set: id 100001
    // would be kept as 200003.
    EXPECT_EQ(line->GetSlot(1), (intptr_t(record + 1) << 1) | 1);
    // No moment sits at 15, and the nearest ones are left alone.
    Call("timeline_moment_clear", {tl, 15});
    EXPECT_EQ(Call("timeline_size", {tl}).real(), 3.0);
    Call("timeline_moment_clear", {tl, 20});
    // With 20 gone the later moment slides down, so 30 moves from index 2 to index 1.
    EXPECT_EQ(line->GetTime(0), 10);
    EXPECT_EQ(line->GetTime(1), 30);
    // The call writes its notice and adds nothing: the size is still the 2 left by the removal
    // above.
    Call("timeline_moment_add", {tl, 40, "code"});
    EXPECT_EQ(log.text, "timeline_moment_add :: deprecated function\n");
    EXPECT_EQ(Call("timeline_size", {tl}).real(), 2.0);
    Call("timeline_clear", {tl});
    EXPECT_EQ(Call("timeline_size", {tl}).real(), 0.0);

    // Emptying a time line does not remove it; it takes timeline_delete to make the index stop
    // existing.
    EXPECT_EQ(Call("timeline_exists", {tl}).real(), 1.0);
    EXPECT_EQ(Call("timeline_delete", {tl}).real(), 1.0);
    EXPECT_EQ(Call("timeline_exists", {tl}).real(), 0.0);
    // Deleting is the one call here that raises an error for a missing time line; the test below
    // shows the others staying quiet.
    EXPECT_EQ(Error("timeline_delete", {tl}), "Trying to delete non-existing timeline.");
}

TEST_F(TimeLineBuiltins, MissingTimeLinesAreSilent)
{
    // Below the table, the first index of an empty table, and far past the end.
    for (double tl : {-1.0, 0.0, 7.0}) {
        SCOPED_TRACE(tl);
        EXPECT_EQ(Error("timeline_moment_add_script", {tl, 1, 100000}), "");
        EXPECT_EQ(Error("timeline_moment_clear", {tl, 1}), "");
        EXPECT_EQ(Error("timeline_clear", {tl}), "");
        // A missing time line answers -1, which sets it apart from an existing one without
        // moments, whose size and largest moment are 0.
        EXPECT_EQ(Call("timeline_size", {tl}).real(), -1.0);
        EXPECT_EQ(Call("timeline_max_moment", {tl}).real(), -1.0);
        EXPECT_EQ(Call("timeline_exists", {tl}).real(), 0.0);
        EXPECT_STREQ(Call("timeline_get_name", {tl}).text(), "<undefined>");
    }
}

TEST_F(TimeLineBuiltins, ScriptMomentsRunWithTheMomentsContext)
{
    const int32_t tl = TimeLine_Add();
    TimeLine_Get(tl)->AddScriptMoment(5, ScriptId("ksltest_moment_record"));
    // Three recognisable values, so the checks at the end can tell that the run restored the
    // caller's context and did not merely reset it.
    g_EventType = 7;
    g_EventNumber = 8;
    g_EventObject = 9;
    Event_PerformTimeLineMoment(nullptr, nullptr, tl, 0);
    // Index 1 is past the only moment, so this call must do nothing: one entry is recorded, not
    // two.
    Event_PerformTimeLineMoment(nullptr, nullptr, tl, 1);
    ASSERT_EQ(g_moments.size(), 1u);
    EXPECT_EQ(g_moments[0].type, 100000);
    // While the script runs, the event number is the moment's step and the event object is the
    // index of its time line, which is how the scripts above find their own time line.
    EXPECT_EQ(g_moments[0].number, 5);
    EXPECT_EQ(g_moments[0].object, tl);
    EXPECT_EQ(g_EventType, 7);
    EXPECT_EQ(g_EventNumber, 8);
    EXPECT_EQ(g_EventObject, 9);
}

TEST_F(TimeLineBuiltins, AMomentThatFreesOrEmptiesItsTimeLineEndsCleanly)
{
    for (const char* script : {"ksltest_moment_delete_own", "ksltest_moment_clear_own"}) {
        SCOPED_TRACE(script);
        g_moments.clear();
        const int32_t tl = TimeLine_Add();
        // Good only for filling in the moments. In the first round the script deletes the time
        // line, so the loop below goes by the index tl and never by this pointer.
        CTimeLine* line = TimeLine_Get(tl);
        line->AddScriptMoment(1, ScriptId(script));
        // A witness: if the run went on to the second moment after the first one freed or emptied
        // the table, this script would add a second entry.
        line->AddScriptMoment(2, ScriptId("ksltest_moment_record"));
        // As the pass does: each moment is looked up by index after the one before it ran.
        for (int32_t m = 0; m < 2; ++m) Event_PerformTimeLineMoment(nullptr, nullptr, tl, m);
        EXPECT_EQ(g_moments.size(), 1u);
    }
}

}  // namespace
