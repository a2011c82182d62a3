// Sequence properties through the runner: in a writer-built game, the instance that a sequence's
// instance key made reads and writes, in compiled event code, the properties of the sequence
// instance driving it, and the next frame shows it.
#include <string>

#include "runner/Object/Instance.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/StartUp.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/TrackEvalNode.h"
#include "tests/Run/MainTestGame.h"
#include "tools/datawriter/SequenceWriter.h"

namespace maingame {
namespace {

class SequencePropertyRunnerTest : public MainGameTest {
protected:
    SequencePropertyRunnerTest() { extraVariables = {&sequence, &name, &headPosition, &activeTracks, &posx}; }
    void SetUp() override
    {
        // Prototypes another suite left behind name their properties by that suite's variable
        // ids; the game's load numbers the names afresh.
        Runner_ForgetCachedPrototypes();
        MainGameTest::SetUp();
    }

    std::string WriteSequenceGame()
    {
        using namespace datawriter;
        adjustRooms = [](std::vector<RoomDesc>& rooms) {
            rooms[0].format = 3;
            rooms[0].sequences = {0};
        };
        extraChunks = [](DataWriter& w) {
            SequenceDesc s;
            s.name = "seq_main";
            s.loopmode = 1;
            s.length = 60;
            s.playbackSpeed = 1;
            s.playbackSpeedType = 1;
            TrackDesc group;
            group.typeName = "GMGroupTrack";
            group.name = "group";
            // One key over the whole sequence makes a mover.
            TrackDesc movers;
            movers.typeName = "GMInstanceTrack";
            movers.name = "movers";
            TrackKeyDesc key;
            key.key = 0;
            key.length = 60;
            TrackKeyChannelDesc channel;
            channel.value = kMover;
            key.channels = {channel};
            movers.keys = {key};
            s.tracks = {group, movers};
            std::vector<SequenceDesc> sequences = {s};
            NumberTracks(sequences);
            WriteSeqn(w, sequences);
        };
        return WriteGame("game.win", "SequencePropertyGame", 2);
    }

    static CSequenceInstance* PlayingInstance()
    {
        // The layer also holds the mover the sequence made: its sequence element is found by kind.
        CLayer* layer = g_CurrentRoom ? Layer_FindByName(g_CurrentRoom, "Sequence") : nullptr;
        for (LayerElement* e = layer ? layer->first : nullptr; e; e = e->next)
            if (e->kind == LAYER_ELEMENT_SEQUENCE)
                return Sequence_GetInstance(static_cast<LayerSequenceElement*>(e)->instanceId);
        return nullptr;
    }

    // The running instance's own "sequence_instance", read as event code reads it.
    static ksl::Value DrivingInstance(ksl::Frame& c)
    {
        return CallByName(c, "variable_instance_get",
                          {ksl::Value(double(c.selfInstance()->id)), ksl::Value("sequence_instance")});
    }

    ksl::Var sequence{"sequence"}, name{"name"}, headPosition{"headPosition"}, activeTracks{"activeTracks"},
        posx{"posx"};
};

TEST_F(SequencePropertyRunnerTest, EventCodeReadsAndWritesTheInstanceAndItsNodes)
{
    const std::string path = WriteSequenceGame();
    std::string sequenceName;
    double headBefore = -1, headAfter = -1, posxAfter = -1, matrixAfter = -1;
    bool drivenByThePlayedInstance = false;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "mover" || event != "Step") return;
        const ksl::Value driving = DrivingInstance(c);
        if (!driving.object()) return;
        drivenByThePlayedInstance = driving.object() == PlayingInstance();
        ksl::ObjectRef instance(driving.object());
        if (g_game->frame == 2) {
            sequenceName = instance[sequence][name].str();
            headBefore = instance[headPosition].real();
            instance[headPosition] = 30;
            ksl::Value node = instance[activeTracks][0];
            ksl::ObjectRef(node.object())[posx] = 77;
        }
        if (g_game->frame == 3) {
            headAfter = instance[headPosition].real();
            ksl::Value node = instance[activeTracks][0];
            posxAfter = ksl::ObjectRef(node.object())[posx].real();
            matrixAfter = static_cast<TrackEvalNode*>(node.object())->localTransform[12];
            GameEnd(c);
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);

    EXPECT_TRUE(drivenByThePlayedInstance);
    EXPECT_EQ(sequenceName, "seq_main");
    EXPECT_GT(headBefore, 0);
    // One frame at one frame per step from where the script put the head.
    EXPECT_EQ(headAfter, 31);
    EXPECT_EQ(posxAfter, 77);
    EXPECT_EQ(matrixAfter, 77);
}

}  // namespace
}  // namespace maingame
