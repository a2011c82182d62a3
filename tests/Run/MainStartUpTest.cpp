/*
 * Checks start-up work that runs before or around the main loop: moving files whose names contain
 * @ into folders, the scheduler period, the restart command line, release mode and the order in
 * which built-ins are registered. Most of the code under test keeps process-wide state, such as
 * the parsed options, the release log, the function registry and the game header. Each test
 * therefore sets the state it needs first and puts it back or clears it at the end, so the tests
 * don't depend on their order. The file tests work on real files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "runner/Function/Function_Buffer.h"
#include "runner/Function/Function_Camera.h"
#include "runner/Function/Function_Data_Structures.h"
#include "runner/Function/Function_File.h"
#include "runner/Function/Function_Game.h"
#include "runner/Function/Function_Gamepad.h"
#include "runner/Function/Function_Graphics.h"
#include "runner/Function/Function_Interaction.h"
#include "runner/Function/Function_Layer.h"
#include "runner/Function/Function_Math.h"
#include "runner/Function/Function_Matrix.h"
#include "runner/Function/Function_Misc.h"
#include "runner/Function/Function_Network.h"
#include "runner/Function/Function_Particle.h"
#include "runner/Physics/Physics.h"
#include "runner/Function/Function_Platform.h"
#include "runner/Function/Function_Push.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Resource.h"
#include "runner/Function/Function_Shader.h"
#include "runner/Function/Function_Sound.h"
#include "runner/Function/Function_Steam.h"
#include "runner/Function/Function_VertexBuffer.h"
#include "runner/Function/Function_VertexFormat.h"
#include "runner/Function/Function_Win8.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Run/Run_Commands.h"
#include "runner/Run/StartUp.h"
#include "runner/Run/StartUp_CommandLine.h"
#include "runner/Runner/Runner_Load.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace {

class MainAtFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp puts the unique suffix over the X characters in place;
        // dir copies the result.
        char pattern[] = "/tmp/prismvale_at_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    void Make(const std::string& name, const std::string& text = "x")
    {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the code under test runs. It makes no folders: a name with a slash needs its
        // folder first.
        std::ofstream(dir + "/" + name) << text;
    }
    bool Exists(const std::string& name) const
    {
        // lstat looks at the entry itself, so a symbolic link counts as present whatever its
        // target is.
        struct stat info;
        return ::lstat((dir + "/" + name).c_str(), &info) == 0;
    }
    std::string Read(const std::string& name) const
    {
        // Gives the first line only, and an empty string when the file can't be opened, so a match
        // with non-empty text also proves that the file exists.
        std::ifstream in(dir + "/" + name);
        std::string text;
        std::getline(in, text);
        return text;
    }
    std::string dir;
};

TEST_F(MainAtFiles, NamesWithAtsMoveIntoTheFoldersTheySpell)
{
    Make("a@b@c.txt", "deep");
    Make("lib@tool.so", "one");
    Make("plain.txt");
    EXPECT_EQ(StartUp_MoveAtFiles(dir), 2);
    EXPECT_EQ(Read("a/b/c.txt"), "deep") << "two @ characters: two folder levels, both made";
    EXPECT_EQ(Read("lib/tool.so"), "one");
    EXPECT_FALSE(Exists("a@b@c.txt"));
    EXPECT_TRUE(Exists("plain.txt"));
}

TEST_F(MainAtFiles, NothingLeavesTheFolderOrIsOverwritten)
{
    // With each @ read as a slash these give an absolute path (/etc/passwd), paths that climb out
    // (x/../../escape, ../up), empty parts (a//b, end/), a "." part and a part that starts with a
    // dot.
    const char* const stay[] = {"@etc@passwd", "x@..@..@escape", "..@up", "a@@b", "end@", "x@.@y", ".hidden@file"};
    for (const char* name : stay) Make(name);
    Make("keep@me.txt", "new");
    ASSERT_EQ(::mkdir((dir + "/keep").c_str(), 0777), 0);
    Make("keep/me.txt", "old");
    // A folder and a link carry an @ too, to show that neither is moved.
    ASSERT_EQ(::mkdir((dir + "/folder@x").c_str(), 0777), 0);
    ASSERT_EQ(::symlink("/etc/hostname", (dir + "/link@x").c_str()), 0);
    Make("ro@file");
    ::chmod((dir + "/ro@file").c_str(), 0444);

    // Eleven entries have an @ in their names here, and none may count as moved.
    EXPECT_EQ(StartUp_MoveAtFiles(dir), 0);
    for (const char* name : stay) EXPECT_TRUE(Exists(name)) << name;
    EXPECT_EQ(Read("keep/me.txt"), "old") << "an existing file is never replaced";
    EXPECT_TRUE(Exists("keep@me.txt"));
    EXPECT_TRUE(Exists("folder@x"));
    EXPECT_TRUE(Exists("link@x"));
    EXPECT_FALSE(Exists("link/x"));
    EXPECT_TRUE(Exists("ro@file")) << "read-only files stay";
    EXPECT_EQ(StartUp_MoveAtFiles(dir + "/no such folder"), 0);
}

class MainScheduler : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = g_ReleaseLog;
        g_ReleaseLog = &capture;
        margin = Timing_GetSleepMargin();
        Timing_SetSleepMargin(10);
    }
    // The order matters: dropping a period that is still set writes to the release log and brings
    // back a saved margin. So it comes first, while capture is alive and installed, and the margin
    // found in SetUp is written last.
    void TearDown() override
    {
        Timing_SetSchedulerResolution(0);
        g_ReleaseLog = saved;
        Timing_SetSleepMargin(margin);
    }
    CaptureConsole capture;
    tagIConsole* saved = nullptr;
    int margin = 10;
};

TEST_F(MainScheduler, APeriodLowersTheSleepMarginUntilItIsUnset)
{
    Timing_SetSchedulerResolution(4);
    EXPECT_EQ(Timing_GetSchedulerResolution(), 4);
    EXPECT_EQ(Timing_GetSleepMargin(), 4);
    // Setting 20 first drops the period of 4, which returns the margin from 4 to 10; 10 is already
    // below 20, so it stays. Without that return the margin would still be 4.
    Timing_SetSchedulerResolution(20);
    EXPECT_EQ(Timing_GetSleepMargin(), 10) << "the saved margin came back and is below the new period";
    // A negative value only unsets: the expected log ends with the unsetting of 20 and has no
    // "Setting" line for -1.
    Timing_SetSchedulerResolution(-1);
    EXPECT_EQ(Timing_GetSchedulerResolution(), -1);
    EXPECT_EQ(capture.text,
              "Setting scheduler resolution to 4\nUnsetting previous scheduler resolution of 4\n"
              "Setting scheduler resolution to 20\nUnsetting previous scheduler resolution of 20\n");
}

TEST(MainRestart, OnlyAnExitGameRestartsWithItAsTheWholeLine)
{
    Runner_ParseCommandLine("prog -game a.win");
    EXPECT_FALSE(Runner_PrepareRestart());
    Runner_ParseCommandLine("prog -game a.win -exit \"the other.win\"");
    EXPECT_TRUE(Runner_PrepareRestart());
    // Program name and first game are both gone, and the quotes are kept because the file name
    // contains a space.
    EXPECT_STREQ(CommandLine_Get(), "-game \"the other.win\"");
    EXPECT_EQ(g_RunnerOptions.exitGame, "") << "the value is used up";
    Runner_ParseCommandLine(CommandLine_Get());
    EXPECT_EQ(Runner_GameFilePath(), "the other.win");
    // The new line has no -exit, so one exit game leads to one restart and not to a loop.
    EXPECT_FALSE(Runner_PrepareRestart());
    // Clears the parsed options and the game path for the tests that follow.
    Runner_ParseCommandLine("");
    Runner_SetGameFilePath("");
}

}  // namespace

namespace {

// Reads the registry as it is at the moment of the call, so calls before and after a switch can be
// compared.
BuiltinRoutine RoutineOf(const char* name)
{
    int32_t id = -1;
    Function_FindByName(name, &id);
    const BuiltinFunctionEntry* entry = nullptr;
    BuiltinRoutine routine = nullptr;
    int32_t argc = 0;
    Function_GetInfo(id, &entry, &routine, &argc);
    return routine;
}

TEST(MainReleaseMode, SwapsTheGridAccessorsBothWays)
{
    Function_Clear();
    Ds_RegisterBuiltins();
    // Taken before the switch, as the reference for both directions.
    const BuiltinRoutine checkedGet = RoutineOf("ds_grid_get");
    const BuiltinRoutine checkedSet = RoutineOf("ds_grid_set");
    Runner_SetReleaseMode(true);
    EXPECT_TRUE(Runner_GetReleaseMode());
    EXPECT_NE(RoutineOf("ds_grid_get"), checkedGet);
    EXPECT_NE(RoutineOf("ds_grid_set"), checkedSet);
    Runner_SetReleaseMode(false);
    EXPECT_EQ(RoutineOf("ds_grid_get"), checkedGet);
    EXPECT_EQ(RoutineOf("ds_grid_set"), checkedSet);
    Function_Clear();
}

}  // namespace

namespace {

std::vector<std::string> RegisteredNames()
{
    std::vector<std::string> names;
    // Entries are read in index order, so a name's position in the result is its built-in index.
    for (int32_t i = 0; i < Function_Count(); ++i) names.push_back(Function_Entries()[i].Name());
    return names;
}

// Compiled code binds built-ins by index, so each group must start exactly where the one
// before it ends, in the fixed group order.
TEST(MainRegistration, GroupsFollowEachOtherInTheirFixedOrder)
{
    // The test overwrites fields of the global header, so a full copy is kept and written back at
    // the end.
    const GameHeader savedHeader = g_GameHeader;
    g_GameHeader.major = 2;
    g_GameHeader.infoFlags = 0;
    // The groups are registered one by one below, without the start-up that reads the header; an
    // earlier test's old-format game must not leave its conditional rows out of them.
    Function_SetRegistrationFormat(true, true);
    struct Group {
        const char* label;
        void (*registers)();
    };
    // Cameras register at start-up, before the data file is read; the rest follow the header.
    const Group groups[] = {
        {"Camera", InitCameraFunctions},
        {"Game", InitGameFunctions},
        {"Math", InitMathFunctions},
        {"Graphic", InitGraphicFunctions},
        {"File", InitFileFunctions},
        {"Resource", InitResourceFunctions},
        {"Interaction", Interaction_RegisterBuiltins},
        {"3D", InitMatrixFunctions},
        {"Particle", InitParticleFunctions},
        {"Misc", InitMiscFunctions},
        {"DS", Ds_RegisterBuiltins},
        {"Sound", InitSoundFunctions},
        {"Physics", Physics_RegisterBuiltins},
        {"Gamepad", Gamepad_RegisterBuiltins},
        {"Buffers", InitBufferFunctions},
        {"VertexBuffers", VertexBuffer_Register},
        {"Networking", Network_Register},
        {"Shaders", Shader_Register},
        {"VertexFormats", InitVertexFormatFunctions},
        {"Steam", InitSteamFunctions},
        {"Push", InitPushFunctions},
        {"Platform", OS_RegisterFunctions},
        {"Win8", OS_RegisterWin8Functions},
        {"Layer", InitLayerFunctions},
    };
    std::vector<std::string> expected;
    std::vector<std::pair<std::string, size_t>> starts;
    // Registers each group alone in an empty registry and joins the lists. A group's start is the
    // length joined so far: after a first group of 47 names, the second starts at 47.
    for (const Group& g : groups) {
        Function_Clear();
        g.registers();
        const std::vector<std::string> names = RegisteredNames();
        // An empty group would share its start with the next one, and the boundary checks below
        // would say nothing about it.
        ASSERT_FALSE(names.empty()) << g.label;
        starts.emplace_back(g.label, expected.size());
        expected.insert(expected.end(), names.begin(), names.end());
    }
    // Now the start-up order: cameras first, then the rest on top, with no clearing in between.
    Function_Clear();
    InitCameraFunctions();
    InitKSLFunctions();
    const std::vector<std::string> all = RegisteredNames();
    // Fatal on purpose, as the loop below indexes both lists with the same positions.
    ASSERT_EQ(all.size(), expected.size());
    // The edges are compared before the whole lists so that a failure names the group where the
    // order breaks.
    for (const auto& [label, start] : starts) {
        EXPECT_EQ(all[start], expected[start]) << "first of " << label;
        // The first group has no predecessor, and start - 1 would wrap around, being unsigned.
        if (start > 0) {
            EXPECT_EQ(all[start - 1], expected[start - 1]) << "last before " << label;
        }
    }
    EXPECT_EQ(all, expected);
    // The expected list comes from the same registration functions, so a name added inside a group
    // shifts both lists alike. Only these literal positions notice that; 98 + 47 is index 145.
    EXPECT_EQ(all.front(), "camera_create");
    EXPECT_EQ(all[46], "view_set_surface_id");
    EXPECT_EQ(all[47], "move_random");
    EXPECT_EQ(all[98 + 47], "rectangle_in_circle");
    EXPECT_EQ(all[99 + 47], "is_bool");

    // One routine per built-in: the runner's commands keep the game group's own routines, and
    // none is the placeholder.
    const char* const commands[] = {"instance_create_depth", "instance_destroy", "room_goto", "game_end",
                                    "game_restart"};
    std::vector<BuiltinRoutine> full;
    // Collected while the full registry is still in place; the loop below compares them with the
    // game group registered alone.
    for (const char* name : commands) full.push_back(RoutineOf(name));
    Function_Clear();
    InitGameFunctions();
    for (size_t i = 0; i < std::size(commands); ++i) {
        EXPECT_EQ(full[i], RoutineOf(commands[i])) << commands[i];
        EXPECT_NE(full[i], &Function_NotImplemented) << commands[i];
    }
    Function_Clear();
    g_GameHeader = savedHeader;
}

}  // namespace
