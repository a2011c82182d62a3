// Whole turns through the runner: the real controller runs its state table frame by frame, a
// fixed block queue feeds the tetrads and every one is hard-dropped down the middle. Worked by
// hand from the rules: the first tetrad (1, 1, 1, 2) lands on the bottom without a group; the
// second, (1, 2, 2, 1), lands on it, its blocks settle into a line of three 1s and, after that
// clear settles, a line of three 2s: a combo of two passes.
#include <string>
#include <vector>

#include "game/scripts/game/game.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/game/game/ClearingGame.h"
#include "tests/game/game/ControllerGame.h"

using ksl::Value;

// Frames of exactly 1/60 s: runs after the controller's Begin Step has read the frame time.
KSL_OBJECT_EVENT(clearrun_clock, Step, 1) { game::Controller(v::delta_t) = 1 / 60.0; }

// The audio object with a song at its first section and no Step, so the audio state the game
// writes stays to be read.
KSL_VAR(song_section)
KSL_OBJECT_EVENT(clearrun_audio_obj, Create, 0)
{
    c.self()[v::song_section] = 0;
    c.self()[v::state] = 0;
}

namespace gametest {
namespace {

constexpr int kHardDrop = 6;

class ClearingRunTest : public ControllerGame {
protected:
    void SetUp() override
    {
        ControllerGame::SetUp();
        gameAssets = true;  // the board draws the game's sprites
        ClearLoggedCalls();
        // The tests set the verb states themselves.
        Substitute(obj::input_obj, "verbs_by_test_input_obj");
        Substitute(obj::audio_obj, "clearrun_audio_obj");
        PlaceController();
        Place(AddObject("clearrun_clock"));
    }

    // The frame-1 start of a marathon game at level 0 with the given removed blocks so far and
    // the queue's colours, the pop-ups listening.
    void StartGame(ksl::Frame& c, double cleared, std::initializer_list<int> queue)
    {
        LogNeighbours(c, false);
        const Value game = obj::game_obj;
        // The title page's menu of the first frame is not this game's.
        ksl::instance_destroy(c, obj::menu_obj);
        ksl::instance_create_layer(c, 160, 160, "Blocks", obj::board_obj);
        Set(Value(obj::board_obj), "frame_color", FlashLogger(c));
        const Value texts = Get(game, "localized");
        Set(texts, "board_combo", "Combo!");
        Set(texts, "board_perfect_clear", "All clear!");
        for (const char* zero : {"game_mode", "level", "start_level", "combo", "turn_scored", "turn_cleared"})
            Set(game, zero, 0);
        Set(game, "last_fall_left", true);
        Set(game, "score_recorded", false);
        Value stats = Get(game, "game_stats");
        stats[1] = cleared;
        Set(game, "game_stats", stats);
        const Value list = Get(game, "block_queue");
        ksl::ds_list_clear(c, list);
        for (int colour : queue) ksl::ds_list_add(c, list, colour);
        const Value id = Get(game, "id");
        for (const auto& [event, script] : {std::pair{"combo", "display_combo"}, {"perfect_clear", "display_perfect_clear"}})
            Call(c, "add_listener", event, id,
                 ksl::method_get_index(c, ksl::MemberRef(c.global().get(), Variable_GetSlotForName(script))));
        Set(game, "state", 6);
    }
    // The hard-drop verb held down in every frame.
    void PressDrop(ksl::Frame& c)
    {
        Value pressed = ksl::array_create(c, 14, false);
        pressed[kHardDrop] = true;
        Set(Value(obj::input_obj), "pressed", pressed);
    }
    std::vector<double> ScoreLog(ksl::Frame& c)
    {
        std::vector<double> out;
        const Value log = Get(Value(obj::game_obj), "score_log");
        for (int i = 0; i < ksl::ds_list_size(c, log).i32(); ++i) out.push_back(ksl::ds_list_find_value(c, log, i).real());
        return out;
    }
    std::vector<double> Stats(int from, int to)
    {
        std::vector<double> out;
        const Value stats = Get(Value(obj::game_obj), "game_stats");
        for (int i = from; i <= to; ++i) out.push_back(Value(stats[i]).real());
        return out;
    }
    // Plays until the second turn has been booked (then the third tetrad is not yet placed);
    // check runs in that frame. False when it never was.
    bool PlayTwoTurns(double cleared, std::initializer_list<int> queue, const std::function<void(ksl::Frame&)>& check)
    {
        bool booked = false;
        Run(400, [&](ksl::Frame& c, int frame) {
            if (frame == 1) StartGame(c, cleared, queue);
            PressDrop(c);
            if (booked || ksl::ds_list_size(c, Get(Value(obj::game_obj), "score_log")).i32() < 2) return;
            booked = true;
            check(c);
            ksl::game_end(c);
        });
        return booked;
    }
};

constexpr const char* kTopRows =
    "###.####\n###..###\n##...###\n##....##\n#.....##\n#......#\n"
    ".......#\n........\n.......#\n........\n.......#\n........\n.......#\n........\n"
    ".......#\n........\n.......#\n........\n.......#\n........\n.......#\n........\n.......#\n";

TEST_F(ClearingRunTest, TwoTetradsLandClearAndClearAgainInOneTurn)
{
    const bool booked = PlayTwoTurns(0, {1, 1, 1, 2, 1, 2, 2, 1, 3, 4, 3, 4, 3, 4, 3, 4}, [&](ksl::Frame& c) {
        // The hard drops: 14 steps from row 26 to the bottom, 12 onto the first tetrad; the
        // second turn's passes score 200 (first) and 300 (second) for three blocks each.
        EXPECT_EQ(ScoreLog(c), (std::vector<double>{14, 512}));
        EXPECT_EQ(Stats(1, 5), (std::vector<double>{6, 526, 6, 512, 2}));
        EXPECT_EQ(Value(Get(Value(obj::game_obj), "combo")).real(), 0);
        EXPECT_EQ(Value(Get(Value(obj::game_obj), "state")).real(), 6);
        EXPECT_EQ(BoardText(), std::string(kTopRows).append("#......#\n#.....##\n##....##\n##...###\n###1.###\n###1####\n"));
        const Value combos = Get(Value(obj::board_obj), "combos");
        ASSERT_EQ(combos.length(), 1);
        EXPECT_EQ(Get(combos[0], "txt_0").str(), "[superfont_small]2x Combo!");
        EXPECT_EQ(Get(combos[0], "txt_1").str(), "[superfont_small]+512");
        EXPECT_EQ(LoggedCalls({"clear_particle_burst"}).size(), 6u);
    });
    EXPECT_TRUE(booked);
}

TEST_F(ClearingRunTest, MarathonReachingItsGoalEndsWithTheCard)
{
    const bool booked = PlayTwoTurns(447, {1, 1, 1, 2, 1, 1, 2, 1, 3, 4, 3, 4, 3, 4, 3, 4}, [&](ksl::Frame& c) {
        // The first turn books level 14 (447 div 30), at which the second turn's clear scores
        // (100 + 1400) x 2.
        EXPECT_EQ(ScoreLog(c), (std::vector<double>{14, 3012}));
        EXPECT_EQ(Stats(1, 2), (std::vector<double>{450, 3026}));
        EXPECT_EQ(Value(Get(Value(obj::game_obj), "level")).real(), 15);
        EXPECT_EQ(ksl::instance_number(c, obj::gameover_obj).real(), 1);
        EXPECT_TRUE(Get(Value(obj::gameover_obj), "success").real() > 0.5);
        EXPECT_EQ(Value(Get(Value(obj::game_obj), "state")).real(), 4);
        EXPECT_EQ(Value(Get(Value(obj::audio_obj), "state")).real(), 4);
        EXPECT_EQ(LoggedCalls({"record_score"}).size(), 1u);
        EXPECT_EQ(BoardText(), std::string(kTopRows).append("#......#\n#.....##\n##...2##\n##..1###\n###12###\n###1####\n"));
    });
    EXPECT_TRUE(booked);
}

}  // namespace
}  // namespace gametest
