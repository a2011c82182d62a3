// The raw input record: one fixed record per frame written after the frame's input is complete,
// and read back in place of the live input until the file runs out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "runner/IO/IO_Input.h"
#include "runner/IO/IO_InputState.h"
#include "runner/IO/IO_RawRecord.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Tests feed the global input state between Start and IO_End, and look at the file only after
// IO_End.
class RawRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/prismvale_raw_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        file = dir + "/input.rec";
    }
    void TearDown() override
    {
        // Input is ended before the folder goes. The extra start and end without any files keeps
        // the next test from inheriting the file names.
        IO_End();
        IO_SetRawFiles(nullptr, nullptr);
        IO_Init();
        IO_End();
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    // The names have to be set before IO_Init, since playback is already active when it returns.
    void Start(const char* record, const char* playback)
    {
        IO_SetRawFiles(record, playback);
        IO_Init();
    }

    Bytes Contents() const
    {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void Store(const Bytes& bytes) const
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Copied byte by byte because some fields, such as the one at 5138, don't sit on a multiple of
    // four.
    static int32_t I32(const Bytes& b, size_t at)
    {
        int32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }

    // A few frames of varied input; each frame's encoded state is kept.
    std::vector<Bytes> RecordFrames(int frames)
    {
        std::vector<Bytes> states;
        for (int f = 0; f < frames; ++f) {
            IO_KeyDown('A' + f, false);
            // Odd frames release the key of the frame before: A goes down in frame 0 and up in
            // frame 1, C down in 2 and up in 3. After five frames B, D and E are still down.
            if (f % 2) IO_KeyUp('A' + f - 1);
            IO_CharTyped(uint32_t('a' + f));
            IO_MouseMove(5 * f, 7 * f);
            if (f == 2) IO_MouseDown(2, 1, 1);
            IO_Update();
            // Encoded after the update, so it holds the same completed frame that was recorded.
            Bytes state(IO_RAW_RECORD_BYTES);
            IO_RawEncode(IO_State(), state.data());
            states.push_back(state);
        }
        return states;
    }

    std::string dir, file;
};

TEST_F(RawRecordTest, EachFrameAppendsOneRecordOfTheFrameState)
{
    Start(file.c_str(), nullptr);
    // An empty frame comes first, so the checks below read the second record and show that records
    // are appended.
    IO_Update();
    IO_CharTyped('x');
    IO_KeyDown('K', false);
    IO_MouseMove(30, 40);
    IO_MouseDown(1, 30, 40);
    IO_WheelDown();
    IO_Update();
    IO_End();

    const Bytes b = Contents();
    ASSERT_EQ(b.size(), 2 * IO_RAW_RECORD_BYTES);
    const size_t r = IO_RAW_RECORD_BYTES;
    EXPECT_EQ(I32(b, r + 0), 'x');
    EXPECT_EQ(I32(b, r + 4), 'x');
    EXPECT_EQ(I32(b, r + 8), 0) << "the text ends after one character";
    EXPECT_EQ(I32(b, r + 4104), 'K');
    EXPECT_EQ(I32(b, r + 4108), 'K');
    // Three tables of 256 bytes start at 4112, 4368 and 4624, indexed by key code. K went down and
    // was not released, so it is set in the first and third only.
    EXPECT_EQ(b[r + 4112 + 'K'], 1);
    EXPECT_EQ(b[r + 4368 + 'K'], 0);
    EXPECT_EQ(b[r + 4624 + 'K'], 1);
    EXPECT_EQ(I32(b, r + 4880), 1);
    EXPECT_EQ(I32(b, r + 4920), 1);
    EXPECT_EQ(b[r + 4960], 1);
    EXPECT_EQ(b[r + 5060], 1);
    EXPECT_EQ(b[r + 5110], 0);
    EXPECT_EQ(b[r + 5120], 1);
    EXPECT_EQ(I32(b, r + 5138), 30);
    EXPECT_EQ(I32(b, r + 5142), 40);
}

TEST_F(RawRecordTest, PlaybackRepeatsTheRecordedFramesThenTheLiveInputTakesOver)
{
    Start(file.c_str(), nullptr);
    const std::vector<Bytes> recorded = RecordFrames(5);
    IO_End();
    ASSERT_EQ(Contents().size(), 5 * IO_RAW_RECORD_BYTES);

    Start(nullptr, file.c_str());
    // No live input is fed here, so matching bytes can only come from the file.
    for (const Bytes& expected : recorded) {
        IO_Update();
        Bytes state(IO_RAW_RECORD_BYTES);
        IO_RawEncode(IO_State(), state.data());
        EXPECT_EQ(state, expected);
    }
    // The end isn't noticed with the last record, but at the next update, which finds nothing left
    // to read.
    EXPECT_TRUE(IO_RawIsPlaying());
    IO_Update();
    EXPECT_FALSE(IO_RawIsPlaying());
    // E was down in the last record, so a held key must not survive the change to live input.
    EXPECT_FALSE(IO_KeyIsDown('E')) << "the live input has no key down";
}

TEST_F(RawRecordTest, AShortLastRecordEndsPlaybackWithoutApplyingIt)
{
    Start(file.c_str(), nullptr);
    RecordFrames(2);
    IO_End();
    Bytes bytes = Contents();
    Bytes partial(100, 0);
    // The Q sits where a record keeps its last character, so it would show up if the partial
    // record were applied.
    partial[0] = 'Q';
    bytes.insert(bytes.end(), partial.begin(), partial.end());
    Store(bytes);

    Start(nullptr, file.c_str());
    // These two updates use up the whole records; the third meets the 100 stray bytes.
    IO_Update();
    IO_Update();
    EXPECT_EQ(IO_GetLastChar(), uint32_t('b'));
    IO_Update();
    EXPECT_FALSE(IO_RawIsPlaying());
    EXPECT_NE(IO_GetLastChar(), uint32_t('Q'));
}

TEST_F(RawRecordTest, ReadTextIsTerminatedAndKeptWithinUnicode)
{
    Bytes record(IO_RAW_RECORD_BYTES, 0);
    // 0x110000 is one past the highest Unicode code point.
    const int32_t outside = 0x110000, letter = 'a';
    std::memcpy(record.data(), &outside, 4);
    // Fills all 1025 text places, leaving no terminating zero, with the invalid value in place 3.
    for (size_t i = 0; i < 1025; ++i) std::memcpy(record.data() + 4 + 4 * i, i == 3 ? &outside : &letter, 4);
    Store(record);
    Start(nullptr, file.c_str());
    IO_Update();
    EXPECT_EQ(IO_GetLastChar(), 0xFFFDu);
    const std::string text = IO_GetKeyboardString();
    // 1023 one-byte letters and one three-byte replacement make 1026 bytes; the last place is
    // given up for the terminator.
    EXPECT_EQ(text.size(), 1023u + 3u) << "1024 characters, one of them U+FFFD";
    EXPECT_EQ(text.substr(3, 3), "\xEF\xBF\xBD");
}

TEST_F(RawRecordTest, WithBothFilesOnlyPlaybackHappens)
{
    const std::string other = dir + "/kept.rec";
    {
        std::ofstream out(other, std::ios::binary);
        out << "keep";
    }
    Start(file.c_str(), nullptr);
    RecordFrames(1);
    IO_End();
    Start(other.c_str(), file.c_str());
    EXPECT_TRUE(IO_RawIsPlaying());
    EXPECT_FALSE(IO_RawIsRecording());
    IO_Update();
    IO_End();
    std::ifstream in(other, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

}  // namespace
