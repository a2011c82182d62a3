// The hand-written data file read by the loader and written again by the writer, and the room
// order's place for every version, each against numbers taken from the layout, not from code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/Runner/Runner_Load.h"
#include "runner/Script/Script_Main.h"
#include "tests/Runner/FormatFixture.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"

using namespace datawriter;

namespace {

// What the fixture holds, as the writer is told it.
std::vector<uint8_t> WriteFixture()
{
    // These values must agree with the bytes of the hex file: WriterWritesTheSameBytes compares
    // the two in full, and LoaderReadsEveryField expects the same numbers from the loader.
    GameHeaderDesc h;
    h.bytecodeVersion = 17;
    h.fileName = "g";
    h.configName = "";
    h.lastInstanceId = 100001;
    h.lastTileId = 10000000;
    h.gameId = 42;
    // Sixteen different bytes, 1 to 16, so that a shifted or reversed identifier shows up.
    for (int i = 0; i < 16; ++i) h.identifier[i] = uint8_t(i + 1);
    h.projectName = "Vale";
    h.displayName = "Vale";
    h.major = 2;
    h.minor = 1;
    h.release = 2;
    h.build = 3;
    h.windowWidth = 640;
    h.windowHeight = 480;
    h.infoFlags = 0x20;
    h.optionMask = -2;
    h.steamAppId = 7;
    // Deliberately not ascending, so a loader that sorted the rooms or filled in their indexes
    // would be noticed.
    h.roomOrder = {1, 0};
    h.gameSpeed = 60.0f;
    DataWriter w;
    // The order of these calls matters to the byte comparison, as does everything else that
    // decides where a chunk lands.
    WriteGen8(w, h);
    WriteScpt(w, {{"init", 3}});
    WriteTpag(w, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}});
    return w.Finish();
}

class FormatFixtureTest : public LoadLogFixture {
protected:
    LoadSandbox sandbox;
};

TEST_F(FormatFixtureTest, LoaderReadsEveryField)
{
    const std::vector<uint8_t> bytes = ReadFormatFixture();
    // The later check of the texture entry's place, byte 240, relies on a file of exactly this
    // layout.
    ASSERT_EQ(320u, bytes.size());
    ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << log.text;

    const GameHeader& h = g_GameHeader;
    EXPECT_EQ(800, h.generation);
    EXPECT_EQ(0, h.debugFlag);
    EXPECT_EQ(17, h.bytecodeVersion);
    EXPECT_EQ(nullptr, h.configName);
    EXPECT_STREQ("Vale", h.projectName);
    EXPECT_STREQ("Vale", h.displayName);
    EXPECT_EQ(100001u, h.lastInstanceId);
    EXPECT_EQ(10000000u, h.lastTileId);
    EXPECT_EQ(42u, h.gameId);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(i + 1, h.identifier[i]) << "identifier byte " << i;
    EXPECT_EQ(2, h.major);
    EXPECT_EQ(640, h.windowWidth);
    EXPECT_EQ(480, h.windowHeight);
    EXPECT_EQ(0x20u, h.infoFlags);
    EXPECT_EQ(-2, h.optionMask);
    EXPECT_EQ(7u, h.steamAppId);
    EXPECT_EQ((std::vector<int32_t>{1, 0}), h.roomOrder);
    EXPECT_TRUE(h.hasGameSpeed);
    EXPECT_DOUBLE_EQ(60.0, h.gameSpeed);

    ASSERT_EQ(1, Script_Count());
    ASSERT_NE(nullptr, Script_Get(0));
    EXPECT_STREQ("init", Script_Get(0)->name);
    EXPECT_EQ(3u, Script_Get(0)->codeIndex);

    ASSERT_EQ(1u, LoadGame_TexturePageEntryCount());
    const uint8_t* entry = LoadGame_TexturePageEntry(0);
    ASSERT_NE(nullptr, entry);
    // The returned pointer leads into the loaded image instead of to a copy, so its distance from
    // the start is the entry's file offset.
    EXPECT_EQ(240, entry - LoadGame_Data());
    for (int k = 0; k < 11; ++k) {
        int16_t field;
        // Copied out two bytes at a time, which needs no alignment of the entry. Field 0 holds 1,
        // field 9 holds 10 and the last one, field 10, holds 0.
        std::memcpy(&field, entry + 2 * k, 2);
        EXPECT_EQ(k < 10 ? k + 1 : 0, field) << "entry field " << k;
    }

    // Project name and display name are both "Vale" and share one string, which leaves three in
    // the order of their first use.
    ASSERT_EQ(3u, LoadGame_StringCount());
    EXPECT_STREQ("g", LoadGame_String(0));
    EXPECT_STREQ("Vale", LoadGame_String(1));
    EXPECT_STREQ("init", LoadGame_String(2));
}

TEST(FormatFixtureWriterTest, WriterWritesTheSameBytes)
{
    const std::vector<uint8_t> expected = ReadFormatFixture();
    const std::vector<uint8_t> written = WriteFixture();
    // The loop indexes both lists by the expected size, so the sizes have to agree first.
    ASSERT_EQ(expected.size(), written.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(int(expected[i]), int(written[i])) << "first difference at byte " << i;
}

// Where the header's room order starts, as byte offsets into its body by version.
TEST_F(FormatFixtureTest, RoomOrderPlaceByVersion)
{
    // The offset is that of the room count; the rooms follow it. For version 17 the count lies at
    // body + 128 and the first room at body + 132.
    const struct {
        uint8_t version;
        size_t countAt;
    } cases[] = {{7, 36},   {8, 100},  {9, 100},  {10, 104}, {11, 112}, {12, 120},
                 {13, 124}, {14, 128}, {15, 128}, {16, 128}, {17, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version));
        GameHeaderDesc header;
        header.bytecodeVersion = c.version;
        // One room with number 7 makes count and content differ, so a place that is off by one
        // word cannot pass.
        header.roomOrder = {7};
        DataWriter w;
        WriteGen8(w, header);
        const std::vector<uint8_t> bytes = w.Finish();
        // FindChunk gives the place of the chunk's name; the 8 bytes skipped are the name and the
        // length.
        const size_t body = FindChunk(bytes, "GEN8") + 8;
        EXPECT_EQ(1u, WordAt(bytes, body + c.countAt));
        EXPECT_EQ(7u, WordAt(bytes, body + c.countAt + 4));
        // Writer and loader must agree on the place too, not just the writer and the table above.
        ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << log.text;
        EXPECT_EQ((std::vector<int32_t>{7}), g_GameHeader.roomOrder);
    }
}

}  // namespace
