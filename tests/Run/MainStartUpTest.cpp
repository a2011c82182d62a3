#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Run/StartUp.h"
#include "runner/Run/StartUp_CommandLine.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace {

class MainAtFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/prismvale_at_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    void Make(const std::string& name, const std::string& text = "x")
    {
        std::ofstream(dir + "/" + name) << text;
    }
    bool Exists(const std::string& name) const
    {
        struct stat info;
        return ::lstat((dir + "/" + name).c_str(), &info) == 0;
    }
    std::string Read(const std::string& name) const
    {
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
    const char* const stay[] = {"@etc@passwd", "x@..@..@escape", "..@up", "a@@b", "end@", "x@.@y", ".hidden@file"};
    for (const char* name : stay) Make(name);
    Make("keep@me.txt", "new");
    ASSERT_EQ(::mkdir((dir + "/keep").c_str(), 0777), 0);
    Make("keep/me.txt", "old");
    ASSERT_EQ(::mkdir((dir + "/folder@x").c_str(), 0777), 0);
    ASSERT_EQ(::symlink("/etc/hostname", (dir + "/link@x").c_str()), 0);
    Make("ro@file");
    ::chmod((dir + "/ro@file").c_str(), 0444);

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
    Timing_SetSchedulerResolution(20);
    EXPECT_EQ(Timing_GetSleepMargin(), 10) << "the saved margin came back and is below the new period";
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
    EXPECT_STREQ(CommandLine_Get(), "-game \"the other.win\"");
    EXPECT_EQ(g_RunnerOptions.exitGame, "") << "the value is used up";
    Runner_ParseCommandLine(CommandLine_Get());
    EXPECT_EQ(Runner_GameFilePath(), "the other.win");
    EXPECT_FALSE(Runner_PrepareRestart());
    Runner_ParseCommandLine("");
    Runner_SetGameFilePath("");
}

}  // namespace
