// Pausing and playing a placed sequence whose key is sounding, in a writer-built game on the
// test device: pausing pauses its sounds, a second pause leaves them as they are, playing
// resumes them.
#include <string>
#include <vector>

#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sound/Audio_Voice.h"
#include "tests/Sound/AudioGameFixture.h"
#include "tools/datawriter/SequenceWriter.h"

namespace audiogame {
namespace {

class LayerSequenceSounds : public AudioGameRun {
protected:
    void SetUp() override
    {
        AudioGameRun::SetUp();
        auto audioChunks = extraChunks;
        extraChunks = [audioChunks](datawriter::DataWriter& w) {
            using namespace datawriter;
            audioChunks(w);
            // Sound 0 over the whole sequence.
            SequenceDesc s;
            s.name = "seq_hum";
            s.length = 60;
            TrackDesc t;
            t.typeName = "GMAudioTrack";
            t.name = "hum";
            TrackKeyChannelDesc channel;
            channel.value = 0;
            t.keys = {{0, 60, false, false, {channel}}};
            s.tracks = {t};
            std::vector<SequenceDesc> sequences = {s};
            NumberTracks(sequences);
            WriteSeqn(w, sequences);
        };
        // A game of the newer format: its rooms' elements are set up.
        adjustHeader = [](datawriter::GameHeaderDesc& h) { h.major = 2; };
        adjustRooms = [](std::vector<datawriter::RoomDesc>& rooms) {
            rooms[0].format = 3;
            rooms[0].sequences = {0};
        };
    }

    // The room's sequence list puts its element on a "Sequence" layer.
    static int32_t Element()
    {
        const CLayer* layer = Layer_FindByName(g_CurrentRoom, "Sequence");
        return layer && layer->first ? layer->first->id : -1;
    }
    static CSequenceInstance* Instance()
    {
        const auto* e = static_cast<const LayerSequenceElement*>(
            Layer_FindElementOfKind(g_CurrentRoom, Element(), LAYER_ELEMENT_SEQUENCE));
        return e ? Sequence_GetInstance(e->instanceId) : nullptr;
    }
    // Its sounds' voices, each "p" when paused, "-" when playing.
    static std::string Voices()
    {
        CSequenceInstance* instance = Instance();
        if (!instance) return "no instance";
        std::string out;
        for (auto& s : instance->playingSounds)
            if (s.value.sound >= 0) out += Audio_IsPaused(s.value.sound) ? "p" : "-";
        return out;
    }
    static int32_t FirstVoice()
    {
        CSequenceInstance* instance = Instance();
        if (!instance) return -1;
        for (auto& s : instance->playingSounds)
            if (s.value.sound >= 0) return s.value.sound;
        return -1;
    }
};

TEST_F(LayerSequenceSounds, PauseHoldsItsSoundsOnceAndPlayResumesThem)
{
    std::vector<std::string> seen;
    std::vector<std::function<void()>> steps(6, [] {});
    steps[2] = [&] { seen.push_back("sounding " + Voices()); };
    steps[3] = [&] {
        Call("layer_sequence_pause", {Element()});
        seen.push_back("paused " + Voices() + " " + std::to_string(int(Call("layer_sequence_is_paused", {Element()}))));
        // Another pause of a paused instance touches no sound.
        if (FirstVoice() >= 0) Audio_ResumeSound(FirstVoice());
        Call("layer_sequence_pause", {Element()});
        seen.push_back("again " + Voices());
    };
    steps[4] = [&] {
        Call("layer_sequence_play", {Element()});
        seen.push_back("played " + Voices() + " " + std::to_string(int(Call("layer_sequence_is_paused", {Element()}))));
    };
    ASSERT_EQ(RunSteps(steps), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"sounding -", "paused p 1", "again -", "played - 0"}));
}

}  // namespace
}  // namespace audiogame
