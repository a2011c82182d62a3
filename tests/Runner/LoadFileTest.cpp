// The game file read from disk with "options.ini" and the debug side file beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/Option/OptionsIni.h"
#include "runner/Platform/Console.h"
#include "runner/Debug/Debug_SideFile.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Script/Script_Main.h"
#include "runner/Support/LoadSave.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"

using namespace datawriter;

namespace {

// The hook passes nothing but the message, so the text has to land at file level. Messages are
// appended, so a second fatal report would break the exact comparisons in the tests.
std::string s_fatal;
void RecordFatal(const char* message) { s_fatal += message; }

// ASSERT_* returns from this helper only: a failed write marks the test as failed, but the calling
// test carries on.
void WriteFile(const std::string& path, const void* bytes, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f) << path;
    ASSERT_EQ(size, std::fwrite(bytes, 1, size, f));
    std::fclose(f);
}

// Gives each test its own temporary directory and swaps the three global log pointers for
// capturing consoles, so tests can search what the loader printed. The options, fatal hook and
// new-format flag are process-wide, so TearDown puts them back for the next test.
class LoadFileTest : public ::testing::Test {
protected:
    LoadSandbox sandbox;
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/loadfile.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
        m_release = g_ReleaseLog;
        m_debug = g_DebugLog;
        m_memory = g_MemoryLog;
        g_ReleaseLog = &log;
        g_DebugLog = &debug;
        g_MemoryLog = &memory;
        s_fatal.clear();
        LoadGame_SetFatalHook(RecordFatal);
        // Options parsed by an earlier test would otherwise still be set when the test without an
        // ini file looks for the defaults.
        g_PreGraphicsOptions = PreGraphicsOptions{};
    }
    void TearDown() override
    {
        // The game is freed while the capturing consoles are still installed. The old pointers
        // must be back before the fixture is destroyed, because log, debug and memory are its
        // members.
        RunnerFreeGame();
        Runner_SetGameFile(nullptr);
        LoadGame_SetFatalHook(nullptr);
        g_PreGraphicsOptions = PreGraphicsOptions{};
        Console_SetNewFormatGame(false);
        g_ReleaseLog = m_release;
        g_DebugLog = m_debug;
        g_MemoryLog = m_memory;
        std::filesystem::remove_all(dir);
    }
    // The smallest game the tests need: a header and a GLOB list holding code index 4, which the
    // first loading test reads back.
    std::string WriteGame(const char* name)
    {
        DataWriter w;
        WriteGen8(w, GameHeaderDesc{});
        WriteCodeIndexList(w, "GLOB", {4});
        const std::vector<uint8_t> bytes = w.Finish();
        const std::string path = dir + "/" + name;
        WriteFile(path, bytes.data(), bytes.size());
        return path;
    }

    std::string dir;
    CaptureConsole log;
    CaptureConsole debug;
    CaptureConsole memory;

private:
    tagIConsole* m_release = nullptr;
    tagIConsole* m_debug = nullptr;
    tagIConsole* m_memory = nullptr;
};

TEST(LoadFileNames, OptionsIniAndDebugFileBesideTheGame)
{
    struct Case {
        const char* game;
        const char* options;
        const char* debugFile;
    };
    // The extension is sought after the last separator only, so the dot in "v1.2" does not count,
    // and just the last extension is replaced: "game.tar.win" gives "game.tar.qbdebug". A
    // backslash also ends the directory, though options.ini is joined with '/'. Without a
    // directory the options path is empty, and without an extension the debug path is.
    const Case cases[] = {
        {"/games/game.win", "/games/options.ini", "/games/game.qbdebug"},
        {"C:\\games\\data.win", "C:\\games/options.ini", "C:\\games\\data.qbdebug"},
        {"game.win", "", "game.qbdebug"},
        {"game", "", ""},
        {"/games/v1.2/game", "/games/v1.2/options.ini", ""},
        {"/games/game.tar.win", "/games/options.ini", "/games/game.tar.qbdebug"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        EXPECT_EQ(c.options, LoadGame_OptionsIniPath(c.game));
        EXPECT_EQ(c.debugFile, LoadGame_DebugFilePath(c.game));
    }
}

TEST_F(LoadFileTest, TheGameFileLoadsWithItsOptions)
{
    const std::string game = WriteGame("game.win");
    const std::string ini = "[Windows]\nVertexBufferMethod=2\n";
    WriteFile(dir + "/options.ini", ini.data(), ini.size());
    ASSERT_TRUE(RunnerLoadGame(game.c_str())) << s_fatal;
    EXPECT_EQ("", s_fatal);
    // The options are in force as soon as RunnerLoadGame returns, before the chunks are read by
    // LoadGameData. NONE differs from the default SINGLE, so the value must come from the ini
    // file.
    EXPECT_EQ(VERTEX_BUFFER_NONE, g_PreGraphicsOptions.vertexBufferMethod);
    EXPECT_NE(std::string::npos, debug.text.find("INIFile " + dir + "/options.ini Exists, loading....\n"));
    EXPECT_NE(std::string::npos, debug.text.find("IFF wad found\n"));
    EXPECT_EQ(dir + "/", Runner_GetGameDir());
    ASSERT_TRUE(PrepareGame_PrePass());
    ASSERT_TRUE(LoadGameData()) << log.text;
    EXPECT_EQ((std::vector<int32_t>{4}), Script_GlobalInitScripts());
}

TEST_F(LoadFileTest, WithoutOptionsIniTheDefaultsStand)
{
    const std::string game = WriteGame("game.win");
    ASSERT_TRUE(RunnerLoadGame(game.c_str()));
    EXPECT_EQ(VERTEX_BUFFER_SINGLE, g_PreGraphicsOptions.vertexBufferMethod);
    EXPECT_NE(std::string::npos, debug.text.find("Checking if INIFile exists at " + dir + "/options.ini\n"));
    EXPECT_EQ(std::string::npos, debug.text.find("Exists, loading"));
}

TEST_F(LoadFileTest, AMissingGameFileIsFatal)
{
    // Three ways to have no game file: a name that does not exist, a directory, and an empty path.
    for (const std::string& path : {dir + "/none.win", dir, std::string()}) {
        SCOPED_TRACE(path);
        // RecordFatal appends, so the previous path's message has to go before the exact
        // comparison.
        s_fatal.clear();
        EXPECT_FALSE(RunnerLoadGame(path.c_str()));
        EXPECT_EQ("Unable to find game!!: " + path, s_fatal);
        if (!path.empty()) {
            EXPECT_NE(std::string::npos, memory.text.find("FAILED to load File " + path + "\n"));
        }
    }
}

TEST_F(LoadFileTest, TheDebugFileGivesDebugRecords)
{
    const std::string game = WriteGame("game.win");
    // DBGI: slots by code index {1, 5, 0}; record offsets by slot {0, record}; the record is a
    // count and its words.
    DataWriter w;
    w.BeginChunk("DBGI");
    w.Word(3);
    w.Word(1);
    w.Word(5);
    w.Word(0);
    w.Word(2);
    w.Word(0);
    // Word returns the position of the word it wrote. The zero is a placeholder, patched below
    // once the record's place is known.
    const uint32_t recordOffset = w.Word(0);
    const uint32_t record = w.Here();
    w.Word(2);
    w.Word(11);
    w.Word(22);
    w.PatchWord(recordOffset, record);
    w.EndChunk();
    const std::vector<uint8_t> side = w.Finish();
    WriteFile(dir + "/game.qbdebug", side.data(), side.size());

    ASSERT_TRUE(RunnerLoadGame(game.c_str()));
    EXPECT_NE(std::string::npos, debug.text.find("Process Chunk: DBGI"));
    // Code index 0 has slot 1, and offset 1 leads to the record {2, 11, 22}: info[0] is the count
    // and info[2] the second word.
    const uint32_t* info = Code_GetDebugInfo(0);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(2u, info[0]);
    EXPECT_EQ(22u, info[2]);
    EXPECT_EQ(nullptr, Code_GetDebugInfo(1));  // slot 5 is beyond the offsets
    EXPECT_EQ(nullptr, Code_GetDebugInfo(2));  // offset 0
    // Only three slots were written, so index 3 is past the table; a negative index gets null as
    // well.
    EXPECT_EQ(nullptr, Code_GetDebugInfo(3));
    EXPECT_EQ(nullptr, Code_GetDebugInfo(-1));
    RunnerFreeGame();
    EXPECT_EQ(nullptr, Code_GetDebugInfo(0));
}

// Sources by code index and instance names come from the side file only as far as its chunks
// and the file hold them.
TEST_F(LoadFileTest, TheDebugFileSourcesAndNamesStayInsideTheFile)
{
    const std::string game = WriteGame("game.win");
    // SCPT holds two words after its count, and INST one pair of instance id and name offset.
    // Counts of 2 and 1 therefore fit exactly, while 1000 runs past either chunk.
    struct Case {
        const char* what;
        uint32_t sources;  // SCPT's count word
        uint32_t names;    // INST's count word
        bool outside;      // the name's offset lies past the file
        bool read;
    } cases[] = {
        {"whole", 2, 1, false, true},
        {"counts past their chunks", 1000, 1000, false, false},
        {"a name past the file", 2, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataWriter w;
        w.BeginChunk("SCPT");
        w.Word(c.sources);
        w.StringRef("x = 1");
        w.Word(0);
        w.EndChunk();
        w.BeginChunk("INST");
        w.Word(c.names);
        w.Word(100001);
        if (c.outside)
            w.Word(0x00FFFFF0u);
        else
            w.StringRef("the_ctrl");
        w.EndChunk();
        const std::vector<uint8_t> side = w.Finish();
        WriteFile(dir + "/game.qbdebug", side.data(), side.size());
        ASSERT_TRUE(RunnerLoadGame(game.c_str()));
        // A count that does not fit drops the whole table, even the first entry that is really
        // there. A bad name offset in INST leaves the sources readable.
        const bool sources = c.sources == 2;
        EXPECT_EQ(sources, LoadGame_DebugSourceIndex(0) != 0);
        EXPECT_STREQ(sources ? "x = 1" : nullptr, LoadGame_DebugText(LoadGame_DebugSourceIndex(0)));
        // The second SCPT entry is the zero word, so this index gives 0 in every case.
        EXPECT_EQ(0u, LoadGame_DebugSourceIndex(1));
        EXPECT_STREQ(c.read ? "the_ctrl" : nullptr, LoadGame_DebugInstanceName(100001));
        // An offset equal to the file size is the first one outside it.
        EXPECT_EQ(nullptr, LoadGame_DebugText(uint32_t(side.size())));
        RunnerFreeGame();
    }
}

}  // namespace
