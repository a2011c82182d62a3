// Gravity, the hard drop, the lock delay and the lock of the falling tetrad. A fall step moves
// the diamond one cell straight down (two rows); when it cannot fall, a short delay (restarted
// by spins) precedes the lock, except during a hard drop, which locks at once.
#include <algorithm>
#include <cmath>

#include "game/data/GameStates.h"
#include "game/scripts/game/tetrad.h"

using ksl::Value;
using game::CallGlobal;

namespace tetrad {

namespace {
// The board trace a dropping tetrad leaves per pass, per second of frame time, and the mark of
// its landing cells.
constexpr double kDropTrace = -45;
constexpr double kLandingMark = 2;
// Dropping in the impossible mode makes this many passes per frame.
constexpr int kImpossibleDropPasses = 16;

// One cell down, built in grid_copy and committed when all four blocks fit.
bool FallStep(ksl::Frame& c, const Value& grid, const Value& copy, int width)
{
    const Blocks blocks = Read(c.self()[v::tetrad]);
    Blocks fallen = blocks;
    bool canFall = true;
    for (const Block& b : blocks) ksl::ds_grid_set(c, copy, b.x, b.y, 0);
    for (int i = 0; i < kBlocks; ++i) {
        const Block& b = blocks[i];
        if (Free(c, copy, width, b.x, b.y - 2)) {
            ksl::ds_grid_set(c, copy, b.x, b.y - 2, ksl::ds_grid_get(c, grid, b.x, b.y));
            fallen[i].y = b.y - 2;
        } else {
            canFall = false;
        }
    }
    Write(c, v::tetrad_copy, fallen);
    if (!canFall) return false;
    // Where it lands is unchanged: the preview stays.
    Write(c, v::tetrad, fallen);
    ksl::ds_grid_copy(c, grid, copy);
    return true;
}

void MarkCells(ksl::Frame& c, const Value& grid, const Value& value)
{
    for (const Block& b : Read(c.self()[v::tetrad])) ksl::ds_grid_set(c, grid, b.x, b.y, value);
}

// The tetrad stays where it is; the next one starts with fresh timers, and the turn goes on to
// the block hit.
void Lock(ksl::Frame& c, const Value& board, const Value& grid, const Value& copy)
{
    const bool impossible = c.self()[v::game_mode] == kImpossible;
    c.self()[v::dropping] = false;
    c.self()[v::slack] = false;
    c.self()[v::slack_t] = kSlackTime;
    c.self()[v::drop_timer] = 1;
    c.self()[v::slack_count] = impossible ? kImpossibleSlackCount : kSlackCount;
    MarkCells(c, ksl::at(board, v::automata_grid), kLandingMark);
    ksl::ds_grid_clear(c, ksl::at(board, v::future_grid), 0);
    ksl::ds_grid_copy(c, copy, grid);
    CallGlobal(c, v::play_drop_audio);
    c.self()[v::state] = game_state::block_hit;
}
}  // namespace

void Gravity(ksl::Frame& c)
{
    const Value deltaT = c.self()[v::delta_t];
    const int mode = Value(c.self()[v::game_mode]).i32();
    const Value board = obj::board_obj;
    // Relaxed: only hard drops and sideways moves bring the tetrad down.
    if (mode != kRelaxed) c.self()[v::drop_timer] -= deltaT;
    if (Value(ksl::at(Value(obj::input_obj), v::pressed))[verb::hard_drop] && !c.self()[v::dropping]) {
        CallGlobal(c, v::play_move_audio);
        ksl::at(board, v::board_offset_y) = std::min(Value(ksl::at(board, v::board_offset_y)).real() + 1, 1.0);
        c.self()[v::dropping] = true;
    }
    if (!(Value(c.self()[v::drop_timer]) <= 0) && !c.self()[v::dropping]) return;

    const Value grid = ksl::at(board, v::grid), copy = ksl::at(board, v::grid_copy);
    const int width = ksl::at(board, v::board_width).i32();
    int passes = std::max(1, int(std::floor(deltaT.real() * 60)));
    if (mode == kImpossible && c.self()[v::dropping]) passes = kImpossibleDropPasses;
    while (passes > 0) {
        const bool dropping = static_cast<bool>(c.self()[v::dropping]);
        if (dropping) {
            MarkCells(c, ksl::at(board, v::automata_grid), deltaT * kDropTrace);
            c.self()[v::turn_scored] += 1;
        } else {
            // Set, not advanced: time the timer ran below 0 is dropped.
            const Value speeds = c.self()[v::fall_spd];
            const int last = ksl::array_length(c, speeds).i32() - 1;
            const int level = Value(c.self()[v::level]).i32();
            const int index = mode == kImpossible ? std::clamp(level, 15, last) : std::min(level, last);
            c.self()[v::drop_timer] = Value(speeds[index]);
        }
        --passes;
        if (FallStep(c, grid, copy, width)) continue;
        if (!dropping && Value(c.self()[v::slack_t]) > 0 && Value(c.self()[v::slack_count]) > 0) {
            c.self()[v::slack] = true;
            c.self()[v::slack_t] -= deltaT * 60;
            c.self()[v::drop_timer] = 0;
            continue;
        }
        Lock(c, board, grid, copy);
        break;
    }
}

}  // namespace tetrad
