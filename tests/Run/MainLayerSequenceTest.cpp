// A writer-built game run through the runner without a display, with a sequence of 60 frames
// placed on a room layer: the game's code pauses it, reads its head, resumes it backwards and
// waits until it has finished.
#include <string>
#include <vector>

#include "tests/Run/MainTestGame.h"
#include "tools/datawriter/SequenceWriter.h"

namespace maingame {
namespace {

// The set-up describes a room with an instances layer and an assets layer, and writes one sequence
// that the assets layer places. The test's hook then works once a frame, in ctrl's Step event: it
// looks up the placed element, steers it at fixed frames and collects what it reads as strings.
// Those strings are compared after Run returns, so the order in which they are pushed is part of
// the expectation.
class MainLayerSequence : public MainGameTest {
protected:
    void SetUp() override
    {
        MainGameTest::SetUp();
        adjustRooms = [](std::vector<datawriter::RoomDesc>& rooms) {
            using namespace datawriter;
            RoomDesc& r = rooms[0];
            r.format = 2;
            RoomLayerDesc instances, assets;
            instances.name = "Instances";
            instances.id = 1;
            instances.type = LAYER_INSTANCES;
            instances.instances = {kCtrlId, kFirstMoverId};
            assets.name = "Moves";
            assets.id = 2;
            assets.type = LAYER_ASSETS;
            assets.depth = 100;
            LayerAssetDesc placed;
            placed.name = "seq_walk";
            // Refers to the sequence by its position in the list given to WriteSeqn below, which
            // holds one entry.
            placed.index = 0;
            placed.x = 40;
            placed.y = 30;
            assets.sequences = {placed};
            r.layers = {instances, assets};
        };
        extraChunks = [](datawriter::DataWriter& w) {
            datawriter::SequenceDesc s;
            s.name = "seq_walk";
            // The test relies on this mode letting the head stop at an end: played backwards it
            // must finish at 0, not wrap round to 60.
            s.loopmode = 0;
            s.length = 60;
            // Speed and type together give one sequence frame per game frame, so game frame 10
            // finds the head at 10.
            s.playbackSpeed = 1;
            s.playbackSpeedType = 1;
            std::vector<datawriter::SequenceDesc> sequences = {s};
            datawriter::NumberTracks(sequences);
            datawriter::WriteSeqn(w, sequences);
        };
    }
};

TEST_F(MainLayerSequence, PausedAtFrameTenThenPlayedBackwardsUntilItFinishes)
{
    const std::string path = WriteGame("game.win", "LayerSequence", 2);
    std::vector<std::string> seen;
    int finishedAt = -1;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        const int frame = g_game->frame;
        const ksl::Value elements = CallByName(c, "layer_get_all_elements", {ksl::Value("Moves")});
        // Kind and length are checked before items[0] is read. The layer holds one placed
        // sequence, so that item is its element id. A failed ASSERT here leaves this hook call,
        // not the whole test.
        ASSERT_EQ(RValue_GetKind(&elements.v), KIND_ARRAY);
        ASSERT_EQ(elements.v.pArray->length, 1);
        const double id = elements.v.pArray->items[0].val;
        // Asks the runner anew at each call, so it can be used after a pause or play in the same
        // Step.
        auto head = [&] { return std::to_string(int(Do(c, "layer_sequence_get_headpos", id).real())); };
        if (frame == 1) seen.push_back("length " + std::to_string(int(Do(c, "layer_sequence_get_length", id).real())));
        if (frame == 10) {
            Do(c, "layer_sequence_pause", id);
            seen.push_back("10: paused at " + head());
        }
        if (frame == 14)
            seen.push_back("14: " + head() + (Do(c, "layer_sequence_is_paused", id).real() == 1 ? " paused" : ""));
        if (frame == 15) {
            // Neither call moves the head, and this frame's move was already missed while paused,
            // so it still reads 10. Frame 16 is the first to show 9, which gives 5 in frame 20.
            Do(c, "layer_sequence_play", id);
            Do(c, "layer_sequence_headdir", id, -1);
            seen.push_back("15: playing at " + head() + " towards " +
                           std::to_string(int(Do(c, "layer_sequence_get_headdir", id).real())));
        }
        if (frame == 20) seen.push_back("20: " + head());
        if (frame > 15 && Do(c, "layer_sequence_is_finished", id).real() == 1) {
            finishedAt = frame;
            seen.push_back(std::to_string(frame) + ": finished at " + head());
            GameEnd(c);
        }
        // Ends a run in which the sequence never finishes; finishedAt then stays -1 and the check
        // below fails.
        if (frame == 200) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);

    // The head moves one step per frame before the Step event; paused, it holds; backwards from
    // 10 it reaches the start in the tenth frame after play, which finishes it.
    EXPECT_EQ(seen, (std::vector<std::string>{"length 60", "10: paused at 10", "14: 10 paused",
                                              "15: playing at 10 towards -1", "20: 5", "25: finished at 0"}));
    EXPECT_EQ(finishedAt, 25);
}

}  // namespace
}  // namespace maingame
