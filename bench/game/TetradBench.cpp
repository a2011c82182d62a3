// The tetrad states in their busiest steps: one falling-tetrad frame with a spin and a sideways
// move (goal: 20 us or less) and one settling pass over a board whose odd rows are full of
// blocks and whose even rows are empty, so that every block slides (goal: 50 us or less). The
// board is put back before each step, outside the timing; "us" is the CPU time of one step.
#include <benchmark/benchmark.h>

#include "bench/game/GameBench.h"
#include "game/data/SettingSlots.h"
#include "game/scripts/game/tetrad.h"
#include "runner/Variable/Variable_Names.h"

using ksl::Value;

namespace {
constexpr int kWidth = 8, kHeight = 29;
constexpr const char* kNeighbours[] = {"check_for_pause_gameplay", "update_timer", "play_move_audio",
                                       "movement_particle_burst"};
}  // namespace

// What the states call of their neighbours answers nothing here.
KSL_SCRIPT(tetradbench_nothing) { return {}; }

// With the controller as self: the board and the input object, the controller's variables of a
// falling tetrad, and the neighbours bound to nothing.
KSL_SCRIPT(tetradbench_setup)
{
    for (const char* name : kNeighbours)
        ksl::MemberRef(c.global().get(), Variable_GetSlotForName(name)) = c.method(ksl_Script_tetradbench_nothing);
    Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, obj::board_obj);
    Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, obj::input_obj);
    const Value board = obj::board_obj, input = obj::input_obj;
    ksl::at(board, v::board_width) = kWidth;
    ksl::at(board, v::board_height) = kHeight;
    for (const ksl::Var* grid : {&v::grid, &v::grid_copy, &v::future_grid, &v::moved_grid, &v::automata_grid}) {
        ksl::at(board, *grid) = ksl::ds_grid_create(c, kWidth, kHeight);
        ksl::ds_grid_clear(c, ksl::at(board, *grid), 0);
    }
    for (auto _ : ksl::With(c, board)) format_board(c);
    ksl::at(board, v::board_offset_x) = 0;
    ksl::at(board, v::board_offset_y) = 0;
    ksl::at(input, v::pressed) = ksl::array_create(c, 14, false);
    ksl::at(input, v::hold) = ksl::array_create(c, 14, 0);
    ksl::at(input, v::mode) = 0;

    Value settings = c.self()[v::user_settings];
    settings[setting::move_speed] = 2;
    settings[setting::soundtest] = false;
    settings[setting::kb_das] = 10;
    settings[setting::gp_das] = 10;
    c.self()[v::user_settings] = settings;
    Value speeds = ksl::array_create(c, 6, 0);
    for (int i = 0; i < 6; ++i) speeds[i] = (8 - i) / 60.0;
    c.self()[v::move_spd] = speeds;
    for (const ksl::Var* record : {&v::tetrad, &v::tetrad_copy}) {
        Value blocks = ksl::array_create(c, 4, 0);
        for (int i = 0; i < 4; ++i) blocks[i] = ksl::array_create(c, 2, 0);
        c.self()[*record] = blocks;
    }
    c.self()[v::delta_t] = 1 / 60.0;
    c.self()[v::game_mode] = 0;
    c.self()[v::level] = 0;
    c.self()[v::turn_scored] = 0;
    c.self()[v::last_fall_left] = 1;
    c.self()[v::game_stats] = ksl::array_create(c, 8, 0);
    return {};
}

// A falling tetrad at the top of the empty board, spin and move verbs pressed.
KSL_SCRIPT(tetradbench_falling)
{
    const Value board = obj::board_obj;
    const Value grid = ksl::at(board, v::grid);
    ksl::ds_grid_clear(c, grid, 0);
    for (auto _ : ksl::With(c, board)) format_board(c);
    const tetrad::Blocks cells = {{{3, 26}, {3, 27}, {4, 27}, {3, 28}}};
    tetrad::Write(c, v::tetrad, cells);
    for (int i = 0; i < 4; ++i) ksl::ds_grid_set(c, grid, cells[i].x, cells[i].y, i + 1);
    ksl::ds_grid_copy(c, ksl::at(board, v::grid_copy), grid);
    c.self()[v::drop_timer] = 1;
    c.self()[v::dropping] = false;
    c.self()[v::slack] = false;
    c.self()[v::state] = 7;
    Value pressed = ksl::array_create(c, 14, false);
    pressed[verb::spin_right] = true;
    pressed[verb::move_left] = true;
    ksl::at(Value(obj::input_obj), v::pressed) = pressed;
    return {};
}

// Blocks on every open cell of the odd rows, the even rows empty.
KSL_SCRIPT(tetradbench_loose)
{
    const Value grid = ksl::at(Value(obj::board_obj), v::grid);
    ksl::ds_grid_clear(c, grid, 0);
    for (auto _ : ksl::With(c, obj::board_obj)) format_board(c);
    for (int y = 1; y < kHeight; y += 2)
        for (int x = 0; x < kWidth; ++x)
            if (ksl::ds_grid_get(c, grid, x, y).real() == 0) ksl::ds_grid_set(c, grid, x, y, 1 + (x + y) % 4);
    c.self()[v::drop_timer] = 0;
    c.self()[v::state] = 9;
    return {};
}

// Whether the step did its work: the tetrad moved left, or a block slid into row 0.
KSL_SCRIPT(tetradbench_moved) { return Value(Value(c.self()[v::tetrad])[1])[0] == 2; }
KSL_SCRIPT(tetradbench_slid)
{
    return c.self()[v::state] == 9 && ksl::ds_grid_get(c, ksl::at(Value(obj::board_obj), v::grid), 3, 0) != 0;
}

namespace {

CInstance* Controller(const gamebench::LoadedGame& game) { return reinterpret_cast<CInstance*>(game.room->Controller()); }

// Times the step, after preparing its board outside the timing; skips with the message when
// the step did not do what it stands for.
void TimeStep(benchmark::State& state, ScriptRoutine prepare, ScriptRoutine step, ScriptRoutine check,
              double goalMicros)
{
    gamebench::LoadedGame game({"game", KSL_LIBRARY_TEXT});
    CInstance* const self = Controller(game);
    Value result;
    ksl_Script_tetradbench_setup(self, self, &result.v, 0, nullptr);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(self, self, &result.v, 0, nullptr);
        state.ResumeTiming();
        const double start = ThreadSeconds();
        step(self, self, &result.v, 0, nullptr);
        seconds += ThreadSeconds() - start;
    }
    check(self, self, &result.v, 0, nullptr);
    if (!static_cast<bool>(result)) {
        state.SkipWithError("the step did not do its work");
        return;
    }
    state.counters["us"] = seconds * 1e6 / double(state.iterations());
    state.counters["goal_us"] = goalMicros;
}

void BM_FallingTetradFrame(benchmark::State& state)
{
    TimeStep(state, ksl_Script_tetradbench_falling, ksl_Script_game_state_falling_tetrad, ksl_Script_tetradbench_moved,
             20);
}
BENCHMARK(BM_FallingTetradFrame);

void BM_SettlingPass(benchmark::State& state)
{
    TimeStep(state, ksl_Script_tetradbench_loose, ksl_Script_game_state_block_resolve, ksl_Script_tetradbench_slid, 50);
}
BENCHMARK(BM_SettlingPass);

}  // namespace
