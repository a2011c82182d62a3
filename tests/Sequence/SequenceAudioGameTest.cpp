// A sequence with sound keys playing in a writer-built game (SOND and SEQN) on the test device:
// a sound entered part-way, reversed, left, a second one cut short by the end of the sequence,
// and the room change that destroys the instance; then the same game with "-noaudio".
#include <algorithm>
#include <string>
#include <vector>

#include "runner/Room/Room_Layer.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sound/Audio_Emitter.h"
#include "runner/Sound/Audio_Voice.h"
#include "tests/Sound/AudioGameFixture.h"
#include "tools/datawriter/SequenceWriter.h"

namespace audiogame {
namespace {

// What one frame's ctrl Step saw of the sequence's sounds.
struct Seen {
    std::vector<int32_t> voices;
    std::vector<double> seconds;
    // Of every sound key, and of the playing ones.
    std::vector<int32_t> emitters, voiceEmitters;
    bool finished = false;
};

class SequenceAudioGameTest : public AudioGameRun {
protected:
    void SetUp() override
    {
        AudioGameRun::SetUp();
        auto audioChunks = extraChunks;
        extraChunks = [audioChunks](datawriter::DataWriter& w) {
            using namespace datawriter;
            audioChunks(w);
            // 30 frames per second at a game speed of 60: half a frame a step. Sound 0 (one
            // second) from 10 to 40 on one track, from 50 to the end on another.
            SequenceDesc s;
            s.name = "seq_sound";
            s.length = 60;
            s.volume = 0.5f;
            auto audioTrack = [](float key, float length) {
                TrackDesc t;
                t.typeName = "GMAudioTrack";
                t.name = "sound";
                TrackKeyChannelDesc channel;
                channel.value = 0;
                t.keys = {{key, length, false, false, {channel}}};
                return t;
            };
            s.tracks = {audioTrack(10, 30), audioTrack(50, 10)};
            std::vector<SequenceDesc> sequences = {s};
            NumberTracks(sequences);
            WriteSeqn(w, sequences);
        };
        adjustRooms = [](std::vector<datawriter::RoomDesc>& rooms) {
            rooms[0].format = 3;
            rooms[0].sequences = {0};
        };
    }

    static LayerSequenceElement* Element()
    {
        CLayer* layer = Layer_FindByName(g_CurrentRoom, "Sequence");
        return layer ? static_cast<LayerSequenceElement*>(layer->first) : nullptr;
    }
    static CSequenceInstance* Instance()
    {
        LayerSequenceElement* e = Element();
        return e ? Sequence_GetInstance(e->instanceId) : nullptr;
    }
    static Seen Look()
    {
        Seen seen;
        CSequenceInstance* instance = Instance();
        if (!instance) return seen;
        seen.finished = instance->finished;
        for (auto& e : instance->playingSounds) {
            seen.emitters.push_back(e.value.emitter);
            if (e.value.sound < 0 || !Audio_IsPlaying(e.value.sound)) continue;
            seen.voices.push_back(e.value.sound);
            seen.seconds.push_back(Audio_GetTrackPos(e.value.sound));
            seen.voiceEmitters.push_back(e.value.emitter);
        }
        return seen;
    }

    // The game of the newer format; frame n's ctrl Step runs steps[n - 1], then the game ends.
    int RunGame(std::vector<std::function<void()>> steps, std::vector<std::string> extraArgs = {})
    {
        const std::string path = WriteGame("game.win", "SequenceAudio", 2);
        game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
            if (object != "ctrl" || event != "Step") return;
            const size_t frame = size_t(maingame::g_game->frame);
            if (frame >= 1 && frame <= steps.size()) steps[frame - 1]();
            if (frame == 6) maingame::RoomGoto(c, 1);
            if (frame >= steps.size()) maingame::GameEnd(c);
        };
        std::vector<std::string> args = {"-game", path};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        return Run(args);
    }
};

TEST_F(SequenceAudioGameTest, SoundKeysStartSteerStopAndAreFreedWithTheInstance)
{
    std::vector<Seen> seen(8);
    float gain = -1, x = -1, y = -1;
    int32_t slots = -1, slotsAfter = -1;
    // Each step looks at what this frame's update did, then moves the head for the next one.
    auto head = [](float h, float direction = 1) {
        Instance()->headPosition = h;
        Instance()->headDirection = direction;
    };
    EXPECT_EQ(0, RunGame({
                     [&] {
                         seen[1] = Look();
                         Element()->x = 120;
                         Element()->y = 40;
                         Instance()->volume = 0.8f;
                         head(24.5f);
                     },
                     [&] {
                         seen[2] = Look();
                         const int32_t emitter = seen[2].voiceEmitters.at(0);
                         gain = Audio_GetEmitterValue(emitter, EmitterValue::Gain);
                         x = Audio_GetEmitterValue(emitter, EmitterValue::X);
                         y = Audio_GetEmitterValue(emitter, EmitterValue::Y);
                         Instance()->headDirection = -1;
                     },
                     [&] {
                         seen[3] = Look();
                         head(39.5f);
                     },
                     [&] {
                         seen[4] = Look();
                         head(57);
                     },
                     [&] {
                         seen[5] = Look();
                         head(59.5f);
                     },
                     [&] {
                         seen[6] = Look();
                         Audio_CountEmitters(&slots);
                     },
                     [&] {
                         for (int32_t e : seen[6].emitters) seen[7].emitters.push_back(Audio_EmitterExists(e));
                         Audio_CountEmitters(&slotsAfter);
                     },
                 }));

    EXPECT_EQ(seen[1].emitters.size(), 2u) << "one emitter per sound key";
    EXPECT_TRUE(seen[1].voices.empty());
    // Entered at 25 going forward: 15 frames at 30 per second into the sound.
    ASSERT_EQ(seen[2].voices.size(), 1u);
    EXPECT_NEAR(seen[2].seconds[0], 0.5, 1e-3);
    EXPECT_FLOAT_EQ(gain, 0.8f * 1 * 0.5f);
    EXPECT_FLOAT_EQ(x, 120);
    EXPECT_FLOAT_EQ(y, 40);
    // Reversed at 24.5: started again from the key's end side.
    ASSERT_EQ(seen[3].voices.size(), 1u);
    EXPECT_NE(seen[3].voices[0], seen[2].voices[0]);
    EXPECT_NEAR(seen[3].seconds[0], (30 - 1 + 10 - 24.5) / 30, 1e-3);
    // Moved to 40, the key's end: its sound stopped.
    EXPECT_TRUE(seen[4].voices.empty());
    ASSERT_EQ(seen[5].voices.size(), 1u);
    // Finished at 60: every sound stopped, the emitters kept.
    EXPECT_TRUE(seen[6].finished);
    EXPECT_TRUE(seen[6].voices.empty());
    EXPECT_FALSE(Audio_IsPlaying(seen[5].voices[0]));
    for (int32_t e : seen[1].emitters) EXPECT_EQ(std::count(seen[6].emitters.begin(), seen[6].emitters.end(), e), 1);
    // The room change destroyed the instance: its emitters are gone, their slots stay.
    EXPECT_EQ(seen[7].emitters, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(slotsAfter, slots);
}

TEST_F(SequenceAudioGameTest, WithNoAudioTheSequencePlaysSilentlyAndTheGameRunsOn)
{
    std::vector<Seen> seen(3);
    LogCapture log;
    EXPECT_EQ(0, RunGame({[&] { Instance()->headPosition = 24.5f; }, [&] { seen[2] = Look(); }}, {"-noaudio"}));
    EXPECT_TRUE(seen[2].emitters.empty());
    EXPECT_TRUE(seen[2].voices.empty());
    EXPECT_EQ(log.text().find("rror"), std::string::npos) << log.text();
}

}  // namespace
}  // namespace audiogame
