// Time lines through the runner: a writer-built game whose TMLN chunk names compiled code.
#include <algorithm>
#include <string>

#include "runner/Object/Instance.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceTrack.h"
#include "runner/TimeLine/TimeLine.h"
#include "tests/Run/MainTestGame.h"
#include "tests/Script/ErrorTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/SequenceWriter.h"

namespace maingame {
namespace {

// What debug_event("ResourceCounts") writes to the release log.
std::string ResourceCountsText(ksl::Frame& c)
{
    CaptureConsole capture;
    // The built-in writes to the global log and returns no text, so the log is pointed at a local
    // console for the one call and put back before that console goes out of scope.
    tagIConsole* saved = g_ReleaseLog;
    g_ReleaseLog = &capture;
    RValue args[1] = {RValue_Undefined()};
    RValue_SetString(&args[0], "ResourceCounts");
    RValue result = RValue_Undefined();
    CallBuiltinByName("debug_event", &result, c.selfInstance(), c.otherInstance(), 1, args);
    // The argument and the result are owned here and freed by hand; the captured text is separate
    // from both.
    RValue_Free(&args[0]);
    RValue_Free(&result);
    g_ReleaseLog = saved;
    return capture.text;
}

// Sets the running instance's time line going at speed 1 from the position.
void RunTimeLine(ksl::Frame& c, int32_t index, float position)
{
    // Writes the instance's state directly instead of going through the built-in variables. Index,
    // position and speed live in the path state, while running is a flag on the instance itself,
    // so both places must be set.
    PathFollowState* state = c.selfInstance()->GetPathState();
    state->timelineIndex = index;
    state->timelinePosition = position;
    state->timelineSpeed = 1.0f;
    c.selfInstance()->instanceFlags |= INSTANCE_TIMELINE_RUNNING;
}

TEST_F(MainGameTest, AMomentThePositionPassesRunsOnceAndTheResourceReportCountsTheTimeLines)
{
    extraChunks = [this](datawriter::DataWriter& w) {
        // The entry marked false is written as an empty slot: the table has three entries but only
        // two time lines, which is the number the report must give.
        datawriter::WriteTmln(w, {{"tl_ten", {{10, CodeIndex("ksl_MomentCode")}}}, {"gap", {}, false}, {"tl_idle", {}}});
    };
    const std::string path = WriteGame("game.win");
    std::string report;
    game->hook = [&report](ksl::Frame& c, const std::string& object, const std::string& event) {
        // Taken from inside the moment, while the game is still running and its time lines are
        // loaded.
        if (object == "moment") report = ResourceCountsText(c);
        if (object != "ctrl") return;
        // Half a step before the moment at 10: the first step crosses it, the next does not.
        if (event == "Create") RunTimeLine(c, 0, 9.5f);
        // From 9.5 at speed 1 the first step reaches 10.5 and crosses 10, and the second goes to
        // 11.5. Ending at frame 3 leaves room for a wrong second run to show up.
        if (event == "Step" && g_game->frame == 3) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);

    int moments = 0;
    // Each comparison adds 1 or 0. Log entries begin with their frame number, so the leading colon
    // ties the match to the object's name.
    for (const std::string& entry : game->log) moments += entry.find(":moment:Moment") != std::string::npos;
    EXPECT_EQ(moments, 1);
    // Having run once is not enough: it must have been in the first frame, whose entries come back
    // without the frame prefix.
    const std::vector<std::string> first = Frame(1);
    EXPECT_NE(std::find(first.begin(), first.end(), "moment:Moment"), first.end());
    EXPECT_NE(report.find("Timelines: 2\n"), std::string::npos) << report;
}

TEST_F(MainGameTest, AnErrorInAMomentNamesItsTimeLineAndStep)
{
    extraChunks = [this](datawriter::DataWriter& w) {
        // The empty slot comes first, so tl_boom has index 1 and the message must find the name
        // through the right slot.
        datawriter::WriteTmln(w, {{"gap", {}, false}, {"tl_boom", {{3, CodeIndex("ksl_MomentCode")}}}});
    };
    const std::string path = WriteGame("game.win");
    std::string report;
    game->hook = [&report](ksl::Frame& c, const std::string& object, const std::string& event) {
        // The error is raised and caught within the moment: its message is built while the moment
        // is the current event, and the game carries on to its normal end with code 0.
        if (object == "moment")
            report = StringMember(ThrownBy([] { VM_Error("%s", "boom"); }), "longMessage");
        if (object != "ctrl") return;
        // Starts exactly on the moment's step; a moment at the starting position counts as crossed
        // in the first step.
        if (event == "Create") RunTimeLine(c, 1, 3.0f);
        if (event == "Step") GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_NE(report.find("at time step3\nof time line tl_boom:\n"), std::string::npos) << report;
}

// Track ids keep counting across an in-process restart: B's link words, written from 0, must
// still reach B's own tracks after A's tracks took the first ids.
TEST_F(MainGameTest, ALinkTagInTheExitGameReachesItsOwnTrack)
{
    using namespace datawriter;
    std::vector<SequenceDesc> sequences(2);
    sequences[0].tracks = {{"GMRealTrack", "keys"}};
    sequences[1].tracks = {{"GMRealTrack", "linked"}};
    // Must come before the tag is written, since the link on the next line copies the id this call
    // gives the first sequence's track.
    NumberTracks(sequences);
    sequences[1].tracks[0].tags = {{0, sequences[0].tracks[0].id}};
    // Both games are written from the same descriptions, so their files carry identical track ids
    // and links. Only a look-up that allows for the first game's tracks can get the second game
    // right.
    extraChunks = [&sequences](DataWriter& w) { WriteSeqn(w, sequences); };
    const std::string first = WriteGame("first.win", "GameA");
    const std::string second = WriteGame("second.win", "GameB");
    std::vector<std::string> reached;
    game->hook = [&reached](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "GameStart") {
            CSequenceBaseTrack* linked = Sequence_Get(1) ? Sequence_Get(1)->firstTrack : nullptr;
            CSequenceBaseTrack* target = linked ? linked->GetLinkedTrack() : nullptr;
            // Compares the track itself, not only its name, since both games have a track named
            // keys.
            reached.push_back(target && target == Sequence_Get(0)->firstTrack ? target->name : "<none>");
        }
        if (event == "Step") GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", first, "-exit", second}), 0);
    // One entry for each game's GameStart: the second shows that the link still resolves after the
    // restart.
    EXPECT_EQ(reached, (std::vector<std::string>{"keys", "keys"}));
}

}  // namespace
}  // namespace maingame
