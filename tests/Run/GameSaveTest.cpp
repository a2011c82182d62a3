// Saved games without a running game: the header's bytes, the virtual-key block, the load
// queue, the buffer forms of a save and the file replaced only once the new save is complete.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/RefString.h"
#include "runner/IO/IO_Input.h"
#include "runner/Run/Game_Save.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Base/ErrorState.h"
#include "runner/Support/BufferStream.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "tests/Buffer/BufferTestUtil.h"
#include "tests/IO/SandboxFixture.h"
#include "tests/TestSupport/SaveStream.h"

namespace {

// Lays the words out in little-endian order whatever the host's own order. The cast to unsigned
// gives a negative word its plain bit pattern: -1 becomes four 0xFF bytes.
Bytes Le32(std::initializer_list<int32_t> words)
{
    Bytes out;
    for (int32_t w : words)
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(uint32_t(w) >> (8 * k)));
    return out;
}

// The extra 1 takes in the terminator, which ends a text in the save.
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s) + 1); }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Saving reads the runner's globals and loading writes them, so the fixture puts back the ones
// these tests change.
class GameSaveTest : public SandboxFixture {
protected:
    void SetUp() override
    {
        SandboxFixture::SetUp();
        savedGameId = g_GameHeader.gameId;
        savedRoom = g_CurrentRoomIndex;
        savedPending = g_PendingRoom;
        savedFrames = g_FrameCounter;
        savedDraw = g_DrawEventsEnabled;
        IO_Init();
    }
    void TearDown() override
    {
        // A queued load can own a buffer, so it is dropped while the buffer table still stands.
        Game_DropPendingLoad();
        Game_SetSaveWriteHook(nullptr);
        IO_End();
        BuiltinGame_Reset();
        g_GameHeader.gameId = savedGameId;
        g_CurrentRoomIndex = savedRoom;
        g_PendingRoom = savedPending;
        g_FrameCounter = savedFrames;
        g_DrawEventsEnabled = savedDraw;
        Buffer_ResetForTest();
        SandboxFixture::TearDown();
    }

    // A known runner state and the header it saves as.
    Bytes KnownState()
    {
        BuiltinGameState& g = g_BuiltinGame;
        g_GameHeader.gameId = 7;
        g_CurrentRoomIndex = 1;
        g_PendingRoom = -1;
        g.transitionKind = 0;
        g.score = 120;
        g.showScore = g.showScoreSecond = true;
        g.captionScore = RefCountedString_Create("Score: ");
        g.lives = 3;
        g.showLives = false;
        g.health = 87.5;
        g.showHealth = true;
        g.captionHealth = RefCountedString_Create("HP");
        g.cursorSprite = -1;
        g_FrameCounter = 10;
        g_DrawEventsEnabled = true;
        // 87.5 as a little-endian double, whose bits are 0x4055E00000000000.
        const Bytes health = {0, 0, 0, 0, 0, 0xE0, 0x55, 0x40};
        // The tag bytes 54 03 are 852. After it come the game id, room, pending room, transition,
        // score and its two flags, then lives, health and their captions, and last the cursor
        // sprite, frame count and draw switch. Fields have no padding between them, so a change of
        // order or width fails here.
        return Cat({{0x54, 0x03, 0, 0}, Le32({7, 1, -1, 0, 120, 1, 1}), Text("Score: "), Le32({3, 0}), Text(""), health,
                    Le32({1}), Text("HP"), Le32({-1, 10, 1})});
    }

    uint32_t savedGameId = 0;
    int32_t savedRoom = -1, savedPending = -1, savedFrames = 0;
    bool savedDraw = true;
};

TEST_F(GameSaveTest, HeaderIsWrittenFieldByFieldAndReadBack)
{
    const Bytes expected = KnownState();
    SaveWriter out;
    GameSave_WriteHeader(&out);
    ASSERT_EQ(BytesOf(out, out.UsedSize()), expected);

    // The globals are moved away from the known values first, so the checks below pass only if the
    // read brings them back.
    BuiltinGame_Reset();
    g_CurrentRoomIndex = 0;
    g_FrameCounter = 99;
    g_DrawEventsEnabled = false;
    SaveReader in(expected.data(), expected.size());
    int32_t room = -5;
    ASSERT_TRUE(GameLoad_ReadHeader(&in, &room));
    EXPECT_EQ(room, 1);
    EXPECT_EQ(g_BuiltinGame.score, 120);
    EXPECT_TRUE(g_BuiltinGame.showScoreSecond);
    EXPECT_STREQ(g_BuiltinGame.captionScore->text, "Score: ");
    EXPECT_STREQ(g_BuiltinGame.captionLives->text, "");
    EXPECT_EQ(g_BuiltinGame.health, 87.5);
    EXPECT_EQ(g_FrameCounter, 10);
    EXPECT_TRUE(g_DrawEventsEnabled);
}

// Even a header one byte short must leave the room and the globals alone, so the reader has to get
// through the whole header before it stores anything.
TEST_F(GameSaveTest, AWrongTagOrAShortHeaderChangesNothing)
{
    Bytes bytes = KnownState();
    BuiltinGame_Reset();
    g_FrameCounter = 99;
    Bytes wrongTag = bytes;
    wrongTag[0] = 0x55;
    std::vector<Bytes> damaged = {wrongTag};
    // The cuts fall before the tag, inside it, further along in the fields, and just before the
    // last byte.
    for (size_t cut : {size_t(0), size_t(3), size_t(20), size_t(50), bytes.size() - 1})
        damaged.push_back(Bytes(bytes.begin(), bytes.begin() + long(cut)));
    for (const Bytes& d : damaged) {
        SaveReader in(d.data(), d.size());
        int32_t room = -5;
        EXPECT_FALSE(GameLoad_ReadHeader(&in, &room)) << d.size();
        EXPECT_EQ(room, -5);
        EXPECT_EQ(g_BuiltinGame.score, 0);
        EXPECT_EQ(g_FrameCounter, 99);
    }
}

// The block is a tag and a count, then 128 keys of 44 bytes each: 8 + 5632 = 5640 bytes. Key 3
// starts at 8 + 3 * 44 = 140 with two 16-bit fields, 1 and 3, followed by 10 as a 32-bit one.
TEST_F(GameSaveTest, VirtualKeyBlockRoundTripsAndRefusesDamage)
{
    VirtualKey* key = IO_GetVirtualKey(3);
    *key = VirtualKey{1, 3, 10, 20, 30, 40, 20, 20, {0, 0}, 'Z', 0};
    SaveWriter out;
    IO_SaveVirtualKeys(&out);
    const Bytes block = BytesOf(out, out.UsedSize());
    ASSERT_EQ(block.size(), 8u + 128u * 44u);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 8), Le32({852, 128}));
    EXPECT_EQ(Bytes(block.begin() + 8 + 3 * 44, block.begin() + 8 + 3 * 44 + 8), (Bytes{1, 0, 3, 0, 10, 0, 0, 0}));

    IO_ClearVirtualKeys();
    SaveReader in(block.data(), block.size());
    ASSERT_TRUE(IO_LoadVirtualKeys(&in));
    EXPECT_EQ(IO_GetVirtualKey(3)->key, 'Z');
    EXPECT_EQ(IO_GetVirtualKey(3)->right, 30);

    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes wrongTag = block, tooMany = block;
    wrongTag[0] = 0x53;
    std::memcpy(tooMany.data() + 4, Le32({129}).data(), 4);
    // The huge count has no key bytes behind it and, times 44, would not fit into 32 bits, so it
    // has to be refused before any size is worked out from it.
    const Case cases[] = {{"tag", wrongTag},
                          {"count above 128", tooMany},
                          {"cut short", Bytes(block.begin(), block.end() - 1)},
                          {"huge count", Cat({Le32({852, 0x7fffffff})})}};
    for (const Case& c : cases) {
        // A refused block must leave the keys as they were and the reader back at 0; the mark 'Q'
        // would be lost if a key were stored before the block was checked.
        IO_GetVirtualKey(3)->key = 'Q';
        SaveReader bad(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(IO_LoadVirtualKeys(&bad)) << c.what;
        EXPECT_EQ(IO_GetVirtualKey(3)->key, 'Q') << c.what;
        EXPECT_EQ(bad.Position(), 0) << c.what;
    }
}

// The save starts at 10, which is not a multiple of 4, so a writer that followed the buffer's
// alignment would insert padding and the two buffers would end at different positions.
TEST_F(GameSaveTest, SaveToBufferStartsAtThePositionAndIsUnpaddedForAnyAlignment)
{
    KnownState();
    EXPECT_FALSE(Game_SaveToBuffer(42));
    const int32_t one = Buffer_Create(16, BUFFER_GROW, 1);
    const int32_t four = Buffer_Create(16, BUFFER_GROW, 4);
    for (int32_t b : {one, four}) {
        Buffer_Get(b)->Seek(0, 10);
        EXPECT_TRUE(Game_SaveToBuffer(b));
    }
    IBuffer* a = Buffer_Get(one);
    IBuffer* f = Buffer_Get(four);
    EXPECT_EQ(Bytes(a->Data() + 10, a->Data() + 14), Le32({852}));
    ASSERT_EQ(a->Position(), f->Position());
    EXPECT_EQ(BytesOf(*a, a->Position()), BytesOf(*f, f->Position()));
}

// The queue holds one load and refuses later ones until it is dropped. A buffer read from a file
// belongs to the queue and is freed on refusal or drop; a buffer the game passed in stays the
// game's. The count of live buffers shows both.
TEST_F(GameSaveTest, LoadQueueKeepsTheFirstAndFreesWhatItRefuses)
{
    int32_t live = Buffer_CountLive(nullptr);
    Game_QueueLoad("missing.sav");
    EXPECT_NE(log.text.find("WARNING: Game load failed, "), std::string::npos);
    EXPECT_NE(log.text.find("missing.sav not found\n"), std::string::npos);
    EXPECT_FALSE(Game_LoadIsPending());
    EXPECT_EQ(Buffer_CountLive(nullptr), live);

    log.text.clear();
    EXPECT_FALSE(Game_QueueLoadBuffer(77));
    EXPECT_EQ(log.text, "WARNING: No buffer available for 77\n");

    Game_Save("a.sav");
    const int32_t mine = Buffer_Create(8, BUFFER_GROW, 1);
    // Counted again, because the game's own buffer now adds to it.
    live = Buffer_CountLive(nullptr);
    ASSERT_TRUE(Game_QueueLoadBuffer(mine));
    log.text.clear();
    Game_QueueLoad("a.sav");
    EXPECT_EQ(log.text, "WARNING: Load game being ignored due to load game already queued\n");
    EXPECT_EQ(Buffer_CountLive(nullptr), live) << "the file's buffer is freed at once";
    // Refused although it is the very buffer already queued.
    EXPECT_FALSE(Game_QueueLoadBuffer(mine));

    Game_DropPendingLoad();
    ASSERT_NE(Buffer_Get(mine), nullptr) << "the game keeps its own buffer";
    Game_QueueLoad("a.sav");
    EXPECT_EQ(Buffer_CountLive(nullptr), live + 1);
    Game_QueueLoad("a.sav");
    // Still only one more: the second file's buffer was freed and the first one stays queued.
    EXPECT_EQ(Buffer_CountLive(nullptr), live + 1);
    Game_DropPendingLoad();
    EXPECT_EQ(Buffer_CountLive(nullptr), live);
}

// Really writes the first half and then reports failure, so the save code is left with a partly
// written file to clean up.
bool FailHalfway(int fd, const void* bytes, size_t length)
{
    return ::write(fd, bytes, length / 2) >= 0 && false;
}

TEST_F(GameSaveTest, AFailedWriteKeepsThePreviousSaveAndLogsOneLine)
{
    KnownState();
    Game_Save("slot.sav");
    const std::string first = Read(save + "/slot.sav").value_or("");
    // A missing file reads as an empty text, which would make the comparison below pass for
    // nothing; this rules that out.
    ASSERT_GT(first.size(), 60u);
    // The new score makes the next save differ from the first, so a replaced file cannot go
    // unnoticed.
    g_BuiltinGame.score = 999;
    Game_SetSaveWriteHook(FailHalfway);
    log.text.clear();
    Game_Save("slot.sav");
    EXPECT_EQ(Read(save + "/slot.sav").value_or(""), first);
    EXPECT_EQ(log.text, "Game save failed: could not write " + save + "/slot.sav\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(save), std::filesystem::directory_iterator()), 1)
        << "no temporary file is left";

    // The same save goes through once the hook is gone, so the failed attempt leaves nothing that
    // blocks a later one.
    Game_SetSaveWriteHook(nullptr);
    Game_Save("slot.sav");
    EXPECT_NE(Read(save + "/slot.sav").value_or(""), first);
}

}  // namespace
