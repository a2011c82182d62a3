// The runner from its entry to its exit code over a writer-built game with compiled events.
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runner/Function/Function_File.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Run/Run_Commands.h"
#include "runner/Run/Run_Score.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Run/StartUp_CommandLine.h"
#include "tests/Run/MainTestGame.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/ChildProcess.h"

namespace maingame {
namespace {

using Entries = std::vector<std::string>;

// The whole file; empty when it is missing.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that could not be opened puts nothing into the text, which gives the empty result.
    text << in.rdbuf();
    return text.str();
}

// The hook steers the game by frame number, and Frame gives the events logged in one frame, with
// frame 0 holding the start-up. The lists are compared whole, so they fix the order of phases and,
// within a phase, the order of instances.
TEST_F(MainGameTest, PlaysTwoRoomsInPhaseOrderAndEndsWithGameEndsCode)
{
    const std::string path = WriteGame("game.win");
    game->hook = [](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        // The alarm is set before frame 1 and counts down once a frame: 2 becomes 1 in frame 1 and
        // reaches 0 in frame 2. That is why Alarm0 appears in the second frame alone, between
        // BeginStep and Step.
        if (event == "Create") AlarmSet(c, 0, 2);
        if (event == "Step" && g_game->frame == 3) RoomGoto(c, 1);
        if (event == "Step" && g_game->frame == 5) GameEnd(c, 3);
    };
    EXPECT_EQ(Run({"-game", path}), 3);

    EXPECT_EQ(Frame(0), (Entries{"ctrl:PreCreate", "ctrl:Create", "mover:Create", "ctrl:GameStart", "ctrl:RoomStart"}));
    // Drawing goes the other way round from the steps: the mover comes before the controller.
    const Entries plain{"ctrl:BeginStep", "mover:BeginStep", "ctrl:Step", "mover:Step",
                        "ctrl:EndStep",   "mover:EndStep",   "mover:Draw", "ctrl:Draw"};
    EXPECT_EQ(Frame(1), plain);
    EXPECT_EQ(Frame(2), (Entries{"ctrl:BeginStep", "mover:BeginStep", "ctrl:Alarm0", "ctrl:Step", "mover:Step",
                                 "ctrl:EndStep", "mover:EndStep", "mover:Draw", "ctrl:Draw"}));
    // The room change ends the step after Step; the persistent controller moves along.
    EXPECT_EQ(Frame(3), (Entries{"ctrl:BeginStep", "mover:BeginStep", "ctrl:Step", "ctrl:RoomEnd", "mover:Create",
                                 "ctrl:RoomStart"}));
    EXPECT_EQ(Frame(4), plain);
    // Ending the game cuts the step short at once. The mover gets no Step, nothing is drawn, and
    // the game-end code runs before the room's and the game's end events.
    EXPECT_EQ(Frame(5), (Entries{"ctrl:BeginStep", "mover:BeginStep", "ctrl:Step", "global:GameEndCode", "ctrl:RoomEnd",
                                 "ctrl:GameEnd"}));
    EXPECT_TRUE(Frame(6).empty());
}

TEST_F(MainGameTest, GameEndWithoutACodeExitsWithZeroAndRunsTheGameEndCodeOnce)
{
    const std::string path = WriteGame("game.win");
    game->hook = [](ksl::Frame& c, const std::string& object, const std::string& event) {
        // Both calls come from the same event. The second one finds the game already ending and
        // must not start the end events over again. Ending in EndStep also leaves out the Draw
        // events of that frame.
        if (object == "ctrl" && event == "EndStep" && g_game->frame == 2) {
            GameEnd(c);
            GameEnd(c);
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(Frame(2), (Entries{"ctrl:BeginStep", "mover:BeginStep", "ctrl:Step", "mover:Step", "ctrl:EndStep",
                                 "global:GameEndCode", "ctrl:RoomEnd", "ctrl:GameEnd"}))
        << "the game-end code runs once, with the global object as self";
}

// The outer call asks for exit code 4 and starts the end of the game. The inner one, made while
// that end is running, changes the code to 9 but starts no second round, so the end events are
// still logged once and only the outer call reaches the debug output.
TEST_F(MainGameTest, GameEndInsideTheGameEndCodeOnlySetsTheExitCode)
{
    const std::string path = WriteGame("game.win");
    const std::string debugFile = dir + "/debug.txt";
    game->hook = [](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object == "ctrl" && event == "Step" && g_game->frame == 1) GameEnd(c, 4);
        if (event == "GameEndCode") GameEnd(c, 9);
    };
    EXPECT_EQ(Run({"-game", path, "-debugoutput", debugFile}), 9);
    EXPECT_EQ(Frame(1), (Entries{"ctrl:BeginStep", "mover:BeginStep", "ctrl:Step", "global:GameEndCode", "ctrl:RoomEnd",
                                 "ctrl:GameEnd"}));
    std::ifstream in(debugFile);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    EXPECT_NE(log.find("###game_end###4\n"), std::string::npos);
    EXPECT_EQ(log.find("###game_end###9"), std::string::npos) << "the inner call is not logged";
}

TEST_F(MainGameTest, GlobalInitialisationCodeRunsInListOrderBeforeTheFirstRoom)
{
    globalInitRuns = 2;
    const std::string path = WriteGame("game.win");
    // A headless run ends by itself after the creation events, so this test needs no hook to end
    // the game.
    EXPECT_EQ(Run({"-game", path, "-headless"}), 0);
    EXPECT_EQ(game->log, (Entries{"0:global:GlobalInit", "0:global:GlobalInit", "0:ctrl:PreCreate", "0:ctrl:Create",
                                  "0:mover:Create", "0:ctrl:GameStart", "0:ctrl:RoomStart"}))
        << "each list entry runs once, with the global object as self and other";
}

TEST_F(MainGameTest, GameEndInGlobalInitialisationCodeStopsTheList)
{
    globalInitRuns = 3;
    const std::string path = WriteGame("game.win");
    game->hook = [](ksl::Frame& c, const std::string&, const std::string& event) {
        // The list has three entries and the first one ends the game with code 6. The other two
        // are skipped, and so are all frames.
        if (event == "GlobalInit") GameEnd(c, 6);
    };
    EXPECT_EQ(Run({"-game", path}), 6);
    EXPECT_EQ(std::count(game->log.begin(), game->log.end(), "0:global:GlobalInit"), 1);
    EXPECT_TRUE(Frame(1).empty()) << "no frame runs after the game ended during start-up";
}

// Two runs share one save area. The first adds a score and stores it while shutting down; the
// second has to find it again in its first Create event.
TEST_F(MainGameTest, HighScoresAreLoadedAtStartAndSavedAtShutdown)
{
    const std::string path = WriteGame("game.win", "Scores");
    HighScore_Clear();
    game->hook = [](ksl::Frame&, const std::string& object, const std::string& event) {
        if (object == "ctrl" && event == "Create") HighScore_Add("ann", 50);
    };
    EXPECT_EQ(Run({"-game", path, "-headless"}), 0);

    HighScore_Clear();
    // A score of 99 would rank above the 50 that was saved. If start-up did not clear the table
    // before reading it, this entry would be the one found at the top.
    HighScore_Add("left over", 99);
    std::string name;
    int32_t value = 0;
    game->hook = [&](ksl::Frame&, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Create") return;
        // An empty place in the table may have no name, which must not be turned into a string.
        name = HighScore_GetName(0) ? HighScore_GetName(0) : "";
        value = HighScore_GetValue(0);
    };
    EXPECT_EQ(Run({"-game", path, "-headless"}), 0);
    EXPECT_EQ(name, "ann") << "the table is cleared, then read from the save area";
    EXPECT_EQ(value, 50);
    // The table is global to the process, so it is emptied again for the tests that follow.
    HighScore_Clear();
}

// Three bytes are written and the file is never closed by the game. They can only be on the disk
// afterwards if shutting down closes or flushes the file.
TEST_F(MainGameTest, BinaryFilesLeftOpenAreWrittenAtShutdown)
{
    const std::string path = WriteGame("game.win", "Files");
    game->hook = [](ksl::Frame&, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Create") return;
        RValue result = RValue_Real(0);
        RValue open[2] = {};
        RValue_SetString(&open[0], "left_open.bin");
        open[1] = RValue_Real(1);
        CallBuiltinByName("file_bin_open", &result, nullptr, nullptr, 2, open);
        // The file's handle is copied here, because the loop below uses the same result variable
        // for what each write returns.
        RValue write[2] = {result, RValue_Real(0x5A)};
        for (int i = 0; i < 3; ++i) CallBuiltinByName("file_bin_write_byte", &result, nullptr, nullptr, 2, write);
        // The file name was made by this test and is released by it. The other arguments are plain
        // numbers.
        RValue_Free(&open[0]);
    };
    EXPECT_EQ(Run({"-game", path, "-headless"}), 0);
    std::string found;
    // The search covers the whole test folder, so the test does not depend on where below it the
    // runner keeps its files.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.path().filename() == "left_open.bin") found = entry.path().string();
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(std::filesystem::file_size(found), 3u);
}

TEST_F(MainGameTest, TheBuiltInsFollowTheHeaderOfTheGameBeingLoaded)
{
    // The new-format rows of the "Misc.." group exist only for games of the newer format.
    for (uint32_t major : {2u, 1u, 2u}) {
        const std::string path = WriteGame("game" + std::to_string(major) + ".win", "MainTest", major);
        // Starts as a negative number, so an event that never ran counts as not found.
        int32_t id = -2;
        game->hook = [&id](ksl::Frame&, const std::string& object, const std::string& event) {
            if (object == "ctrl" && event == "Create") Function_FindByName("gif_open", &id);
        };
        EXPECT_EQ(Run({"-game", path, "-headless"}), 0);
        // The order 2, 1, 2 matters: the function must go away for the older game and come back
        // for the newer one, so the table has to follow each header and not just the first.
        EXPECT_EQ(id >= 0, major > 1) << major;
    }
}

// Three games are started in two ways: the first, then the second through a restart in the same
// run, then the first again in a new run. Each has to report its own folder, so the value may not
// be kept from the game before.
TEST_F(MainGameTest, TheWorkingDirectoryIsTheFolderOfEachGameRun)
{
    ASSERT_EQ(mkdir((dir + "/other").c_str(), 0755), 0);
    const std::string first = WriteGame("first.win", "GameA");
    const std::string second = WriteGame("other/second.win", "GameB");
    std::vector<std::string> seen;
    game->hook = [&seen](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "GameStart") seen.push_back(Variable_WorkingDirectory());
        if (event == "Step") GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", first, "-exit", second}), 0);
    EXPECT_EQ(Run({"-game", first, "-headless"}), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{dir + "/", dir + "/other/", dir + "/"}))
        << "a restart with another game and a later run each take their own game's folder";
}

TEST_F(MainGameTest, HeadlessRunsTheCreationEventsAndNoFrame)
{
    const std::string path = WriteGame("game.win");
    EXPECT_EQ(Run({"-game", path, "-headless"}), 0);
    EXPECT_EQ(game->log, (Entries{"0:ctrl:PreCreate", "0:ctrl:Create", "0:mover:Create", "0:ctrl:GameStart",
                                  "0:ctrl:RoomStart"}));
}

// The value is read by the game's own code during start-up, through the same built-in that scripts
// call. Start-up has to set it before the first Create event and take it back to -1 before the run
// returns.
TEST_F(MainGameTest, TheSchedulerResolutionStartUpSetsIsTheOneScriptsRead)
{
    const std::string path = WriteGame("game.win");
    double seen = 0;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object == "ctrl" && event == "Create") seen = ksl::CallBuiltin(c, g_game->schedulerResolutionGet).real();
    };
    EXPECT_EQ(Run({"-game", path, "-headless"}), 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(Timing_GetSchedulerResolution(), -1) << "the run unsets it on the way out";
}

TEST_F(MainGameTest, StartUpTurnsThePoolsOnAndMakesAFailedAllocationAScriptError)
{
    const std::string path = WriteGame("game.win");
    std::string error;
    bool poolsOn = false;
    game->hook = [&](ksl::Frame&, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Create") return;
        poolsOn = MemoryManager::PoolsEnabled();
        // The size is 4294967295 - 31 = 4294967264, the number in the expected message. Alloc
        // throws, so Free is not reached, and catching the exception inside the hook lets the run
        // go on to exit code 0.
        try {
            // One byte more than a block can be: it fails without asking the C heap.
            MemoryManager::Free(MemoryManager::Alloc(0xFFFFFFFFull - 31, __FILE__, __LINE__, false));
        } catch (const QBKSLException& e) {
            error = QBKSLException_Message(e);
        }
    };
    EXPECT_EQ(Run({"-game", path, "-headless"}), 0);
#ifndef PRISMVALE_NO_POOLS
    EXPECT_TRUE(poolsOn);
#endif
    EXPECT_EQ(error, "Memory allocation failed: Attempting to allocate 4294967264 bytes\n");
}

TEST_F(MainGameTest, NoReadableGameFileExitsWithOne)
{
    EXPECT_EQ(Run({"-headless"}), 1) << "no game file at all";
    EXPECT_EQ(Run({"-headless", "-game", dir + "/missing.win"}), 1) << "a game file that cannot be read";
    EXPECT_TRUE(game->log.empty());
}

TEST_F(MainGameTest, AStartUpThatFailsExitsWithOneSayingWhyOnOneLine)
{
    // Each case makes one stage fail: the loading, a preparation hook or the graphics. A null
    // function pointer stands for no hook, so the stages that are not under test run as usual.
    struct Case {
        const char* name;
        bool damaged;
        bool (*extensions)();
        GraphicsStartUp graphics;
        const char* line;
    };
    const Case cases[] = {
        {"a data file that does not load", true, nullptr, nullptr,
         "Failed to load the game: Data file damaged: the container size does not match the file size\n"},
        {"a preparation step", false, [] { return false; }, nullptr, "Failed to prepare extension packages.\n"},
        {"the graphics", false, nullptr, [](int32_t, int32_t, uint32_t) { return false; },
         "Failed to start the graphics\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three cases share one log, so it is emptied to show that this start-up ran no game
        // code.
        game->log.clear();
        std::string path = dir + "/damaged.win";
        // The text begins with the container's tag and so gets as far as the size check. The four
        // characters after the tag are taken as the size, which does not match the file.
        if (c.damaged)
            std::ofstream(path) << "FORM but nothing a loader could read";
        else
            path = WriteGame("game.win");
        PrepareGameHooks hooks;
        hooks.extensions = c.extensions;
        PrepareGame_SetHooks(hooks);
        StartUp_SetGraphicsStartUp(c.graphics);
        // Only the run itself is captured, and the whole text is compared below, so a second line
        // on standard error would fail the case.
        testing::internal::CaptureStderr();
        const int code = Run({"-game", path});
        const std::string err = testing::internal::GetCapturedStderr();
        // The hooks are global, so they are taken off as soon as the run is over and do not reach
        // the next case or test.
        PrepareGame_SetHooks(PrepareGameHooks{});
        StartUp_SetGraphicsStartUp(nullptr);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(err, c.line);
        // Start-up ends there: no code of the game runs.
        EXPECT_TRUE(game->log.empty());
    }
}

TEST_F(MainGameTest, AGameWithAnExitGameRestartsIntoItInProcess)
{
    const std::string first = WriteGame("first.win", "GameA");
    const std::string second = WriteGame("second dir.win", "GameB");
    std::vector<std::string> projects;
    std::vector<int> stateDepths;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "GameStart") {
            projects.push_back(g_GameHeader.projectName ? g_GameHeader.projectName : "");
            // A state entry left over from the first game would make this 2 for the second.
            stateDepths.push_back(GPUState_StackDepth());
        }
        // The first game ends with 1 * 10 = 10 and the second with 2 * 10 = 20, so the result
        // tells which game's exit code the run answered.
        if (event == "Step") GameEnd(c, int(projects.size()) * 10);
    };
    EXPECT_EQ(Run({"-game", first, "-exit", second}), 20) << "the exit code is the last game's";
    EXPECT_EQ(projects, (std::vector<std::string>{"GameA", "GameB"}));
    EXPECT_EQ(stateDepths, (std::vector<int>{1, 1})) << "each game holds only the state entry it prepared";
    EXPECT_EQ(GPUState_StackDepth(), 0);
    // The restart replaces the command line by one that names only the second game, with quotes
    // because its path has a space. The exit option is gone, so the second game does not restart
    // in turn. The two arguments are the option and the path.
    EXPECT_EQ(std::string(CommandLine_Get()), "-game \"" + second + "\"");
    EXPECT_EQ(CommandLine_ArgumentCount(), 2);
}

// Variable names of the game's code, which each load binds to ids.
class MainGameNamesTest : public MainGameTest {
protected:
    // The pointers lead to members of this fixture, which are already constructed when the body
    // runs.
    MainGameNamesTest() { extraVariables = {&vars[0], &vars[1], &vars[2], &vars[3]}; }
    ksl::Var vars[4] = {ksl::Var("names_test_a"), ksl::Var("names_test_b"), ksl::Var("names_test_c"),
                        ksl::Var("names_test_d")};
};

TEST_F(MainGameNamesTest, AGameLoadedAfterAnotherKeepsItsNamesApartFromNamesMadeAtRunTime)
{
    const std::string first = WriteGame("first.win", "GameA");
    const std::string second = WriteGame("second.win", "GameB");
    std::vector<std::vector<double>> seen;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "Step") GameEnd(c);
        if (event != "Create") return;
        ksl::ObjectRef global = c.global();
        // Each variable of the code gets its own index as its value, and each name made at run
        // time gets 100 or more. If a new name were given the id of one of the code's variables,
        // that variable would read back as 100 or more instead of 0 to 3.
        for (size_t i = 0; i < std::size(vars); ++i) global[vars[i]] = double(i);
        // Names the game's code does not hold, as game code makes them from text.
        for (size_t i = 0; i < std::size(vars); ++i)
            CallByName(c, "variable_global_set", {ksl::Value("made_" + std::to_string(i)), ksl::Value(100.0 + double(i))});
        std::vector<double> values;
        for (const ksl::Var& v : vars) values.push_back(global[v].real());
        seen.push_back(values);
    };
    EXPECT_EQ(Run({"-game", first, "-exit", second}), 0);
    // A separate run in the same process, after the restart: the ids handed out earlier must not
    // disturb this load either.
    EXPECT_EQ(Run({"-game", first, "-headless"}), 0);
    const std::vector<double> own = {0, 1, 2, 3};
    EXPECT_EQ(seen, (std::vector<std::vector<double>>{own, own, own}))
        << "a restart into another game and a later run bind the code's names afresh";
}

TEST_F(MainGameTest, QuitSignalsEndTheLoopLikeAQuitMessage)
{
    const std::string path = WriteGame("game.win");
    // Switched on before the run, because without the runner's handlers the raised signal would
    // end the test process itself.
    StartUp_SetHandleSignals(true);
    for (int signal : {SIGINT, SIGTERM}) {
        // Both signals use the same recorder, so the log and the frame number start over for each.
        game->log.clear();
        game->frame = 0;
        game->hook = [signal](ksl::Frame&, const std::string& object, const std::string& event) {
            if (object == "ctrl" && event == "Step" && g_game->frame == 2) std::raise(signal);
        };
        // The exit code is 128 plus the signal's number: 130 for SIGINT and 143 for SIGTERM.
        EXPECT_EQ(Run({"-game", path}), 128 + signal) << signal;
        // The frame in progress finishes (no script call is left in it); then the game ends as
        // after a quit message.
        EXPECT_EQ(Frame(2).back(), "ctrl:GameEnd") << signal;
        EXPECT_TRUE(g_Quit);
        EXPECT_TRUE(Frame(3).empty());
    }
    // Setting a handler answers the one that was there before, so this both checks for the default
    // and leaves it in place.
    EXPECT_EQ(std::signal(SIGTERM, SIG_DFL), SIG_DFL) << "the runner's handlers are gone after it returns";
}

// A signal while a script never ends by itself: the script leaves at its next call, the frame
// stops there, the game's end events run (and can still close and so save the game's files)
// and the exit code names the signal.
TEST_F(MainGameTest, AQuitSignalStopsAScriptThatNeverEnds)
{
    const std::string path = WriteGame("game.win");
    StartUp_SetHandleSignals(true);
    for (int signal : {SIGINT, SIGTERM}) {
        game->log.clear();
        game->frame = 0;
        // Declared outside the hook and captured by reference, because the file is opened in the
        // Step event and closed in the later GameEnd event.
        ksl::Value file;
        game->hook = [signal, &file](ksl::Frame& c, const std::string& object, const std::string& event) {
            // The stop applies to the script that was running, not to the end events: a built-in
            // called from here has to work again, or the file would not be closed.
            if (object == "ctrl" && event == "GameEnd") ksl::CallBuiltin(c, g_game->fileTextClose, file);
            if (object != "ctrl" || event != "Step" || g_game->frame != 2) return;
            file = ksl::CallBuiltin(c, g_game->fileTextOpenWrite, "stopped.txt");
            ksl::CallBuiltin(c, g_game->fileTextWriteString, file, "written before the stop");
            std::raise(signal);
            // The loop has no exit of its own. It calls a built-in because that is where the
            // runner can take the script out once the signal has been noted.
            for (;;) ksl::CallBuiltin(c, g_game->schedulerResolutionGet);
        };
        EXPECT_EQ(Run({"-game", path}), 128 + signal) << signal;
        // The mover's Step and the later phases are missing because the frame stops with the
        // script. The game-end code is missing too: it runs for a game_end call, not for a quit
        // signal.
        EXPECT_EQ(Frame(2), (std::vector<std::string>{"ctrl:BeginStep", "mover:BeginStep", "ctrl:Step", "ctrl:RoomEnd",
                                                      "ctrl:GameEnd"}))
            << signal;
        EXPECT_TRUE(Frame(3).empty());
        std::ifstream in(dir + "/save/stopped.txt");
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "written before the stop") << signal;
    }
}

// Files a script left open are closed when the game ends, by game_end or by SIGTERM from
// outside, and what it wrote reaches the disk: a text file and the current INI.
TEST_F(MainGameTest, FilesLeftOpenAreWrittenWhenTheGameEnds)
{
    const std::string path = WriteGame("game.win");
    const std::string written = dir + "/written";
    struct Case {
        const char* label;
        bool bySignal;
        int exitCode;
    };
    const Case cases[] = {{"game_end", false, 0}, {"SIGTERM", true, 128 + SIGTERM}};
    for (const Case& end : cases) {
        SCOPED_TRACE(end.label);
        // The results of the case before are removed, so that the second case cannot pass on files
        // the first one wrote.
        std::filesystem::remove_all(dir + "/save");
        std::filesystem::remove(written);
        game->hook = [&end, written](ksl::Frame& c, const std::string& object, const std::string& event) {
            if (object != "ctrl" || event != "Step" || g_game->frame != 2) return;
            const ksl::Value file = CallByName(c, "file_text_open_write", {ksl::Value("left.txt")});
            CallByName(c, "file_text_write_string", {file, ksl::Value("left open")});
            CallByName(c, "ini_open", {ksl::Value("left.ini")});
            CallByName(c, "ini_write_string", {ksl::Value("section"), ksl::Value("key"), ksl::Value("value")});
            // The marker is made after all the writing, so when the parent sees it the text and
            // the INI value have already been handed to the runner.
            if (end.bySignal) std::ofstream(written) << "yes";
            else GameEnd(c);
        };
        // The game runs in a child process, which lets the signal come from outside and keeps it
        // away from the test process.
        StartedChild child = StartInChild([&] {
            StartUp_SetHandleSignals(true);
            const int code = Run({"-game", path});
            // _exit skips the usual clean-up at the end of a process, including the flushing of
            // standard streams, so this is done by hand.
            std::fflush(nullptr);
            _exit(code);
        });
        ASSERT_GT(child.Pid(), 0);
        if (end.bySignal) {
            // Frames go on meanwhile; the stop comes from outside whenever it comes.
            for (int i = 0; i < 3000 && !std::filesystem::exists(written); ++i) usleep(10000);
            // The signal is sent even if the marker never appeared, so the child is still told to
            // end and the checks below report what is missing.
            kill(child.Pid(), SIGTERM);
        }
        EXPECT_TRUE(child.EndsWithin(60)) << "the game did not end";
        const ChildResult result = child.Wait();
        // For the signal case this is 128 + 15 = 143.
        EXPECT_EQ(result.exitCode, end.exitCode) << result.err;
        EXPECT_EQ(ReadFile(dir + "/save/left.txt"), "left open");
        // The INI file is compared byte for byte, including the quotes around the value and the CR
        // LF line ends.
        EXPECT_EQ(ReadFile(dir + "/save/left.ini"), "[section]\r\nkey=\"value\"\r\n");
    }
}

TEST_F(MainGameTest, TheStartUpLogLinesAppearInOrder)
{
    const std::string path = WriteGame("game.win");
    const std::string debugFile = dir + "/debug.txt";
    // The run is headless, yet the log is expected to name the window and graphics steps as well.
    EXPECT_EQ(Run({"-game", path, "-headless", "-debugoutput", debugFile}), 0);
    std::ifstream in(debugFile);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    const char* const lines[] = {"Create Error Form\n",
                                 "*     Quib Games Runner v1.0(999)[r32908]    *\n",
                                 "RunnerLoadGame: ",
                                 "Get Resolution\n",
                                 "HighScore..Game..Math..",
                                 "Fini\n",
                                 "SavePrePend = ",
                                 "Create Window\n",
                                 "Init Graphics\n",
                                 "GR_D3D_Init()\n",
                                 "IO Init\n",
                                 "Process Messages\n",
                                 "Splash!\n",
                                 "Start Frame\n",
                                 "Part Create Textures\n",
                                 "Debug Init Remote Interface\n",
                                 "VM Init\n",
                                 "Create Load Form\n",
                                 "Do The Work\n",
                                 "LoadGameData()\n",
                                 "PrepareGame()\n",
                                 "Finished PrepareGame() \n",
                                 "Run_Start\n"};
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
        // The next search starts one character after the start of this match: a line found at 100
        // is followed by a search from 101. Other output may stand between two lines, but a line
        // that occurs only before the one ahead of it in the list is not found.
        at = found + 1;
    }
}

}  // namespace
}  // namespace maingame
