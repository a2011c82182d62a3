/*
 * Drives the console logs through their process-wide settings and compares what reaches stdout,
 * stderr, the log files and a forward callback. A fixture test starts from Console_Reset in a
 * fresh temporary folder, picks routes with the Console_Set calls, opens a capture, writes, and
 * then reads back the capture and the files. The capture has to be open before the write, and
 * reading it closes it. The stream console tests at the end need no fixture, as that class
 * collects its text in memory.
 */
#include "runner/Platform/Console.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestSupport/CaptureConsole.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path)
{
    // Binary mode keeps "\r\n" as written, and the marker tells a file that was never created from
    // an empty one.
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are process-wide, so an earlier test in the same run could have left a file
        // or a forward in force.
        Console_Reset();
        std::string pattern = (fs::temp_directory_path() / "console_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        Console_Reset();
        fs::remove_all(dir_);
    }

    std::string Path(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

struct RoutingCase {
    const char* name;
    bool output;       // "-output" given
    bool debugOutput;  // "-debugoutput" given
    const char* stdoutText;
    // Expected file contents, not paths; "<missing>" means the file must not have been created.
    const char* outputFile;
    const char* debugOutputFile;
};

// The release and debug logs carry the file flag and so go to the "-debugoutput" file; the
// memory log goes to the "-output" file. The debug log is silent until "-debugoutput".
const RoutingCase kRoutingCases[] = {
    {"none", false, false, "release\nmemory\n", "<missing>", "<missing>"},
    {"output", true, false, "release\nmemory\n", "memory\n", "<missing>"},
    {"debugoutput", false, true, "release\nmemory\ndebug\n", "<missing>", "release\ndebug\n"},
    {"both", true, true, "release\nmemory\ndebug\n", "memory\n", "release\ndebug\n"},
};

TEST_F(ConsoleTest, ProcessLogsReachStdoutAndTheirFiles)
{
    for (const RoutingCase& c : kRoutingCases) {
        SCOPED_TRACE(c.name);
        // Options stay in force until a reset, so without this a row would inherit those of the
        // row before.
        Console_Reset();
        const std::string out = Path((std::string(c.name) + ".out").c_str());
        const std::string dbg = Path((std::string(c.name) + ".dbg").c_str());
        if (c.output) Console_SetOutputFile(out.c_str());
        if (c.debugOutput) Console_SetDebugOutputFile(dbg.c_str());

        testing::internal::CaptureStdout();
        g_ReleaseLog->Output("release\n");
        g_MemoryLog->Output("%s\n", "memory");
        g_DebugLog->Output("debug%s", "\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.stdoutText);
        EXPECT_EQ(ReadFile(out), c.outputFile);
        EXPECT_EQ(ReadFile(dbg), c.debugOutputFile);
    }
}

// Text from before the run survives, and two Output calls can build one line. The file is read
// with no reset or close in between, so the text must be there once Output returns.
TEST_F(ConsoleTest, FilesAreAppendedAcrossCalls)
{
    const std::string out = Path("out.txt");
    { std::ofstream(out) << "earlier run\n"; }
    Console_SetOutputFile(out.c_str());
    testing::internal::CaptureStdout();
    g_MemoryLog->Output("one ");
    g_MemoryLog->Output("%d\n", 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFile(out), "earlier run\none 2\n");
}

TEST_F(ConsoleTest, UnopenableFileIsSkipped)
{
    // None of the parent folders exist, so opening fails; the console must neither create them nor
    // lose the stdout copy.
    const std::string out = Path("no/such/folder/out.txt");
    Console_SetOutputFile(out.c_str());
    testing::internal::CaptureStdout();
    g_MemoryLog->Output("still printed\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "still printed\n");
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ConsoleTest, DebugLogSwitchesInPlace)
{
    // Code may hold this pointer across the switch, so turning the log on or off has to change how
    // the object behaves and not replace it.
    tagIConsole* taken = g_DebugLog;
    EXPECT_FALSE(Console_IsDebugLogPrinting());
    const std::string dbg = Path("debug.txt");
    Console_SetDebugOutputFile(dbg.c_str());
    Console_SetDebugOutputFile(dbg.c_str());  // a second "-debugoutput" changes nothing more
    EXPECT_TRUE(Console_IsDebugLogPrinting());
    EXPECT_EQ(g_DebugLog, taken);

    testing::internal::CaptureStdout();
    taken->Output("Get Header Information\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Get Header Information\n");
    EXPECT_EQ(ReadFile(dbg), "Get Header Information\n");

    Console_Reset();
    testing::internal::CaptureStdout();
    taken->Output("silent again\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

struct NewlineCase {
    bool newFormat;
    const char* text;
    const char* stdoutText;
};

// In the new format a "\r\n" or "\n\r" pair becomes one "\n", taken from left to right without
// using a character twice; an unpaired one passes unchanged. In "\n\r\n" the first two form a pair
// and the last stands alone, giving "\n\n"; in "\r\r\n\n" the first '\r' has no partner, giving
// "\r\n\n".
const NewlineCase kNewlineCases[] = {
    {true, "a\r\nb\n\rc\n", "a\nb\nc\n"},
    {true, "\r\n\r", "\n\r"},
    {true, "\n\r\n", "\n\n"},
    {true, "\r\r\n\n", "\r\n\n"},
    {true, "lone\r and lone\n", "lone\r and lone\n"},
    {false, "a\r\nb\n\rc\n", "a\r\nb\n\rc\n"},
    {false, "\n\r\n", "\n\r\n"},
};

TEST_F(ConsoleTest, NewFormatGamesNormaliseNewlinesOnStdoutOnly)
{
    const std::string out = Path("out.txt");
    for (const NewlineCase& c : kNewlineCases) {
        SCOPED_TRACE(testing::Message() << "newFormat=" << c.newFormat << " text=" << testing::PrintToString(c.text));
        // Output appends, so the text of the previous row would otherwise still be in the file.
        fs::remove(out);
        Console_SetOutputFile(out.c_str());
        Console_SetNewFormatGame(c.newFormat);
        testing::internal::CaptureStdout();
        g_MemoryLog->Output("%s", c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.stdoutText);
        EXPECT_EQ(ReadFile(out), c.text);
    }
}

std::string g_forwarded;
void Forward(const char* text) { g_forwarded += text; }

// The limit applies to the formatted text, not to the format: "%s" with 5000 characters leaves
// 4095 for the file and the forward in both formats.
TEST_F(ConsoleTest, LongTextIsCutTo4095Bytes)
{
    const std::string text(5000, 'x');
    const std::string cut(4095, 'x');
    for (bool newFormat : {true, false}) {
        SCOPED_TRACE(newFormat ? "new format" : "old format");
        const std::string out = Path(newFormat ? "new.txt" : "old.txt");
        Console_SetOutputFile(out.c_str());
        Console_SetNewFormatGame(newFormat);
        Console_SetForward(Forward);
        // Forward appends, so the second round needs an empty start.
        g_forwarded.clear();
        testing::internal::CaptureStdout();
        g_MemoryLog->Output("%s", text.c_str());
        // Older games print the formatted text straight to stdout, before the cut.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), newFormat ? cut : text);
        EXPECT_EQ(ReadFile(out), cut);
        EXPECT_EQ(g_forwarded, cut);
    }
}

TEST_F(ConsoleTest, OutputDebugStringGoesToStderr)
{
    for (bool on : {false, true}) {
        Console_SetOutputDebugString(on);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        g_ReleaseLog->Output("to the debugger %d\n", 7);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the debugger 7\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), on ? "to the debugger 7\n" : "");
    }
}

// The routes are switched on first, so the silence is due to the null format and not to a route
// being off. Naming a file does not create it either, as both must still be absent.
TEST_F(ConsoleTest, NullFormatDoesNothing)
{
    const char* none = nullptr;
    const std::string out = Path("out.txt");
    const std::string dbg = Path("dbg.txt");
    Console_SetOutputFile(out.c_str());
    Console_SetDebugOutputFile(dbg.c_str());
    Console_SetOutputDebugString(true);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (tagIConsole* log : {g_ReleaseLog, g_MemoryLog, g_DebugLog}) log->Output(none);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(dbg));

    TErrStreamConsole stream;
    stream.Output("kept");
    stream.Output(none);
    EXPECT_STREQ(stream.GetText(), "kept");
}

// Log_Printf writes through whatever g_ReleaseLog points to at the time of the call, so the test
// can swap in its own console. Of the 2000 characters in one text, 1023 arrive.
TEST_F(ConsoleTest, LogPrintfWritesOneCutTextToTheReleaseLog)
{
    CaptureConsole capture;
    tagIConsole* const release = g_ReleaseLog;
    g_ReleaseLog = &capture;
    Log_Printf("%d-%s|", 7, "x");
    // The formatted text is never read as a format again.
    Log_Printf("%s|", "100%d%s");
    Log_Printf("%s", std::string(2000, 'a').c_str());
    const char* none = nullptr;
    Log_Printf(none);
    // The real log goes back before the check, as the local capture is destroyed at the end of the
    // test and the global must not keep its address.
    g_ReleaseLog = release;
    EXPECT_EQ(capture.text, "7-x|100%d%s|" + std::string(1023, 'a'));
}

// Both printers share one stream in call order, and the 4095-byte limit of the logs does not
// apply: 5000 characters arrive whole. In the wide format %ls takes a wide string and %s a narrow
// UTF-8 one; U+2603 leaves as the bytes E2 98 83.
TEST_F(ConsoleTest, StdPrintNarrowAndWideShareStdoutAsUtf8)
{
    const char* none = nullptr;
    const wchar_t* wideNone = nullptr;
    const std::wstring longText(5000, L'w');
    testing::internal::CaptureStdout();
    Std_Print("%d %s|", 5, "f\xC3\xBCnf");
    Std_PrintWide(L"%ls %d \u00E4\u2603|", L"wide", 6);
    Std_PrintWide(L"%s|", "narrow \xC3\xBC");
    Std_PrintWide(L"%ls", longText.c_str());
    Std_Print(none);
    Std_PrintWide(wideNone);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "5 f\xC3\xBCnf|wide 6 \xC3\xA4\xE2\x98\x83|narrow \xC3\xBC|" + std::string(5000, 'w'));
    // The calling thread is back on the process locale.
    EXPECT_EQ(uselocale(locale_t(0)), LC_GLOBAL_LOCALE);
}

TEST_F(ConsoleTest, DummyConsoleKeepsItsFileFlagAndDoesNothing)
{
    // The flag is stored and can be read back, but it opens no route: even with a debug file set,
    // Output creates nothing.
    DummyConsole dummy(true);
    const std::string dbg = Path("dbg.txt");
    Console_SetDebugOutputFile(dbg.c_str());
    testing::internal::CaptureStdout();
    dummy.Output("nothing %d\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(dummy.FileFlag());
    EXPECT_FALSE(fs::exists(dbg));
}

TEST_F(ConsoleTest, ConcurrentLinesArriveWhole)
{
    const std::string out = Path("out.txt");
    Console_SetOutputFile(out.c_str());
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, since the loop changes it while the threads run.
        // The 100 equal letters at the end of a line differ by thread, so a line mixed from two
        // threads is noticed.
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) g_MemoryLog->Output("thread %d line %03d %s\n", t, i, std::string(100, 'a' + t).c_str());
        });
    }
    for (std::thread& th : threads) th.join();
    testing::internal::GetCapturedStdout();

    std::istringstream lines(ReadFile(out));
    // Lines of different threads may alternate freely; just the order within a thread is fixed, so
    // this holds the next line number expected from each.
    std::vector<int> next(kThreads, 0);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(i, next[t]++) << "lines of one thread stay in order";
        EXPECT_EQ(line.substr(line.size() - 100), std::string(100, 'a' + t));
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

TEST(TErrStreamConsoleTest, StartsEmptyWithItsCapacity)
{
    TErrStreamConsole stream;
    EXPECT_STREQ(stream.GetText(), "");
    EXPECT_EQ(stream.GetLength(), 0);
    EXPECT_EQ(stream.GetCapacity(), TErrStreamConsole::kInitialCapacity);
}

// Each Output adds 1000 bytes, 999 marks and a letter that changes from line to line, so a lost or
// repeated piece shows. When room runs out, the capacity grows by the new text plus 1024, here by
// 2024 at once.
TEST(TErrStreamConsoleTest, GrowthKeepsAllText)
{
    TErrStreamConsole stream;
    std::string expected;
    const std::string chunk(999, '#');
    for (int i = 0; i < 400; ++i) {
        const int before = stream.GetCapacity();
        stream.Output("%s%c", chunk.c_str(), 'a' + i % 26);
        expected += chunk;
        expected += char('a' + i % 26);
        if (stream.GetCapacity() != before) {
            EXPECT_EQ(stream.GetCapacity(), before + 1000 + 1024) << "at line " << i;
        }
    }
    EXPECT_GT(stream.GetCapacity(), TErrStreamConsole::kInitialCapacity);
    EXPECT_EQ(stream.GetLength(), int(expected.size()));
    EXPECT_EQ(std::string(stream.GetText()), expected);
}

// The limit holds for one Output, not for the stream: 20000 characters are cut to 16383, and the
// next text follows directly after them.
TEST(TErrStreamConsoleTest, OneOutputIsCutToTheFormatBuffer)
{
    TErrStreamConsole stream;
    const std::string huge(20000, 'z');
    stream.Output("%s", huge.c_str());
    stream.Output("%s", "|end");
    EXPECT_EQ(std::string(stream.GetText()), std::string(16383, 'z').append("|end"));
}

}  // namespace
