// Leaving a game: the wait after it ended, restarting it, quitting to the menus or the desktop,
// and a score that goes to the high-score list once per game.
#include <string>
#include <vector>

#include "game/scripts/game/game.h"
#include "tests/game/game/FlowGame.h"

using ksl::Value;

namespace gametest {
namespace {

// Covers the ways out of a running game and checks what each removes, keeps and records. StartGame
// is called in each frame of the tests that need a game: frame 1 swaps in the recorders and writes
// state 2, and from frame 2 on there is a started game to leave. The score_recorded flag links the
// tests: leaving records the score only while it is false, but sends "game_end" either way, and
// the next gameplay start resets it.
class LeaveGameTest : public FlowGame {
protected:
    // A game after its gameplay start (frame 1 starts it, frame 2 sees it), its score and
    // "game_end" recorded.
    void StartGame(ksl::Frame& c, int frame)
    {
        if (frame == 1) {
            Prepare(c);
            recordScore = &Rebind(c, "record_score");
            notified = &Rebind(c, "notify");
            Set(game, "state", 2);
        }
    }
    // Both pointers are null until StartGame has run in frame 1, so a test that does not call it
    // must not use them.
    Recorder* recordScore = nullptr;
    Recorder* notified = nullptr;
};

// Holds the right verb alone, then the left alone, then both. Verbs set in a callback are read by
// the next step, so each frame checks the combination set one frame before.
TEST_F(LeaveGameTest, GameplayEndWaitsForBothSpinVerbs)
{
    Run(5, [&](ksl::Frame& c, int frame) {
        const int32_t kSpinRight = 7, kSpinLeft = 8;
        StartGame(c, frame);
        switch (frame) {
        case 2:
            ASSERT_EQ(Count(c, obj::board_obj), 1);
            // The menu of the title start is still there because StartGame writes the state
            // directly. With it gone, the menu found in frame 5 must be a new one, made on the
            // "UI" layer.
            ksl::instance_destroy(c, obj::menu_obj);
            ksl::instance_create_layer(c, 0, 0, "UI", obj::gameover_obj);
            EXPECT_FALSE(bool(Get(Value(obj::gameover_obj), "success")));
            Set(game, "state", 4);
            SetVerb("check", kSpinRight, true);
            break;
        case 3:
            SetVerb("check", kSpinRight, false);
            SetVerb("check", kSpinLeft, true);
            [[fallthrough]];
        case 4:
            EXPECT_EQ(Get(game, "state").real(), 4) << "one spin verb held, frame " << frame;
            EXPECT_EQ(Count(c, obj::gameover_obj), 1);
            // The left verb still stands from frame 3, so adding the right one gives the next step
            // both.
            if (frame == 4) SetVerb("check", kSpinRight, true);
            break;
        case 5:
            EXPECT_EQ(Get(game, "state").real(), 12);
            EXPECT_EQ(ScreenState(Get(game, "screen_area")).real(), 0) << "the standard size";
            EXPECT_FALSE(Verb("check", kSpinRight)) << "verbs cleared";
            EXPECT_FALSE(Verb("check", kSpinLeft));
            EXPECT_EQ(Count(c, obj::gameover_obj), 0);
            EXPECT_EQ(Count(c, obj::board_obj), 0) << "the board removed";
            EXPECT_EQ(Count(c, obj::block_clear_particle_obj), 0);
            EXPECT_EQ(Listeners(c, "combo"), std::vector<Strings>{}) << "the pop-up listeners removed";
            EXPECT_EQ(Listeners(c, "perfect_clear"), std::vector<Strings>{});
            ASSERT_EQ(Count(c, obj::menu_obj), 1);
            EXPECT_EQ(LayerOf(c, obj::menu_obj), "UI");
            EXPECT_EQ(Get(menu, "page").real(), 22);
            break;
        }
    });
}

// restart_gameplay tears the old game down inside the call and leaves state 2, so frame 2 sees no
// board; the new one appears with the controller's step before frame 3.
TEST_F(LeaveGameTest, RestartEndsTheGameAndStartsAnother)
{
    Run(3, [&](ksl::Frame& c, int frame) {
        StartGame(c, frame);
        if (frame == 2) {
            SetVerb("pressed", 10, true);
            Call(c, "restart_gameplay");
            EXPECT_EQ(recordScore->calls.size(), 1u);
            EXPECT_TRUE(bool(Get(game, "score_recorded")));
            // The exact list also shows that the gameplay start itself sent no notification.
            EXPECT_EQ(Args(*notified), Calls{{"game_end"}});
            for (const int32_t object : {obj::board_obj, obj::block_clear_particle_obj, obj::background_particle_obj})
                EXPECT_EQ(Count(c, object), 0) << object;
            EXPECT_EQ(Selves(*cleanupAudio), std::vector<int32_t>{ksl::instance_find(c, obj::audio_obj, 0).i32()});
            EXPECT_EQ(Get(game, "state").real(), 2);
            EXPECT_FALSE(Verb("pressed", 10));
            EXPECT_EQ(Count(c, obj::menu_obj), 0);
        }
        if (frame == 3) {
            // From the end page, after the ending play state recorded the game.
            EXPECT_EQ(Count(c, obj::board_obj), 1) << "the new game's board";
            EXPECT_FALSE(bool(Get(game, "score_recorded")));
            // Stands in for a game whose score is already on the list, so the second restart must
            // leave the count of entries at 1 while the notifications go from 1 to 2.
            Set(game, "score_recorded", true);
            Call(c, "restart_gameplay");
            EXPECT_EQ(recordScore->calls.size(), 1u) << "no second entry";
            EXPECT_EQ(notified->calls.size(), 2u) << "the game_end listeners still run";
        }
    });
}

// quit_to_menu finishes inside the call, so the four cases can follow each other in one frame,
// each putting back the values it is about to check.
TEST_F(LeaveGameTest, QuitToMenuTurnsTheMenuToItsPage)
{
    Run(2, [&](ksl::Frame& c, int frame) {
        StartGame(c, frame);
        if (frame != 2) return;
        const Value audioId = ksl::instance_find(c, obj::audio_obj, 0);
        // The case that passes true expects this 3 as the first selected entry; the others expect
        // 0.
        Set(audio, "track", 3);
        const struct {
            const char* argument;  // "none": no argument
            double page, selected;
        } cases[] = {{"none", 10, 0}, {"undefined", 10, 0}, {"false", 10, 0}, {"true", 11, 3}};
        for (const auto& k : cases) {
            const std::string what = k.argument;
            Set(game, "state", 12);
            // The last case doubles as the game that is already recorded: it expects no new entry,
            // the other three expect one each.
            Set(game, "score_recorded", what == "true");
            Set(audio, "state", 4);
            Set(menu, "page", 22);
            // Fives in both places, so that a selection left as it was differs from the expected 0
            // and 3.
            Set(menu, "selected", ksl::array_create(c, 2, 5));
            // These two recorders keep their calls across the cases, so the checks compare
            // differences; menuMusic is emptied instead because its whole list is compared.
            const size_t recorded = recordScore->calls.size(), notifiedBefore = notified->calls.size();
            menuMusic->calls.clear();
            // No argument, an undefined one and false must give the same result, page 10 with
            // nothing preselected.
            if (what == "none") Call(c, "quit_to_menu");
            else if (what == "undefined") Call(c, "quit_to_menu", Value());
            else Call(c, "quit_to_menu", what == "true");
            EXPECT_EQ(Get(menu, "page").real(), k.page) << what;
            EXPECT_EQ(Value(Get(menu, "selected")[0]).real(), k.selected) << what;
            EXPECT_EQ(Value(Get(menu, "selected")[1]).real(), 0) << what;
            EXPECT_EQ(Count(c, obj::menu_obj), 1) << what << ": the menu stays";
            EXPECT_EQ(Selves(*menuMusic), std::vector<int32_t>{audioId.i32()}) << what;
            EXPECT_EQ(Get(game, "state").real(), 1) << what;
            EXPECT_EQ(Get(audio, "state").real(), 5) << what;
            EXPECT_EQ(recordScore->calls.size() - recorded, what == "true" ? 0u : 1u) << what;
            EXPECT_EQ(notified->calls.size() - notifiedBefore, 1u) << what;
        }
        EXPECT_EQ(Count(c, obj::board_obj), 0);
    });
}

TEST_F(LeaveGameTest, QuitGameEndsTheRunner)
{
    // Each frame is logged before the quit, so {1, 2} shows that frame 2 completes the list and
    // the remaining three of the five requested never begin.
    std::vector<int> frames;
    const int exitCode = Run(5, [&](ksl::Frame& c, int frame) {
        frames.push_back(frame);
        if (frame == 2) Call(c, "quit_game");
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(frames, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace gametest
