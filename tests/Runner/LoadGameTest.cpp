// Data files built with the writer and handed to the loader in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/Object/ObjectContainer.h"
#include "runner/Object/Object_Main.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Script/Script_Main.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"

using namespace datawriter;

namespace {

// A file with GEN8 as its only chunk besides the string pool that Finish adds, enough for a load
// to succeed.
std::vector<uint8_t> HeaderOnly(const GameHeaderDesc& header)
{
    DataWriter w;
    WriteGen8(w, header);
    return w.Finish();
}

// Loads data files from memory with the release and debug logs captured. The in-a-window setting
// and the new-format flag outlive a game, so TearDown clears them along with the loaded data.
class LoadGameTest : public ::testing::Test {
protected:
    LoadSandbox sandbox;
    void SetUp() override
    {
        m_release = g_ReleaseLog;
        m_debug = g_DebugLog;
        g_ReleaseLog = &log;
        g_DebugLog = &debug;
    }
    void TearDown() override
    {
        // Freed before the log pointers are restored, so anything logged here still goes to the
        // fixture's consoles.
        RunnerFreeGame();
        GameHeader_SetInAWindow(false);
        Console_SetNewFormatGame(false);
        g_ReleaseLog = m_release;
        g_DebugLog = m_debug;
    }
    // A temporary such as w.Finish() may be passed, because the loader works on its own copy of
    // the bytes.
    bool Load(const std::vector<uint8_t>& bytes) { return LoadGame_FromMemory(bytes.data(), bytes.size()); }

    CaptureConsole log;
    CaptureConsole debug;

private:
    tagIConsole* m_release = nullptr;
    tagIConsole* m_debug = nullptr;
};

TEST(DataWriterTest, ContainerPoolAndAlignment)
{
    DataWriter w;
    w.BeginChunk("DAFL");
    // StringRef returns the position of the reference word, not of the text. The word can be
    // followed only in the finished bytes, once the pool has been placed.
    const uint32_t first = w.StringRef("shared");
    w.Bytes("x", 1);
    w.EndChunk();
    w.BeginChunk("STAT");
    const uint32_t second = w.StringRef("shared");
    const uint32_t other = w.StringRef("other");
    // With the second argument true, an empty string is written as a zero word and adds nothing to
    // the pool.
    const uint32_t none = w.StringRef("", true);
    w.EndChunk();
    const std::vector<uint8_t> bytes = w.Finish();

    ASSERT_EQ(0, std::memcmp(bytes.data(), "FORM", 4));
    // The container size leaves out the eight bytes of its own tag and size word.
    EXPECT_EQ(bytes.size() - 8, WordAt(bytes, 4));
    EXPECT_EQ(0u, bytes.size() % 4);
    // One pooled copy serves both references; each points at its zero-terminated text.
    EXPECT_EQ(WordAt(bytes, first), WordAt(bytes, second));
    EXPECT_STREQ("shared", reinterpret_cast<const char*>(&bytes[WordAt(bytes, first)]));
    EXPECT_STREQ("other", reinterpret_cast<const char*>(&bytes[WordAt(bytes, other)]));
    EXPECT_EQ(0u, WordAt(bytes, none));
    // The padded body: one word and one byte become two words.
    const size_t dafl = FindChunk(bytes, "DAFL");
    EXPECT_EQ(8u, WordAt(bytes, dafl + 4));
    const size_t strg = FindChunk(bytes, "STRG");
    ASSERT_NE(0u, strg);
    // The pool count is the first word of the STRG body: "shared" counted once, plus "other".
    EXPECT_EQ(2u, WordAt(bytes, strg + 8));
    // Chunks tile the file exactly.
    EXPECT_EQ(bytes.size(), strg + 8 + WordAt(bytes, strg + 4));
}

TEST(DataWriterTest, MisuseIsRefused)
{
    DataWriter w;
    EXPECT_THROW(w.BeginChunk("LONGTAG"), std::invalid_argument);
    // The refused BeginChunk must not have left a chunk open, or this EndChunk would be accepted.
    EXPECT_THROW(w.EndChunk(), std::logic_error);
    w.BeginChunk("DAFL");
    // Chunks do not nest; the open DAFL has to be ended first.
    EXPECT_THROW(w.BeginChunk("STAT"), std::logic_error);
    GameHeaderDesc header;
    header.bytecodeVersion = 6;
    DataWriter other;
    EXPECT_THROW(WriteGen8(other, header), std::invalid_argument);
}

// Nearly every field gets a value of its own, so two fields swapped between writer and reader
// would show up as a mismatch.
TEST_F(LoadGameTest, HeaderFieldsRoundTrip)
{
    GameHeaderDesc header;
    header.bytecodeVersion = 17;
    header.debugFlag = 1;
    header.configName = "Release";
    header.projectName = "Prism";
    header.displayName = "Prism Vale";
    header.gameId = 4242;
    header.lastInstanceId = 100123;
    header.lastTileId = 10000456;
    // Gives the bytes 0, 7, 14 up to 105, all different, so a shifted or reordered copy cannot
    // compare equal.
    for (int i = 0; i < 16; ++i) header.identifier[i] = uint8_t(i * 7);
    header.windowWidth = 1280;
    header.windowHeight = 720;
    header.infoFlags = 0x4061;
    // A negative mask shows that the sign survives the trip through an unsigned file word.
    header.optionMask = -5;
    header.steamAppId = 99;
    header.roomOrder = {3, 1, 2};
    header.gameSpeed = 30.0f;
    ASSERT_TRUE(Load(HeaderOnly(header))) << log.text;

    const GameHeader& h = g_GameHeader;
    EXPECT_TRUE(h.read);
    EXPECT_EQ(800, h.generation);
    EXPECT_EQ(1, h.debugFlag);
    EXPECT_EQ(17, h.bytecodeVersion);
    EXPECT_STREQ("Release", h.configName);
    EXPECT_STREQ("Prism", h.projectName);
    EXPECT_STREQ("Prism Vale", h.displayName);
    EXPECT_EQ(4242u, h.gameId);
    EXPECT_EQ(100123u, h.lastInstanceId);
    EXPECT_EQ(10000456u, h.lastTileId);
    EXPECT_EQ(0, std::memcmp(header.identifier, h.identifier, 16));
    // The test never sets major; 2 is the default of GameHeaderDesc, and it is what brings the
    // game speed and the new format.
    EXPECT_EQ(2, h.major);
    EXPECT_EQ(1280, h.windowWidth);
    EXPECT_EQ(720, h.windowHeight);
    EXPECT_EQ(0x4061u, h.infoFlags);
    EXPECT_EQ(-5, h.optionMask);
    EXPECT_EQ(99u, h.steamAppId);
    EXPECT_EQ((std::vector<int32_t>{3, 1, 2}), h.roomOrder);
    EXPECT_TRUE(h.hasGameSpeed);
    // 30 is exact as a 32-bit float, so widening it to double loses nothing.
    EXPECT_DOUBLE_EQ(30.0, h.gameSpeed);
    EXPECT_TRUE(Game_IsNewFormat());
    EXPECT_NE(std::string::npos, debug.text.find("Process Chunk: GEN8"));
}

TEST_F(LoadGameTest, VersionTable)
{
    struct Case {
        uint8_t version;
        uint32_t major;
        bool gameSpeed;
        bool windowFromHeader;
        bool newFormat;
    };
    // The game speed and the new format need major version 2: the two rows for 14 differ only in
    // the major number, as do the two for 17. The window size depends on the bytecode version
    // alone.
    const Case cases[] = {
        {7, 2, false, false, false},  // the old header has no major version nor window size
        {14, 1, false, true, false},
        {14, 2, true, true, true},
        {17, 1, false, true, false},
        {17, 2, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version) << " major " << c.major);
        GameHeaderDesc header;
        header.bytecodeVersion = c.version;
        header.major = c.major;
        header.windowWidth = 320;
        header.windowHeight = 200;
        header.roomOrder = {5, 4};
        header.gameSpeed = 45.0f;
        std::vector<uint8_t> bytes = HeaderOnly(header);
        if (c.version == 7) {
            // The room order sits at word 9.
            const size_t body = FindChunk(bytes, "GEN8") + 8;
            // Word 9 is byte 36 of the body and holds the count of 2; the first room, 5, follows
            // at byte 40.
            EXPECT_EQ(2u, WordAt(bytes, body + 36));
            EXPECT_EQ(5u, WordAt(bytes, body + 40));
        }
        // An earlier row may have turned the flag on, so it is cleared to make the result below
        // belong to this row alone.
        Console_SetNewFormatGame(false);
        ASSERT_TRUE(Load(bytes)) << log.text;
        EXPECT_EQ((std::vector<int32_t>{5, 4}), g_GameHeader.roomOrder);
        EXPECT_EQ(c.gameSpeed, g_GameHeader.hasGameSpeed);
        if (c.gameSpeed) {
            EXPECT_DOUBLE_EQ(45.0, g_GameHeader.gameSpeed);
        }
        // The version 7 header has no window size, so the 320 x 200 set above is not used and the
        // defaults stand.
        EXPECT_EQ(c.windowFromHeader ? 320 : GAME_DEFAULT_WINDOW_WIDTH, g_GameHeader.windowWidth);
        EXPECT_EQ(c.windowFromHeader ? 200 : GAME_DEFAULT_WINDOW_HEIGHT, g_GameHeader.windowHeight);
        EXPECT_EQ(c.newFormat, Game_IsNewFormat());
    }
}

TEST_F(LoadGameTest, InAWindowClearsTheFullScreenBit)
{
    GameHeaderDesc header;
    // The extra 0x20 must survive both loads, which shows that a single bit is cleared and not the
    // whole word.
    header.infoFlags = GAME_INFO_FULLSCREEN | 0x20;
    const std::vector<uint8_t> bytes = HeaderOnly(header);
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(GAME_INFO_FULLSCREEN | 0x20, g_GameHeader.infoFlags);
    // The setting acts while a header is read, so the same bytes are loaded again after it
    // changes.
    GameHeader_SetInAWindow(true);
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(0x20u, g_GameHeader.infoFlags);
}

TEST_F(LoadGameTest, ObjectsScriptsAndCodeListsRoundTrip)
{
    DataWriter w;
    GameHeaderDesc header;
    WriteGen8(w, header);
    ObjectDesc wall;
    wall.name = "obj_wall";
    wall.solid = true;
    wall.visible = false;
    wall.depth = -10;
    wall.friction = 0.75f;
    // Coordinates come in x, y pairs, so these six numbers make the three points expected below.
    wall.points = {0, 0, 16, 0, 16, 16};
    // The first two numbers of an event are the pair HasEvent is asked for; {3, 2, 4} answers to
    // (3, 2) but not to (3, 0).
    wall.events = {{0, 0, 3}, {3, 2, 4}};
    ObjectDesc gap;
    // An absent object still takes up its index: the child after it stays number 2, and index 1
    // does not exist.
    gap.present = false;
    ObjectDesc child;
    child.name = "obj_child";
    child.parent = 0;
    child.persistent = true;
    WriteObjt(w, {wall, gap, child}, 17);
    // The absent script in the middle keeps index 1 and is included in Script_Count. The last code
    // index carries its top bit, which loading must leave in place: 7 becomes 0x80000007.
    WriteScpt(w, {{"scr_first", 0, true}, {"", 0, false}, {"scr_ctor", 7 | 0x80000000u, true}});
    WriteCodeIndexList(w, "GLOB", {5, 6});
    WriteCodeIndexList(w, "CLEN", {9});
    ASSERT_TRUE(Load(w.Finish())) << log.text;

    ASSERT_TRUE(Object_Exists(0));
    EXPECT_FALSE(Object_Exists(1));
    ASSERT_TRUE(Object_Exists(2));
    CObject* o = Object_Get(0);
    EXPECT_STREQ("obj_wall", Object_GetName(0));
    EXPECT_EQ(-10, o->depth);
    EXPECT_FLOAT_EQ(0.75f, o->friction);
    EXPECT_EQ(3, o->physicsPointCount);
    EXPECT_TRUE(o->HasEvent(0, 0));
    EXPECT_TRUE(o->HasEvent(3, 2));
    EXPECT_FALSE(o->HasEvent(3, 0));
    EXPECT_EQ(0, Object_Get(2)->parentIndex);
    EXPECT_EQ(2, Object_FindByName("obj_child"));

    EXPECT_EQ(3, Script_Count());
    EXPECT_STREQ("scr_first", Script_GetName(0));
    EXPECT_FALSE(Script_Exists(1));
    EXPECT_EQ(7 | 0x80000000u, Script_Get(2)->codeIndex);

    // The two lists share one layout and differ only by tag: GLOB fills the global init scripts,
    // CLEN the game end scripts.
    EXPECT_EQ((std::vector<int32_t>{5, 6}), Script_GlobalInitScripts());
    EXPECT_EQ((std::vector<int32_t>{9}), Script_GameEndScripts());
}

TEST_F(LoadGameTest, ContainerRules)
{
    struct Case {
        const char* name;
        const char* tag;
        std::vector<uint8_t> body;
        bool loads;
        // Null means that the load must log nothing at all, not merely that no line is looked for.
        const char* logLine;
    };
    const std::vector<uint8_t> four = {1, 2, 3, 4};
    // The number in the unknown-tag message is the tag read as a little-endian word: "ABCD" is
    // 0x44434241, or 1145258561. An unknown tag with a body fails the load, but an empty one is
    // skipped. NINE is logged and the load still succeeds.
    const Case cases[] = {
        {"DAFL accepted", "DAFL", four, true, nullptr},
        {"STAT accepted", "STAT", four, true, nullptr},
        {"zero-size unknown skipped", "ZZZZ", {}, true, nullptr},
        {"zero-size OBJT skipped", "OBJT", {}, true, nullptr},
        {"unknown tag", "ABCD", four, false, "unknown Chunk ABCD:1145258561\n"},
        {"NINE", "NINE", four, true, "Nine-slice resource type not handled yet\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log gathers text across cases, and the cases without a log line compare it with an
        // empty string.
        log.text.clear();
        DataWriter w;
        WriteGen8(w, GameHeaderDesc{});
        w.RawChunk(c.tag, c.body);
        // Chunks after the odd one are still read.
        WriteCodeIndexList(w, "GLOB", {1});
        EXPECT_EQ(c.loads, Load(w.Finish())) << log.text;
        // Holds even for the case whose load fails: an unknown chunk sets the result to false but
        // does not stop the walk through the later chunks.
        EXPECT_EQ((std::vector<int32_t>{1}), Script_GlobalInitScripts());
        if (c.logLine) {
            EXPECT_NE(std::string::npos, log.text.find(c.logLine)) << log.text;
        } else {
            EXPECT_EQ("", log.text);
        }
    }
}

// A well-formed container is not enough: a file whose chunks lack a header chunk is refused.
TEST_F(LoadGameTest, AFileWithoutHeaderFails)
{
    DataWriter w;
    WriteCodeIndexList(w, "GLOB", {1});
    EXPECT_FALSE(Load(w.Finish()));
    EXPECT_NE(std::string::npos, log.text.find("no header chunk")) << log.text;
}

TEST_F(LoadGameTest, AContainerSizeMismatchReadsNoChunk)
{
    DataWriter w;
    WriteGen8(w, GameHeaderDesc{});
    // This chunk is bait. Had the loader walked the chunks at all, its unknown tag would have been
    // logged.
    w.RawChunk("ABCD", {1, 2, 3, 4});
    WriteCodeIndexList(w, "GLOB", {1});
    std::vector<uint8_t> bytes = w.Finish();
    // The container now claims four bytes more than the file holds. The check comes before the
    // first chunk, so not even the header is read.
    SetWordAt(bytes, 4, WordAt(bytes, 4) + 4);
    EXPECT_FALSE(Load(bytes));
    EXPECT_FALSE(g_GameHeader.read);
    EXPECT_TRUE(Script_GlobalInitScripts().empty());
    EXPECT_EQ(std::string::npos, log.text.find("unknown Chunk"));
    EXPECT_EQ(std::string::npos, debug.text.find("Process Chunk"));
}

// A complete file with one chunk of each kind the loader reads.
std::vector<uint8_t> FullFile()
{
    DataWriter w;
    GameHeaderDesc header;
    header.roomOrder = {0, 1};
    WriteGen8(w, header);
    ObjectDesc object;
    object.name = "obj_a";
    object.events = {{0, 0, 1}, {8, 0, 2}};
    WriteObjt(w, {object}, 17);
    WriteScpt(w, {{"scr_a", 1, true}});
    WriteCodeIndexList(w, "GLOB", {1, 2});
    WriteCodeIndexList(w, "CLEN", {3});
    return w.Finish();
}

// The f32 game speed: after the room order (count at word 32, two rooms) and its unread bytes.
size_t GameSpeedAt(const std::vector<uint8_t>& b) { return FindChunk(b, "GEN8") + 8 + (32 + 1 + 2) * 4 + 40; }

TEST_F(LoadGameTest, DamagedFilesFailWithAMessage)
{
    struct Case {
        const char* name;
        // Each damage function changes a fresh, valid file in place. The lambdas capture nothing,
        // so they convert to plain function pointers.
        void (*damage)(std::vector<uint8_t>&);
        const char* message;
    };
    // Offsets count from the chunk's tag as found by FindChunk: +4 is the size, +8 the first body
    // word, often a count, and +12 the word after it, such as the offset of the first record. In
    // GEN8 the window width is word 15 of the body and the height word 16. The game speed is
    // patched as raw float bits: 0x7FC00000 is a NaN and 0x7149F2CA is 1e30.
    const Case cases[] = {
        {"chunk past the end",
         [](std::vector<uint8_t>& b) { SetWordAt(b, FindChunk(b, "SCPT") + 4, 0x7FFFFFF0u); },
         "chunk SCPT at"},
        {"GLOB count larger than the chunk",
         [](std::vector<uint8_t>& b) { SetWordAt(b, FindChunk(b, "GLOB") + 8, 1000); },
         "GLOB chunk: 1000 entries do not fit in the chunk"},
        {"CLEN count larger than the chunk",
         [](std::vector<uint8_t>& b) { SetWordAt(b, FindChunk(b, "CLEN") + 8, 0xFFFFFFFFu); },
         "CLEN chunk: 4294967295 entries"},
        {"room order count larger than the header",
         [](std::vector<uint8_t>& b) { SetWordAt(b, FindChunk(b, "GEN8") + 8 + 32 * 4, 0x40000000u); },
         "rooms of the room order do not fit"},
        {"configuration name past the end",
         [](std::vector<uint8_t>& b) { SetWordAt(b, FindChunk(b, "GEN8") + 8 + 8, uint32_t(b.size() + 100)); },
         "GEN8 chunk: the configuration name"},
        {"object record past the end",
         [](std::vector<uint8_t>& b) { SetWordAt(b, FindChunk(b, "OBJT") + 12, 0xFFFFFFF0u); },
         "OBJT"},
        {"script count larger than the chunk",
         [](std::vector<uint8_t>& b) { SetWordAt(b, FindChunk(b, "SCPT") + 8, 1000); },
         "Failed to load chunk SCPT"},
        {"string record past the end",
         [](std::vector<uint8_t>& b) { SetWordAt(b, FindChunk(b, "STRG") + 12, uint32_t(b.size() - 2)); },
         "STRG chunk: string 0 lies outside the data file"},
        {"string length not matching its text",
         [](std::vector<uint8_t>& b) {
             // The word after the STRG count is the offset of string 0's record, which starts with
             // the length of its text. Only that length changes, so the text and the offset stay
             // valid.
             const uint32_t record = WordAt(b, FindChunk(b, "STRG") + 12);
             SetWordAt(b, record, 1000);
         },
         "STRG chunk: string 0"},
        {"window wider than any texture",
         [](std::vector<uint8_t>& b) { SetWordAt(b, FindChunk(b, "GEN8") + 8 + 15 * 4, 0x7FFFFFFFu); },
         "GEN8 chunk: the window size 2147483647 x 480 is out of range"},
        {"window without height",
         [](std::vector<uint8_t>& b) { SetWordAt(b, FindChunk(b, "GEN8") + 8 + 16 * 4, 0); },
         "GEN8 chunk: the window size 640 x 0 is out of range"},
        {"game speed not a number",
         [](std::vector<uint8_t>& b) { SetWordAt(b, GameSpeedAt(b), 0x7FC00000u); },
         "GEN8 chunk: the game speed nan is out of range"},
        {"game speed past a frame a microsecond",
         [](std::vector<uint8_t>& b) { SetWordAt(b, GameSpeedAt(b), 0x7149F2CAu); },
         "GEN8 chunk: the game speed 1e+30 is out of range"},
        {"chunk header cut off",
         [](std::vector<uint8_t>& b) {
             // Four bytes make a tag without a size word. The container size is raised to match,
             // so the container check passes and the chunk walk itself meets the cut header.
             b.insert(b.end(), {'G', 'L', 'O', 'B'});
             SetWordAt(b, 4, uint32_t(b.size() - 8));
         },
         "chunk header at"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.text.clear();
        std::vector<uint8_t> bytes = FullFile();
        // FindChunk gives 0 for a tag it cannot find, and damaging the file at that place would
        // hit the container header instead.
        ASSERT_NE(0u, FindChunk(bytes, "CLEN"));
        c.damage(bytes);
        EXPECT_FALSE(Load(bytes));
        EXPECT_NE(std::string::npos, log.text.find(c.message)) << log.text;
        // The first failure is the reason start-up gives.
        EXPECT_NE(std::string::npos, LoadGame_FailureReason().find(c.message)) << LoadGame_FailureReason();
        // Log lines end with a line break; the stored reason must be a single line without one.
        EXPECT_EQ(std::string::npos, LoadGame_FailureReason().find('\n'));
    }
}

TEST_F(LoadGameTest, EveryTruncationFailsCleanly)
{
    const std::vector<uint8_t> full = FullFile();
    ASSERT_TRUE(Load(full)) << log.text;
    // "game", "Default", "Game" (project and display name), "obj_a", "scr_a".
    EXPECT_EQ(5u, LoadGame_StringCount());
    // Covers each length from an empty file to one byte short of the whole, including cuts that
    // fall exactly between two chunks.
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(length));
        // Both the honest container size and the original one.
        EXPECT_FALSE(Load(cut));
        // Below eight bytes there is no complete size word to patch. With the size corrected, the
        // container check no longer catches the cut, so the failure has to come from the contents.
        if (length >= 8) {
            SetWordAt(cut, 4, uint32_t(length - 8));
            EXPECT_FALSE(Load(cut));
        }
    }
}

TEST_F(LoadGameTest, DamagedWordsNeverReachOutsideTheImage)
{
    // Every word after the container header in turn takes values that point far away, just
    // past the end, or count far too many; the load may succeed or fail, but stays inside.
    const std::vector<uint8_t> full = FullFile();
    // Starts behind the FORM tag and its size, because a wrong container size is refused before a
    // chunk is read. The step of four covers each aligned word: tags, sizes, counts, offsets and
    // plain values.
    for (size_t at = 8; at + 4 <= full.size(); at += 4) {
        // The largest unsigned and signed values test for overflow in offset and count arithmetic.
        // The file size is the first offset outside the image, size - 1 leaves room for one byte
        // only, and 0 turns a count or offset into nothing.
        for (uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu, uint32_t(full.size()), uint32_t(full.size() - 1), 0u}) {
            SCOPED_TRACE(testing::Message() << "word " << at << " = " << value);
            std::vector<uint8_t> bytes = full;
            SetWordAt(bytes, at, value);
            // The result is ignored on purpose. The test fails by crashing, or by a memory
            // checker's report when run under one.
            Load(bytes);
        }
    }
}

TEST_F(LoadGameTest, OlderHeaderTagsSetTheirGeneration)
{
    for (const char* tag : {"GEN7", "GENL", "GEN8"}) {
        SCOPED_TRACE(tag);
        std::vector<uint8_t> bytes = HeaderOnly(GameHeaderDesc{});
        // All three tags are four bytes long, so the sizes stay right and only the tag changes;
        // the body remains the one WriteGen8 wrote.
        std::memcpy(&bytes[FindChunk(bytes, "GEN8")], tag, 4);
        ASSERT_TRUE(Load(bytes)) << log.text;
        // GEN7 and GENL both count as generation 700.
        EXPECT_EQ(std::strcmp(tag, "GEN8") == 0 ? 800 : 700, g_GameHeader.generation);
    }
}

TEST_F(LoadGameTest, TheImageIsAWritableCopy)
{
    const std::vector<uint8_t> full = FullFile();
    ASSERT_TRUE(Load(full));
    ASSERT_EQ(full.size(), LoadGame_Size());
    // Different addresses with equal contents prove a copy, so the caller may free or change its
    // bytes after the load.
    EXPECT_NE(full.data(), LoadGame_Data());
    EXPECT_EQ(0, std::memcmp(full.data(), LoadGame_Data(), full.size()));
    // Names point into the image, not into the caller's bytes.
    const uint8_t* name = reinterpret_cast<const uint8_t*>(Script_Get(0)->name);
    EXPECT_GE(name, LoadGame_Data());
    EXPECT_LT(name, LoadGame_Data() + LoadGame_Size());
    // Script names point into the image, so the script and object tables have to be emptied along
    // with it or they would be left with dangling names.
    RunnerFreeGame();
    EXPECT_EQ(nullptr, LoadGame_Data());
    EXPECT_FALSE(Object_Exists(0));
    EXPECT_EQ(0, Script_Count());
}

// A shared prototype cached before the game's object container existed (engine code run outside
// a game, or an earlier in-process game) is held by nothing the game's collections keep: the
// game's objects take one its container holds.
TEST_F(LoadGameTest, AGameTakesNoSharedPrototypeCachedBeforeItsContainer)
{
    // Asking for the prototype here is what caches one before the load, whatever ran earlier in
    // the process.
    const QBObjectBase* before = Object_SharedPrototype();
    ASSERT_TRUE(Load(FullFile())) << log.text;
    const QBObjectBase* prototype = Object_SharedPrototype();
    // The pointers are only compared; the earlier prototype is not dereferenced.
    EXPECT_NE(prototype, before);
    ASSERT_NE(g_ObjectContainer, nullptr);
    // Being new is not enough: the prototype must also be registered in the game's container,
    // since that is what keeps it. The cast is there because Find is given a non-const pointer;
    // the lookup is for the address.
    EXPECT_NE(g_ObjectContainer->objects.Find(const_cast<QBObjectBase*>(prototype)), nullptr);
}

}  // namespace
