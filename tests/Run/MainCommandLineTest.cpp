/*
 * Parses whole command lines and checks what the parse leaves behind: the token list, the
 * parameters scripts read, and the switches it sets. The results live in process-wide state, so a
 * test parses first and then reads, and a second parse in the same test replaces the first. Tokens
 * does its own parse, while Parameters parses nothing and reports on the latest one. The fixture
 * clears the line, the game file path, the sleep margin and the console so that one test's options
 * do not reach the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/VM/VM_Exec.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/CrashHandler.h"
#include "runner/Platform/Timing.h"
#include "runner/Run/StartUp_CommandLine.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Base/ErrorState.h"
#include "runner/Support/Support_FileM.h"

namespace {

std::vector<std::string> Tokens(const std::string& line)
{
    Runner_ParseCommandLine(line.c_str());
    std::vector<std::string> out;
    for (int32_t i = 0; i < CommandLine_ArgumentCount(); ++i) out.push_back(CommandLine_Argument(i));
    return out;
}

// What parameter_count and parameter_string see.
std::vector<std::string> Parameters()
{
    std::vector<std::string> out;
    for (int i = 0; i < ArgumentList_Count(); ++i) out.push_back(ArgumentList_Get(i));
    return out;
}

// SetUp starts with no game file known, because a known one changes what -debug does. TearDown
// undoes what the parsed options changed.
class MainCommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the test parses anything, since a -sleepmargin in its line overwrites the
        // setting.
        margin = Timing_GetSleepMargin();
        Runner_SetGameFilePath("");
    }
    void TearDown() override
    {
        // A parse begins by bringing the defaults back, so an empty line turns off the switches
        // the test set.
        Runner_ParseCommandLine("");
        Runner_SetGameFilePath("");
        Timing_SetSleepMargin(margin);
        Console_Reset();
    }
    int margin = 10;
};

// Quotes only suspend the cutting and are dropped themselves, so they may open in mid-token: a"b
// c"d e gives "ab cd" and "e". An empty pair still makes a token, and an unclosed quote runs to
// the end of the line.
TEST_F(MainCommandLine, TokensAreCutAtBlanksOutsideQuotes)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* line;
        V tokens;
    } cases[] = {
        {"prog -game data.win", V{"prog", "-game", "data.win"}},
        {"prog -game \"my game/data.win\"", V{"prog", "-game", "my game/data.win"}},
        {"  prog   a  b   ", V{"prog", "a", "b"}},
        {"a\"b c\"d e", V{"ab cd", "e"}},
        {"prog \"\" x", V{"prog", "", "x"}},
        {"prog\t-x\n-y\r", V{"prog", "-x", "-y"}},
        {"prog \"open quote to the end", V{"prog", "open quote to the end"}},
        {"", V{}},
        {"   ", V{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tokens(c.line), c.tokens) << "line: " << c.line;
        EXPECT_EQ(Parameters(), c.tokens) << "the script parameters of line: " << c.line;
    }
}

TEST_F(MainCommandLine, LimitsCutWithoutOverflow)
{
    // "prog" and t1 to t149 make 150 tokens. With "prog" as the first, t99 is the hundredth and
    // the last one kept.
    std::string line = "prog";
    for (int i = 1; i < 150; ++i) line += " t" + std::to_string(i);
    std::vector<std::string> tokens = Tokens(line);
    ASSERT_EQ(tokens.size(), size_t(COMMANDLINE_MAX_TOKENS));
    EXPECT_EQ(tokens.back(), "t99");
    EXPECT_EQ(Parameters(), tokens);

    // The long token is quoted and has a blank near its end, so the skipping has to respect the
    // quotes too; otherwise y would turn up as a token of its own.
    const std::string huge(10000, 'x');
    tokens = Tokens("prog \"" + huge + " y\" after");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1], std::string(COMMANDLINE_MAX_TOKEN_BYTES, 'x'));
    EXPECT_EQ(tokens[2], "after") << "the rest of a long token is skipped, not made a token";
}

// Blanks, tabs and empty arguments survive the round trip, but a quote inside an argument does
// not: say"hi" comes back as sayhi.
TEST_F(MainCommandLine, TheProcessArgumentsRebuildToTheSameTokens)
{
    const char* argv[] = {"/opt/game/Prismvale", "-game", "with blank.win", "", "tab\there", "say\"hi\"", "-x"};
    const std::string line = CommandLine_Build(7, argv);
    EXPECT_EQ(Tokens(line), (std::vector<std::string>{"/opt/game/Prismvale", "-game", "with blank.win", "", "tab\there",
                                                      "sayhi", "-x"}));
    CommandLine_Set(line.c_str());
    EXPECT_STREQ(CommandLine_Get(), line.c_str());
}

TEST_F(MainCommandLine, OptionsSetTheirSwitches)
{
    Runner_ParseCommandLine("prog -headless -noaudio -oldexec -vmtrace -ext -networkdebug -nodirectinput -audiodebug "
                            "-trace");
    EXPECT_TRUE(g_VMTrace) << "-trace turns the interpreter's call tracing on";
    EXPECT_TRUE(g_Headless);
    EXPECT_FALSE(g_ShowErrorDialogs) << "headless reports errors without dialogs";
    EXPECT_TRUE(g_CrashHandling);
    EXPECT_FALSE(GC_IsAutomatic()) << "headless disables the collector";
    EXPECT_FALSE(g_RunnerOptions.audio);
    EXPECT_FALSE(g_RunnerOptions.codeRunGate);
    EXPECT_TRUE(g_RunnerOptions.vmTrace);
    EXPECT_TRUE(g_RunnerOptions.extensions);
    EXPECT_TRUE(g_RunnerOptions.networkDebug);
    EXPECT_TRUE(g_RunnerOptions.noDirectInput);
    EXPECT_EQ(g_DebugOutputFlags & 0x10, 0x10);

    // The second parse follows without a reset, so it also shows which switches fall back.
    // -Headless differs from the option only in its capital and must change nothing; -profiledump
    // takes two values, a file and a count.
    Runner_ParseCommandLine("prog -game a.win -exit b.win -record in.rec -profiledump prof.txt 7 -sleepmargin 3 -novb "
                            "-manualvsync -fullminidump -minidumpdir dumps -Headless -software");
    EXPECT_FALSE(g_Headless) << "defaults come back and options match case-sensitively";
    EXPECT_FALSE(g_VMTrace);
    EXPECT_TRUE(GC_IsAutomatic());
    EXPECT_EQ(Runner_GameFilePath(), "a.win");
    EXPECT_EQ(g_RunnerOptions.exitGame, "b.win");
    EXPECT_TRUE(g_RunnerOptions.recordInput);
    EXPECT_EQ(g_RunnerOptions.recordFile, "in.rec");
    EXPECT_EQ(g_RunnerOptions.profileDumpFile, "prof.txt");
    EXPECT_EQ(g_RunnerOptions.profileDumpCount, 7);
    EXPECT_EQ(Timing_GetSleepMargin(), 3);
    EXPECT_TRUE(g_RunnerOptions.sleepMarginGiven);
    EXPECT_FALSE(g_RunnerOptions.readVertexBufferKey);
    EXPECT_FALSE(g_RunnerOptions.readVsyncMethodKey);
    EXPECT_TRUE(g_CrashHandling);
    EXPECT_TRUE(g_FullMinidump);
    ASSERT_NE(g_MinidumpDir, nullptr);
    EXPECT_STREQ(g_MinidumpDir, "dumps");
}

TEST_F(MainCommandLine, OnlyDebugOutputMakesTheDebugLogPrint)
{
    // Clears any printing left on earlier, so that the first check tests the line and not older
    // state.
    Console_Reset();
    Runner_ParseCommandLine("prog -game a.win -output out.txt");
    EXPECT_FALSE(Console_IsDebugLogPrinting()) << "the debug log stays silent without -debugoutput";
    Runner_ParseCommandLine("prog -debugoutput /dev/null");
    EXPECT_TRUE(Console_IsDebugLogPrinting());
}

TEST_F(MainCommandLine, AValueOptionStandingLastGetsAnEmptyValue)
{
    Runner_ParseCommandLine("prog -exit");
    EXPECT_EQ(g_RunnerOptions.exitGame, "");
    // Here the file name is present but the count is not, and the count reads as 0.
    Runner_ParseCommandLine("prog -profiledump only.txt");
    EXPECT_EQ(g_RunnerOptions.profileDumpFile, "only.txt");
    EXPECT_EQ(g_RunnerOptions.profileDumpCount, 0);
}

// Options take effect from left to right: -debug before -game still counts, while after it the
// file is already known. A path set before the parse has the same effect as an earlier -game.
TEST_F(MainCommandLine, DebugCountsOnlyWhileNoGameFileIsKnown)
{
    struct Case {
        const char* besideTheProgram;
        const char* line;
        bool debug;
    } cases[] = {
        {"", "prog -debug", true},
        {"", "prog -debug -game a.win", true},
        {"", "prog -game a.win -debug", false},
        {"/opt/data.win", "prog -debug", false},
    };
    for (const Case& c : cases) {
        // Set anew for each row, because a -game in the row before has left its own path behind.
        Runner_SetGameFilePath(c.besideTheProgram);
        Runner_ParseCommandLine(c.line);
        EXPECT_EQ(g_DebugMode, c.debug) << c.line << " beside: " << c.besideTheProgram;
        EXPECT_EQ(g_DebugOutputFlags, c.debug ? 2 : 0);
    }
}

}  // namespace
