// Sounds of sequences on the test device: emitters made at tree build (one per key and nesting),
// where a key's sound starts in either direction, restarts on reversal, the emitter's place,
// gain and pitch, and what leaving a key, finishing, destroying and "-noaudio" do to them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "platform/os/Clock.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Sequence/SequenceAudio.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/Audio_Emitter.h"
#include "runner/Sound/Audio_Group.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Audio_Voice.h"
#include "tests/Sequence/SequenceRoomTestUtil.h"
#include "tests/Sound/WavImage.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace {
using namespace seqroom;

// {byte length; a one-second 16-bit mono WAV image at 44.1 kHz}: a sound's audio data.
std::vector<uint8_t> WavEntry()
{
    const std::vector<uint8_t> image = audiogame::WavImage(std::vector<int16_t>(44100, 8000), 44100, 1);
    // The first four bytes hold the size of the image alone, without themselves, in the machine's
    // own byte order.
    std::vector<uint8_t> entry(4);
    const uint32_t length = uint32_t(image.size());
    std::memcpy(entry.data(), &length, 4);
    entry.insert(entry.end(), image.begin(), image.end());
    return entry;
}

// Puts one sound into the global audio tables on top of the sequence room, and gives the tests
// short builders for tracks, keys and sequences. The globals it replaces are saved in SetUp and
// put back in TearDown, so that one test leaves nothing behind for the next.
class SequenceAudioTest : public SequenceRoomFixture {
protected:
    void SetUp() override
    {
        SequenceRoomFixture::SetUp();
        m_release = g_ReleaseLog;
        g_ReleaseLog = &log;
        m_flags = g_Options.flags;
        g_Options.flags |= OPTION_AUDIO;
        Timing_SetClock(&clock);
        // The opener is set ahead of Audio_Init, so that initialising the audio already finds the
        // test device.
        Audio_SetDeviceOpener([]() -> ALCdevice* { return new ALCdevice_test(AL_FORMAT_STEREO_FLOAT32, 44100); });
        Audio_Init();
        m_wav = WavEntry();
        auto sound = std::make_unique<CSound>();
        sound->fileName = "tone.wav";
        sound->alBuffer = 0;
        sound->length = -1.0f;
        // The sound points into m_wav without copying it here, so the vector must be filled before
        // this line and stay unchanged while the sound is in use.
        sound->audioData = m_wav.data();
        // The tests name this sound by index 0, which holds only if g_Sounds is empty at this
        // point.
        g_Sounds.push_back(std::move(sound));
        g_SoundNames.push_back("snd_tone");
        g_AudioGroups.push_back(std::make_unique<CAudioGroup>());
        Audio_PrepareSounds();
    }
    void TearDown() override
    {
        // Elements (and their instances' emitters) go while audio is still up.
        SequenceRoomFixture::TearDown();
        // One test switches audio off globally; the switch is cleared here whether or not that
        // test got to its end.
        Audio_SetNoAudio(false);
        Audio_Shutdown();
        Audio_FreeTables();
        Audio_SetDeviceOpener(nullptr);
        // The clock and the log are members of the fixture, so the globals must let go of them
        // before it is destroyed.
        Timing_SetClock(nullptr);
        g_Options.flags = m_flags;
        g_ReleaseLog = m_release;
    }

    // An audio key of sound 0 on each of the channels (sound -1 where asked).
    static void AddAudioKey(CSequenceBaseTrack* track, float key, float length, std::vector<int32_t> sounds = {0},
                            int32_t playbackMode = 0)
    {
        auto* channels = new KeyframeChannelMap(2);
        for (size_t c = 0; c < sounds.size(); ++c) {
            auto* payload = new CAudioTrackKey();
            payload->channel = int32_t(c);
            // An entry of -1 still becomes a payload on its channel, which lets a test have a
            // channel without a sound.
            payload->soundIndex = sounds[c];
            payload->playbackMode = playbackMode;
            channels->Insert(int32_t(c), payload);
        }
        Keyframe_Add(*track->KeyframeStoreField(), key, length, false, false, channels);
    }
    // Playback mode stays 0, which loops the sound. A key of 60 frames at 30 per second lasts two
    // seconds, so the one-second tone would otherwise run out before the key does.
    static CSequenceBaseTrack* AudioTrack(float key, float length, std::vector<int32_t> sounds = {0})
    {
        auto* track = new CSequenceAudioTrack();
        AddAudioKey(track, key, length, sounds);
        return track;
    }
    // A sequence track whose keys (length 10) play the nested sequence.
    static CSequenceBaseTrack* Player(const CSequence* nested, std::vector<float> keys)
    {
        auto* track = new CSequenceSequenceTrack();
        for (float key : keys) {
            auto* channels = new KeyframeChannelMap(1);
            auto* payload = new CSequenceTrackKey();
            payload->channel = 0;
            // The nested sequence is named by its index, so several keys, or several tracks, can
            // play the same one.
            payload->sequenceId = nested->index;
            channels->Insert(0, payload);
            Keyframe_Add(track->keyframeStore, key, 10, false, false, channels);
        }
        return track;
    }
    static CSequenceRealTrack* Parameter(int32_t id, float value)
    {
        auto* track = new CSequenceRealTrack();
        track->subType = id;
        auto* channels = new KeyframeChannelMap(1);
        auto* payload = new CRealTrackKey();
        payload->channel = 0;
        payload->value = value;
        channels->Insert(0, payload);
        // A length of 1000 covers every head position of the 60-frame sequences used here, so the
        // value holds throughout.
        Keyframe_Add(track->keyframeStore, 0, 1000, false, false, channels);
        return track;
    }
    // Links a track at the end of a sibling list. It serves both a sequence's own tracks, which
    // have no parent, and sub-tracks, for which the owning track is passed.
    static void Append(CSequenceBaseTrack** first, CSequenceBaseTrack** last, CSequenceBaseTrack* t,
                       CSequenceBaseTrack* parent = nullptr)
    {
        t->parent = parent;
        t->previous = *last;
        if (*last) (*last)->next = t;
        else *first = t;
        *last = t;
    }
    static CSequence* SequenceOf(std::vector<CSequenceBaseTrack*> tracks, int32_t loopmode = 0, float length = 60)
    {
        // 30 frames per second at a game speed of 60: half a frame a step.
        CSequence* sequence = MakeSequence(loopmode, length, 30, 0);
        for (CSequenceBaseTrack* t : tracks) Append(&sequence->firstTrack, &sequence->lastTrack, t);
        return sequence;
    }

    // The voices of the instance's sounds that are playing now.
    static std::vector<int32_t> Playing(CSequenceInstance* instance)
    {
        std::vector<int32_t> voices;
        // An entry outlives its voice: sound is -1 once the sequence has stopped it, and a voice
        // number may also belong to a sound that has ended, so both are checked.
        for (auto& e : instance->playingSounds)
            if (e.value.sound >= 0 && Audio_IsPlaying(e.value.sound)) voices.push_back(e.value.sound);
        return voices;
    }
    // Lists the emitter of each entry, playing or not, in the map's own order. Index 0 therefore
    // names a particular key only when the instance has a single entry.
    static std::vector<int32_t> Emitters(CSequenceInstance* instance)
    {
        std::vector<int32_t> emitters;
        for (auto& e : instance->playingSounds) emitters.push_back(e.value.emitter);
        return emitters;
    }
    // Counts emitter slots rather than live emitters: freeing an emitter leaves this number as it
    // was.
    static int32_t Slots()
    {
        int32_t slots = 0;
        Audio_CountEmitters(&slots);
        return slots;
    }

    os::ManualClock clock;
    CaptureConsole log;

private:
    tagIConsole* m_release = nullptr;
    uint32_t m_flags = 0;
    // Backs the audioData of the fixture's sound.
    std::vector<uint8_t> m_wav;
};

TEST_F(SequenceAudioTest, EveryKeyAndNestingGetsItsOwnEmitterOnceAtTreeBuild)
{
    // Channels 0 and 1, a channel without a sound, keys under a group and in a clip mask's
    // subject, and a nested sequence played by two keys of one track.
    CSequence* nested = SequenceOf({AudioTrack(0, 10)});
    auto* group = new CSequenceGroupTrack();
    Append(&group->firstSubTrack, &group->lastSubTrack, AudioTrack(0, 10), group);
    auto* clip = new CSequenceClipMaskTrack();
    clip->subjectTrack = AudioTrack(0, 10);
    // Two channels with a sound, one key in the group, one under the clip mask and two plays of
    // the nested sequence make 2 + 1 + 1 + 2 = 6. The nested key is a single object reached by two
    // ways, so an entry has to depend on the way to the key and not on the key alone.
    CSequence* sequence = SequenceOf({AudioTrack(0, 10, {0, 0, -1}), group, clip, Player(nested, {0, 20})});
    CSequenceInstance* instance = InstanceOf(Place(sequence));
    ASSERT_NE(instance, nullptr);
    Sequence_UpdateRoom(room);
    // The path is shared state that is extended while walking nested tracks; it must be empty
    // again after the update, or later lookups would start from a wrong place.
    EXPECT_EQ(TrackPath_Length(), 0);

    const std::vector<int32_t> emitters = Emitters(instance);
    EXPECT_EQ(emitters.size(), 6u) << "2 channels, the group's, the clip mask's, one per nested play";
    EXPECT_EQ(std::set<int32_t>(emitters.begin(), emitters.end()).size(), emitters.size());
    for (int32_t e : emitters) EXPECT_TRUE(Audio_EmitterExists(e)) << e;

    const int32_t slots = Slots();
    {
        // The sequence is put on the track path for the direct call, and the block takes it off
        // again before the checks.
        const TrackPathScope path(sequence);
        SequenceInstance_PrepareEmitters(instance, sequence);
    }
    EXPECT_EQ(Emitters(instance), emitters) << "preparing again adds none";
    // The slot count also catches an emitter that was made again without showing up in the map.
    EXPECT_EQ(Slots(), slots);
}

TEST_F(SequenceAudioTest, PayloadsOfAnotherKindThatAScriptPutInAreSkipped)
{
    // A graphic payload whose sprite index reads like sound 0 or like the nested sequence's
    // index, beside an audio key of its own.
    CSequence* nested = SequenceOf({AudioTrack(0, 10)});
    auto stranger = [](int32_t value, int32_t channel) {
        auto* payload = new CGraphicTrackKey();
        payload->channel = channel;
        payload->spriteIndex = value;
        return payload;
    };
    CSequenceBaseTrack* audio = AudioTrack(0, 60);
    // The stranger shares the key with a real audio payload on channel 0, so the key itself is
    // still prepared and played.
    audio->GetKeyframeStore()->keyframes[0]->channels->Insert(1, stranger(0, 1));
    auto* player = new CSequenceSequenceTrack();
    auto* channels = new KeyframeChannelMap(1);
    channels->Insert(0, stranger(nested->index, 0));
    Keyframe_Add(player->keyframeStore, 0, 60, false, false, channels);
    CSequenceInstance* instance = InstanceOf(Place(SequenceOf({audio, player})));
    Sequence_UpdateRoom(room);
    // Just the real payload counts. Reading the strangers by their numbers would add one emitter
    // for channel 1 and one for the nested sequence, giving 3.
    EXPECT_EQ(Emitters(instance).size(), 1u);
    EXPECT_EQ(Playing(instance).size(), 1u);
}

TEST_F(SequenceAudioTest, AKeyEnteredPartWayStartsItsSoundWhereTheHeadIsInItsDirection)
{
    // A key from 10 to 40 at 30 frames per second; the step moves the head by half a frame.
    struct Case {
        // Expected seconds follow from the head after the step. Going forward, 24.5 becomes 25,
        // and (25 - 10) / 30 = 0.5. Going backwards the sound is counted from the key's last
        // frame, 39: 35.5 becomes 35, and (39 - 35) / 30 is about 0.133.
        float from, direction, head, seconds;
    } cases[] = {
        {24.5f, 1, 25, 0.5f},
        {35.5f, -1, 35, (30 - 1 + 10 - 35) / 30.0f},
        // Backwards within the last frame of the key: from its start.
        {39.5f, -1, 39, 0},
    };
    for (const Case& c : cases) {
        // Each case adds another element to the same room, and the update runs the earlier ones
        // too; the checks therefore read this instance alone.
        CSequenceInstance* instance = InstanceOf(Place(SequenceOf({AudioTrack(10, 30)})));
        instance->headPosition = c.from;
        instance->headDirection = c.direction;
        Sequence_UpdateRoom(room);
        ASSERT_FLOAT_EQ(instance->headPosition, c.head);
        const std::vector<int32_t> voices = Playing(instance);
        ASSERT_EQ(voices.size(), 1u) << "from " << c.from;
        EXPECT_NEAR(Audio_GetTrackPos(voices[0]), c.seconds, 1e-3) << "from " << c.from;
        // The evaluated track node carries the voice in drivenB and the emitter in drivenA.
        EXPECT_EQ(instance->activeTracks->drivenB, voices[0]);
        EXPECT_EQ(instance->activeTracks->drivenA, Emitters(instance)[0]);
    }
}

TEST_F(SequenceAudioTest, APlayingSoundContinuesAndReversingRestartsItFromTheNewDirection)
{
    CSequenceInstance* instance = InstanceOf(Place(SequenceOf({AudioTrack(10, 30)})));
    // The head goes from 19.5 to 20, then to 20.5, and after the reversal back to 20, so it stays
    // inside the key from 10 to 40 and only the direction can cause the restart.
    instance->headPosition = 19.5f;
    Sequence_UpdateRoom(room);
    const std::vector<int32_t> first = Playing(instance);
    ASSERT_EQ(first.size(), 1u);
    Sequence_UpdateRoom(room);
    EXPECT_EQ(Playing(instance), first) << "going on in the same direction keeps the voice";

    instance->headDirection = -1;
    Sequence_UpdateRoom(room);
    ASSERT_FLOAT_EQ(instance->headPosition, 20);
    const std::vector<int32_t> again = Playing(instance);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0], first[0]);
    EXPECT_FALSE(Audio_IsPlaying(first[0]));
    // At head 20 a backward start lies at 19 / 30, about 0.633 seconds, while a forward one would
    // lie at 10 / 30, about 0.333, so the position shows which direction was used.
    EXPECT_NEAR(Audio_GetTrackPos(again[0]), (30 - 1 + 10 - 20) / 30.0f, 1e-3);
}

TEST_F(SequenceAudioTest, TheEmitterFollowsTheTrackInTheWorldWithTheCombinedGainAndThePitch)
{
    CSequenceBaseTrack* audio = AudioTrack(0, 60);
    // Gain and pitch are sub-tracks of the audio track, so they apply to its sounds.
    Append(&audio->firstSubTrack, &audio->lastSubTrack, Parameter(TRACK_PARAM_GAIN, 0.5f), audio);
    Append(&audio->firstSubTrack, &audio->lastSubTrack, Parameter(TRACK_PARAM_PITCH, 1.5f), audio);
    CSequence* sequence = SequenceOf({audio});
    sequence->volume = 0.8f;
    LayerSequenceElement* element = Place(sequence);
    element->x = 100;
    element->y = 50;
    CSequenceInstance* instance = InstanceOf(element);
    instance->volume = 0.5f;
    Sequence_UpdateRoom(room);
    ASSERT_EQ(Playing(instance).size(), 1u);
    const int32_t emitter = Emitters(instance)[0];
    // Instance volume 0.5, track gain 0.5 and sequence volume 0.8 multiply to 0.2. The pitch comes
    // from its own sub-track alone.
    EXPECT_FLOAT_EQ(Audio_GetEmitterValue(emitter, EmitterValue::Gain), 0.5f * 0.5f * 0.8f);
    EXPECT_FLOAT_EQ(Audio_GetEmitterValue(emitter, EmitterValue::Pitch), 1.5f);
    EXPECT_FLOAT_EQ(Audio_GetEmitterValue(emitter, EmitterValue::X), 100);
    EXPECT_FLOAT_EQ(Audio_GetEmitterValue(emitter, EmitterValue::Y), 50);

    // While playing it follows the element.
    element->x = 300;
    Sequence_UpdateRoom(room);
    EXPECT_FLOAT_EQ(Audio_GetEmitterValue(emitter, EmitterValue::X), 300);
}

TEST_F(SequenceAudioTest, AKeyOfPlaybackModeZeroLoopsItsSoundAndOthersPlayItOnce)
{
    CSequenceBaseTrack* track = new CSequenceAudioTrack();
    AddAudioKey(track, 0, 60, {0}, 0);
    CSequenceBaseTrack* once = new CSequenceAudioTrack();
    AddAudioKey(once, 0, 60, {0}, 1);
    CSequenceInstance* instance = InstanceOf(Place(SequenceOf({track, once})));
    Sequence_UpdateRoom(room);
    // The nodes come in track order: the first belongs to the looping track and its next to the
    // one that plays once.
    const TrackEvalNode* looping = instance->activeTracks;
    ASSERT_NE(Audio_FindVoice(looping->drivenB), nullptr);
    EXPECT_TRUE(Audio_FindVoice(looping->drivenB)->loops);
    ASSERT_NE(Audio_FindVoice(looping->next->drivenB), nullptr);
    EXPECT_FALSE(Audio_FindVoice(looping->next->drivenB)->loops);
}

TEST_F(SequenceAudioTest, PausingPausesThePlayingSoundsAndResumingPlaysThemOn)
{
    CSequenceInstance* instance = InstanceOf(Place(SequenceOf({AudioTrack(0, 60)})));
    Sequence_UpdateRoom(room);
    const std::vector<int32_t> voices = Playing(instance);
    ASSERT_EQ(voices.size(), 1u);
    instance->paused = 1;
    // Pausing a second time must change nothing, and a single resume must still be enough
    // afterwards.
    for (int twice = 0; twice < 2; ++twice) SequenceInstance_PauseSounds(instance);
    EXPECT_TRUE(Audio_IsPaused(voices[0]));
    // The paused instance is not updated: its sound stays where it was.
    Sequence_UpdateRoom(room);
    EXPECT_TRUE(Audio_IsPaused(voices[0]));
    // Resuming clears the instance's paused flag as well as that of its voices, whereas the test
    // had to set the flag by hand before pausing the sounds.
    SequenceInstance_Resume(instance);
    EXPECT_EQ(instance->paused, 0);
    EXPECT_FALSE(Audio_IsPaused(voices[0]));
    EXPECT_TRUE(Audio_IsPlaying(voices[0]));
}

TEST_F(SequenceAudioTest, LeavingTheKeyOrHidingOrPausingTheTrackStopsItsSound)
{
    enum How { Leave, Hide, Pause };
    for (How how : {Leave, Hide, Pause}) {
        CSequenceBaseTrack* track = AudioTrack(10, 30);
        LayerSequenceElement* element = Place(SequenceOf({track}));
        CSequenceInstance* instance = InstanceOf(element);
        // The first update moves the head to 39.5, still inside the key. In the Leave case the
        // second one reaches 40, which no longer belongs to a key of 10 + 30 frames.
        instance->headPosition = 39;
        Sequence_UpdateRoom(room);
        const std::vector<int32_t> voices = Playing(instance);
        ASSERT_EQ(voices.size(), 1u) << how;
        if (how == Hide) track->SetTag(new TrackTag(TRACK_TAG_INVISIBLE));
        if (how == Pause) {
            instance->paused = 1;
            // A paused instance is evaluated only when its element changed.
            element->changeFlags = 1;
        }
        // Hide and Pause put the head back well inside the key, so that a stopped sound can only
        // come from the tag or the pause.
        if (how != Leave) instance->headPosition = 20;
        Sequence_UpdateRoom(room);
        EXPECT_TRUE(Playing(instance).empty()) << how;
        EXPECT_FALSE(Audio_IsPlaying(voices[0])) << how;
        // The entry stays in the map with its sound reset to -1, and the track's node gives up the
        // voice too.
        EXPECT_EQ(instance->playingSounds.begin()->value.sound, -1) << how;
        EXPECT_EQ(instance->activeTracks->drivenB, -1) << how;
    }
}

TEST_F(SequenceAudioTest, LeavingTheKeyThatPlaysANestedSequenceStopsItsSounds)
{
    // The parent's key from 20 (length 10) plays a nested sequence whose looping sound covers
    // it all; two levels deep, the nested sequence plays another that holds the sound.
    struct Case {
        // Each start leaves the head inside the key from 20 to 30 after the first update: 29
        // becomes 29.5 and 20.5 becomes 20. The second update then leaves it, at 30 or 19.5, or
        // lands at 50.5 after the jump.
        const char* name;
        int depth;
        float from, direction;
        float jumpTo;  // a script moving the head (-1: the step leaves)
    } cases[] = {
        {"forward past the end", 1, 29, 1, -1},
        {"backward past the start", 1, 20.5f, -1, -1},
        {"moved by a script", 1, 25, 1, 50},
        {"two levels deep", 2, 29, 1, -1},
    };
    for (const Case& c : cases) {
        CSequence* nested = SequenceOf({AudioTrack(0, 60)}, 1);
        // Each further level wraps the sequence in another that plays it from frame 0; depth 1
        // adds none. The wrapping key lasts 10 frames, as long as the parent's key.
        for (int d = 1; d < c.depth; ++d) nested = SequenceOf({Player(nested, {0})}, 1, 60);
        CSequenceInstance* instance = InstanceOf(Place(SequenceOf({Player(nested, {20})})));
        instance->headPosition = c.from;
        instance->headDirection = c.direction;
        Sequence_UpdateRoom(room);
        const std::vector<int32_t> voices = Playing(instance);
        ASSERT_EQ(voices.size(), 1u) << c.name;

        if (c.jumpTo >= 0) instance->headPosition = c.jumpTo;
        Sequence_UpdateRoom(room);
        EXPECT_TRUE(Playing(instance).empty()) << c.name;
        EXPECT_FALSE(Audio_IsPlaying(voices[0])) << c.name;
        for (auto& e : instance->playingSounds) {
            EXPECT_EQ(e.value.sound, -1) << c.name;
            EXPECT_TRUE(Audio_EmitterExists(e.value.emitter)) << c.name << ": the emitter stays for a replay";
        }
    }
}

TEST_F(SequenceAudioTest, FinishingStopsEverySoundAndKeepsTheEmitters)
{
    CSequenceInstance* instance = InstanceOf(Place(SequenceOf({AudioTrack(0, 60, {0, 0})})));
    // The first update reaches 59.5 and still plays both channels; the second reaches 60, the
    // length, and finishes the sequence.
    instance->headPosition = 59;
    Sequence_UpdateRoom(room);
    ASSERT_EQ(Playing(instance).size(), 2u);
    Sequence_UpdateRoom(room);
    ASSERT_EQ(instance->finished, 1);
    EXPECT_TRUE(Playing(instance).empty());
    for (auto& e : instance->playingSounds) {
        EXPECT_EQ(e.value.sound, -1);
        EXPECT_TRUE(Audio_EmitterExists(e.value.emitter));
    }
}

TEST_F(SequenceAudioTest, DestroyingTheInstanceStopsItsSoundsAndFreesItsEmitters)
{
    LayerSequenceElement* element = Place(SequenceOf({AudioTrack(0, 60, {0, 0})}));
    CSequenceInstance* instance = InstanceOf(element);
    Sequence_UpdateRoom(room);
    // Voices and emitters are copied out first, because the instance must not be read once its
    // element is destroyed.
    const std::vector<int32_t> voices = Playing(instance);
    const std::vector<int32_t> emitters = Emitters(instance);
    ASSERT_EQ(voices.size(), 2u);
    const int32_t slots = Slots();

    Layer_DestroyElement(room, element->id, false, true);
    for (int32_t v : voices) EXPECT_FALSE(Audio_IsPlaying(v)) << v;
    for (int32_t e : emitters) EXPECT_FALSE(Audio_EmitterExists(e)) << e;
    EXPECT_EQ(Slots(), slots) << "freed emitters keep their slots";
}

TEST_F(SequenceAudioTest, TheCollectorReleasingAnInstanceFreesItsEmittersAndEmptiesItsMap)
{
    CSequenceInstance* instance = InstanceOf(Place(SequenceOf({AudioTrack(0, 60)})));
    Sequence_UpdateRoom(room);
    const std::vector<int32_t> voices = Playing(instance);
    const std::vector<int32_t> emitters = Emitters(instance);
    ASSERT_EQ(voices.size(), 1u);
    // Calls the release step directly instead of running a collection, so the instance can still
    // be read to see that its map is empty.
    instance->ClearWeakRefs();
    EXPECT_FALSE(Audio_IsPlaying(voices[0]));
    EXPECT_FALSE(Audio_EmitterExists(emitters[0]));
    EXPECT_EQ(instance->playingSounds.Count(), 0u);
}

TEST_F(SequenceAudioTest, WithoutAudioNothingIsPreparedOrPlayedAndNothingFails)
{
    // Set before the element is placed and updated, so the track tree is built without audio from
    // the start.
    Audio_SetNoAudio(true);
    LayerSequenceElement* element = Place(SequenceOf({AudioTrack(0, 60, {0, 0})}));
    CSequenceInstance* instance = InstanceOf(element);
    for (int frame = 0; frame < 3; ++frame) Sequence_UpdateRoom(room);
    EXPECT_EQ(instance->playingSounds.Count(), 0u);
    // With no emitter prepared, the node keeps -1 in place of one.
    EXPECT_EQ(instance->activeTracks->drivenA, -1);
    Layer_DestroyElement(room, element->id, false, true);
    // The three updates and the destruction must also leave the release log empty, so missing
    // audio is not reported frame after frame.
    EXPECT_EQ(log.text, "");
}

}  // namespace
