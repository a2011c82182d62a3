/*
 * Checks how options.ini is applied before graphics start: the keys of the Windows section, and
 * the libraries that sections ask to have called. Each test parses a short text, passes it to
 * OptionsIni_ApplyPreGraphics and reads the outcome from the global options, the sleep margin or a
 * list of recorded calls. No library is really loaded, since a recorder takes the place of the
 * library call. The options and the margin are process-wide, so the fixtures and tests reset what
 * they change.
 */
#include "runner/Option/OptionsIni.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Base/IniFile.h"
#include "runner/Platform/Timing.h"
#include "tests/IO/SandboxFixture.h"

namespace {

IniFile Parse(const std::string& text) { return IniFile(text.data(), text.size()); }

class OptionsIniTest : public ::testing::Test {
protected:
    void SetUp() override { m_sleepMargin = Timing_GetSleepMargin(); }
    void TearDown() override
    {
        g_PreGraphicsOptions = PreGraphicsOptions{};
        Timing_SetSleepMargin(m_sleepMargin);
    }

private:
    int m_sleepMargin = 10;
};

struct WindowsCase {
    const char* text;
    int32_t method;
    bool alternateSync;
    int sleepMargin;
};

// The expected margin is 3, the value the test sets beforehand, wherever the Windows section has
// no SleepMargin. -5 is raised to 0, "7ms" counts as 7 and "abc" as 0. Vertex buffer methods
// outside the known range, here 3 and -1, end up as the single buffer, and keys in another section
// have no effect.
const WindowsCase kWindows[] = {
    {"[Windows]\nSleepMargin=-5\n", VERTEX_BUFFER_SINGLE, false, 0},
    {"[Windows]\nSleepMargin=7ms\n", VERTEX_BUFFER_SINGLE, false, 7},
    {"[Windows]\nSleepMargin=abc\n", VERTEX_BUFFER_SINGLE, false, 0},
    {"[Windows]\nVertexBufferMethod=1\n", VERTEX_BUFFER_PER_BATCH, false, 3},
    {"[Windows]\nVertexBufferMethod=2\n", VERTEX_BUFFER_NONE, false, 3},
    {"[Windows]\nVertexBufferMethod=3\n", VERTEX_BUFFER_SINGLE, false, 3},
    {"[Windows]\nVertexBufferMethod=-1\n", VERTEX_BUFFER_SINGLE, false, 3},
    {"[Windows]\nAlternateSyncMethod=1\n", VERTEX_BUFFER_SINGLE, true, 3},
    {"[Windows]\nAlternateSyncMethod=0\n", VERTEX_BUFFER_SINGLE, false, 3},
    {"[Other]\nSleepMargin=9\nVertexBufferMethod=1\n", VERTEX_BUFFER_SINGLE, false, 3},
};

TEST_F(OptionsIniTest, WindowsKeys)
{
    for (const WindowsCase& c : kWindows) {
        SCOPED_TRACE(c.text);
        g_PreGraphicsOptions = PreGraphicsOptions{};
        // No row's SleepMargin leads to 3, so a margin of 3 afterwards means the key was not
        // applied.
        Timing_SetSleepMargin(3);
        const IniFile ini = Parse(c.text);
        OptionsIni_ApplyPreGraphics(&ini);
        EXPECT_EQ(g_PreGraphicsOptions.vertexBufferMethod, c.method);
        EXPECT_EQ(g_PreGraphicsOptions.alternateSync, c.alternateSync);
        EXPECT_EQ(Timing_GetSleepMargin(), c.sleepMargin);
    }
    // A null ini has to be accepted; the call just has to return.
    OptionsIni_ApplyPreGraphics(nullptr);
}

TEST_F(OptionsIniTest, CommandLineChoicesKeepTheirKeysUnread)
{
    // Each value differs from the one set below, so a key that was read after all would show.
    const IniFile ini = Parse("[Windows]\nSleepMargin=20\nVertexBufferMethod=2\nAlternateSyncMethod=0\n");
    Timing_SetSleepMargin(3);
    g_PreGraphicsOptions.vertexBufferMethod = VERTEX_BUFFER_PER_BATCH;
    g_PreGraphicsOptions.vertexBufferMethodFromCommandLine = true;
    // No command-line flag is set for this one: being true already is enough, and
    // AlternateSyncMethod=0 does not turn it off.
    g_PreGraphicsOptions.alternateSync = true;
    g_PreGraphicsOptions.sleepMarginFromCommandLine = true;
    OptionsIni_ApplyPreGraphics(&ini);
    EXPECT_EQ(g_PreGraphicsOptions.vertexBufferMethod, VERTEX_BUFFER_PER_BATCH);
    EXPECT_TRUE(g_PreGraphicsOptions.alternateSync);
    EXPECT_EQ(Timing_GetSleepMargin(), 3);
}

struct LibraryCall {
    std::string path, function, argument;
};
// Global because the recorder is a plain function and can carry no state of its own. The entries
// own copies of the strings, so they stay valid after the call.
std::vector<LibraryCall> g_calls;
void RecordCall(const char* path, const char* function, const char* argument)
{
    g_calls.push_back({path, function, argument});
}

class PreGraphicsLibraryTest : public SandboxFixture {
protected:
    void SetUp() override
    {
        SandboxFixture::SetUp();
        g_calls.clear();
        OptionsIni_SetLibraryCall(RecordCall);
    }
    void TearDown() override
    {
        // Removes the recorder before the sandbox goes, so later tests do not record into this
        // list.
        OptionsIni_SetLibraryCall(nullptr);
        SandboxFixture::TearDown();
    }
};

TEST_F(PreGraphicsLibraryTest, OnlyLibrariesInTheProgramFolderAreLoaded)
{
    // A, D and E name files inside the program folder: by relative name, with a backslash, and by
    // absolute path. B and F climb out with "..", C is an absolute path elsewhere, G lies in a
    // folder whose name merely begins like the program's, and H is the folder itself and no file
    // in it.
    const std::string text = "[A]\nPreGraphicsInitFile=libfoo.so\nPreGraphicsInitArg=hello\n"
                             "[B]\nPreGraphicsInitFile=../outside/libevil.so\n"
                             "[C]\nPreGraphicsInitFile=/usr/lib/libc.so.6\n"
                             "[D]\nPreGraphicsInitFile=plugins\\libbar.so\n"
                             "[E]\nPreGraphicsInitFile=" + program + "/libabs.so\n"
                             "[F]\nPreGraphicsInitFile=plugins/../../outside/x.so\n"
                             "[G]\nPreGraphicsInitFile=" + root + "/programOld/lib.so\n"
                             "[H]\nPreGraphicsInitFile=.\n";
    const IniFile ini = Parse(text);
    OptionsIni_ApplyPreGraphics(&ini);

    ASSERT_EQ(g_calls.size(), 3u);
    // Sections are visited front first: the file's last section comes first.
    EXPECT_EQ(g_calls[0].path, program + "/libabs.so");
    // The backslash has become a slash, and the relative name was joined to the program folder.
    // Without an argument key the library gets an empty string.
    EXPECT_EQ(g_calls[1].path, program + "/plugins/libbar.so");
    EXPECT_EQ(g_calls[1].argument, "");
    EXPECT_EQ(g_calls[2].path, program + "/libfoo.so");
    EXPECT_EQ(g_calls[2].function, "PreGraphicsInitialisation");
    EXPECT_EQ(g_calls[2].argument, "hello");
    // The log quotes the name as written in the file, not the resolved path. G's name depends on
    // the sandbox root, so it is looked up separately below.
    for (const char* refused : {"../outside/libevil.so", "/usr/lib/libc.so.6", "plugins/../../outside/x.so", "."}) {
        EXPECT_NE(log.text.find(std::string("Refused to load library '") + refused +
                                "' named in options.ini: it is not in the program folder\n"),
                  std::string::npos)
            << refused;
    }
    EXPECT_NE(log.text.find(root + "/programOld/lib.so"), std::string::npos);
}

TEST_F(PreGraphicsLibraryTest, NoProgramFolderNoLibrary)
{
    // Without a game file there is no program folder to compare with, so even the plain name
    // accepted in the test above is not loaded.
    Runner_SetGameFile(nullptr);
    const IniFile ini = Parse("[A]\nPreGraphicsInitFile=libfoo.so\n");
    OptionsIni_ApplyPreGraphics(&ini);
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace
