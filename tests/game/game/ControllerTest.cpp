// The game controller: what its Create leaves, the volume and full screen it asks for, the
// order of "game_end" listeners, and its frames: Begin Step, then one state script per Step.
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/GameHarness.h"
#include "game/scripts/game/game.h"
#include "tests/game/game/ControllerGame.h"
#include "tests/game/util/GameEntries.h"

using ksl::Value;

// The tests place the real controller in a simulated room, run a few frames and read back what it
// left: its fields, the calls the fixture's recording stubs caught, and the listener list of the
// event bus. The callback given to Run comes after the Steps of its frame, so in frame 1 it sees
// the result of both Create and one state script. The dispatch test swaps the state table and the
// screen check for the logging scripts below, which share one log with the callback, so that the
// order within a frame can be read from it.
KSL_VAR(check_screen_ratio)
KSL_VAR(rotate)
KSL_VAR(check_mode_unlocks)


namespace {
// Filled by the scripts below and by the test's callback. It outlives a test, so a test that reads
// it clears it before its Run.
std::vector<std::string> g_log;
// Written in the probe's Create and compared after the Run, since an expectation has no place
// inside an object event.
double g_createDeltaT = 0;
}  // namespace

// An object placed after the controller: its Create sees what the controller's left.
KSL_OBJECT_EVENT(ctrltest_probe, Create, 0) { g_createDeltaT = Value(game::Controller(v::delta_t)).real(); }

KSL_SCRIPT(ctrltest_check_screen_ratio)
{
    g_log.push_back("check_screen_ratio");
    return {};
}
// State scripts of the test: each notes itself and stores the next state.
KSL_SCRIPT(ctrltest_state_a)
{
    // The two scripts point at each other's index, 0 to 1 and 1 to 0. If a Step looked the state
    // up again after running a script, both letters would land in the same frame.
    g_log.push_back("a");
    c.self()[v::state] = 1;
    return {};
}
KSL_SCRIPT(ctrltest_state_b)
{
    g_log.push_back("b");
    c.self()[v::state] = 0;
    return {};
}

namespace gametest {
namespace {

using ControllerTest = ControllerGame;

TEST_F(ControllerTest, CreateSetsUpTheSharedData)
{
    PlaceController();
    Run(1, [&](ksl::Frame& c, int) {
        const Value game = obj::game_obj;
        EXPECT_EQ(Get(game, "game_version").str(), "1.4.0.0s");
        EXPECT_EQ(Get(game, "width").real(), 320);
        EXPECT_EQ(Get(game, "height").real(), 180);
        EXPECT_EQ(Get(game, "game_mode").real(), 1);
        EXPECT_EQ(Get(game, "game_mode_save_names").str(),
                  "[ \"marathon\",\"endless\",\"intense\",\"relaxed\",\"rush\",\"impossible\" ]");
        EXPECT_EQ(Get(game, "states").length(), 13);
        EXPECT_EQ(Get(game, "game_stats").length(), 8);
        // The tables hold the doubles nearest k/60.
        const struct {
            // The numbers are sixtieths of a second: 45 stands for 45 / 60.0 = 0.75.
            const char* table;
            std::vector<int> frames;
        } tables[] = {
            {"fall_spd", {60, 50, 45, 40, 35, 30, 25, 20, 15, 10, 8, 6, 4, 3, 2, 1, 0}},
            {"move_spd", {8, 6, 5, 4, 3, 2}},
            {"impossible_drop_timer", {50, 45, 40, 36, 34, 32, 30, 28, 26, 24, 22, 21, 20, 18, 15, 14, 13}},
        };
        // The comparison is exact, not near: a table typed with shortened decimals would fail here
        // even though it plays the same. The length is asserted first, because the inner loop
        // indexes the game's table by the length of the expected one.
        for (const auto& t : tables) {
            const Value table = Get(game, t.table);
            ASSERT_EQ(table.length(), int(t.frames.size())) << t.table;
            for (size_t i = 0; i < t.frames.size(); ++i)
                EXPECT_EQ(Value(table[int(i)]).real(), t.frames[i] / 60.0) << t.table << "[" << i << "]";
        }
        // Literals at the ends of the tables, 60/60, 2/60 and 13/60, which do not depend on the
        // division used in the loop above.
        EXPECT_EQ(Value(Get(game, "fall_spd")[0]).real(), 1);
        EXPECT_EQ(Value(Get(game, "move_spd")[5]).real(), 0.03333333333333333);
        EXPECT_EQ(Value(Get(game, "impossible_drop_timer")[16]).real(), 0.21666666666666667);
        // Three each of 1-4, the queue a separate list in the same order.
        const Value deck = Get(game, "block_deck"), queue = Get(game, "block_queue");
        // A list's value is its id, so unequal numbers mean two lists; one shared list would lose
        // deck entries as the queue is used up.
        EXPECT_NE(deck.real(), queue.real());
        ASSERT_EQ(ksl::ds_list_size(c, deck).real(), 12);
        // Indexed directly by colour, 1 to 4, with entry 0 unused. The range is asserted before
        // counting, as any other colour would write outside the array.
        int counts[5] = {};
        for (int i = 0; i < 12; ++i) {
            const int colour = ksl::ds_list_find_value(c, deck, i).i32();
            ASSERT_TRUE(colour >= 1 && colour <= 4);
            ++counts[colour];
            EXPECT_EQ(ksl::ds_list_find_value(c, queue, i).i32(), colour) << "entry " << i;
        }
        // The range from counts + 1 up to counts + 5 is the four colour counts, and each has to be
        // 3, which makes up the 12 entries.
        EXPECT_EQ(std::vector<int>(counts + 1, counts + 5), std::vector<int>(4, 3));
        // A new array equal to color.
        const Value color = Get(game, "color"), preview = Get(game, "palette_preview");
        // Equal text shows equal contents only and would also hold for one array under two names,
        // which is why an entry of the preview is overwritten next and color read again.
        EXPECT_EQ(preview.str(), color.str());
        Value(Get(game, "palette_preview"))[0] = -1;
        EXPECT_NE(Value(Get(game, "color")[0]).real(), -1) << "the preview is not color itself";
        EXPECT_EQ(Value(Get(game, "font")[1]).real(), 2);
        EXPECT_EQ(Value(Get(game, "font")[2]).real(), 3);
    });
    }

TEST_F(ControllerTest, FirstStartAndVolumeSetTheWindowAndGain)
{
    // No settings file: full screen, full gain, no rotation.
    PlaceController();
    Run(1, [&](ksl::Frame&, int) {
        EXPECT_EQ(Value(ksl::at(Value(Get(Value(obj::game_obj), "screen_area")), v::rotate)).real(), 0);
    });
    // The recorders keep their calls after the Run has ended. The count is asserted before the
    // first call is read, and it also rules out a second switch of the window. Arguments are kept
    // as text, hence "1" for true.
    ASSERT_EQ(fullscreen->calls.size(), 1u);
    EXPECT_EQ(fullscreen->calls[0].args, std::vector<std::string>{"1"});
    ASSERT_EQ(gain->calls.size(), 1u);
    EXPECT_EQ(gain->calls[0].args, (std::vector<std::string>{"0", "1"}));
}

TEST_F(ControllerTest, VolumeIsCubedIntoTheMasterGain)
{
    // The file has to exist before the Run, because the controller's Create loads the settings and
    // asks for the window and the gain in the same event.
    WriteSettings("game_volume=\"0.5\"\nfullscreen=\"0\"\n");
    PlaceController();
    Run(1);
    ASSERT_EQ(gain->calls.size(), 1u);
    EXPECT_EQ(gain->calls[0].args, (std::vector<std::string>{"0", "0.12"})) << "0.5 cubed, 0.125, printed to two places";
    EXPECT_EQ(fullscreen->calls[0].args, std::vector<std::string>{"0"});
}

TEST_F(ControllerTest, GameEndRunsTheCompanionsListenersFirst)
{
    const int32_t controller = PlaceController();
    Run(1, [&](ksl::Frame& c, int) {
        const Value map = Get(Value(obj::event_manager_obj), "event_map");
        const Value list = ksl::ds_map_find_value(c, map, "game_end");
        // Three entries: two from the companion, which Create makes before it adds its own
        // listeners, then the controller's. The bus keeps the order of adding, so moving that
        // instance creation below the add_listener calls would change this list.
        ASSERT_EQ(ksl::ds_list_size(c, list).real(), 3);
        // An entry is an array of the listening instance's id and the index of the script to run.
        const Value last = ksl::ds_list_find_value(c, list, 2);
        EXPECT_EQ(Value(last[0]).real(), controller);
        EXPECT_EQ(Value(last[1]).real(), ksl::method_get_index(c, c.global()[v::check_mode_unlocks]).real());
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(Value(ksl::ds_list_find_value(c, list, i)[0]).real(), ksl::instance_find(c, obj::steam_obj, 0).real());
    });
}

TEST_F(ControllerTest, EachFrameRunsBeginStepThenOneStateScript)
{
    PlaceController();
    // The probe is placed through kObjectCount, not through AddObject's result, so it relies on
    // being the first object added after the game's own.
    AddObject("ctrltest_probe");
    Place(game::kObjectCount);
    g_log.clear();
    Run(3, [&](ksl::Frame& c, int frame) {
        const Value game = obj::game_obj;
        // The built-in counts microseconds; dividing by a million gives the seconds that delta_t
        // holds.
        EXPECT_EQ(Get(game, "delta_t").real(), game::BuiltinVariable(c, "delta_time").real() / 1000000)
            << "frame " << frame;
        if (frame == 1) {
            EXPECT_EQ(Get(game, "state").real(), 1) << "the title start ran in the first frame";
            EXPECT_EQ(Get(game, "prev_state").real(), 0);
            // The title start has moved the state on to 1, so it is put back to 0 for the
            // two-entry table to begin with script a. The replacements take effect from frame 2,
            // which is why the log opens with a bare "end 1".
            Set(game, "state", 0);
            Value states = ksl::CallNamed<"@@NewKSLArray@@">(c);
            states[0] = ksl_code_ctrltest_state_a.functionId();
            states[1] = ksl_code_ctrltest_state_b.functionId();
            Set(game, "states", states);
            c.global()[v::check_screen_ratio] = c.method(ksl_Script_ctrltest_check_screen_ratio);
        }
        // Thirteen valid entries and the state 13, one past the last index. The Step event is
        // called by hand with the controller as self, inside a Try, so the error reaches the test
        // as text and does not stop the run; the state is then put back into range.
        if (frame == 3) {
            // A state past the thirteen: the Step event's read fails.
            Set(game, "states", ksl::array_create(c, 13, ksl_code_ctrltest_state_a.functionId()));
            Set(game, "state", 13);
            std::string error;
            ksl::Try(
                c, [&] { for (auto _ : ksl::With(c, game)) ksl_Object_game_obj_Step_0(c.selfInstance(), c.otherInstance()); },
                [&](const Value& e) { error = e.str(); });
            EXPECT_NE(error.find("index out of bounds request 13 maximum size is 13"), std::string::npos) << error;
            Set(game, "state", 0);
        }
        g_log.push_back("end " + std::to_string(frame));
    });
    EXPECT_EQ(g_createDeltaT, 0.016666666666666666) << "Create's frame time, before any Begin Step";
    // Frame 2 runs a, which stores 1; frame 3 runs b. The forced Step of frame 3 fails while
    // reading the table, before any script is called, and so adds no letter.
    EXPECT_EQ(g_log, (std::vector<std::string>{"end 1", "check_screen_ratio", "a", "end 2", "check_screen_ratio", "b",
                                               "end 3"}))
        << "Begin Step before Step; a state stored by a script runs from the next frame, one per Step";
}

}  // namespace
}  // namespace gametest
