// The input recorder: the recording's header and frame blocks, playback of chosen parts of the
// input, the random generator restored from the header, and the lines every refusal logs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runner/Base/Common.h"
#include "runner/IO/IO_InputState.h"
#include "runner/IO/InputPlayback.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Buffer/BufferTestUtil.h"
#include "tests/IO/SandboxFixture.h"

namespace {

// Records input frames to a file in the sandbox, plays them back and checks the bytes, the input
// state, the random numbers and the log. InputPlayback_Update is the per-frame step: it appends a
// block while recording and applies one while playing. The Record helper goes from StartRecording
// to Save, after which a test calls Load, StartPlayback and Update in that order. The tests share
// the input state, the buffer table, the async event queue and log.text with the recorder, so
// TearDown resets the first three and tests clear the log before the lines they compare.
class InputPlaybackTest : public SandboxFixture {
protected:
    void SetUp() override
    {
        SandboxFixture::SetUp();
        IO_Init();
        // An event left from earlier would be taken in place of the one a test waits for.
        DrainEvents();
    }
    void TearDown() override
    {
        // The recorder is reset before the buffer table, because its buffer is a slot of that
        // table.
        InputPlayback_Reset();
        IO_End();
        DrainEvents();
        Buffer_ResetForTest();
        SandboxFixture::TearDown();
    }

    // Whoever takes an event owns its map, so each one is destroyed as it is taken.
    static void DrainEvents()
    {
        int32_t number, map;
        while (Async_TakeEvent(&number, &map)) DsMap_Destroy(map);
    }

    // The record buffer's bytes: the only buffer the recorder has while it records.
    static Bytes RecordBytes()
    {
        IBuffer* b = Buffer_Get(0);
        // Without a buffer the result is empty, so a test fails on the size instead of crashing.
        return b ? BytesOf(*b, b->UsedSize()) : Bytes{};
    }

    // Records frames of the given flags into "rec.bin": key K down, mouse button 2 of device 0.
    static void Record(int32_t flags, int frames)
    {
        InputPlayback_StartRecording(flags);
        IOInputState& s = IO_State();
        // The state is written directly, with no window records or latch in between, so the blocks
        // hold just these values.
        s.keys.down['K'] = 1;
        s.mouseButton[0] = 2;
        s.buttonDown[2] = 1;
        s.deviceX[0] = 50;
        for (int f = 0; f < frames; ++f) InputPlayback_Update();
        // Saving also ends the recording and gives up its buffer.
        InputPlayback_Save("rec.bin");
        // Wipes the live state, so that values seen during playback can only come from the file.
        IO_Clear();
        s.deviceX[0] = 0;
        s.keys.down['K'] = 0;
    }
};

TEST_F(InputPlaybackTest, HeaderThenOneBlockPerFrameSizedByTheFlags)
{
    struct Case {
        int32_t flags;
        size_t block;
    };
    // Flags 3 give the same block as 2, and 4 adds its 3092 bytes to either. With flags 7 a block
    // takes 840 + 3092 = 3932 bytes, so two frames bring the buffer to 90 + 7864 = 7954.
    const Case cases[] = {{1, 84}, {3, 840}, {2, 840}, {4, 773 * 4}, {7, 840 + 773 * 4}};
    for (const Case& c : cases) {
        InputPlayback_StartRecording(c.flags);
        const Bytes header = RecordBytes();
        ASSERT_EQ(header.size(), 90u);
        // The version is stored low byte first: 0x51 * 256 + 0x51 = 20817.
        EXPECT_EQ(Bytes(header.begin(), header.begin() + 4), (Bytes{0x51, 0x51, 0, 0})) << "20817";
        EXPECT_EQ(header[84], c.flags);
        EXPECT_EQ(Bytes(header.end() - 2, header.end()), (Bytes{4, 0}));
        InputPlayback_Update();
        InputPlayback_Update();
        EXPECT_EQ(RecordBytes().size(), 90 + 2 * c.block) << c.flags;
        // Ends the recording, since a second start would be refused, and frees slot 0, where
        // RecordBytes looks for the next case's buffer.
        InputPlayback_Reset();
    }
}

TEST_F(InputPlaybackTest, KeyboardOnlyPlaybackLeavesTheLiveMouse)
{
    Record(INPUT_PLAYBACK_KEYBOARD, 3);
    EXPECT_EQ(log.text, "");
    // Differs from the recorded button 2, so the check below tells the live value from a played
    // one.
    IO_State().mouseButton[0] = 1;
    InputPlayback_Load("rec.bin");
    EXPECT_EQ(log.text, "Found input playback of 3 frames \n");
    InputPlayback_StartPlayback();
    InputPlayback_Update();
    EXPECT_TRUE(IO_KeyIsDown('K'));
    EXPECT_EQ(IO_GetMouseButton(0), 1);

    // Only one of the three frames has been played, and recording is refused while playback runs.
    InputPlayback_Reset();
    Record(INPUT_PLAYBACK_MOUSE, 2);
    InputPlayback_Load("rec.bin");
    InputPlayback_StartPlayback();
    InputPlayback_Update();
    EXPECT_FALSE(IO_KeyIsDown('K'));
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    EXPECT_TRUE(IO_MouseIsDown(2, 0));
    EXPECT_EQ(IO_GetDeviceX(0), 50);
}

TEST_F(InputPlaybackTest, PlaybackRepeatsTheRecordedRandomNumbers)
{
    Random_SetSeed(1234);
    // Moves the generator off its seed, so the header has to hold the current state and the seed
    // alone would not do.
    Random_Next();
    InputPlayback_StartRecording(INPUT_PLAYBACK_KEYBOARD);
    // A braced list is evaluated from left to right, so the numbers are stored in the order they
    // were drawn.
    const uint32_t drawn[] = {Random_Next(), Random_Next(), Random_Next()};
    InputPlayback_Update();
    InputPlayback_Save("rec.bin");
    // Another seed makes sure that equal numbers can only come from the restored state.
    Random_SetSeed(99);
    InputPlayback_Load("rec.bin");
    InputPlayback_StartPlayback();
    for (uint32_t d : drawn) EXPECT_EQ(Random_Next(), d);
}

TEST_F(InputPlaybackTest, TheEndOfTheBufferStopsPlaybackWithASystemEvent)
{
    Record(INPUT_PLAYBACK_ALL_MICE, 2);
    InputPlayback_Load("rec.bin");
    InputPlayback_StartPlayback();
    log.text.clear();
    InputPlayback_Update();
    InputPlayback_Update();
    EXPECT_TRUE(InputPlayback_IsPlaying());
    EXPECT_EQ(log.text, "");
    // The end is noticed by the update after the last block: 90 + 2 * 840 = 1770 bytes have been
    // read and none are left.
    InputPlayback_Update();
    EXPECT_FALSE(InputPlayback_IsPlaying());
    EXPECT_EQ(log.text, "Ending playback as we have reached the end of the buffer 1770\n");
    int32_t number = 0, map = -1;
    ASSERT_TRUE(Async_TakeEvent(&number, &map));
    EXPECT_EQ(number, 75);
    Value key("type");
    CDS_MapEntry* type = DsMap_Get(map)->Find(&key.v);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(RValue_GetStringOrEmpty(&type->value), "ReplayPlaybackStopped");
    DsMap_Destroy(map);
}

TEST_F(InputPlaybackTest, AFrameBlockCutShortEndsPlaybackWithoutReadingIt)
{
    Record(INPUT_PLAYBACK_KEYBOARD, 1);
    // The file's frame block loses its tail: still more than 16 bytes are left, too few for it.
    InputPlayback_Load("rec.bin");
    // Save gave up the record buffer, so the loaded one sits in slot 0, already unpacked.
    IBuffer* play = Buffer_Get(0);
    ASSERT_NE(play, nullptr);
    Bytes bytes = BytesOf(*play, play->UsedSize());
    // The header's 90 bytes and a keyboard block of 3092 make 3182; cut to 3082, the block has
    // only 2992 left.
    bytes.resize(bytes.size() - 100);
    Buffer_Standard cut(int32_t(bytes.size()), BUFFER_GROW, 1);
    cut.Write(bytes.data(), 1, int32_t(bytes.size()));
    int32_t size = 0;
    // Recordings are stored compressed, so the shortened copy is packed the same way. The caller
    // frees the packed memory.
    uint8_t* packed = cut.Compress(0, cut.UsedSize(), &size);
    ASSERT_TRUE(LoadSave_WriteSaveFile("cut.bin", packed, size_t(size)));
    MEM_FREE(packed);
    InputPlayback_Load("cut.bin");
    InputPlayback_StartPlayback();
    log.text.clear();
    // With K up, any part of the cut block that was applied would show.
    IO_State().keys.down['K'] = 0;
    InputPlayback_Update();
    EXPECT_FALSE(InputPlayback_IsPlaying());
    EXPECT_FALSE(IO_KeyIsDown('K'));
    EXPECT_NE(log.text.find("Ending playback"), std::string::npos);
}

TEST_F(InputPlaybackTest, RefusalsAndFailuresAreConsoleLines)
{
    Bytes wrongVersion = {1, 0, 0, 0};
    // Padded with zeros to the full header size, so the version is what gets refused and not the
    // length.
    wrongVersion.resize(90);
    Buffer_Standard raw(90, BUFFER_GROW, 1);
    raw.Write(wrongVersion.data(), 1, 90);
    int32_t size = 0;
    uint8_t* packed = raw.Compress(0, 90, &size);
    ASSERT_TRUE(LoadSave_WriteSaveFile("old.bin", packed, size_t(size)));
    MEM_FREE(packed);
    InputPlayback_Load("old.bin");
    EXPECT_EQ(log.text, "Version mismatch in input playback 1 to 20817 \n");
    // Playback still starts after the refused load, which is why the recording below is turned
    // away. Its buffer is empty, so the first update ends it at 0.
    InputPlayback_StartPlayback();
    log.text.clear();
    InputPlayback_StartRecording(4);
    EXPECT_EQ(log.text, "Input already playing back, can't record\n");
    log.text.clear();
    InputPlayback_Update();
    EXPECT_EQ(log.text, "Ending playback as we have reached the end of the buffer 0\n");
    DrainEvents();

    InputPlayback_Reset();
    log.text.clear();
    InputPlayback_Load("nothing.bin");
    InputPlayback_StartPlayback();
    InputPlayback_Update();
    // A missing buffer does not end playback, so the second update logs the same line again.
    InputPlayback_Update();
    EXPECT_EQ(log.text,
              "Unable to load file unable to playback input nothing.bin\n"
              "Unable to find PlayBuffer, can't playback frame\n"
              "Unable to find PlayBuffer, can't playback frame\n");

    InputPlayback_Reset();
    log.text.clear();
    InputPlayback_StartRecording(4);
    // The refused start leaves the first recording running; the first Save then succeeds silently,
    // and the second finds no buffer.
    InputPlayback_StartRecording(4);
    InputPlayback_StartPlayback();
    InputPlayback_Save("r.bin");
    InputPlayback_Save("r.bin");
    InputPlayback_RecordFrame();
    EXPECT_EQ(log.text,
              "Input already recording, can't record\n"
              "Input already recording, can't playback\n"
              "Unable to find RecordBuffer, can't save recording\n"
              "Not recording, can't record frame\n");
}

}  // namespace
