// The raw input record through the runner's own loop: "-record" writes one record per frame of
// the input injected while the game runs, "-playback" replays it without any input, and with
// both only playback happens.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/window/Window.h"
#include "platform/window/WindowTesting.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/IO_InputState.h"
#include "runner/IO/IO_RawRecord.h"
#include "tests/Run/MainTestGame.h"

namespace maingame {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kFrames = 300;

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// vector, which the callers' size or content checks then reject.
Bytes FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Copies the bytes because a field may start at an unaligned offset, such as 5138. The caller
// makes sure that four bytes exist from there on.
int32_t I32(const Bytes& b, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

class MainRecordTest : public MainGameTest {
protected:
    void TearDown() override
    {
        // Input injected in the last frame may still be queued; it is drained so that it can't
        // reach the next test.
        while (window::PollEvent(nullptr)) {}
        IO_SetRawFiles(nullptr, nullptr);
        MainGameTest::TearDown();
    }

    // Runs the game for 300 frames; with inject set, input arrives every frame. Answers each
    // frame's input state as a record.
    std::vector<Bytes> RunFrames(const std::vector<std::string>& options, bool inject)
    {
        std::vector<Bytes> frames;
        // The counter is global and a test calls this function twice, while the hook's injections
        // and its end condition count from the start of a run.
        g_game->frame = 0;
        game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
            if (object != "ctrl" || event != "Step") return;
            Bytes state(IO_RAW_RECORD_BYTES);
            // Taken before this frame's injection, so frames[f - 1] holds what frame f saw: input
            // from earlier frames.
            IO_RawEncode(IO_State(), state.data());
            frames.push_back(state);
            const int f = g_game->frame;
            if (inject) {
                Inject(window::EventType::MouseMove, 0, f, 2 * f);
                if (f == 50) Inject(window::EventType::KeyDown, 'K');
                if (f == 60) Inject(window::EventType::KeyUp, 'K');
                // Multiples of 7 alternate between odd and even, so the button goes down at 7, up
                // at 14 and down again at 21.
                if (f % 7 == 0) Inject(f % 2 ? window::EventType::MouseDown : window::EventType::MouseUp, 0, f, f);
            }
            if (f == kFrames) GameEnd(c);
        };
        std::vector<std::string> args = {"-game", WriteGame("game.win")};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(Run(args), 0);
        return frames;
    }
};

TEST_F(MainRecordTest, RecordWritesEveryFrameAndPlaybackRepeatsIt)
{
    const std::string file = dir + "/input.rec";
    const std::vector<Bytes> live = RunFrames({"-record", file}, true);
    ASSERT_EQ(live.size(), size_t(kFrames));
    const Bytes bytes = FileBytes(file);
    // Also guards the fixed offsets read below.
    ASSERT_EQ(bytes.size(), kFrames * IO_RAW_RECORD_BYTES);
    // Frame 51 sees what arrived during frame 50.
    const size_t r = 50 * IO_RAW_RECORD_BYTES;
    EXPECT_EQ(I32(bytes, r + 4104), 'K');
    // 'K' is 75, so this reads byte 4187 of the record and the next check byte 4699.
    EXPECT_EQ(bytes[r + 4112 + 'K'], 1);
    EXPECT_EQ(bytes[r + 4624 + 'K'], 1);
    // Frame 50 moved the mouse to (50, 2 × 50).
    EXPECT_EQ(I32(bytes, r + 5138), 50);
    EXPECT_EQ(I32(bytes, r + 5142), 100);
    EXPECT_EQ(Bytes(bytes.begin() + long(r), bytes.begin() + long(r + IO_RAW_RECORD_BYTES)), live[50]);

    // Nothing is injected this time, so the key and mouse changes seen must come from the file.
    const std::vector<Bytes> replayed = RunFrames({"-playback", file}, false);
    ASSERT_EQ(replayed.size(), live.size());
    for (size_t f = 0; f < live.size(); ++f) ASSERT_EQ(replayed[f], live[f]) << "frame " << f + 1;
}

TEST_F(MainRecordTest, WithBothOptionsOnlyPlaybackHappens)
{
    const std::string recorded = dir + "/input.rec", kept = dir + "/kept.rec";
    RunFrames({"-record", recorded}, true);
    {
        // The block closes the stream, so the four bytes are on disk before the run starts.
        std::ofstream out(kept, std::ios::binary);
        out << "keep";
    }
    const std::vector<Bytes> replayed = RunFrames({"-record", kept, "-playback", recorded}, false);
    EXPECT_EQ(FileBytes(kept), (Bytes{'k', 'e', 'e', 'p'}));
    // The key went up in frame 60, so the last state shows it released, while frame 51 below still
    // shows the press from the recording.
    EXPECT_EQ(replayed.back()[4112 + 'K'], 0);
    EXPECT_EQ(I32(replayed[50], 4104), 'K');
}

}  // namespace
}  // namespace maingame
