// The falling tetrad, one state step per simulated frame of 1/60 s: the landing preview, spins,
// sideways moves with auto-shift, gravity, the hard drop, the lock delay and the lock, the
// order of one frame, and the end of a rush game.
#include <string>
#include <vector>

#include "game/scripts/game/game.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Events.h"
#include "tests/game/game/TetradGame.h"

using ksl::Value;

// The tests call the falling state directly, one call per simulated frame, and compare the board,
// the tetrad's cells and colours, the timers and the logged calls afterwards. A tetrad comes
// either from Spawn, which runs the new-tetrad state on an empty board, or from PutTetrad at a
// chosen cell. Since the input object does not step between these calls, each test sets the
// pressed verbs and the hold times itself. Cases share one running game, so whatever a case
// changes stays until it is set again.
KSL_DECLARE_SCRIPT(update_future_grid)

namespace gametest {
namespace {

// Positions in the input object's pressed array. A sideways step needs only kMoveLeft or
// kMoveRight; kLeft and kRight are pressed along with them in some cases.
constexpr int kLeft = 2, kRight = 3, kMoveLeft = 4, kMoveRight = 5, kHardDrop = 6, kSpinRight = 7, kSpinLeft = 8;

class FallingTetradTest : public TetradGame {
protected:
    // A new tetrad of the colours at the top of an empty board.
    void Spawn(ksl::Frame& c, std::initializer_list<int> colours = {1, 2, 3, 4})
    {
        WriteBoard(c, kEmptyBoard);
        // The given colours become the tetrad, and the queue is filled up to eight entries with
        // colour 1, so there are blocks left behind the four that are taken.
        std::vector<int> queue(colours);
        queue.resize(8, 1);
        const Value list = Game("block_queue");
        ksl::ds_list_clear(c, list);
        for (int colour : queue) ksl::ds_list_add(c, list, colour);
        // The new-tetrad state leaves the bottom block at column 3, row 26, and the game in state
        // 7. It already runs a falling step of its own, so its calls are in the log; tests that
        // count calls forget them first.
        SetGame("state", 6);
        game_state_new_tetrad(c);
    }
    // One frame of the falling state with only the verbs pressed.
    void Frame(ksl::Frame& c, std::initializer_list<int> verbs = {})
    {
        Press(c, verbs);
        game_state_falling_tetrad(c);
    }
};

TEST_F(FallingTetradTest, PreviewShowsWhereTheTetradLands)
{
    // Blocks beside the path of the middle blocks do not count; one under the bottom block does.
    const struct {
        // Rows fall two at a time, so the bottom block visits 26, 24, 22 and so on. With a block
        // at (3, 10) the last free one is 12, not 11. The blocks in columns 2 and 5 lie next to
        // the middle pair, which keeps to columns 3 and 4.
        std::vector<std::pair<int, int>> blocks;
        int landingRow;
    } cases[] = {
        {{}, 0},
        {{{2, 9}, {5, 9}, {2, 15}, {5, 15}}, 0},
        {{{3, 10}}, 12},
        {{{3, 24}}, 26},  // no free cell below: its own cells
    };
    Play([&](ksl::Frame& c) {
        for (const auto& k : cases) {
            Spawn(c);
            for (const auto& [x, y] : k.blocks) ksl::ds_grid_set(c, Grid("grid"), x, y, 4);
            // The falling state leaves grid_copy equal to grid, as the other tests check, so
            // blocks written by hand have to go into both.
            ksl::ds_grid_copy(c, Grid("grid_copy"), Grid("grid"));
            update_future_grid(c);
            const int y = k.landingRow;
            std::string expected;
            // Rows are written from 28 down to 0, as ReadBoard gives them. The preview grid holds
            // the landing tetrad alone, with dots where the board itself has walls.
            for (int row = 28; row >= 0; --row) {
                std::string line = "........";
                if (row == y) line[3] = '1';
                if (row == y + 1) line[3] = '2', line[4] = '3';
                if (row == y + 2) line[3] = '4';
                expected += line + '\n';
            }
            EXPECT_EQ(ReadBoard(c, "future_grid"), expected) << "landing row " << y;
        }
    });
}

TEST_F(FallingTetradTest, SpinsTurnTheColours)
{
    const struct {
        std::vector<int> verbs;
        int spins;
        // The colours read bottom, left, right, top. One clockwise spin of 1234 sends the bottom 1
        // to the left, the left 2 to the top, the top 4 to the right and the right 3 to the
        // bottom: 3142. Four spins come back to the start.
        const char* colours;
    } cases[] = {
        {{kSpinRight}, 1, "3142"},
        {{kSpinLeft}, 1, "2413"},
        {{kSpinRight, kSpinLeft}, 1, "3142"},  // both: clockwise
        {{kSpinRight}, 4, "1234"},
        {{kSpinLeft}, 4, "1234"},
    };
    Play([&](ksl::Frame& c) {
        for (const auto& k : cases) {
            Spawn(c);
            ForgetCalls();
            const std::string blocks = Blocks();
            for (int i = 0; i < k.spins; ++i) {
                // The verbs are pressed anew for each spin. Press empties the array first, and the
                // case's verbs are added by hand because they come in a vector, not an initializer
                // list.
                Press(c, {});
                Value pressed = Get(Value(obj::input_obj), "pressed");
                for (int verb : k.verbs) pressed[verb] = true;
                Set(Value(obj::input_obj), "pressed", pressed);
                game_state_falling_tetrad(c);
            }
            const std::string where = std::to_string(k.verbs.front()) + " x" + std::to_string(k.spins);
            EXPECT_EQ(Colours(c), k.colours) << where;
            EXPECT_EQ(Blocks(), blocks) << where;
            EXPECT_EQ(ReadBoard(c, "grid_copy"), ReadBoard(c)) << where;
            // The preview shows the turned colours.
            const std::string colours = k.colours;
            // On an empty board the tetrad lands with its bottom block at (3, 0) and its top block
            // at (3, 2), so these two cells have to show the first and the last colour.
            EXPECT_EQ(Cell(c, "future_grid", 3, 0), colours[0] - '0') << where;
            EXPECT_EQ(Cell(c, "future_grid", 3, 2), colours[3] - '0') << where;
            EXPECT_EQ(Count("play_move_audio"), size_t(k.spins)) << where;
            EXPECT_EQ(Count("movement_particle_burst"), size_t(k.spins)) << where;
        }
        // Only during the lock delay does a spin restart it.
        for (const bool slack : {false, true}) {
            // In the lock delay the spin puts slack_t from 3 back to 12 and takes one from
            // slack_count, 10 to 9. Outside it, both keep their values, so spinning in the air
            // costs nothing.
            Spawn(c);
            SetGame("slack", slack);
            SetGame("slack_t", 3);
            Frame(c, {kSpinRight});
            EXPECT_EQ(Game("slack_t").real(), slack ? 12 : 3);
            EXPECT_EQ(Game("slack_count").real(), slack ? 9 : 10);
        }
    });
}

TEST_F(FallingTetradTest, SidewaysMovesShiftTheDiamondDownALeftOrRight)
{
    Play([&](ksl::Frame& c) {
        const struct {
            std::vector<int> verbs;
            // The cells read bottom, left, right, top. A move also goes down one row, and columns
            // shift by half a cell between even and odd rows: from (3, 26) a left move keeps
            // column 3 for the bottom block and a right move gives 4, while the middle pair
            // becomes 2 and 3 or stays 3 and 4.
            const char* blocks;
            bool moved;
            double lastFallLeft;
            double offsetX;
        } cases[] = {
            {{kMoveLeft}, "(3, 25) (2, 26) (3, 26) (3, 27)", true, 1, 0},
            {{kMoveRight, kRight}, "(4, 25) (3, 26) (4, 26) (4, 27)", true, 0, 1},
            {{kMoveLeft, kMoveRight, kLeft}, "(3, 26) (3, 27) (4, 27) (3, 28)", false, 7, 0},  // no attempt at all
        };
        for (const auto& k : cases) {
            Spawn(c);
            ForgetCalls();
            // Neither direction stores 7, so finding it afterwards proves that no move was tried
            // at all, not merely that one failed.
            SetGame("last_fall_left", 7);
            Set(Value(obj::board_obj), "board_offset_x", 0);
            Press(c, {});
            Value pressed = Get(Value(obj::input_obj), "pressed");
            for (int verb : k.verbs) pressed[verb] = true;
            Set(Value(obj::input_obj), "pressed", pressed);
            game_state_falling_tetrad(c);
            EXPECT_EQ(Blocks(), k.blocks);
            EXPECT_EQ(Colours(c), "1234") << k.blocks;
            EXPECT_EQ(Game("last_fall_left").real(), k.lastFallLeft) << k.blocks;
            EXPECT_EQ(Get(Value(obj::board_obj), "board_offset_x").real(), k.offsetX) << k.blocks;
            EXPECT_EQ(Count("play_move_audio"), k.moved ? 1u : 0u) << k.blocks;
            EXPECT_EQ(Count("movement_particle_burst"), k.moved ? 1u : 0u) << k.blocks;
            EXPECT_EQ(ReadBoard(c, "grid_copy"), ReadBoard(c)) << k.blocks;
        }
        // The board holds the colours at exactly the new cells.
        Spawn(c);
        Frame(c, {kMoveLeft});
        // The first line is row 28. The moved tetrad has its top 4 in row 27, 2 and 3 in row 26
        // and its bottom 1 in row 25, and the cells it left are empty again.
        EXPECT_EQ(ReadBoard(c), Board(R"(
            ###.####
            ###4.###
            ##23.###
            ##.1..##
            #.....##
            #......#
            .......#
            ........
            .......#
            ........
            .......#
            ........
            .......#
            ........
            .......#
            ........
            .......#
            ........
            .......#
            ........
            .......#
            ........
            .......#
            #......#
            #.....##
            ##....##
            ##...###
            ###..###
            ###.####
        )"));
        // Both move verbs held past the delay: no move, both holds kept.
        Spawn(c);
        // One second is far beyond any repeat delay, so either hold alone would move the tetrad.
        // Together they cancel out, and neither is set back the way a repeat sets it back.
        SetHold(kMoveLeft, 1);
        SetHold(kMoveRight, 1);
        Frame(c);
        EXPECT_EQ(Blocks(), "(3, 26) (3, 27) (4, 27) (3, 28)");
        EXPECT_EQ(Hold(kMoveLeft), 1);
        EXPECT_EQ(Hold(kMoveRight), 1);
    });
}

TEST_F(FallingTetradTest, AFailedMoveChangesNothingButTheNudgeAndTheParticles)
{
    Play([&](ksl::Frame& c) {
        // A left move from an even row y takes the cells (x, y - 1), (x - 1, y), (x, y) and (x, y
        // + 1). From (3, 0) that needs row -1, from (1, 4) the wall cells (1, 3) and (0, 4), from
        // (3, 26) the occupied (3, 25), and from (0, 20) column -1.
        const struct {
            const char* what;
            int x, y;
            std::pair<int, int> block;  // an extra block, (-1, -1) for none
        } cases[] = {
            {"into row -1", 3, 0, {-1, -1}},
            {"into a wall", 1, 4, {-1, -1}},
            {"into a block", 3, 26, {3, 25}},
            {"off the board's side", 0, 20, {-1, -1}},
        };
        for (const auto& k : cases) {
            WriteBoard(c, kEmptyBoard);
            if (k.block.first >= 0) ksl::ds_grid_set(c, Grid("grid"), k.block.first, k.block.second, 4);
            PutTetrad(c, k.x, k.y, {1, 2, 3, 4});
            ForgetCalls();
            Set(Value(obj::board_obj), "board_offset_x", 0);
            const std::string board = ReadBoard(c), blocks = Blocks();
            Frame(c, {kMoveLeft, kLeft});
            EXPECT_EQ(ReadBoard(c), board) << k.what;
            EXPECT_EQ(ReadBoard(c, "grid_copy"), board) << k.what;
            EXPECT_EQ(Blocks(), blocks) << k.what;
            // The move is worked out in tetrad_copy, which keeps the refused cells, while the
            // tetrad itself stays as it was. If the two shared a record, a refused move would
            // shift the tetrad without its blocks.
            EXPECT_NE(Blocks("tetrad_copy"), blocks) << k.what << ": the cells tried, in a record of its own";
            EXPECT_EQ(Count("play_move_audio"), 0u) << k.what;
            EXPECT_EQ(Count("movement_particle_burst"), 1u) << k.what;
            EXPECT_EQ(Get(Value(obj::board_obj), "board_offset_x").real(), -1) << k.what;
            EXPECT_EQ(Game("last_fall_left").real(), 1) << k.what;
        }
    });
}

TEST_F(FallingTetradTest, AHeldMoveRepeatsAfterTheDelay)
{
    // The input object's hold grows by the frame time while the verb stays down.
    const struct {
        int inputMode;
        int dasSetting;  // 14 keyboard, 15 gamepad
        double das;      // sixtieths
        int moveSpeed;
        int frames;
        // At move speed 0 the interval is 8/60. The hold in frame n is (n - 1)/60, so it first
        // exceeds 8/60 in frame 10, drops to 0 and does so again in frame 19. With a delay of 6
        // and speed 5 the limit is (6 + 2)/60: frame 10 again, then the hold restarts at 6/60 and
        // reaches 9/60 in frame 13.
        std::vector<int> moveFrames;
    } cases[] = {
        {0, 14, 0, 0, 19, {1, 10, 19}},  // repeats each time hold exceeds 8/60
        {1, 15, 6, 5, 14, {1, 10, 13}},  // first after (6 + 2)/60, then every 2/60 from the delay
        {0, 14, 6, 5, 14, {1, 10, 13}},
    };
    Play([&](ksl::Frame& c) {
        for (const auto& k : cases) {
            Spawn(c);
            ForgetCalls();
            Set(Value(obj::input_obj), "mode", k.inputMode);
            SetSetting(k.dasSetting, k.das);
            SetSetting(5, k.moveSpeed);
            SetHold(kMoveRight, 0);
            std::vector<int> moves;
            for (int frame = 1; frame <= k.frames; ++frame) {
                // Done before the step and not in the first frame, where the verb is pressed and
                // the hold is still 0. From the second frame on nothing is pressed, so the moves
                // come from the hold alone.
                if (frame > 1) SetHold(kMoveRight, Hold(kMoveRight) + 1 / 60.0);
                const size_t before = Count("play_move_audio");
                Frame(c, frame == 1 ? std::initializer_list<int>{kMoveRight} : std::initializer_list<int>{});
                if (Count("play_move_audio") == before) continue;
                moves.push_back(frame);
                if (frame > 1) {
                    // A repeat sets the hold back to the delay, not to 0, so the next one waits
                    // for the move interval only. Compared with a tolerance because the hold is a
                    // sum of sixtieths.
                    EXPECT_NEAR(Hold(kMoveRight), k.das / 60, 1e-12) << "frame " << frame;
                }
            }
            EXPECT_EQ(moves, k.moveFrames) << "input mode " << k.inputMode << ", das " << k.das;
        }
    });
}

TEST_F(FallingTetradTest, AHardDropFallsACellAFrameAndLocksAtTheBottom)
{
    Play([&](ksl::Frame& c) {
        Spawn(c);
        ForgetCalls();
        // Starts at 5, not 0, to show that the drop adds to the turn's score and does not replace
        // it.
        SetGame("turn_scored", 5);
        Set(Value(obj::board_obj), "board_offset_y", 0.5);
        Frame(c, {kHardDrop});
        EXPECT_EQ(Row(), 24);
        EXPECT_EQ(Get(Value(obj::board_obj), "board_offset_y").real(), 1) << "min(0.5 + 1, 1)";
        // These are the four cells the tetrad has just left, bottom block at row 26.
        for (const auto& [x, y] : {std::pair{3, 26}, {3, 27}, {4, 27}, {3, 28}})
            EXPECT_DOUBLE_EQ(Cell(c, "automata_grid", x, y), -45 / 60.0) << x << ", " << y;
        // A second press changes nothing.
        Set(Value(obj::board_obj), "board_offset_y", -3);
        // The offset is set to -3 by hand; a drop started anew would raise it to -2 and play the
        // move sound a second time.
        Frame(c, {kHardDrop});
        EXPECT_EQ(Get(Value(obj::board_obj), "board_offset_y").real(), -3);
        EXPECT_EQ(Count("play_move_audio"), 1u);
        // The bottom block is at 24 after frame 1 and falls two rows a frame, so it reaches row 0
        // in frame 13 with the state still 7. Frame 14 finds no room below and locks.
        for (int frame = 3; frame <= 13; ++frame) Frame(c);
        EXPECT_EQ(Blocks(), "(3, 0) (3, 1) (4, 1) (3, 2)");
        EXPECT_EQ(Game("state").real(), 7);
        EXPECT_EQ(Count("play_drop_audio"), 0u);
        Frame(c);
        EXPECT_EQ(Game("state").real(), 8) << "locked in the 14th frame";
        // One point for each pass of the drop: 13 falls from row 26 to row 0, and the pass that
        // locks.
        EXPECT_EQ(Game("turn_scored").real(), 5 + 14);
        EXPECT_EQ(Count("play_drop_audio"), 1u);
        EXPECT_FALSE(Game("dropping").real() > 0.5);
        EXPECT_EQ(Game("drop_timer").real(), 1);
        EXPECT_EQ(Game("slack_t").real(), 12);
        std::string cleared;
        // The lock wipes the preview, so its 29 rows have to be dots alone.
        for (int row = 0; row < 29; ++row) cleared += "........\n";
        EXPECT_EQ(ReadBoard(c, "future_grid"), cleared);
        EXPECT_EQ(ReadBoard(c, "grid_copy"), ReadBoard(c));
        for (const auto& [x, y] : {std::pair{3, 0}, {3, 1}, {4, 1}, {3, 2}})
            EXPECT_EQ(Cell(c, "automata_grid", x, y), 2) << x << ", " << y;
        EXPECT_EQ(Cell(c, "grid", 3, 0), 1);
        EXPECT_EQ(Cell(c, "grid", 3, 2), 4);
        // From a board offset below 0 the nudge adds 1.
        Spawn(c);
        // The nudge is min(offset + 1, 1), here min(-2, 1) = -2. The earlier start from 0.5 met
        // the upper bound instead.
        Set(Value(obj::board_obj), "board_offset_y", -3);
        Frame(c, {kHardDrop});
        EXPECT_EQ(Get(Value(obj::board_obj), "board_offset_y").real(), -2);
        // The impossible mode drops up to 16 passes a frame; the lock ends them.
        Spawn(c);
        // Up to 16 passes fit in one frame here, and the drop needs 14, so a single call takes the
        // tetrad from the top to the lock. The count of spins for the next lock delay is 4 in this
        // mode, against 10 before.
        SetGame("game_mode", 5);
        SetGame("turn_scored", 0);
        Frame(c, {kHardDrop});
        EXPECT_EQ(Game("state").real(), 8);
        EXPECT_EQ(Game("turn_scored").real(), 14);
        EXPECT_EQ(Game("slack_count").real(), 4);
    });
}

TEST_F(FallingTetradTest, GravityFollowsTheLevel)
{
    Play([&](ksl::Frame& c) {
        // Level 0: a cell a second.
        Spawn(c);
        std::vector<int> falls;
        for (int frame = 1; frame <= 120; ++frame) {
            const int row = Row();
            Frame(c);
            if (Row() != row) falls.push_back(frame);
        }
        EXPECT_EQ(falls, (std::vector<int>{60, 120}));
        // The timer after a gravity step, by mode and level.
        const struct {
            // In mode 0 the level picks the entry of fall_spd: level 5 gives 30/60, and level 30
            // lies past the 17 entries and gets the last, 0. Mode 5 reaches 1/60 at level 3
            // already.
            int mode;
            double level;
            double timer;
        } cases[] = {
            {0, 0, 1}, {0, 5, 30 / 60.0}, {0, 30, 0}, {5, 3, 1 / 60.0}, {5, 16, 0}, {5, 40, 0},
        };
        for (const auto& k : cases) {
            Spawn(c);
            SetGame("game_mode", k.mode);
            SetGame("level", k.level);
            // An expired timer makes the very next frame take a gravity step, so the value it is
            // reloaded with can be read at once. Even where that value is 0, the frame drops one
            // cell only, from row 26 to 24.
            SetGame("drop_timer", 0);
            Frame(c);
            EXPECT_EQ(Row(), 24) << "mode " << k.mode << ", level " << k.level;
            EXPECT_DOUBLE_EQ(Game("drop_timer").real(), k.timer) << "mode " << k.mode << ", level " << k.level;
        }
        // One pass per whole sixtieth of the frame, at least one.
        for (const auto& [deltaT, row] : {std::pair{0.05, 20}, {0.06, 20}, {0.01, 24}}) {
            // A frame of 0.05 s holds three sixtieths, so three passes take row 26 to 20. 0.06 s
            // holds 3.6, cut down to three as well, and 0.01 s holds 0.6, raised to one pass.
            Spawn(c);
            // The cases above end in mode 5 at level 40, so mode and level are set back here.
            SetGame("game_mode", 0);
            SetGame("level", 0);
            SetGame("delta_t", deltaT);
            SetGame("drop_timer", 0);
            Frame(c);
            EXPECT_EQ(Row(), row) << "a frame of " << deltaT << " s";
        }
        SetGame("delta_t", 1 / 60.0);
        // Relaxed: no gravity, no lock.
        Spawn(c);
        SetGame("game_mode", 3);
        // Five seconds, in which level 0 would otherwise fall five cells. The drop timer is still
        // 1 at the end, so in this mode it does not even count down.
        for (int frame = 0; frame < 300; ++frame) Frame(c);
        EXPECT_EQ(Row(), 26);
        EXPECT_EQ(Game("state").real(), 7);
        EXPECT_EQ(Game("drop_timer").real(), 1);
        SetGame("game_mode", 0);
    });
}

TEST_F(FallingTetradTest, TheLockDelayEndsAfterTwelveFramesOrTenSpins)
{
    const struct {
        bool spin;
        // The spin comes before gravity within a frame, so the one in frame 1 precedes the lock
        // delay and costs nothing. Frames 2 to 11 hold the ten spins that use up slack_count, and
        // the tenth locks although each one had restarted the timer.
        int lockFrame;
    } cases[] = {
        {false, 13},  // the 13th failed attempt, 12 frames after the first
        {true, 11},   // the 10th spin in the delay comes in frame 11
    };
    Play([&](ksl::Frame& c) {
        for (const auto& k : cases) {
            WriteBoard(c, kEmptyBoard);
            // The bottom block already rests on row 0 and the drop timer is expired, so the first
            // frame fails to fall and starts the lock delay.
            PutTetrad(c, 3, 0, {1, 2, 3, 4});
            SetGame("drop_timer", 0);
            int frame = 0;
            // The bound of 100 frames turns a tetrad that never locks into a failed comparison
            // instead of an endless loop.
            while (Game("state").real() == 7 && frame < 100) {
                ++frame;
                Frame(c, k.spin ? std::initializer_list<int>{kSpinRight} : std::initializer_list<int>{});
                if (frame == 1) {
                    EXPECT_TRUE(Game("slack").real() > 0.5);
                }
            }
            EXPECT_EQ(frame, k.lockFrame) << (k.spin ? "spinning" : "still");
            EXPECT_EQ(Game("state").real(), 8);
            EXPECT_FALSE(Game("slack").real() > 0.5);
        }
    });
}

TEST_F(FallingTetradTest, OneFrameSpinsThenMovesAndAPausedFrameDoesNothing)
{
    Play([&](ksl::Frame& c) {
        Spawn(c);
        // The cells are those of a right move and the colours those of a clockwise spin, so both
        // verbs take effect in one frame and neither swallows the other.
        Frame(c, {kSpinRight, kMoveRight});
        EXPECT_EQ(Blocks(), "(4, 25) (3, 26) (4, 26) (4, 27)");
        EXPECT_EQ(Colours(c), "3142");
        EXPECT_EQ(Count("update_timer"), 2u) << "the spawn's step and this frame";

        const std::string board = ReadBoard(c), blocks = Blocks();
        const double timer = Game("drop_timer").real();
        ForgetCalls();
        // The verbs of the paused frame would spin, move and drop the tetrad if the state read
        // them; the pause check has to come before the input, the timer and gravity.
        PauseNow(c);
        Frame(c, {kSpinLeft, kMoveLeft, kHardDrop});
        EXPECT_EQ(ReadBoard(c), board);
        EXPECT_EQ(Blocks(), blocks);
        EXPECT_EQ(Game("drop_timer").real(), timer);
        EXPECT_FALSE(Game("dropping").real() > 0.5);
        EXPECT_EQ(Count("pause_gameplay"), 1u);
        EXPECT_EQ(Count("update_timer"), 0u);
    });
}

TEST_F(FallingTetradTest, RushEndsOnTimeWhenNoTetradLocks)
{
    const struct {
        int mode;
        double time;
        bool lock;
        // The limit is 120000 and counts as reached at exactly that value. A frame in which a
        // tetrad locks goes on to state 8 even past the limit, and modes 0 and 1 do not end by
        // time. The ending case has to stay last: its card remains in the room, and the other
        // cases expect none.
        bool ends;
    } cases[] = {
        {4, 119999, false, false}, {4, 130000, true, false}, {0, 130000, false, false},
        {1, 130000, false, false}, {4, 120000, false, true},
    };
    Play([&](ksl::Frame& c) {
        for (const auto& k : cases) {
            ForgetCalls();
            WriteBoard(c, kEmptyBoard);
            // At row 0 the hard drop finds no room and locks within the one frame; at row 20 the
            // tetrad stays in the air.
            PutTetrad(c, 3, k.lock ? 0 : 20, {1, 2, 3, 4});
            SetGame("game_mode", k.mode);
            Value stats = Game("game_stats");
            // Entry 0 is the time compared with the limit, and entry 2 is the number that rush_end
            // is sent with, 4321.
            stats[0] = k.time;
            stats[2] = 4321;
            SetGame("game_stats", stats);
            Set(Value(obj::audio_obj), "state", 0);
            Frame(c, k.lock ? std::initializer_list<int>{kHardDrop} : std::initializer_list<int>{});
            const std::string where = "mode " + std::to_string(k.mode) + ", " + std::to_string(k.time);
            EXPECT_EQ(Events(), k.ends ? (std::vector<std::string>{"game_end", "rush_end 4321"}) : std::vector<std::string>{})
                << where;
            EXPECT_EQ(Game("state").real(), k.ends ? 4 : k.lock ? 8 : 7) << where;
            EXPECT_EQ(Count("record_score"), k.ends ? 1u : 0u) << where;
            EXPECT_EQ(Get(Value(obj::audio_obj), "state").real(), k.ends ? 4 : 0) << where;
            EXPECT_EQ(ksl::instance_number(c, obj::gameover_obj).real(), k.ends ? 1 : 0) << where;
            if (k.ends) {
                EXPECT_TRUE(Get(Value(obj::gameover_obj), "success").real() > 0.5);
                // The card has to be self for its built-in layer to be read. It gives a layer id,
                // so the layer named "UI" is looked up in the room for comparison.
                for (auto _ : ksl::With(c, Value(obj::gameover_obj)))
                    EXPECT_EQ(game::BuiltinVariable(c, "layer").i32(), Layer_FindByName(g_CurrentRoom, "UI")->id);
                EXPECT_TRUE(Game("score_recorded").real() > 0.5);
            }
        }
        // A second end finds the card and makes no other.
        ForgetCalls();
        // The time in game_stats is still 120000 from the last case, so one more frame ends the
        // game again: record_score is called once more, but the count of cards stays at 1.
        SetGame("game_mode", 4);
        PutTetrad(c, 3, 20, {1, 2, 3, 4});
        Frame(c);
        EXPECT_EQ(Count("record_score"), 1u);
        EXPECT_EQ(ksl::instance_number(c, obj::gameover_obj).real(), 1);
    });
}

TEST_F(FallingTetradTest, TheSoundTestRunsEveryFrameItIsOn)
{
    Play([&](ksl::Frame& c) {
        for (const int mode : {0, 4}) {
            Spawn(c);
            ForgetCalls();
            SetGame("game_mode", mode);
            // One frame with setting 12 off and two with it on. A count of 2 rules out both a call
            // while it is off and one made only when the setting changes.
            SetSetting(12, false);
            Frame(c);
            SetSetting(12, true);
            Frame(c);
            Frame(c);
            EXPECT_EQ(Count("perform_soundtest"), 2u) << "mode " << mode;
        }
    });
}

}  // namespace
}  // namespace gametest
