// The tetrad states: a new tetrad from the block queue (6), the falling tetrad (7), the block
// hit that counts its landing (8) and block settling (9), which lets loose blocks slide down
// one row per pass until a pass moves nothing. Every step that does not pause ends with the
// play timer.
#include "game/data/GameStates.h"
#include "game/data/GameStats.h"
#include "game/data/SettingSlots.h"
#include "game/scripts/game/tetrad.h"

using ksl::Value;
using game::CallGlobal;

namespace {
constexpr int kQueueLow = 8;
constexpr double kRushTime = 120000;
// Settling passes come eight times as often as the tetrad's fall timer runs.
constexpr double kSettlePace = 8;
constexpr int kEmpty = 0;

using tetrad::Block;

// A full board: every mode but relaxed ends the game; relaxed starts on an empty board.
void BoardFull(ksl::Frame& c)
{
    const Value stats = c.self()[v::game_stats];
    const int mode = Value(c.self()[v::game_mode]).i32();
    if (mode == tetrad::kRelaxed) {
        CallGlobal(c, v::notify, "board_full", stats[stats::cleared]);
        ksl::ds_grid_clear(c, ksl::at(Value(obj::board_obj), v::grid), 0);
        for (auto _ : ksl::With(c, obj::board_obj)) format_board(c);
        return;
    }
    if (mode == tetrad::kEndless) {
        CallGlobal(c, v::update_stat, Value("longest_") + CallGlobal(c, v::get_game_mode_name),
                   stats[stats::play_time]);
        CallGlobal(c, v::notify, "endless_end", stats[stats::play_time], stats[stats::score]);
    }
    CallGlobal(c, v::notify, "game_end");
    CallGlobal(c, v::notify, "board_full", stats[stats::cleared]);
    tetrad::EndGame(c, false, audio_state::gameplay_lose);
}
}  // namespace

KSL_SCRIPT_DECLARED(game_state_new_tetrad)
{
    if (tetrad::Paused(c)) return {};
    const Value board = obj::board_obj;
    const int x = ksl::at(board, v::board_width).i32() / 2 - 1, y = ksl::at(board, v::board_height).i32() - 3;
    const tetrad::Blocks spawn = {{{x, y}, {x, y + 1}, {x + 1, y + 1}, {x, y + 2}}};
    tetrad::Write(c, v::tetrad, spawn);

    const Value queue = c.self()[v::block_queue];
    if (ksl::ds_list_size(c, queue) < kQueueLow) {
        const Value deck = c.self()[v::block_deck];
        ksl::ds_list_shuffle(c, deck);
        const int size = ksl::ds_list_size(c, deck).i32();
        for (int i = 0; i < size; ++i) ksl::ds_list_add(c, queue, ksl::ds_list_find_value(c, deck, i));
    }
    // The colours are painted even over blocks already there.
    const Value grid = ksl::at(board, v::grid);
    bool blocked = false;
    for (const Block& b : spawn) {
        if (tetrad::Cell(c, grid, b.x, b.y) != kEmpty) blocked = true;
        ksl::ds_grid_set(c, grid, b.x, b.y, ksl::ds_list_find_value(c, queue, 0));
        ksl::ds_list_delete(c, queue, 0);
    }
    ksl::ds_grid_copy(c, ksl::at(board, v::grid_copy), grid);
    update_future_grid(c);

    const bool impossible = c.self()[v::game_mode] == tetrad::kImpossible;
    c.self()[v::drop_timer] = impossible ? tetrad::ImpossibleDropTime(c) : Value(1);
    c.self()[v::slack_count] = impossible ? tetrad::kImpossibleSlackCount : tetrad::kSlackCount;
    if (blocked) BoardFull(c);
    else c.self()[v::state] = game_state::falling_tetrad;
    CallGlobal(c, v::update_timer);
    return {};
}

KSL_SCRIPT_DECLARED(game_state_falling_tetrad)
{
    if (tetrad::Paused(c)) return {};
    const Value board = obj::board_obj;
    ksl::ds_grid_copy(c, ksl::at(board, v::grid_copy), ksl::at(board, v::grid));
    tetrad::Spin(c);
    tetrad::SidewaysMove(c);
    tetrad::Gravity(c);
    CallGlobal(c, v::update_timer);

    const Value stats = c.self()[v::game_stats];
    if (c.self()[v::game_mode] == tetrad::kRush && stats[stats::play_time] >= kRushTime
        && c.self()[v::state] != game_state::block_hit) {
        CallGlobal(c, v::notify, "game_end");
        CallGlobal(c, v::notify, "rush_end", stats[stats::score]);
        tetrad::EndGame(c, true, audio_state::gameplay_end);
    }
    if (Value(c.self()[v::user_settings])[setting::soundtest]) CallGlobal(c, v::perform_soundtest);
    return {};
}

KSL_SCRIPT_DECLARED(game_state_block_hit)
{
    if (tetrad::Paused(c)) return {};
    c.self()[v::game_stats][stats::landed] += 1;
    CallGlobal(c, v::increment_stat, "drops", 1);
    CallGlobal(c, v::increment_stat, Value("drops_") + CallGlobal(c, v::get_game_mode_name), 1);
    CallGlobal(c, v::notify, "block_hit");
    ksl::at(Value(obj::board_obj), v::board_offset_y) += 2;
    c.self()[v::state] = game_state::block_resolve;
    // A short jolt on the second motor.
    CallGlobal(c, v::set_rumble, 0, 0.5, 0.1);
    CallGlobal(c, v::update_timer);
    return {};
}

// One pass of settling: every block of rows 1 and up with a free cell diagonally below slides
// there, all to one side, set by the first block in scan order that can slide at all. Answers
// whether a block moved.
static bool SettlePass(ksl::Frame& c)
{
    const Value board = obj::board_obj;
    const Value grid = ksl::at(board, v::grid), moved = ksl::at(board, v::moved_grid);
    const int width = ksl::at(board, v::board_width).i32(), height = ksl::at(board, v::board_height).i32();
    bool left = static_cast<bool>(c.self()[v::last_fall_left]);
    bool sideOpen = true, settled = true, followed = false;
    tetrad::Blocks blocks = tetrad::Read(c.self()[v::tetrad]);
    for (int y = 1; y < height; ++y) {
        // Scanned from the side the blocks slide to, so that a block never blocks its neighbour.
        const bool fromLeft = left;
        for (int step = 0; step < width; ++step) {
            const int x = fromLeft ? step : width - 1 - step;
            const double cell = tetrad::Cell(c, grid, x, y);
            if (cell == kEmpty || cell == board::kWall || ksl::ds_grid_get(c, moved, x, y)) continue;
            const int leftX = get_neighbor_x(c, x, y, -1).i32(), rightX = get_neighbor_x(c, x, y, 1).i32();
            const bool canLeft = leftX >= 0 && tetrad::Cell(c, grid, leftX, y - 1) == kEmpty;
            const bool canRight = rightX < width && tetrad::Cell(c, grid, rightX, y - 1) == kEmpty;
            if ((canLeft || canRight) && sideOpen) {
                if (canLeft != canRight) left = canLeft;
                sideOpen = false;
            }
            int target;
            if (canLeft && left) target = leftX;
            else if (canRight && !left) target = rightX;
            else continue;
            ksl::ds_grid_set(c, grid, target, y - 1, cell);
            ksl::ds_grid_set(c, grid, x, y, kEmpty);
            ksl::ds_grid_set(c, moved, target, y - 1, true);
            for (Block& b : blocks) {
                if (b.x != x || b.y != y) continue;
                b = {target, y - 1};
                followed = true;
            }
            settled = false;
        }
    }
    if (followed) tetrad::Write(c, v::tetrad, blocks);
    c.self()[v::last_fall_left] = left ? 0 : 1;
    ksl::ds_grid_clear(c, moved, false);
    return !settled;
}

KSL_SCRIPT_DECLARED(game_state_block_resolve)
{
    if (tetrad::Paused(c)) return {};
    c.self()[v::drop_timer] -= Value(c.self()[v::delta_t]) * kSettlePace;
    if (!(Value(c.self()[v::drop_timer]) > 0)) {
        // Raised, not reset: the time it went below 0 counts against the next interval.
        const bool impossible = c.self()[v::game_mode] == tetrad::kImpossible;
        c.self()[v::drop_timer] += impossible ? tetrad::ImpossibleDropTime(c) : Value(1);
        if (!SettlePass(c)) c.self()[v::state] = game_state::check_lines;
    }
    CallGlobal(c, v::update_timer);
    return {};
}
