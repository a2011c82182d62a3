// The board's Step: the ripple automaton, the eased displacement, the pause and the relaxed
// mode, the combo pop-ups and the frame colour.
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/board/BoardGame.h"

using ksl::Value;

KSL_VAR(Reset)
KSL_VAR(Update)
KSL_VAR(Flash)
KSL_VAR(boardtest_hud)

namespace gametest {
namespace {

using Cells = std::map<std::pair<int, int>, double>;

// The cells of a grid that are not 0.
Cells NonZero(ksl::Frame& c, const Value& grid)
{
    Cells out;
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 8; ++x) {
            const double cell = ksl::ds_grid_get(c, grid, x, y).real();
            if (cell != 0) out[{x, y}] = cell;
        }
    return out;
}

double Largest(ksl::Frame& c, const Value& grid)
{
    double largest = 0;
    for (const auto& [at, value] : NonZero(c, grid)) largest = std::max(largest, std::fabs(value));
    return largest;
}

class BoardStepTest : public BoardGame {
protected:
    // One step that ticks: the timer is run down first.
    void Tick(ksl::Frame& c)
    {
        Set(board, "automata_tick", 0);
        Step(c);
    }
    void Impulse(ksl::Frame& c, int x, int y, double value) { ksl::ds_grid_set(c, Grid("automata_grid"), x, y, value); }
};

TEST_F(BoardStepTest, TheRippleSpreadsAndFades)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeBoard(c);
        Impulse(c, 3, 14, 100);
        Tick(c);
        EXPECT_EQ(NonZero(c, Grid("automata_grid")), (Cells{{{3, 13}, 37.5}, {{4, 13}, 37.5}, {{3, 15}, 37.5}, {{4, 15}, 37.5}}));
        EXPECT_EQ(NonZero(c, Grid("automata_grid_copy")), (Cells{{{3, 14}, 100}}));
        Tick(c);
        EXPECT_EQ(NonZero(c, Grid("automata_grid")),
                  (Cells{{{3, 14}, -18.75},
                         {{3, 12}, 28.125},
                         {{2, 14}, 28.125},
                         {{4, 14}, 28.125},
                         {{3, 16}, 28.125},
                         {{2, 12}, 14.0625},
                         {{4, 12}, 14.0625},
                         {{2, 16}, 14.0625},
                         {{4, 16}, 14.0625}}));
        // The drawing clamps at 1: the wave keeps a cell there up to the 24th tick.
        std::vector<double> largest(3, 0);  // by tick number
        for (int tick = 3; tick <= 55; ++tick) {
            Tick(c);
            largest.push_back(Largest(c, Grid("automata_grid")));
        }
        EXPECT_LT(largest[22], 1);
        EXPECT_LT(largest[23], 1);
        EXPECT_NEAR(largest[24], 1.018, 0.0005);
        for (int tick = 25; tick <= 55; ++tick) EXPECT_LT(largest[size_t(tick)], 1) << "tick " << tick;
        EXPECT_LT(largest[55], 0.01);

        // Outside the region an impulse feeds its neighbours and is gone itself.
        ksl::ds_grid_clear(c, Grid("automata_grid"), 0);
        ksl::ds_grid_clear(c, Grid("automata_grid_copy"), 0);
        Impulse(c, 0, 4, 100);
        Tick(c);
        EXPECT_EQ(NonZero(c, Grid("automata_grid")), (Cells{{{1, 5}, 37.5}}));
    });
}

TEST_F(BoardStepTest, TicksComeAtFifteenOrSixteenASecondWhateverTheFrameTime)
{
    const struct {
        double dt;
        std::vector<int> ticks;  // of the first 20 steps, from 1
    } cases[] = {
        {1 / 60.0, {1, 5, 9, 13, 17}},
        {1 / 30.0, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}},
        {1 / 144.0, {1, 10, 19}},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            MakeBoard(c, k.dt);
            std::vector<int> ticks;
            for (int step = 1; step <= 20; ++step) {
                const double before = Get(board, "automata_grid").real();
                Step(c);
                if (Get(board, "automata_grid").real() != before) ticks.push_back(step);
            }
            EXPECT_EQ(ticks, k.ticks) << "dt " << k.dt;
            ksl::instance_destroy(c, board);
        }
    });
}

TEST_F(BoardStepTest, OffsetsEaseBackAndPauseOrRelaxedModeHoldWhatTheyShould)
{
    Run(1, [&](ksl::Frame& c, int) {
        // An offset of 2 loses the same share each step, whatever the frame time.
        for (const double dt : {1 / 60.0, 1 / 30.0}) {
            MakeBoard(c, dt);
            Set(board, "board_offset_x", 2);
            Set(board, "board_offset_y", -2);
            for (int n = 1; n <= 3; ++n) {
                Step(c);
                EXPECT_NEAR(Get(board, "board_offset_x").real(), 2 * std::pow(0.916, n), 1e-12);
                EXPECT_NEAR(Get(board, "board_offset_y").real(), -2 * std::pow(0.916, n), 1e-12);
            }
            ksl::instance_destroy(c, board);
        }

        // What each mode leaves moving: offsets, ripple timer, a polygon, a pop-up.
        Recorder& hud = Rebind(c, "boardtest_hud");
        const struct {
            const char* what;
            bool paused;
            int mode;
            bool moves, hudAndPopups;
        } cases[] = {{"paused", true, 0, false, false}, {"relaxed", false, 3, true, false}, {"marathon", false, 0, true, true}};
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            MakeBoard(c, 1 / 60.0, k.mode);
            Set(board, "UpdateTextValues", c.global()[v::boardtest_hud]);
            hud.calls.clear();
            ksl::callMember(c, Value(Get(board, "bg_geometry"))[0], v::Reset, 96, 0, 60, 0, 2, 2, 1, 3);
            ksl::call(c, Get(board, "AddCombo"), "a", "b");
            Set(board, "board_offset_x", 2);
            Set(board, "paused", k.paused);
            Step(c);
            EXPECT_EQ(Get(board, "board_offset_x").real() != 2, k.moves);
            EXPECT_EQ(Get(board, "automata_tick").real() != 0, k.moves);
            EXPECT_EQ(Get(Value(Get(board, "bg_geometry"))[0], "rotation").real() != 0, k.moves);
            EXPECT_EQ(Get(Value(Get(board, "combos"))[0], "life").real() != 1, k.hudAndPopups);
            EXPECT_EQ(hud.calls.size(), k.hudAndPopups ? 1u : 0u);
            ksl::instance_destroy(c, board);
        }
    });
}

TEST_F(BoardStepTest, PopUpsRiseFadeAndTakeTurns)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeBoard(c);
        auto add = [&] { ksl::call(c, Get(board, "AddCombo"), "x", "y"); };
        // A copy of the element: a reference into the temporary array would dangle.
        auto combo = [&](int i) -> Value { return Value(Get(board, "combos"))[i]; };
        auto life = [&](int i) { return Get(combo(i), "life").real(); };
        auto count = [&] { return ksl::array_length(c, Get(board, "combos")).i32(); };

        // One pop-up lives 240 steps of 1/60 s.
        add();
        Step(c);
        EXPECT_DOUBLE_EQ(life(0), 1 - 1 / 240.0);
        int steps = 1;
        while (count() > 0 && steps < 300) {
            Step(c);
            ++steps;
        }
        EXPECT_EQ(steps, 240);
        EXPECT_EQ(Get(board, "combo_len").real(), 0);

        // Two in one step: the newer plays, the older waits invisible while above 1.
        add();
        add();
        Step(c);
        EXPECT_DOUBLE_EQ(life(1), 1 - 1 / 240.0);
        EXPECT_DOUBLE_EQ(life(0), 1.3 - 1 / 240.0);
        EXPECT_EQ(Get(combo(0), "a").real(), 0);
        EXPECT_EQ(Get(combo(0), "y_0").real(), 108) << "no rise while waiting";
        Set(board, "combos", ksl::array_create(c, 0, 0));

        // Three in one step: the middle one waits, the oldest plays with the newest.
        add();
        add();
        add();
        Step(c);
        EXPECT_DOUBLE_EQ(life(2), 1 - 1 / 240.0);
        EXPECT_DOUBLE_EQ(life(1), 1.3 - 1 / 240.0);
        EXPECT_DOUBLE_EQ(life(0), 1 - 1 / 240.0);
        Set(board, "combos", ksl::array_create(c, 0, 0));

        // At life 0.4: opacity 0.5, risen 40.32 pixels above the base line 108.
        add();
        Set(combo(0), "life", 0.4);
        Step(c);
        EXPECT_DOUBLE_EQ(Get(combo(0), "a").real(), 0.5);
        EXPECT_NEAR(Get(combo(0), "y_0").real(), 108 - 40.32, 1e-9);
        EXPECT_NEAR(Get(combo(0), "y_1").real(), 116 - 40.32, 1e-9);

        // The column stands right of the wider score text, at least 32 pixels out.
        const struct {
            double score, title, x;
        } columns[] = {{40, 20, 244}, {20, 27, 232}};
        for (const auto& k : columns) {
            Set(board, "score_width", k.score);
            Set(board, "txt_title_score_width", k.title);
            Step(c);
            EXPECT_EQ(Get(board, "combo_x").real(), k.x);
        }
    });
}

TEST_F(BoardStepTest, TheFrameFlashesWithTheGamesProgress)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeBoard(c);
        Recorder& progress = Rebind(c, "get_game_progress");
        const Value frame = Get(board, "frame_color");
        auto flash = [&] { ksl::callMember(c, frame, v::Flash); };
        auto update = [&](double dt) { ksl::callMember(c, frame, v::Update, dt); };
        auto state = [&] {
            return Get(frame, "tint").str() + " " + Get(frame, "t").str() + " " + Get(frame, "alpha").str();
        };
        auto boardColors = [&](bool on) {
            Value settings = ksl::array_create(c, 23, 0);
            settings[22] = on;
            Set(Value(game), "user_settings", settings);
        };

        // Setting off: at rest, and a flash does nothing.
        progress.answer = 1;
        Step(c);
        EXPECT_EQ(state(), "1 0 0.75");
        EXPECT_EQ(Get(frame, "col").real(), 0x222222);
        flash();
        EXPECT_EQ(state(), "1 0 0.75");

        boardColors(true);
        const struct {
            double progress, t;
        } strengths[] = {{4.9 / 15, 0}, {5 / 15.0, 0.5}, {10 / 15.0, 1}, {3, 1}};
        for (const auto& k : strengths) {
            update(1);
            progress.answer = k.progress;
            flash();
            EXPECT_DOUBLE_EQ(Get(frame, "t").real(), k.t) << "progress " << k.progress;
            EXPECT_EQ(Get(frame, "tint").real() != 1, k.t > 0);
        }
        // A flash of 1 fades linearly and rests after a second.
        EXPECT_DOUBLE_EQ(Get(frame, "alpha").real(), 1);
        update(0.5);
        EXPECT_DOUBLE_EQ(Get(frame, "alpha").real(), 0.875);
        update(0.5);
        EXPECT_EQ(state(), "1 0 0.75");

        // A new tint differs from the fading one, unless five draws all hit it.
        ksl::random_set_seed(c, 11);
        for (int i = 0; i < 50; ++i) {
            const double before = Get(frame, "tint").real();
            flash();
            EXPECT_NE(Get(frame, "tint").real(), before);
        }
        Recorder& draws = ReplaceBuiltin("irandom_range");
        draws.answer = Get(frame, "tint");
        flash();
        EXPECT_EQ(draws.calls.size(), 5u);
        EXPECT_EQ(Get(frame, "tint").real(), draws.answer.real());

        // The setting turned off mid-flash, or a new palette at rest, shows on the next step.
        boardColors(false);
        Step(c);
        EXPECT_EQ(state(), "1 0 0.75");
        Value palette = ksl::array_create(c, 6, 0x0a0b0c);
        Set(Value(game), "color", palette);
        Step(c);
        EXPECT_EQ(Get(frame, "col").real(), 0x0a0b0c);
    });
}

TEST_F(BoardStepTest, ThroughTheRunnerTheTwoTicksAfterAnImpulse)
{
    // The board steps every frame from the one after it is made: its ticks come every 4th.
    gameAssets = true;  // and draws the game's sprites
    frameMicros = 16667;  // the light controller's Begin Step reads the frame time
    std::vector<Cells> logged;
    Run(12, [&](ksl::Frame& c, int frame) {
        if (frame == 1) MakeBoard(c);
        if (frame == 2) {
            Impulse(c, 3, 14, 100);
            logged.push_back(NonZero(c, Grid("automata_grid")));
        }
        if (frame > 2 && NonZero(c, Grid("automata_grid")) != logged.back()) logged.push_back(NonZero(c, Grid("automata_grid")));
    });
    logged.erase(logged.begin());
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged[0], (Cells{{{3, 13}, 37.5}, {{4, 13}, 37.5}, {{3, 15}, 37.5}, {{4, 15}, 37.5}}));
    EXPECT_EQ(logged[1].at({3, 14}), -18.75);
    EXPECT_EQ(logged[1].at({3, 12}), 28.125);
    EXPECT_EQ(logged[1].at({2, 16}), 14.0625);
    EXPECT_EQ(logged[1].size(), 9u);
}

}  // namespace
}  // namespace gametest
