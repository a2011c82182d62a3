// The way into a game: the title start, starting a game from the menus, the gameplay start
// that sets a new game up, and the intro pause that waits for the opening fade.
#include <string>
#include <vector>

#include "game/scripts/game/game.h"
#include "tests/game/game/FlowGame.h"

using ksl::Value;

// Drives the controller's states on the way from the title into play, mostly by writing a state
// number in one frame and reading in the next what the step in between made of it. The steps seen
// here lead from 0 to 1, 5 to 0, 2 to 3 and 3 to 6, while 1 and 12 stay put. A check on a written
// state therefore belongs one frame later, whereas a function run through Call has done its work
// when it returns. The fixture's recorders, such as gameplayMusic, list the calls made to the
// functions they replace.
KSL_VAR(display_combo)
KSL_VAR(display_perfect_clear)

namespace gametest {
namespace {

using GameStartTest = FlowGame;

// The title start has already run when the first callback comes, so state 1 and the menu need no
// setup. The writes below then take the controller through 0, 1, 12, 5, 0 and 1 again.
TEST_F(GameStartTest, TitleStartOpensTheMenuOnceAndWaitsInTheMainMenu)
{
    Run(6, [&](ksl::Frame& c, int frame) {
        switch (frame) {
        case 1:
            EXPECT_EQ(Get(game, "state").real(), 1);
            EXPECT_EQ(Count(c, obj::menu_obj), 1);
            EXPECT_EQ(LayerOf(c, obj::menu_obj), "Instances");
            // Pressed on purpose just before the title start is replayed: without it, the check
            // for a cleared verb in frame 2 would pass even if nothing were cleared.
            SetVerb("pressed", 10, true);
            Set(game, "state", 0);
            break;
        case 2:
            EXPECT_EQ(Count(c, obj::menu_obj), 1) << "the menu is reused";
            EXPECT_FALSE(Verb("pressed", 10)) << "verbs cleared";
            EXPECT_EQ(Get(game, "state").real(), 1);
            break;
        case 3:
            EXPECT_EQ(Get(game, "state").real(), 1) << "the main menu waits";
            Set(game, "state", 12);
            break;
        case 4:
            EXPECT_EQ(Get(game, "state").real(), 12) << "the end of a game waits";
            // Leaving takes two steps: 5 becomes 0 in frame 5, and the title start turns 0 into 1
            // in frame 6.
            Set(game, "state", 5);
            break;
        case 5:
            EXPECT_EQ(Get(game, "state").real(), 0) << "the gameplay exit goes back to the title";
            break;
        case 6:
            EXPECT_EQ(Get(game, "state").real(), 1);
            break;
        }
    });
}

// start_gameplay removes the menus, clears the verbs and makes the fade inside the call, so those
// checks share frame 1 with it. The state 2 it leaves behind needs a step of the controller, hence
// frame 2.
TEST_F(GameStartTest, StartingAGameClearsTheMenusAndTheFade)
{
    Run(3, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Prepare(c);
            Value color = Get(game, "color");
            SetVerb("pressed", 10, true);
            Call(c, "start_gameplay");
            EXPECT_EQ(Get(game, "state").real(), 2);
            EXPECT_EQ(Count(c, obj::menu_obj), 0);
            EXPECT_FALSE(Verb("pressed", 10));
            // Asserted rather than expected because the reads below go through the object index
            // and need an instance to read from. A failure leaves this callback only; the later
            // frames still run.
            ASSERT_EQ(Count(c, obj::fade_obj), 1);
            const Value fade = obj::fade_obj;
            EXPECT_EQ(LayerOf(c, obj::fade_obj), "Transitions");
            const Strings settings = {Get(fade, "time_in").str(), Get(fade, "ease_in").str(),
                                      Get(fade, "time_out").str(), Get(fade, "ease_out").str(),
                                      Get(fade, "color").str()};
            // The times count sixtieths of a second, so a time_out of 120 clears the screen in two
            // seconds. The colour is the palette's first entry.
            EXPECT_EQ(settings, (Strings{"120", "2", "120", "1", Value(color[0]).str()}));
            // The fade numbers its states apart from the controller: this 3 means clearing, while
            // the 3 checked in frame 2 is the controller's intro pause.
            EXPECT_EQ(Get(fade, "state").real(), 3) << "the new fade clears at once";

            // A fade that covers the screen already is reused and clears.
            Set(fade, "state", 2);
            Call(c, "start_gameplay");
            EXPECT_EQ(Count(c, obj::fade_obj), 1);
            EXPECT_EQ(Get(fade, "state").real(), 3);
        }
        if (frame == 2) {
            EXPECT_EQ(Get(game, "state").real(), 3) << "the gameplay start ran";
        }
    });
}

// Two games start in a row without being played. The first meets spoiled counters and a profile
// with a best score, the second a board that is still there and a score log that is gone, so both
// making and reusing are covered.
TEST_F(GameStartTest, GameplayStartSetsUpEachNewGame)
{
    Run(4, [&](ksl::Frame& c, int frame) {
        const Value controller = ksl::instance_find(c, obj::game_obj, 0);
        // A listener is compared as a pair of strings, the instance it is bound to and the script
        // index behind its method, so a handler registered for another instance would not match.
        const Strings combo = {controller.str(), ksl::method_get_index(c, c.global()[v::display_combo]).str()};
        const Strings perfect = {controller.str(),
                                 ksl::method_get_index(c, c.global()[v::display_perfect_clear]).str()};
        if (frame == 1) {
            Prepare(c);
            // Leftovers of an earlier game and a profile with an intense best.
            Set(game, "player_data", ksl::json_decode(c, "{\"high_scores\": {\"intense\": [5000, 10]}}"));
            // Each leftover differs from the value a new game gives it, so a reset that is skipped
            // shows up in frame 2: the nines must become zeros, for example.
            Set(game, "game_stats", ksl::array_create(c, 8, 9));
            ksl::ds_list_add(c, Get(game, "score_log"), 400);
            for (const char* counter : {"combo", "turn_scored", "drop_timer"}) Set(game, counter, 3);
            Set(game, "dropping", true);
            // False here because a new game sets it to true, the opposite way round from dropping
            // and score_recorded.
            Set(game, "last_fall_left", false);
            Set(game, "score_recorded", true);
            ksl::ds_list_add(c, Get(audio, "error_log"), "a pack error");
            Set(game, "game_mode", 2);
            // Writing the state directly goes past start_gameplay, so no fade is made and the menu
            // is not removed.
            Set(game, "state", 2);
        }
        if (frame == 2) {
            EXPECT_EQ(Get(game, "state").real(), 3);
            EXPECT_EQ(ScreenState(Get(game, "screen_area")).real(), 1) << "the play size";
            const Value data = Get(game, "player_data");
            // The profile from frame 1 has no play counters, so these ones also show that a
            // missing counter is created and starts from zero.
            EXPECT_EQ(ksl::ds_map_find_value(c, data, "games_played").real(), 1);
            EXPECT_EQ(ksl::ds_map_find_value(c, data, "games_played_intense").real(), 1);
            const struct {
                int32_t object;
                const char* layer;
            } made[] = {{obj::block_clear_particle_obj, "ForegroundParticles"},
                        {obj::background_particle_obj, "BackgroundParticles"},
                        {obj::board_obj, "Blocks"}};
            for (const auto& m : made) {
                EXPECT_EQ(Count(c, m.object), 1) << m.layer;
                EXPECT_EQ(LayerOf(c, m.object), m.layer);
            }
            // Made at (160, 160), the board lays itself out for the 320 x 180 screen.
            EXPECT_EQ(Get(board, "x").real(), 144);
            EXPECT_EQ(Get(board, "y").real(), 154);
            const std::vector<Strings> on = {{"31", "1"}, {"32", "1"}};
            // Whole call lists are compared, so a missing call, an extra one or 32 before 31
            // fails.
            EXPECT_EQ(Args(*update), on);
            EXPECT_EQ(Args(*draw), on);
            EXPECT_EQ(Args(*clear), (std::vector<Strings>{{"31"}, {"32"}}));
            EXPECT_EQ(Get(game, "game_stats").str(), "[ 0,0,0,0,0,0,0,0 ]");
            EXPECT_EQ(ksl::ds_list_size(c, Get(game, "score_log")).real(), 0);
            // The first number of the profile's intense entry [5000, 10] is the score to beat.
            EXPECT_EQ(Get(game, "previous_highscore").real(), 5000);
            EXPECT_EQ(Get(game, "last_time").real(), CurrentTime(c).real());
            EXPECT_EQ(Get(game, "start_level").real(), 15) << "intense";
            EXPECT_EQ(Get(game, "level").real(), 15);
            EXPECT_EQ(Get(board, "combos").length(), 0);
            const Strings counters = {Get(game, "combo").str(),        Get(game, "turn_scored").str(),
                                      Get(game, "drop_timer").str(),   Get(game, "dropping").str(),
                                      Get(game, "last_fall_left").str(), Get(game, "score_recorded").str()};
            EXPECT_EQ(counters, (Strings{"0", "0", "0", "0", "1", "0"}));
            EXPECT_EQ(Listeners(c, "combo"), std::vector<Strings>{combo});
            EXPECT_EQ(Listeners(c, "perfect_clear"), std::vector<Strings>{perfect});
            EXPECT_EQ(ksl::ds_list_size(c, Get(audio, "error_log")).real(), 0);
            // The self of each call is checked: one load, run as the audio instance although the
            // controller's state started it.
            EXPECT_EQ(Selves(*loadSong), std::vector<int32_t>{ksl::instance_find(c, obj::audio_obj, 0).i32()});

            // The next game: another mode, a board left over with a block in it.
            ksl::ds_grid_set(c, Get(board, "grid"), 3, 4, 2);
            Set(board, "combos", ksl::array_create(c, 2, 0));
            // With the list destroyed, emptying the old log is not enough; the start has to notice
            // that it is gone and create another.
            ksl::ds_list_destroy(c, Get(game, "score_log"));
            ClearCalls();
            Set(game, "game_mode", 4);
            // Overwrites the 3 just checked before the controller steps again, so the intro pause
            // never runs between the two games.
            Set(game, "state", 2);
        }
        if (frame == 3) {
            EXPECT_EQ(Get(game, "start_level").real(), 0) << "rush";
            EXPECT_EQ(Get(game, "level").real(), 0);
            EXPECT_EQ(Count(c, obj::board_obj), 1);
            EXPECT_EQ(ksl::ds_grid_get(c, Get(board, "grid"), 3, 4).real(), 2) << "the board keeps its grids";
            EXPECT_EQ(Get(board, "combos").length(), 0);
            EXPECT_TRUE(bool(ksl::ds_exists(c, Get(game, "score_log"), 2))) << "a new score log";
            // The first game's listeners were not removed, so a start that simply added its own
            // would leave two entries here.
            EXPECT_EQ(Listeners(c, "combo"), std::vector<Strings>{combo}) << "one registration";
            EXPECT_EQ(Listeners(c, "perfect_clear"), std::vector<Strings>{perfect});
            const Value data = Get(game, "player_data");
            // The total counts both games, while the rush counter begins at 1 beside the intense
            // one.
            EXPECT_EQ(ksl::ds_map_find_value(c, data, "games_played").real(), 2);
            EXPECT_EQ(ksl::ds_map_find_value(c, data, "games_played_rush").real(), 1);
            // The first game left 5000 here, so -1 also shows that a best score is not carried
            // over from another mode.
            EXPECT_EQ(Get(game, "previous_highscore").real(), -1) << "no rush list";
            EXPECT_EQ(loadSong->calls.size(), 2u);
        }
    });
}

// Frames 2 and 3 wait behind the fade, frame 4 sees play begin, and frames 5 and 6 repeat the
// start with the tutorial on. State 6 is overwritten in each callback that finds it, so a step of
// play never runs.
TEST_F(GameStartTest, IntroPauseWaitsForTheFadeThenStartsPlay)
{
    Run(7, [&](ksl::Frame& c, int frame) {
        // A time the clock cannot give. While last_time still holds it, the waiting steps have not
        // touched the play clock; frame 4 then finds the current time in its place.
        const double kMark = -5;
        switch (frame) {
        case 1:
            Prepare(c);
            // Time stands still here: the fade holds in its first phase.
            ksl::instance_create_layer(c, 0, 0, "Transitions", obj::fade_obj);
            Set(game, "last_time", kMark);
            Set(game, "state", 3);
            break;
        case 2:
        case 3:
            EXPECT_EQ(Get(game, "state").real(), 3) << "frame " << frame;
            EXPECT_EQ(Get(game, "last_time").real(), kMark);
            EXPECT_TRUE(gameplayMusic->calls.empty());
            // Destroyed after this frame's checks, so the step before frame 4 is the first to find
            // no fade.
            if (frame == 3) ksl::instance_destroy(c, obj::fade_obj);
            break;
        case 4:
            EXPECT_EQ(Get(game, "state").real(), 6);
            EXPECT_EQ(Get(game, "last_time").real(), CurrentTime(c).real());
            EXPECT_EQ(gameplayMusic->calls.size(), 1u);
            EXPECT_EQ(Count(c, obj::tutorial_obj), 0) << "the tutorial setting is off";
            // Two games with the tutorial on: each makes one, and the second gives way to the
            // one still running.
            Call(c, "get_set_setting", 20, true);
            Set(game, "state", 3);
            break;
        case 5:
            EXPECT_EQ(Count(c, obj::tutorial_obj), 1);
            EXPECT_EQ(LayerOf(c, obj::tutorial_obj), "UI");
            Set(game, "state", 3);
            break;
        case 6:
            EXPECT_EQ(Count(c, obj::tutorial_obj), 1);
            // No board here for the new tetrad the next frame would place.
            Set(game, "state", 12);
            break;
        }
    });
}

}  // namespace
}  // namespace gametest
