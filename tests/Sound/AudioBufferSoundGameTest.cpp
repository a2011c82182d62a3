// Buffer sounds and play queues through the built-ins, in a running game on the test device.
#include <string>
#include <vector>

#include "runner/Networking/Async_Requests.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "tests/Sound/AudioGameFixture.h"

namespace audiogame {
namespace {


// Drives buffer sounds and play queues through the built-ins by name, inside steps of a running
// game. The steps store return values, error texts and log output in local vectors, which the
// tests compare once RunSteps has returned. For the queue tests a QueueRun makes one queue with
// three recognisable buffers and writes down each playback event as a short string. Sound advances
// only when a step renders frames on the in-process device, so the frame counts decide which
// buffers have finished.
constexpr int kFixed = 0, kGrow = 1, kU8 = 1, kS16 = 4;

// A fixed buffer of size zero bytes, used size as given.
double Buffer(int size, int used)
{
    // Size and used size are set apart because a sound may reach only as far as the used part,
    // however large the buffer is.
    const double b = Call("buffer_create", {size, kFixed, 1});
    Call("buffer_set_used_size", {b, used});
    return b;
}

// Three buffers of 4410 mono 16-bit samples (0.1 s each) of the values 1000, 2000 and 3000.
struct QueueRun {
    double queue = -1;
    std::vector<double> buffers;
    std::vector<std::string> events;

    void Make()
    {
        queue = Call("audio_create_play_queue", {kS16, 44100, 0});
        for (int k = 1; k <= 3; ++k) {
            const double b = Call("buffer_create", {2 * 4410, kFixed, 2});
            // Constant levels in the ratio 1:2:3 let the rendered output show which buffer is
            // sounding.
            for (int i = 0; i < 4410; ++i) Call("buffer_write", {b, kS16, 1000 * k});
            buffers.push_back(b);
            // Zero offset and zero length queue the whole buffer.
            Call("audio_queue_sound", {queue, b, 0, 0});
        }
    }
    // Names a buffer by its place in the queue, so expected events do not depend on the ids handed
    // out; an id that is not ours gives b?.
    std::string Describe(double bufferId) const
    {
        for (size_t i = 0; i < buffers.size(); ++i)
            if (buffers[i] == bufferId) return "b" + std::to_string(i);
        return "b?";
    }
    // Has to run inside the event, while async_load holds its map. The fields are frame, whether
    // the queue is ours, buffer and shutdown flag: 2:1:b0:0 means that in frame 2 our queue
    // finished its first buffer normally.
    void Heard()
    {
        events.push_back(std::to_string(maingame::g_game->frame) + ":" +
                         std::to_string(MapNumber(async_load, "queue_id") == queue) + ":" +
                         Describe(MapNumber(async_load, "buffer_id")) + ":" +
                         std::to_string(int(MapNumber(async_load, "queue_shutdown"))));
    }
};

class AudioBufferSoundTest : public AudioGameRun {
protected:
    // The queue tests: ctrl hears the playback events and run records them.
    void HearPlayback()
    {
        audioEvents = true;
        onCtrlEvent = [this](const std::string& event) {
            if (event == "AudioPlayback") run.Heard();
        };
    }
    // Googletest builds a new fixture for each test, so events and buffers start out empty.
    QueueRun run;
};

TEST_F(AudioBufferSoundTest, LengthsRangesAndRefusals)
{
    struct Case {
        const char* name;
        int size, used, format, rate, offset, length, layout;
        double seconds;  // -1: refused
        const char* line;
    };
    // Length 0 means the rest of the used part: offset 100 of 1000 used bytes at 1000 Hz lasts 0.9
    // s. In the large offset case 2147483000 + 1000 exceeds the 32-bit maximum of 2147483647, so a
    // plain int sum would turn negative and slip past a range check.
    const Case cases[] = {
        {"stereo 16-bit", 4 * 44100, 4 * 44100, kS16, 44100, 0, 0, 1, 1.0, ""},
        {"mono 8-bit", 44100, 44100, kU8, 44100, 0, 0, 0, 1.0, ""},
        {"3-D is mono", 44100, 44100, kU8, 44100, 0, 0, 2, 1.0, ""},
        {"offset 100, the rest", 2000, 1000, kU8, 1000, 100, 0, 0, 0.9, ""},
        {"rate raised to 1000", 1000, 1000, kU8, 10, 0, 0, 0, 1.0, ""},
        {"negative offset is 0", 1000, 1000, kU8, 1000, -50, 500, 0, 0.5, ""},
        {"past the used size", 2000, 1000, kU8, 1000, 900, 200, 0, -1,
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 900 length 200"},
        {"negative length", 1000, 1000, kU8, 1000, 10, -5, 0, -1,
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 10 length -5"},
        {"offset near the top of 32 bits", 1000, 1000, kU8, 1000, 2147483000, 1000, 0, -1,
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 2147483000 length 1000"},
        {"empty", 100, 0, kU8, 1000, 0, 0, 0, -1, "audio_create_buffer_sound: not queueing data, buffer %d is empty\n"},
    };
    std::vector<std::string> failures;
    EXPECT_EQ(0, RunSteps({[&] {
        for (const Case& c : cases) {
            const double b = Buffer(c.size, c.used);
            LogCapture log;
            const double id = Call("audio_create_buffer_sound", {b, c.format, c.rate, c.offset, c.length, c.layout});
            // A refused sound is not asked for its length; -1 stands for it on both sides of the
            // comparison.
            const double seconds = id < 0 ? -1 : Call("audio_sound_length", {id});
            char line[200];
            // Only the empty case has a %d to fill with the buffer id; the other lines pass
            // through unchanged.
            std::snprintf(line, sizeof line, c.line, int(b));
            // The log must match exactly, down to the final newline, and ids of buffer sounds must
            // lie from 100000 to 199999.
            if (std::abs(seconds - c.seconds) > 1e-6 || log.text() != line || (id >= 0 && (id < 100000 || id >= 200000)))
                failures.push_back(std::string(c.name) + ": " + std::to_string(id) + " " + std::to_string(seconds) +
                                   " '" + log.text() + "'");
            // Not counted as existing, whether made or not.
            if (Call("audio_exists", {id}) != 0) failures.push_back(std::string(c.name) + " exists");
        }
        LogCapture log;
        // The grow buffer is filled first, so it is refused for its type and not for being empty.
        const double grow = Call("buffer_create", {100, kGrow, 1});
        Call("buffer_fill", {grow, 0, kU8, 0, 100});
        // From here the same vector collects answers that are expected. The comparison at the end
        // therefore also proves that the loop above added no failure.
        failures.push_back(std::to_string(Call("audio_create_buffer_sound", {grow, kU8, 1000, 0, 0, 0})));
        failures.push_back(std::to_string(Call("audio_create_buffer_sound", {9999, kU8, 1000, 0, 0, 0})));
        failures.push_back(log.text());
        const double b = Buffer(100, 100);
        failures.push_back(Raised("audio_create_buffer_sound", {b, 2, 1000, 0, 0, 0}));
        failures.push_back(Raised("audio_create_buffer_sound", {b, kU8, 1000, 0, 0, 3}));
        failures.push_back(Raised("audio_create_play_queue", {kU8, 1000, 5}));
        failures.push_back(Raised("audio_create_play_queue", {8, 1000, 0}));
    }}));
    EXPECT_EQ((std::vector<std::string>{
                  "-1.000000", "-1.000000",
                  "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"
                  "audio_create_buffer_sound: Invalid buffer id: 9999\n",
                  "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)",
                  "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d",
                  "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d",
                  "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)"}),
              failures);
}

TEST_F(AudioBufferSoundTest, ADataBufferInUseCannotBeDeletedUntilItsSoundIsFreed)
{
    std::vector<std::string> got;
    EXPECT_EQ(0, RunSteps({[&] {
        const double b = Buffer(1000, 1000);
        const double sound = Call("audio_create_buffer_sound", {b, kU8, 1000, 0, 0, 0});
        const double voice = Call("audio_play_sound", {sound, 1, 0});
        // The sound holds a use of the data buffer, so deleting it raises an error until the sound
        // is freed.
        got.push_back(Raised("buffer_delete", {b}));
        got.push_back(std::to_string(Call("audio_free_buffer_sound", {sound})));
        // Freeing the sound also stops the voice playing it. A second free answers 0, and the
        // delete then goes through without an error.
        got.push_back(std::to_string(Call("audio_is_playing", {voice})));
        got.push_back(std::to_string(Call("audio_free_buffer_sound", {sound})));
        got.push_back(Raised("buffer_delete", {b}));
        got.push_back(std::to_string(Call("buffer_exists", {b})));
    }}));
    EXPECT_EQ((std::vector<std::string>{"Cannot delete buffer, it's in use by 1 others", "1.000000", "0.000000",
                                        "0.000000", "", "0.000000"}),
              got);
}

TEST_F(AudioBufferSoundTest, AQueueSoundsItsBuffersBackToBackAndReportsEachOnTheNextTick)
{
    HearPlayback();
    std::vector<int16_t> left;
    std::vector<double> answers;
    auto render = [&](int frames) {
        const int16_t* out = g_InProcessAudioDevice->Render16(frames);
        // Output is interleaved stereo, so even indices are the left side; appending keeps the
        // three renders as one unbroken signal.
        for (int i = 0; i < frames; ++i) left.push_back(out[2 * i]);
    };
    EXPECT_EQ(0, RunSteps({
        [&] {
            run.Make();
            answers.push_back(Call("audio_exists", {run.queue}));
            answers.push_back(Call("audio_play_sound", {run.queue, 1, 0}) > 400000);
            // A queue plays as one voice, so a second play while it sounds is refused with -1.
            answers.push_back(Call("audio_play_sound", {run.queue, 1, 0}));
            // The extra 10 frames carry each render just past a buffer's end: the totals 4420,
            // 8830 and 13240 pass 4410, 8820 and 13230. Each step thus finishes one buffer, and
            // its event comes in the next frame.
            render(4420);
        },
        [&] { render(4410); },
        [&] { render(4410); },
        [&] {},
        [&] { answers.push_back(Call("audio_free_play_queue", {run.queue})); },
    }));
    EXPECT_EQ((std::vector<double>{1, 1, -1, 1}), answers);
    EXPECT_EQ((std::vector<std::string>{"2:1:b0:0", "3:1:b1:0", "4:1:b2:0"}), run.events);
    ASSERT_EQ(left.size(), 13240u);
    // The first buffer's own output serves as the unit, so the test does not depend on the mixing
    // gain; the check below rules out silence.
    const int16_t unit = left[100];
    EXPECT_GT(unit, 100);
    // Integer division gives the buffer: i = 4410 expects 2 units and i = 8820 expects 3, with 2
    // allowed for rounding. The last 10 frames lie past the queue's end and are left out.
    for (size_t i = 0; i < 13230; ++i) ASSERT_NEAR(left[i], unit * int(1 + i / 4410), 2) << i;
}

TEST_F(AudioBufferSoundTest, FreeingAQueueReportsWhatItStillHeld)
{
    HearPlayback();
    EXPECT_EQ(0, RunSteps({
        [&] {
            run.Make();
            Call("audio_play_sound", {run.queue, 1, 0});
            g_InProcessAudioDevice->Render(4420);
        },
        [&] { Call("audio_free_play_queue", {run.queue}); },
        [&] {},
    }));
    // The render ends 10 frames into b1. So b0 is reported as finished with flag 0, while the
    // half-played b1 and the untouched b2 come back with flag 1 in the very frame that frees the
    // queue.
    EXPECT_EQ((std::vector<std::string>{"2:1:b0:0", "2:1:b1:1", "2:1:b2:1"}), run.events);
}

// Stopping everything before the queue was played leaves the queue its voice and buffers.
TEST_F(AudioBufferSoundTest, AQueueStoppedBeforeItsPlayStillReportsItsBuffersWhenFreed)
{
    HearPlayback();
    EXPECT_EQ(0, RunSteps({
        [&] {
            run.Make();
            Call("audio_stop_all");
            Call("audio_free_play_queue", {run.queue});
        },
        [&] {},
    }));
    // Nothing was rendered, so all three buffers come back with the shutdown flag, in queue order
    // and within the first frame.
    EXPECT_EQ((std::vector<std::string>{"1:1:b0:1", "1:1:b1:1", "1:1:b2:1"}), run.events);
}

}  // namespace
}  // namespace audiogame
