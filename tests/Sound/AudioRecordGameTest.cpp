// Recording through the built-ins in a running game: capture devices over packet sources the
// test feeds, and the default capture device of SDL's dummy driver.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Sound/AL/ALCdevice_capture.h"
#include "runner/Support/Support_Buffer.h"
#include "tests/Sound/AudioGameFixture.h"
#include "tests/Sound/FakePackets.h"
#include "tests/audio/AudioTestSupport.h"

namespace audiogame {
namespace {

// Runs the recording built-ins against capture devices that need no hardware. In the first test a
// hook supplies the device list and a packet source; the samples the test pushes travel through
// the capture device into a buffer, which the game announces with an "AudioRecording" event. The
// event handler compares the contents on the spot, and the test checks the gathered strings and
// return values after the run. The second test leaves the hook unset and goes through SDL.
class AudioRecordTest : public AudioGameRun {
protected:
    void TearDown() override
    {
        // The hook's functions refer to locals of the test body, which are gone by now, and the
        // next test must not find them installed.
        ALC_SetCaptureHook({});
        AudioGameRun::TearDown();
    }
};

audio::Format Mono16()
{
    audio::Format f;
    f.frequency = 16000;
    f.channels = 1;
    f.bits = 16;
    f.isFloat = false;
    return f;
}

TEST_F(AudioRecordTest, CapturedSamplesArriveInABufferOnceMoreThanATenthOfASecondWaits)
{
    audiotest::FakePackets* packets = nullptr;
    ALC_SetCaptureHook({[] { return std::vector<std::string>{"Mic A", "Line In"}; },
                        [&](const char*) {
                            auto made = std::make_unique<audiotest::FakePackets>(Mono16());
                            // The device takes ownership of the source, so this plain pointer is
                            // good only while the recording lasts. Its last use comes a step
                            // before the recording is stopped.
                            packets = made.get();
                            return std::unique_ptr<audio::PacketSource>(std::move(made));
                        }});
    audioEvents = true;
    // A tenth of a second at 16 kHz is 1600 samples, and this is one more. The values climb from
    // -3000 to 8200 in steps of 7 without repeating, so a lost or shifted sample shows.
    std::vector<int16_t> samples(1601);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 7 - 3000);
    std::vector<std::string> events;
    double eventBuffer = -1;
    onCtrlEvent = [&](const std::string& event) {
        if (event != "AudioRecording") return;
        eventBuffer = MapNumber(async_load, "buffer_id");
        const IBuffer* buffer = Buffer_Get(int32_t(eventBuffer));
        // The size is tested first, so memcmp never reads past a shorter buffer. The comparison
        // has to happen inside the event: the buffer no longer exists when the last step asks for
        // it.
        const bool same = buffer && buffer->UsedSize() == 3202 &&
                          std::memcmp(buffer->Data(), samples.data(), 3202) == 0;
        events.push_back(std::to_string(maingame::g_game->frame) + ":" +
                         std::to_string(int(MapNumber(async_load, "channel_index"))) + ":" +
                         std::to_string(int(MapNumber(async_load, "data_len"))) + ":" + (same ? "same" : "other"));
    };
    std::vector<double> got;
    std::string text, names;
    EXPECT_EQ(0, RunSteps({
        [&] {
            LogCapture log;
            got.push_back(Call("audio_get_recorder_count"));
            const int32_t info = int32_t(Call("audio_get_recorder_info", {1}));
            names = MapText(info, "name");
            for (const char* key : {"index", "data_format", "sample_rate", "channels"}) got.push_back(MapNumber(info, key));
            // With two devices, index 2 is reported as no longer attached and 3 as not available;
            // both return -1.
            got.push_back(Call("audio_get_recorder_info", {2}));
            got.push_back(Call("audio_get_recorder_info", {3}));
            got.push_back(Call("audio_start_recording", {2}));
            got.push_back(Call("audio_start_recording", {0}));
            got.push_back(Call("audio_start_recording", {0}));
            got.push_back(Call("audio_stop_recording", {1}));
            text = log.text();
            packets->PushSamples(std::vector<int16_t>(samples.begin(), samples.begin() + 1600));
            // Capture runs on its own time, so the step waits until the packets are taken. Exactly
            // a tenth of a second is waiting now, which must not raise an event yet.
            ASSERT_TRUE(audiotest::WaitUntil([&] { return packets->Drained(); }));
        },
        [&] {
            // The one sample over the limit releases everything: 1601 samples of two bytes arrive
            // as one buffer of 3202 bytes.
            packets->PushSamples(std::vector<int16_t>(samples.begin() + 1600, samples.end()));
            ASSERT_TRUE(audiotest::WaitUntil([&] { return packets->Drained(); }));
        },
        [&] {},
        [&] {
            got.push_back(Call("buffer_exists", {eventBuffer}));
            got.push_back(Call("audio_stop_recording", {0}));
            got.push_back(Call("audio_stop_recording", {0}));
        },
    }));
    EXPECT_EQ("Line In", names);
    EXPECT_EQ((std::vector<double>{2, 1, 4, 16000, 0, -1, -1, -1, 0, -1, -1, 0, 0, -1}), got);
    EXPECT_EQ("audio_get_recorder_info: device 2 no longer attached\n"
              "audio_get_recorder_info: device 3 not available\n"
              "audio_start_recording: device 2 not available\n"
              "audio_start_recording: device 0 already recording\n"
              "audio_stop_recording : recorder 1 is not currently recording\n",
              text);
    EXPECT_EQ((std::vector<std::string>{"3:0:3202:same"}), events);
}

TEST_F(AudioRecordTest, TheDummyDriversDefaultCaptureDeviceStartsAndStops)
{
    audiotest::ScopedEnv env;
    // Set before the game runs, because SDL reads this variable when it initialises audio.
    env.Set("SDL_AUDIODRIVER", "dummy");
    std::vector<double> got;
    EXPECT_EQ(0, RunSteps({[&] {
        if (Call("audio_get_recorder_count") < 1) return;
        got.push_back(Call("audio_start_recording", {0}));
        got.push_back(Call("audio_stop_recording", {0}));
    }}));
    // GTEST_SKIP returns from the function it stands in, so it is used here in the test body and
    // not in the step, which just leaves got empty.
    if (got.empty()) GTEST_SKIP() << "SDL's dummy driver offers no capture device here";
    EXPECT_EQ((std::vector<double>{0, 0}), got);
}

}  // namespace
}  // namespace audiogame
