// Streams and sync groups through the built-ins, in a running game on the test device with the
// streaming workers driven pass by pass.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runner/Function/Function_Debug.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/Audio_Voice.h"
#include "runner/Sound/Ogg_Audio.h"
#include "runner/Sound/Ogg_Thread.h"
#include "tests/Sound/AudioGameFixture.h"
#include "tests/Sound/OggTestSupport.h"

namespace audiogame {
namespace {

// Plays Ogg streams through the built-ins while the test itself decides when the streaming workers
// run. Render alternates one worker pass with one block from the test device, so decoding stays in
// step with mixing and the samples are repeatable. Files are encoded on the spot into the game's
// folders, opened as streams, played alone or in sync groups, and released again. Since the
// workers act only on RunPasses, a release has to be followed by passes and game ticks before it
// is complete.
class AudioStreamTest : public ManualStreamGameRun {
protected:
    void WriteFile(const std::string& path, const oggtest::Bytes& bytes)
    {
        // The save folder may not exist yet, and an ofstream does not create folders.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Left channel of blocks of 1024 frames, the workers taking a pass before each.
    static std::vector<int16_t> Render(int blocks)
    {
        std::vector<int16_t> left;
        for (int b = 0; b < blocks; ++b) {
            // The pass comes first so that the block about to be mixed finds decoded data.
            g_OggAudio.RunPasses();
            const int16_t* out = g_InProcessAudioDevice->Render16(1024);
            for (int i = 0; i < 1024; ++i) left.push_back(out[2 * i]);
        }
        return left;
    }
};

TEST_F(AudioStreamTest, StreamsAreFoundInTheSaveAreaFirstAndStayKnownUntilReleased)
{
    // One second in the save area, two in the program folder under the same name.
    WriteFile(dir + "/save/music.ogg", oggtest::EncodedTone(1, 44100, 44100));
    // The lengths tell the two files apart: 44100 frames last one second and 88200 last two, so an
    // audio_sound_length of 1 means the copy in the save area was opened.
    WriteFile(dir + "/music.ogg", oggtest::EncodedTone(1, 44100, 88200));
    WriteFile(dir + "/only_here.ogg", oggtest::EncodedTone(1, 44100, 88200));
    std::string text;
    std::vector<double> got;
    double stream = -1, voice = -1;
    std::vector<std::function<void()>> steps = {[&] {
        LogCapture log;
        got.push_back(Call("audio_create_stream", {"missing.ogg"}));
        // A path that climbs out of the game's folders is answered like a missing file, with -1
        // and the same message.
        got.push_back(Call("audio_create_stream", {"../outside.ogg"}));
        got.push_back(Call("audio_destroy_stream", {299999}));
        got.push_back(Call("audio_destroy_stream", {300007}));
        text = log.text();
        stream = Call("audio_create_stream", {"music.ogg"});
        got.push_back(Call("audio_sound_length", {stream}));
        got.push_back(Call("audio_sound_length", {Call("audio_create_stream", {"only_here.ogg"})}));
        got.push_back(Call("audio_get_type", {stream}));
        voice = Call("audio_play_sound", {stream, 1, 1});
        Render(4);
        got.push_back(Call("audio_is_playing", {voice}));
        // Destroying a stream that is playing succeeds and returns 1. Its voice stops at once and
        // new plays are refused with 0, yet audio_exists still answers 1 until the record is
        // released.
        got.push_back(Call("audio_destroy_stream", {stream}));
        got.push_back(Call("audio_is_playing", {voice}));
        got.push_back(Call("audio_exists", {stream}));
        got.push_back(Call("audio_play_sound", {stream, 1, 0}));
    }};
    // The manager releases the record on a later tick, once the worker has let the file go.
    for (int i = 0; i < 5; ++i) steps.push_back([&] { g_OggAudio.RunPasses(); });
    steps.push_back([&] { got.push_back(Call("audio_exists", {stream})); });
    EXPECT_EQ(0, RunSteps(steps));
    EXPECT_EQ(0u, text.find("audio_create_stream : could not file file 'missing.ogg'\n")) << text;
    EXPECT_NE(text.find("audio_create_stream : could not file file '../outside.ogg'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("audio_destroy_stream : Invalid stream id: 299999\n"), std::string::npos) << text;
    EXPECT_EQ((std::vector<double>{-1, -1, -1, -1, 1, 2, 1, 1, 1, 0, 1, 0, 0}), got);
}

TEST_F(AudioStreamTest, SyncGroupsThroughTheBuiltIns)
{
    WriteFile(dir + "/a.ogg", oggtest::EncodedTone(1, 44100, 44100));
    std::string text;
    std::vector<double> got;
    std::vector<int16_t> single, both;
    EXPECT_EQ(0, RunSteps({[&] {
        const double a = Call("audio_create_stream", {"a.ogg"});
        const double b = Call("audio_create_stream", {"a.ogg"});
        // One stream alone in a group, for comparison.
        const double alone = Call("audio_create_sync_group", {0});
        Call("audio_play_in_sync_group", {alone, a});
        Call("audio_start_sync_group", {alone});
        single = Render(8);
        // The lone group has to be gone before the next one starts, or its sound would be mixed
        // into the second take.
        Call("audio_stop_sync_group", {alone});
        Call("audio_destroy_sync_group", {alone});
        g_OggAudio.RunPasses();
        LogCapture log;
        const double group = Call("audio_create_sync_group", {0});
        // Sound 0 is uncompressed, so it is refused with -1 and the one expected message. The
        // unknown group on the next line also gives -1 but logs nothing.
        got.push_back(Call("audio_play_in_sync_group", {group, 0}));
        got.push_back(Call("audio_sync_group_get_track_pos", {group + 5}));
        // Accepted streams are answered with 0 and then 1. Adding them does not start the group,
        // which is still reported as not playing.
        got.push_back(Call("audio_play_in_sync_group", {group, a}));
        got.push_back(Call("audio_play_in_sync_group", {group, b}));
        got.push_back(Call("audio_sync_group_is_playing", {group}));
        Call("audio_start_sync_group", {group});
        both = Render(8);
        got.push_back(Call("audio_sync_group_is_playing", {group}));
        text = log.text();
        // Setting many bits first shows that the debug built-ins replace the whole value: it
        // becomes 32, then 16, then 0, with nothing of 0xFF left over.
        Runner_DebugOptions = 0xFF;
        Call("audio_sync_group_debug", {group});
        got.push_back(Runner_DebugOptions);
        Call("audio_debug", {1});
        got.push_back(Runner_DebugOptions);
        Call("audio_debug", {0});
        got.push_back(Runner_DebugOptions);
        Call("audio_stop_sync_group", {group});
        Call("audio_destroy_sync_group", {group});
    }}));
    EXPECT_EQ("Error: cannot play uncompressed sounds in a sync group\n", text);
    EXPECT_EQ((std::vector<double>{-1, -1, 0, 1, 0, 1, 32, 16, 0}), got);
    ASSERT_EQ(single.size(), both.size());
    int loud = 0;
    // Two silent takes would match as well, so more than 1000 samples of the single take must be
    // loud.
    for (size_t i = 0; i < single.size(); ++i) loud += std::abs(single[i]) > 1000;
    EXPECT_GT(loud, 1000);
    int matched = 0;
    // Two copies in step add up to twice the single take: 5000 becomes 10000, while 20000 would
    // reach 40000 and is held at 32767. The difference of up to 2 allows for rounding.
    for (size_t i = 0; i < single.size(); ++i)
        matched += std::abs(std::clamp(2 * single[i], -32767, 32767) - both[i]) <= 2;
    EXPECT_EQ(int(single.size()), matched);
}

}  // namespace
}  // namespace audiogame
