// What the start-up connects: the names that error reports, event names and the profiler ask
// their owners for, the collector thread's pace, and the resource report's room count, seen
// from inside a game run through the runner's entry.
#include <fstream>
#include <sstream>

#include "runner/Code/GC.h"
#include "runner/Object/Event_Names.h"
#include "runner/Run/Run_Events.h"
#include "tests/Run/MainTestGame.h"
#include "tests/Script/ErrorTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace maingame {
namespace {

// The report an error raised at this point of the game carries.
std::string ReportRaisedHere()
{
    // The error is raised and caught right here, so the hook returns normally and the game goes
    // on; the text reflects the event and instance that are current at the call.
    return StringMember(ThrownBy([] { VM_Error("%s", "boom"); }), "longMessage");
}

std::string ReadFile(const std::string& path)
{
    // A missing file reads as an empty string, so a dump that was not written fails the searches
    // on it.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each name is taken inside the event that makes it current: the object from mover's Create, the
// room from the creation code. The collision name needs no such event, as the object index is
// passed in.
TEST_F(MainGameTest, ErrorReportsAndEventNamesNameTheGamesObjectsAndRooms)
{
    // Makes the code that the hook sees as GlobalInit run as the room's creation code, which is
    // what the room report expects.
    globalInitIsRoomCreationCode = true;
    const std::string path = WriteGame("game.win");
    std::string moverReport, roomReport, collisionName;
    game->hook = [&](ksl::Frame&, const std::string& object, const std::string& event) {
        if (object == "mover" && event == "Create") moverReport = ReportRaisedHere();
        if (event == "GlobalInit") roomReport = ReportRaisedHere();
        if (object == "ctrl" && event == "Create") collisionName = Event_GetName(EVENT_COLLISION, kMover);
    };
    EXPECT_EQ(Run({"-game", path, "-headless"}), 0);
    EXPECT_NE(moverReport.find("of Create Event\nfor object obj_mover:\n"), std::string::npos) << moverReport;
    EXPECT_EQ(roomReport.rfind("FATAL ERROR in Room Creation Code for room rm_first\n", 0), 0u) << roomReport;
    EXPECT_NE(collisionName.find("obj_mover"), std::string::npos) << collisionName;
}

// The game calls one built-in in frame 1 and ends itself in frame 2, so that both script code and
// built-ins have rows to name.
TEST_F(MainGameTest, TheProfileDumpNamesTheGameFileCodeAndBuiltIns)
{
    const std::string path = WriteGame("game.win");
    const std::string dump = dir + "/profile.txt";
    game->hook = [](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        if (g_game->frame == 1) AlarmSet(c, 0, 5);
        if (g_game->frame == 2) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path, "-profiledump", dump, "0"}), 0);
    const std::string text = ReadFile(dump);
    EXPECT_EQ(text.rfind(path + " (", 0), 0u) << text;
    // The newline in front ties each name to the start of a row, and the trailing space keeps a
    // longer name with the same beginning from matching.
    for (const char* row : {"ksl_Object_ctrl_Step_0 ", "ksl_Object_mover_Draw_0 ", "alarm_set ", "game_end "})
        EXPECT_NE(text.find(std::string("\n") + row), std::string::npos) << row << "\n" << text;
    EXPECT_EQ(text.find("<?>"), std::string::npos) << text;
}

// Reads the collector's rate once as start-up left it and again after each speed change, all
// inside ctrl's Create, so the rate must follow the change at once.
TEST_F(MainGameTest, TheCollectorThreadPacesByTheGameSpeed)
{
    gameSpeed = 45.0f;
    const std::string path = WriteGame("game.win", "Speed", 2);
    // A value unlike the header's 45, so that the first reading proves start-up set the rate.
    GC_SetThreadFrameRate(60);
    std::vector<int> rates;
    game->hook = [&rates](ksl::Frame&, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Create") return;
        rates.push_back(GC_GetThreadFrameRate());
        struct Change {
            double value;
            int type;
        };
        // Type 1 takes microseconds per frame: 1000000 / 20000 gives 50 frames per second.
        for (const Change& change : {Change{30, 0}, Change{20000, 1}, Change{0, 0}}) {
            RValue args[2] = {RValue_Real(change.value), RValue_Real(change.type)};
            RValue result = RValue_Undefined();
            CallBuiltinByName("game_set_speed", &result, nullptr, nullptr, 2, args);
            rates.push_back(GC_GetThreadFrameRate());
        }
    };
    EXPECT_EQ(Run({"-game", path, "-headless"}), 0);
    // The header's speed, frames per second, µs per frame, and no target (the clock's 30).
    EXPECT_EQ(rates, (std::vector<int>{45, 30, 50, 30}));
}

// Captures what a single debug_event call writes to the release log and looks for the room count
// in it.
TEST_F(MainGameTest, TheResourceReportCountsTheGamesRooms)
{
    const std::string path = WriteGame("game.win");
    CaptureConsole report;
    game->hook = [&report](ksl::Frame&, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Create") return;
        tagIConsole* saved = g_ReleaseLog;
        // Swapped just around the call, so other output of the run stays out of the capture, and
        // put back before the hook returns because report is a local of the test.
        g_ReleaseLog = &report;
        RValue arg = RValue_Undefined();
        RValue_SetString(&arg, "ResourceCounts");
        RValue result = RValue_Undefined();
        CallBuiltinByName("debug_event", &result, nullptr, nullptr, 1, &arg);
        // The argument holds a string, so it is released after the call has finished with it.
        RValue_Free(&arg);
        RValue_Free(&result);
        g_ReleaseLog = saved;
    };
    EXPECT_EQ(Run({"-game", path, "-headless"}), 0);
    EXPECT_NE(report.text.find("Rooms: 2\n"), std::string::npos) << report.text;
}

}  // namespace
}  // namespace maingame
