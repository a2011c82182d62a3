// The sequence built-ins on a sequence of a writer-built game's data file: found by its name as
// an asset of the sequence kind, refused by destruction; placed and playing, an object override
// that raises while game code catches it, and a pause that lets go of the instances it made.
#include <string>
#include <vector>

#include "runner/Function/Asset_Lookup.h"
#include "runner/Object/Instance.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Sequence/TrackPath.h"
#include "tests/Run/MainTestGame.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/RaisedMessage.h"
#include "tools/datawriter/SequenceWriter.h"

namespace maingame {
namespace {

class SequenceBuiltinsGame : public MainGameTest {
protected:
    void SetUp() override
    {
        SequencePrototypes_Forget();
        MainGameTest::SetUp();
    }

    // seq_loaded, 60 frames long, with the tracks given.
    std::string WriteSequenceGame(std::vector<datawriter::TrackDesc> tracks = {})
    {
        extraChunks = [tracks](datawriter::DataWriter& w) {
            datawriter::SequenceDesc s;
            s.name = "seq_loaded";
            s.length = 60;
            s.playbackSpeed = 1;
            s.playbackSpeedType = 1;
            s.tracks = tracks;
            std::vector<datawriter::SequenceDesc> sequences = {s};
            datawriter::NumberTracks(sequences);
            datawriter::WriteSeqn(w, sequences);
        };
        return WriteGame("game.win", "SequenceBuiltinsGame", 2);
    }

    // seq_loaded plays on the first room's "Sequence" layer with one key making a child.
    std::string WritePlayingGame()
    {
        adjustRooms = [](std::vector<datawriter::RoomDesc>& rooms) {
            rooms[0].format = 3;
            rooms[0].sequences = {0};
        };
        datawriter::TrackDesc instances;
        instances.typeName = "GMInstanceTrack";
        instances.name = "instances";
        datawriter::TrackKeyDesc key;
        key.length = 60;
        key.channels = {datawriter::TrackKeyChannelDesc{}};
        key.channels[0].value = kChild;
        instances.keys = {key};
        return WriteSequenceGame({instances});
    }

    // The id of the "Sequence" layer's sequence element, -1 for none.
    static int32_t PlayedElement()
    {
        const CLayer* layer = Layer_FindByName(g_CurrentRoom, "Sequence");
        for (LayerElement* e = layer ? layer->first : nullptr; e; e = e->next)
            if (e->kind == LAYER_ELEMENT_SEQUENCE) return e->id;
        return -1;
    }
    // Its sequence instance, as game code gets it.
    static ksl::Value PlayedInstance(ksl::Frame& c) { return Do(c, "layer_sequence_get_instance", PlayedElement()); }

    // "<live>:<driven>:<refers back to the instance>" for each child in the room.
    static std::vector<std::string> Children(const QBObjectBase* played)
    {
        std::vector<std::string> seen;
        for (CInstance* i = g_CurrentRoom->activeInstances.head; i; i = i->roomNext)
            if (i->objectIndex == kChild)
                seen.push_back(std::to_string(i->IsLive()) + ":" +
                               std::to_string((i->instanceFlags & INSTANCE_DRIVEN_BY_SEQUENCE) != 0) + ":" +
                               std::to_string(i->sequenceInstance == played));
        return seen;
    }

    // The built-in's numeric result for one argument.
    static double Number(const char* builtin, ksl::Value argument)
    {
        ksl::Value result;
        CallBuiltinByName(builtin, &result.v, nullptr, nullptr, 1, &argument.v);
        return result.real();
    }
};

TEST_F(SequenceBuiltinsGame, ALoadedSequenceIsAnAssetThatScriptsCannotDestroy)
{
    const std::string path = WriteSequenceGame();
    double type = -2, index = -2, exists = -2;
    std::string destroyError, name;
    bool missingName = false;
    game->hook = [&](ksl::Frame&, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Create") return;
        type = Number("asset_get_type", ksl::Value("seq_loaded"));
        index = Number("asset_get_index", ksl::Value("seq_loaded"));
        destroyError = RaisedMessage([] { Number("sequence_destroy", ksl::Value("seq_loaded")); });
        exists = Number("sequence_exists", ksl::Value(0));
        const char* found = Asset_GetName(0, ASSET_SEQUENCE);
        name = found ? found : "";
        missingName = Asset_GetName(1, ASSET_SEQUENCE) == nullptr;
    };
    ASSERT_EQ(Run({"-game", path, "-headless"}), 0);
    EXPECT_EQ(type, 11.0);
    EXPECT_EQ(index, 0.0);
    EXPECT_EQ(destroyError, "sequence_destroy() - can't delete a sequence created in the IDE");
    EXPECT_EQ(exists, 1.0);
    EXPECT_EQ(name, "seq_loaded");
    EXPECT_TRUE(missingName);
}

TEST_F(SequenceBuiltinsGame, AnOverrideThatRaisesLeavesTheEvaluationPathAsItFoundIt)
{
    const std::string path = WritePlayingGame();
    int32_t before = -1, after = -1;
    std::string caught;
    bool driven = false;
    const CSequenceInstance* played = nullptr;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        if (g_game->frame == 2) {
            ksl::Value instance = PlayedInstance(c);
            ASSERT_EQ(RValue_GetKind(&instance.v), KIND_OBJECT);
            played = static_cast<const CSequenceInstance*>(instance.v.pObj);
            before = TrackPath_Length();
            // The key's child goes for object 99, which does not exist; the next walk that
            // meets the key tries to make one and raises deep inside the track walk.
            CallByName(c, "sequence_instance_override_object", {instance, ksl::Value(kChild), ksl::Value(99)});
            ksl::Try(
                c,
                [&] {
                    CallByName(c, "sequence_instance_override_object",
                               {instance, ksl::Value(kPainter), ksl::Value(-1)});
                },
                [&](const ksl::Value& error) { caught = QBKSLException_Message(QBKSLException(error.v)); });
            after = TrackPath_Length();
            // Lending an instance afterwards reaches the key at its own path.
            CallByName(c, "sequence_instance_override_object",
                       {instance, ksl::Value(kChild), ksl::Value(kFirstMoverId)});
        }
        if (g_game->frame == 3) {
            const CInstance* mover = g_InstanceMap->Find(kFirstMoverId);
            driven = mover && (mover->instanceFlags & INSTANCE_DRIVEN_BY_SEQUENCE) && mover->sequenceInstance == played;
            GameEnd(c);
        }
    };
    ASSERT_EQ(Run({"-game", path}), 0) << "the error was caught by the game's code";
    EXPECT_EQ(caught, "Creating instance for non-existing object: 99");
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(driven) << "the lent mover is driven by the key the override found";
}

TEST_F(SequenceBuiltinsGame, PausingAPlacedSequenceLetsGoOfTheInstancesItMade)
{
    const std::string path = WritePlayingGame();
    std::vector<std::string> playing, paused, stillPaused;
    const QBObjectBase* played = nullptr;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        switch (g_game->frame) {
        case 1:
            played = PlayedInstance(c).v.pObj;
            playing = Children(played);
            Do(c, "layer_sequence_pause", PlayedElement());
            paused = Children(played);
            break;
        case 3:
            stillPaused = Children(played);
            GameEnd(c);
            break;
        default: break;
        }
    };
    ASSERT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(playing, std::vector<std::string>{"1:1:1"});
    EXPECT_EQ(paused, std::vector<std::string>{"1:0:0"}) << "released, and left in the room";
    EXPECT_EQ(stillPaused, std::vector<std::string>{"1:0:0"}) << "a paused sequence does not take it back";
}

}  // namespace
}  // namespace maingame
