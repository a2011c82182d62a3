// Emitters, the listener and falloff through the built-ins, in a running game on the test device.
#include <cmath>
#include <string>
#include <vector>

#include "runner/Sound/AL/AL.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALContext.h"
#include "runner/Sound/Audio_Emitter.h"
#include "runner/Sound/Audio_Voice.h"
#include "tests/Sound/AudioGameFixture.h"

namespace audiogame {
namespace {

// Drives the audio built-ins by name inside a running game and compares what they return, what the
// AL sources hold and what the mixer renders. A test hands its steps to RunSteps, and the game
// ticks between two steps, so work that needs a tick to take effect is split over several. Results
// are gathered in order in a vector outside the steps and checked as a whole after the run, which
// is why the steps capture by reference. The free helpers lead from a voice id to its AL source
// and on to that source's values.
class AudioPositionalTest : public AudioGameRun {};

// Returns 0 when the voice is gone; 0 is never a valid AL source name, so callers can test for it.
ALuint SourceOfVoice(double voiceId)
{
    const CVoice* v = Audio_FindVoice(int32_t(voiceId));
    return v ? Audio_Source(v->sourceIndex) : 0;
}

float SourceFloat(ALuint source, ALenum param)
{
    // Starts at -1, a value these tests never expect, so a query that writes nothing fails the
    // comparison.
    ALfloat value = -1;
    alGetSourcef(source, param, &value);
    return value;
}

// The library has no position query; the test reads the source record.
float SourceX(ALuint source)
{
    const ALsource* s = AL_FindSource(AL_CurrentContext(), source);
    // NAN compares unequal even to itself, so a source without a record cannot match an expected
    // position.
    return s ? s->position[0] : NAN;
}

// Left channel of frames rendered from the in-process device.
std::vector<int16_t> RenderLeft(int frames)
{
    const int16_t* out = g_InProcessAudioDevice->Render16(frames);
    // The device renders interleaved stereo, so left sample i sits at index 2 * i. Copying the
    // samples out lets a test keep several takes and compare them later.
    std::vector<int16_t> left(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) left[size_t(i)] = out[2 * i];
    return left;
}

TEST_F(AudioPositionalTest, EmitterSlotsAreReusedGrowByEightAndAreCountedWhileFreed)
{
    std::string report;
    std::vector<double> got;
    EXPECT_EQ(0, RunSteps({[&] {
        const double first = Call("audio_emitter_create");
        // Gain and position are moved off their defaults so that the next create can be seen to
        // reset them: the reused slot 0 reads gain 1 and x 0.
        Call("audio_emitter_gain", {first, 0.25});
        Call("audio_emitter_position", {first, 1, 2, 3});
        Call("audio_emitter_free", {first});
        got.push_back(Call("audio_emitter_exists", {first}));
        got.push_back(Call("audio_emitter_create"));
        got.push_back(Call("audio_emitter_get_gain", {first}));
        got.push_back(Call("audio_emitter_get_x", {first}));
        got.push_back(Call("audio_emitter_exists", {first}));
        int32_t slots = 0;
        // With the emitter in slot 0 these make nine, one too many for eight slots, so the table
        // grows to 16.
        for (int i = 0; i < 8; ++i) Call("audio_emitter_create");
        Audio_CountEmitters(&slots);
        got.push_back(slots);
        // No tick follows this free, and the report still counts nine emitters, not eight.
        Call("audio_emitter_free", {3});
        LogCapture log;
        RValue arg = RValue_Undefined();
        RValue_SetString(&arg, "ResourceCounts");
        RValue result = RValue_Undefined();
        CallBuiltinByName("debug_event", &result, nullptr, nullptr, 1, &arg);
        RValue_Free(&arg);
        RValue_Free(&result);
        report = log.text();
        // Outside the table: the getters' defaults.
        for (const char* getter : {"audio_emitter_get_gain", "audio_emitter_get_pitch", "audio_emitter_get_vz",
                                   "audio_emitter_get_listener_mask", "audio_emitter_exists"})
            got.push_back(Call(getter, {99}));
    }}));
    // The last five values answer for index 99: gain 0, pitch 1, vz 0, listener mask 1, exists 0.
    // The gain differs from the 1 of a fresh emitter.
    EXPECT_EQ((std::vector<double>{0, 0, 1, 0, 1, 16, 0, 1, 0, 1, 0}), got);
    EXPECT_NE(report.find("Audio Emitters: 9\n"), std::string::npos) << report;
}

TEST_F(AudioPositionalTest, EmitterValuesReachTheirVoices)
{
    double voice = 0;
    ALuint source = 0;
    std::vector<float> got;
    EXPECT_EQ(0, RunSteps({
        [&] {
            Call("audio_sound_pitch", {0, 1.5});
            const double e = Call("audio_emitter_create");
            Call("audio_emitter_position", {e, 10, 0, 0});
            voice = Call("audio_play_sound_on", {e, 0, 1, 1});
            source = SourceOfVoice(voice);
            // A failing ASSERT in a lambda leaves only that step, not the whole test.
            ASSERT_NE(0u, source);
            got.push_back(SourceFloat(source, AL_PITCH));
            // The source's pitch is the sound's times the emitter's: 1.5 * 1 before, 1.5 * 2 = 3
            // now, with no tick needed.
            Call("audio_emitter_pitch", {e, 2});
            got.push_back(SourceFloat(source, AL_PITCH));
            Call("audio_emitter_position", {e, -4, 0, 0});
            Call("audio_emitter_gain", {e, 0.5});
            // Read before a tick, so x is still 10 although the emitter already stands at -4.
            got.push_back(SourceX(source));
        },
        [&] {
            // The tick in between moved the voice and applied the emitter's gain.
            got.push_back(SourceX(source));
            // A source reports the gain its last mix applied, so something must be rendered before
            // the query.
            g_InProcessAudioDevice->Render(16);
            got.push_back(SourceFloat(source, AL_GAIN));
            // Index 0 is the emitter of the first step, whose handle is out of scope here. Its
            // voice stops counting as playing at once; the voice record is looked for only after
            // further ticks.
            Call("audio_emitter_free", {0});
            got.push_back(Call("audio_is_playing", {voice}));
        },
        [&] {},
        [&] { got.push_back(Audio_FindVoice(int32_t(voice)) != nullptr); },
    }));
    EXPECT_EQ((std::vector<float>{1.5f, 3.0f, 10.0f, -4.0f, 0.5f, 0.0f, 0.0f}), got);
}

TEST_F(AudioPositionalTest, TheListenerAnswersForIndexZeroOnly)
{
    std::vector<double> got;
    int32_t data = -1, info = -1;
    EXPECT_EQ(0, RunSteps({[&] {
        Call("audio_listener_set_position", {0, 1, 2, 3});
        // Index 1 names no listener, so the position read back below is still 1, 2, 3.
        Call("audio_listener_set_position", {1, 9, 9, 9});
        Call("audio_listener_velocity", {4, 5, 6});
        got.push_back(Call("audio_get_listener_info", {1}));
        got.push_back(Call("audio_get_listener_count"));
        got.push_back(Call("audio_listener_get_data", {1}));
        data = int32_t(Call("audio_listener_get_data", {0}));
        // This map is filled before the mask changes, so its "mask" entry stays 1 while the getter
        // later answers 6.
        info = int32_t(Call("audio_get_listener_info", {0}));
        // A negative gain is kept as 0.
        Call("audio_set_master_gain", {0, -2});
        got.push_back(Call("audio_get_master_gain", {0}));
        Call("audio_master_gain", {0.75});
        got.push_back(Call("audio_get_master_gain", {0}));
        got.push_back(Call("audio_get_master_gain", {1}));
        Call("audio_set_listener_mask", {6});
        got.push_back(Call("audio_get_listener_mask"));
        // A new emitter takes over the listener mask in force when it is created, here 6.
        got.push_back(Call("audio_emitter_get_listener_mask", {Call("audio_emitter_create")}));
        got.push_back(MapSize(data));
        for (const char* key : {"x", "y", "z", "vx", "vy", "vz", "lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z"})
            got.push_back(MapNumber(data, key));
        got.push_back(MapNumber(info, "mask"));
        got.push_back(MapNumber(info, "index"));
        got.push_back(MapText(info, "name") == "default");
    }}));
    EXPECT_EQ((std::vector<double>{-1, 1, -1, 0, 0.75, 0, 6, 6, 12, 1, 2, 3, 4, 5, 6, 0, 0, 1, 0, 1, 0, 1, 0, 1}), got);
}

TEST_F(AudioPositionalTest, AnUnknownFalloffModelIsKeptAndReportedOnEachPositionalPlay)
{
    std::string text;
    EXPECT_EQ(0, RunSteps({[&] {
        LogCapture log;
        Call("audio_falloff_set_model", {9});
        // One play uses a position of its own and the next an emitter; both report the model, and
        // the exact match of the text shows that nothing else was logged.
        Call("audio_play_sound_at", {0, 0, 0, 3, 1, 100, 1, 0, 1});
        Call("audio_play_sound_on", {Call("audio_emitter_create"), 0, 0, 1});
        text = log.text();
    }}));
    EXPECT_EQ("Attempting to set audio falloff to unknown model\n"
              "Audio falloff is an unknown model\n"
              "Audio falloff is an unknown model\n",
              text);
}

// A mono sine three units straight ahead (reference 1, maximum 100, factor 1): no attenuation
// before a model is chosen, a third under the clamped inverse model; the master gain halves it.
TEST_F(AudioPositionalTest, DistanceAndMasterGainScaleTheMixedSamples)
{
    std::vector<int16_t> plain, clamped, halved;
    EXPECT_EQ(0, RunSteps({[&] {
        auto play = [] {
            // At once: a fading voice would still sound under the next one.
            Audio_StopAll(true);
            Call("audio_play_sound_at", {0, 0, 0, 3, 1, 100, 1, 0, 1});
            return RenderLeft(2048);
        };
        plain = play();
        // The gain becomes 1 / (1 + 1 * (3 - 1)) = 1/3. Each take restarts the sound, so equal
        // indices in the takes hold the same moment of the sine.
        Call("audio_falloff_set_model", {2});
        clamped = play();
        Call("audio_set_master_gain", {0, 0.5});
        halved = play();
    }}));
    ASSERT_EQ(plain.size(), clamped.size());
    int loud = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        // Silence would satisfy both ratios below, so over 1000 of the 2048 samples must be loud.
        // The ratios themselves allow one unit for rounding to 16 bits.
        loud += std::abs(plain[i]) > 3000;
        ASSERT_NEAR(plain[i] / 3.0, clamped[i], 1.0) << i;
        ASSERT_NEAR(clamped[i] / 2.0, halved[i], 1.0) << i;
    }
    EXPECT_GT(loud, 1000);
}

}  // namespace
}  // namespace audiogame
