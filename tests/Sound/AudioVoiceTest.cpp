// Voices on the test device with a clock that moves only when told: playing at the sound's gain,
// start offsets and lengths, the voice limit and stealing, deferred stops, fades, pitch limits,
// channel counts and the tick's clock stamp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/Clock.h"
#include "runner/Debug/DebugOverlay.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALu.h"
#include "runner/Sound/Audio_Group.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Audio_Voice.h"
#include "runner/Support/LoadSave.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/tools/TempDir.h"
#include "tools/datawriter/SoundWriter.h"

namespace {

// Exercises the voice layer directly, without a running game: the fixture opens a test device,
// fills the sound and group tables and moves time only through Tick. Tests start voices, render
// blocks on the device and read back the AL source behind a voice, so they see both the layer's
// own values and what the mixer makes of them. The second fixture adds a temporary game folder
// with an audio group file for loading and unloading. This pointer is set when the device is
// opened and is valid until the fixture's TearDown.
ALCdevice_test* s_device = nullptr;

// {byte length; a 16-bit mono WAV image of frames frames of one value}.
std::vector<uint8_t> WavEntry(uint32_t frames, uint32_t rate, int16_t value)
{
    // Words and halves are written lowest byte first, as WAV requires, whatever the host's byte
    // order.
    std::vector<uint8_t> wav;
    auto word = [&](uint32_t w) { for (int i = 0; i < 4; ++i) wav.push_back(uint8_t(w >> (8 * i))); };
    auto half = [&](uint16_t h) { wav.push_back(uint8_t(h)); wav.push_back(uint8_t(h >> 8)); };
    auto tag = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
    // Room for the length, which is known only once the image is complete and is filled in at the
    // end.
    word(0);
    tag("RIFF");
    // The RIFF size counts what follows it: 36 bytes of headers plus two bytes per frame.
    word(36 + frames * 2);
    tag("WAVE");
    tag("fmt ");
    word(16);
    half(1);
    half(1);
    word(rate);
    word(rate * 2);
    half(2);
    half(16);
    tag("data");
    word(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) half(uint16_t(value));
    // The length does not count its own four bytes. For 44100 frames it is 44 + 88200 = 88244.
    const uint32_t length = uint32_t(wav.size() - 4);
    std::memcpy(wav.data(), &length, 4);
    return wav;
}

// Points the log, the clock, the device opener and the option flags at objects of the test and
// puts them back afterwards. The order in SetUp matters: log, option, clock and opener have to be
// in place before Audio_Init, and the tables must be filled before Audio_PrepareSounds.
class AudioVoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_release = g_ReleaseLog;
        g_ReleaseLog = &log;
        m_flags = g_Options.flags;
        g_Options.flags |= OPTION_AUDIO;
        Timing_SetClock(&clock);
        Audio_SetDeviceOpener([]() -> ALCdevice* {
            s_device = new ALCdevice_test(AL_FORMAT_STEREO_FLOAT32, 44100);
            return s_device;
        });
        Audio_Init();
        // Sound 0: one second at 44.1 kHz of the value 0.5, gain 0.5; sound 1 in group 1.
        m_wav = WavEntry(44100, 44100, 16384);
        for (int i = 0; i < 2; ++i) {
            auto sound = std::make_unique<CSound>();
            sound->fileName = "tone.wav";
            sound->gain = 0.5f;
            sound->alBuffer = 0;
            sound->length = -1.0f;
            sound->audioData = m_wav.data();
            // Sound 1 belongs to a group that nothing has loaded, which the tests use as the case
            // that must not play.
            sound->audioGroup = i;
            g_Sounds.push_back(std::move(sound));
            g_SoundNames.push_back(i ? "snd_music" : "snd_tone");
        }
        for (int i = 0; i < 2; ++i) {
            g_AudioGroups.push_back(std::make_unique<CAudioGroup>());
            g_AudioGroups.back()->number = i;
        }
        Audio_PrepareSounds();
    }
    void TearDown() override
    {
        // Audio is shut down while the log and the clock, which are members of this fixture, are
        // still in use by it. Emptying the tables lets the next SetUp start again at sound 0.
        Audio_Shutdown();
        Audio_FreeTables();
        Audio_SetDeviceOpener(nullptr);
        s_device = nullptr;
        ALu_SetTickTime(0);
        Timing_SetClock(nullptr);
        g_Options.flags = m_flags;
        g_ReleaseLog = m_release;
    }

    // Gives 0, never a valid AL source name, once the voice is gone.
    ALuint SourceOf(int32_t voiceId)
    {
        const CVoice* v = Audio_FindVoice(voiceId);
        return v ? Audio_Source(v->sourceIndex) : 0;
    }
    float SourceFloat(ALuint source, ALenum param)
    {
        ALfloat value = -1;
        alGetSourcef(source, param, &value);
        return value;
    }
    // Moves the clock first, so the tick sees the new time. The step is in microseconds, while
    // fade times are given in milliseconds.
    void Tick(int64_t micros)
    {
        clock.Advance(micros);
        Audio_Tick();
    }

    os::ManualClock clock;
    CaptureConsole log;
    std::vector<uint8_t> m_wav;

private:
    tagIConsole* m_release = nullptr;
    uint64_t m_flags = 0;
};

TEST_F(AudioVoiceTest, AVoiceSoundsAsTheMixerMakesItAtTheSoundsGain)
{
    const int32_t id = Audio_PlaySimple(0, 1.0f, false);
    ASSERT_GT(id, AUDIO_VOICE_ID_BASE) << log.text;
    EXPECT_TRUE(Audio_IsPlaying(id));
    // The same call takes a voice id or a sound index; index 0 is playing because one of its
    // voices is.
    EXPECT_TRUE(Audio_IsPlaying(0));
    const float* mixed = s_device->RenderFloat(256);
    // The gain a source reports is the one its last mix applied.
    EXPECT_FLOAT_EQ(0.5f, SourceFloat(SourceOf(id), AL_GAIN));
    // 256 stereo frames are 512 floats. They are copied before the device renders again for the
    // second source.
    const std::vector<float> voice(mixed, mixed + 512);
    Audio_StopAll(true);
    EXPECT_FALSE(Audio_IsPlaying(id));

    // The same buffer on a plain source of that gain.
    ALuint source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, ALint(g_Sounds[0]->alBuffer));
    alSourcef(source, AL_GAIN, 0.5f);
    // The settings from here to the play call copy what a simple voice gets, since the two blocks
    // are compared for exact equality, not within a tolerance.
    alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSourcePlay(source);
    const float* plain = s_device->RenderFloat(256);
    EXPECT_EQ(voice, std::vector<float>(plain, plain + 512));
    // Guards against two silent blocks passing as equal.
    EXPECT_NE(0.0f, voice[511]);
    alDeleteSources(1, &source);
}

TEST_F(AudioVoiceTest, LengthAndStartOffset)
{
    EXPECT_FLOAT_EQ(1.0f, Audio_GetLength(0));
    Audio_SetTrackPos(0, 0.5f);
    Audio_SetTrackPos(0, 1.0f);  // not below the length: ignored
    const int32_t id = Audio_PlaySimple(0, 1.0f, false);
    // The offset set on the sound is the one a new voice starts from: half a second of the
    // one-second tone.
    EXPECT_FLOAT_EQ(0.5f, SourceFloat(SourceOf(id), AL_SEC_OFFSET));
    EXPECT_FLOAT_EQ(1.0f, Audio_GetLength(id));
    // There is no sound 7, and an unknown index has length -1.
    EXPECT_FLOAT_EQ(-1.0f, Audio_GetLength(7));
}

TEST_F(AudioVoiceTest, MissingSoundsAndUnloadedGroupsDoNotPlay)
{
    // The two refusals differ: 0 for an index outside the table, -1 for a sound whose group is not
    // loaded.
    EXPECT_EQ(0, Audio_PlaySimple(9, 1.0f, false));
    EXPECT_NE(std::string::npos, log.text.find("Error: no sound exists for soundid 9\n"));
    EXPECT_EQ(-1, Audio_PlaySimple(1, 1.0f, false));
    EXPECT_NE(std::string::npos, log.text.find("snd_music: Audio Group 1 is not loaded\n"));
    EXPECT_TRUE(g_Voices.empty());
}

TEST_F(AudioVoiceTest, TheVoiceLimitAndStealingByPriority)
{
    std::vector<int32_t> ids;
    // Looping voices of equal priority take up every source, and their ids follow one another
    // without gaps.
    for (int i = 0; i < AUDIO_DEFAULT_SOURCES; ++i) ids.push_back(Audio_PlaySimple(0, 1.0f, true));
    EXPECT_GT(ids.front(), AUDIO_VOICE_ID_BASE);
    EXPECT_EQ(ids.front() + AUDIO_DEFAULT_SOURCES - 1, ids.back());
    // An equal priority does not steal. The refused play uses up no id either, as the next voice
    // gets ids.back() + 1.
    EXPECT_EQ(-1, Audio_PlaySimple(0, 1.0f, true));
    const int32_t stealer = Audio_PlaySimple(0, 2.0f, true);
    EXPECT_EQ(ids.back() + 1, stealer);
    EXPECT_EQ(nullptr, Audio_FindVoice(ids.front()));
    EXPECT_NE(nullptr, Audio_FindVoice(ids[1]));
    // The higher priority takes the place of the first voice and with it source 0; the second
    // voice is untouched.
    EXPECT_EQ(0, Audio_FindVoice(stealer)->sourceIndex);
    EXPECT_TRUE(Audio_IsPlaying(stealer));
}

TEST_F(AudioVoiceTest, ADeferredStopSilencesAtOnceAndFreesTheSlotOnTheSecondTick)
{
    const int32_t id = Audio_PlaySimple(0, 1.0f, true);
    // The voice has to be sounding before the stop, otherwise there would be nothing to ramp down
    // from.
    s_device->RenderFloat(64);
    Audio_StopSound(id);
    EXPECT_FALSE(Audio_IsPlaying(id));
    // The block ramps down to silence; the next one is silent.
    const float* block = s_device->RenderFloat(256);
    EXPECT_GT(block[0], 0.1f);
    // The ramp spans the block: its last sample is under a hundredth of its first, so the stop
    // makes no click.
    EXPECT_LT(block[511], block[0] / 100);
    block = s_device->RenderFloat(256);
    EXPECT_EQ(std::vector<float>(512, 0.0f), std::vector<float>(block, block + 512));
    // The record is held by pointer because it outlives the voice: the first tick leaves it
    // active, the second marks it free, and it stays in the table.
    CVoice* voice = g_Voices[0].get();
    Tick(1000);
    EXPECT_TRUE(voice->active);
    Tick(1000);
    EXPECT_FALSE(voice->active);
}

TEST_F(AudioVoiceTest, GainFadesAreLinearEndAfterTheirTimeAndCancel)
{
    const int32_t id = Audio_PlaySimple(0, 1.0f, true);
    Audio_SetGain(id, 0.0f, 1000);
    struct Step {
        int64_t advance;
        float gain;
    };
    // Over a fade of 1000 ms from 1 to 0, 250 ms gives 0.75, 500 ms gives 0.5 and 999 ms gives
    // 0.001. The last step ends at 1001 ms, just past the end.
    for (const Step& s : {Step{250000, 0.75f}, Step{250000, 0.5f}, Step{499000, 0.001f}, Step{2000, 0.0f}}) {
        Tick(s.advance);
        EXPECT_NEAR(s.gain, Audio_GetGain(id), 1e-5f);
    }
    // An end time of 0 means that no fade is running.
    EXPECT_EQ(0, Audio_FindVoice(id)->fadeEndTime);
    s_device->RenderFloat(16);
    EXPECT_FLOAT_EQ(0.0f, SourceFloat(SourceOf(id), AL_GAIN));

    Audio_SetGain(id, 1.0f, 1000);
    Tick(500000);
    // A gain set with time 0 replaces the running fade. The next tick goes past that fade's old
    // end, and the gain must still be 0.3 and not 1.
    Audio_SetGain(id, 0.3f, 0);
    Tick(600000);
    EXPECT_FLOAT_EQ(0.3f, Audio_GetGain(id));
    s_device->RenderFloat(16);
    // The source gets the voice's gain times the sound's: 0.3 * 0.5 = 0.15.
    EXPECT_FLOAT_EQ(0.15f, SourceFloat(SourceOf(id), AL_GAIN));

    // Forty minutes: the end time must not wrap.
    Audio_SetGain(0, 0.0f, 40 * 60 * 1000);
    Tick(20ll * 60 * 1000000);
    EXPECT_NEAR(0.25f, Audio_GetGain(0), 1e-5f);
    // One microsecond beyond the end, so the fade is over and its end time is cleared.
    Tick(20ll * 60 * 1000000 + 1);
    EXPECT_FLOAT_EQ(0.0f, Audio_GetGain(0));
    EXPECT_EQ(0, g_Sounds[0]->fadeEndTime);
}

TEST_F(AudioVoiceTest, PitchIsKeptInItsRange)
{
    const int32_t id = Audio_PlaySimple(0, 1.0f, true);
    struct Case {
        float asked, kept;
    };
    // Requests outside the range move to its nearest end, 0.0039 or 256, and the source receives
    // the kept value and not the one asked for.
    for (const Case& c : {Case{0.0f, 0.0039f}, Case{1000.0f, 256.0f}, Case{2.0f, 2.0f}}) {
        Audio_SetPitch(id, c.asked);
        EXPECT_FLOAT_EQ(c.kept, Audio_GetPitch(id));
        EXPECT_FLOAT_EQ(c.kept, SourceFloat(SourceOf(id), AL_PITCH));
    }
    Audio_SetPitch(0, 1000.0f);
    EXPECT_FLOAT_EQ(256.0f, Audio_GetPitch(0));
    // An id without a voice answers with the neutral pitch 1.
    EXPECT_FLOAT_EQ(1.0f, Audio_GetPitch(AUDIO_VOICE_ID_BASE + 999));
}

TEST_F(AudioVoiceTest, ChannelCountsRoundUpAndRebuildTheSources)
{
    Audio_PlaySimple(0, 1.0f, true);
    struct Case {
        int32_t asked, sources;
    };
    // The order switches between raising and lowering the count, so the sources are rebuilt in
    // both directions. The results are even and do not drop below four: 1 gives 4, and 9 gives 10.
    for (const Case& c : {Case{2, 4}, Case{9, 10}, Case{1, 4}, Case{3, 6}, Case{8, 8}}) {
        Audio_SetChannelCount(c.asked);
        EXPECT_EQ(c.sources, Audio_SourceCount()) << c.asked;
    }
    // Voices do not survive the rebuild; the looping one started above is gone.
    EXPECT_TRUE(g_Voices.empty());
    EXPECT_NE(std::string::npos, log.text.find("Audio setting channel count to 4\n"));
}

TEST_F(AudioVoiceTest, PauseAndResumeBySoundOrVoice)
{
    const int32_t a = Audio_PlaySimple(0, 1.0f, true);
    const int32_t b = Audio_PlaySimple(0, 1.0f, true);
    Audio_PauseSound(a);
    EXPECT_TRUE(Audio_IsPaused(a));
    EXPECT_FALSE(Audio_IsPaused(b));
    EXPECT_TRUE(Audio_IsPaused(0)) << "a voice of the sound is paused";
    EXPECT_TRUE(Audio_IsPlaying(a)) << "a paused voice counts as playing";
    Audio_ResumeSound(a);
    EXPECT_FALSE(Audio_IsPaused(0));
    Audio_PauseAll();
    EXPECT_TRUE(Audio_IsPaused(b));
    // Resuming by sound index reaches all voices of the sound, here both a and b.
    Audio_ResumeSound(0);
    EXPECT_FALSE(Audio_IsPaused(a));
    EXPECT_FALSE(Audio_IsPaused(b));
}

TEST_F(AudioVoiceTest, TheTickStampsTheMixerClock)
{
    Tick(123456);
    // The tick hands its clock reading to the mixer in microseconds, unrounded.
    EXPECT_EQ(123456, ALu_GetTickTime());
}

// One drawn overlay item in a form the tests can compare. For bars, outline holds the width and
// text the height, so texts and bars share a type.
struct Item {
    float x, y;
    uint32_t colour, outline;
    std::string text;
    bool operator==(const Item&) const = default;
};
// GoogleTest finds this by name and uses it to print mismatches readably, with colours in hex.
void PrintTo(const Item& i, std::ostream* os)
{
    *os << "{" << i.x << "," << i.y << "," << std::hex << i.colour << "," << i.outline << std::dec << ",\"" << i.text << "\"}";
}

// Columns come from the overlay's text widths: the recording's 8-pixel glyphs make "MMM" 24,
// "MMMMM" 40 and "MMMMMMMM" 64 wide.
TEST_F(AudioVoiceTest, TheAudioOverlayListsStartedSourcesByState)
{
    const int32_t playing = Audio_PlaySimple(0, 1.0f, false);
    const int32_t paused = Audio_PlaySimple(0, 1.0f, false);
    const int32_t stopped = Audio_PlaySimple(0, 1.0f, false);
    // Puts the two live voices 4410 frames in, which the overlay shows in hex as 0000113a.
    s_device->Render(4410);
    Audio_PauseSound(paused);
    // Stopped at once rather than deferred, so its source is already in the stopped state when the
    // overlay is drawn.
    Audio_StopVoice(Audio_FindVoice(stopped), true);
    // A source outside the voices playing a queue of two buffers, 441 frames into the first.
    std::vector<int16_t> pcm(882, 100);
    const ALuint buffers[2] = {alCreateBufferFromPCM(pcm.data(), 1764, 1, 16, 44100),
                               alCreateBufferFromPCM(pcm.data(), 1764, 1, 16, 44100)};
    // The three voices hold sources 0 to 2, so source 3 is free to be driven directly.
    const ALuint queued = Audio_Source(3);
    alSourceQueueBuffers(queued, 2, buffers);
    alSourcePlay(queued);
    // Set after the play call, this is half of the first buffer; 441 is 1b9 in hex.
    alSourcef(queued, AL_SAMPLE_OFFSET, 441);
    const ALuint first = SourceOf(playing);
    ALint buffer = 0;
    alGetSourcei(first, AL_BUFFER, &buffer);

    std::vector<DebugOverlayItem> drawn;
    // The tap collects what the overlay draws into a local vector, so it is taken off again right
    // after the one draw.
    DebugOverlay_SetTap(&drawn);
    Audio_DrawDebug();
    DebugOverlay_SetTap(nullptr);
    std::vector<Item> texts, bars;
    for (const DebugOverlayItem& d : drawn) {
        if (d.kind == DebugOverlayItem::Text) texts.push_back({d.x, d.y, d.colour, d.outline, d.text});
        else bars.push_back({d.x, d.y, d.colour, uint32_t(d.width), std::to_string(int(d.height))});
    }
    // Columns are measured in the overlay font.
    const float a = DebugOverlay_TextWidth("MMM", -1), b = DebugOverlay_TextWidth("MMMMM", -1),
                c = DebugOverlay_TextWidth("MMMMMMMM", -1), barsX = 10 + 4 * a + b + 3 * c;
    const uint32_t o = 0x0FF00000, white = 0xFFFFFFFF, yellow = 0xFF00FFFF, red = 0xFF0000FF;
    // Builds the seven texts of a source's row. The gain is shown in units of 1/65536, so the
    // sound's 0.5 reads 32768; the debug name takes two wide columns and the position the one
    // after.
    auto row = [&](float y, uint32_t colour, const std::string& name, const std::string& buf, const std::string& debug,
                   const std::string& position) {
        return std::vector<Item>{{10, y, colour, o, name},          {10 + a, y, colour, o, buf},
                                 {10 + 2 * a, y, colour, o, "0"},   {10 + 3 * a, y, colour, o, "0"},
                                 {10 + 4 * a, y, colour, o, "32768"}, {10 + 4 * a + b, y, colour, o, debug},
                                 {10 + 4 * a + b + 2 * c, y, colour, o, position}};
    };
    std::vector<Item> want = {{10, 100, white, o, "Audio Debug!"}, {10, 116, white, o, "Active Sources"}};
    const std::string name = std::to_string(first);
    // The names rely on the sources being numbered one after another. The first two rows show the
    // same buffer because both voices play sound 0; the stopped one shows no buffer, no name and
    // position 0.
    for (auto& lines : {row(132, white, name, std::to_string(buffer), "tone.wav  ", "0000113a"),
                        row(148, yellow, std::to_string(first + 1), std::to_string(buffer), "tone.wav  ", "0000113a"),
                        row(164, red, std::to_string(first + 2), "-1", "none      ", "00000000")})
        want.insert(want.end(), lines.begin(), lines.end());
    // The queue's source is no voice's: its buffer and name are not shown; its gain is the default.
    std::vector<Item> last = row(180, white, std::to_string(first + 3), "-1", "none      ", "000001b9");
    // The fourth column counts the queued buffers, and full gain reads 65536.
    last[3].text = "2";
    last[4].text = "65536";
    want.insert(want.end(), last.begin(), last.end());
    // Labels sit 40 pixels into their bar, and bars are 105 apart: 100 of width and a gap of 5.
    want.push_back({barsX + 40, 180, 0xFFFF0000, 0, std::to_string(buffers[0])});
    want.push_back({barsX + 105 + 40, 180, 0xFFFF0000, 0, std::to_string(buffers[1])});
    EXPECT_EQ(want, texts);
    // Bars of the queued buffers in the state's colour, then the play marker half-way along the
    // first; a source without a queue has only its marker.
    EXPECT_EQ((std::vector<Item>{{barsX + 4410.0f * 100 / 44100, 132, 0xFFFF0000, 1, "16"},
                                 {barsX + 4410.0f * 100 / 44100, 148, 0xFFFF0000, 1, "16"},
                                 {barsX, 180, white, 100, "16"},
                                 {barsX + 105, 180, white, 100, "16"},
                                 {barsX + 50, 180, 0xFFFF0000, 1, "16"}}),
              bars);
    drawn.clear();
    // AL refuses to change the buffer of a playing source, so it is stopped first; setting buffer
    // 0 then empties the queue.
    alSourceStop(queued);
    alSourcei(queued, AL_BUFFER, 0);
}

}  // namespace

namespace {

// The game's folder is a temporary one holding "audiogroup1.dat" (sound 1's data).
class AudioGroupTest : public AudioVoiceTest {
protected:
    // The base runs first because it builds m_wav, which WavImage needs for the group file. The
    // working directory changes for the whole process, so the old one is kept for TearDown.
    void SetUp() override
    {
        AudioVoiceTest::SetUp();
        m_cwd = std::filesystem::current_path().string();
        std::filesystem::current_path(dir.Path(""));
        Runner_SetGameFile(dir.Path("data.win").c_str());
        dir.Write("audiogroup1.dat", datawriter::AudioGroupFile({{WavImage()}}));
    }
    void TearDown() override
    {
        Runner_SetGameFile(nullptr);
        // Leaves the temporary folder before dir goes out of existence and removes it.
        std::filesystem::current_path(m_cwd);
        AudioVoiceTest::TearDown();
    }
    // The thread only reads the file. The group counts as loaded after a tick has taken over the
    // result, so both steps are needed.
    void FinishLoad()
    {
        g_AudioGroups[1]->loadThread->Wait();
        Tick(1000);
    }
    // The data file's entry without its length word.
    std::vector<uint8_t> WavImage() const { return {m_wav.begin() + 4, m_wav.end()}; }
    size_t Count(const std::string& text) const
    {
        size_t n = 0;
        // Searching on from at + 1 steps past the hit just counted.
        for (size_t at = log.text.find(text); at != std::string::npos; at = log.text.find(text, at + 1)) ++n;
        return n;
    }

    TempDir dir;

private:
    std::string m_cwd;
};

TEST_F(AudioGroupTest, LoadPlayUnloadAndLoadAgain)
{
    // Progress goes from 0 to 100, and a second request is refused both during loading and after
    // it.
    EXPECT_EQ(0, AudioGroup_LoadProgress(1));
    ASSERT_TRUE(AudioGroup_LoadGroup(1)) << log.text;
    EXPECT_EQ(1u, Count("Audio group 1 -> Loading...\n")) << log.text;
    EXPECT_FALSE(AudioGroup_LoadGroup(1)) << "already loading";
    FinishLoad();
    EXPECT_EQ(1u, Count("Audio group 1 -> Loaded\n"));
    EXPECT_TRUE(AudioGroup_IsLoaded(1));
    EXPECT_EQ(100, AudioGroup_LoadProgress(1));
    log.text.clear();
    EXPECT_FALSE(AudioGroup_LoadGroup(1));
    EXPECT_EQ("", log.text) << "loading a loaded group is silent";

    const int32_t id = Audio_PlaySimple(1, 1.0f, true);
    ASSERT_GT(id, AUDIO_VOICE_ID_BASE) << log.text;
    EXPECT_FLOAT_EQ(1.0f, Audio_GetLength(1));
    // Unloading stops the group's voices by the deferred route. The voice is silent at once but
    // stays active until the second tick, so the group can let go of its file only on the third.
    ASSERT_TRUE(AudioGroup_Unload(1));
    EXPECT_FALSE(Audio_IsPlaying(id));
    Tick(1000);
    Tick(1000);
    EXPECT_EQ(AUDIOGROUP_UNLOADING, g_AudioGroups[1]->state) << "its voice was still active at the update";
    Tick(1000);
    EXPECT_EQ(AUDIOGROUP_UNLOADED, g_AudioGroups[1]->state);
    // The sound's data pointed into the group's file, so it must be null once that memory is
    // released, and the AL buffer goes back to -1 for none.
    EXPECT_EQ(nullptr, g_Sounds[1]->audioData) << "no pointer into the freed file";
    EXPECT_EQ(uint32_t(-1), g_Sounds[1]->alBuffer);
    EXPECT_EQ(-1, Audio_PlaySimple(1, 1.0f, false));

    ASSERT_TRUE(AudioGroup_LoadGroup(1));
    FinishLoad();
    EXPECT_EQ(1u, Count("Audio group 1 -> Unloaded\n"));
    EXPECT_EQ(1u, Count("Audio group 1 -> Loaded\n")) << "the reload (the log was emptied after the first)";
    EXPECT_GT(Audio_PlaySimple(1, 1.0f, false), AUDIO_VOICE_ID_BASE);
}

TEST_F(AudioGroupTest, MissingAndDamagedFilesLeaveTheGroupUnloaded)
{
    struct Case {
        const char* what;
        std::string bytes;  // empty: no file
        const char* message;
    };
    std::vector<uint8_t> badOffset = datawriter::AudioGroupFile({{WavImage()}});
    // Bytes 20 and 23 are the lowest and highest of a little-endian word. With 0x7F on top it
    // exceeds two thousand million, far beyond this small file.
    badOffset[20] = 0xFF;
    badOffset[23] = 0x7F;
    const Case cases[] = {
        {"missing", "", "Failed to load audiogroup1.dat\n"},
        {"not a group file", std::string(40, 'x'), "Format error loading audiogroup1.dat\n"},
        {"entry past the end", std::string(badOffset.begin(), badOffset.end()), "Format error loading audiogroup1.dat\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp has written a valid file, so it is removed first; otherwise the "missing" case
        // would load it.
        std::remove(dir.Path("audiogroup1.dat").c_str());
        if (!c.bytes.empty()) dir.Write("audiogroup1.dat", c.bytes);
        log.text.clear();
        // These failures are found within the call itself, so no thread or tick is awaited. The
        // group is left unloaded without data, which lets the next case start from the same state.
        EXPECT_FALSE(AudioGroup_LoadGroup(1));
        EXPECT_NE(std::string::npos, log.text.find(c.message)) << log.text;
        EXPECT_EQ(AUDIOGROUP_UNLOADED, g_AudioGroups[1]->state);
        EXPECT_TRUE(g_AudioGroups[1]->fileData.empty());
    }
    EXPECT_FALSE(AudioGroup_LoadGroup(0));
    // The table has only groups 0 and 1, so 5 lies outside it.
    EXPECT_FALSE(AudioGroup_LoadGroup(5));
}

}  // namespace
