// Spins and sideways moves of the falling tetrad. A spin turns the colours and keeps the cells;
// a sideways move shifts the diamond to the row below on one side, with delayed auto-shift
// while a move verb is held.
#include "game/data/SettingSlots.h"
#include "game/scripts/game/tetrad.h"

using ksl::Value;
using game::CallGlobal;

namespace tetrad {

namespace {
// For each block, the block whose colour it takes.
constexpr int kClockwise[kBlocks] = {2, 0, 3, 1};
constexpr int kCounterClockwise[kBlocks] = {1, 3, 0, 2};
}  // namespace

void Spin(ksl::Frame& c)
{
    const Value input = obj::input_obj;
    const Value pressed = ksl::at(input, v::pressed);
    const int* from;
    if (pressed[verb::spin_right]) from = kClockwise;
    else if (pressed[verb::spin_left]) from = kCounterClockwise;
    else return;
    CallGlobal(c, v::play_move_audio);
    const Value board = obj::board_obj;
    const Value grid = ksl::at(board, v::grid), copy = ksl::at(board, v::grid_copy);
    const Blocks blocks = Read(c.self()[v::tetrad]);
    Value colours[kBlocks];
    for (int i = 0; i < kBlocks; ++i) colours[i] = ksl::ds_grid_get(c, grid, blocks[i].x, blocks[i].y);
    for (int i = 0; i < kBlocks; ++i) ksl::ds_grid_set(c, copy, blocks[i].x, blocks[i].y, colours[from[i]]);
    ksl::ds_grid_copy(c, grid, copy);
    update_future_grid(c);
    // A spin restarts the lock delay, a limited number of times.
    if (c.self()[v::slack]) {
        c.self()[v::slack_t] = kSlackTime;
        c.self()[v::slack_count] -= 1;
    }
    CallGlobal(c, v::movement_particle_burst);
}

void SidewaysMove(ksl::Frame& c)
{
    const Value input = obj::input_obj;
    const Value pressed = ksl::at(input, v::pressed), hold = ksl::at(input, v::hold);
    const Value settings = c.self()[v::user_settings];
    const Value das = (ksl::at(input, v::mode) == 0 ? settings[setting::kb_das] : settings[setting::gp_das]) / 60;
    int dir = (pressed[verb::move_right] ? 1 : 0) - (pressed[verb::move_left] ? 1 : 0);
    const Value threshold = Value(c.self()[v::move_spd])[Value(settings[setting::move_speed]).i32()] + das;
    const Value holdRight = hold[verb::move_right], holdLeft = hold[verb::move_left];
    if (holdRight + holdLeft > threshold) {
        // A repeat: the held verb starts its next interval after the delay.
        dir = (holdRight > 0 ? 1 : 0) - (holdLeft > 0 ? 1 : 0);
        if (dir > 0) ksl::at(input, v::hold)[verb::move_right] = das;
        if (dir < 0) ksl::at(input, v::hold)[verb::move_left] = das;
    }
    if (dir == 0) return;
    c.self()[v::last_fall_left] = dir < 0 ? 1 : 0;

    const Value board = obj::board_obj;
    const Value grid = ksl::at(board, v::grid), copy = ksl::at(board, v::grid_copy);
    const int width = ksl::at(board, v::board_width).i32();
    const Blocks blocks = Read(c.self()[v::tetrad]);
    Blocks moved;
    bool canMove = true;
    // Its own cells must not block it: the new cells overlap the old ones.
    for (const Block& b : blocks) ksl::ds_grid_set(c, copy, b.x, b.y, 0);
    for (int i = 0; i < kBlocks; ++i) {
        const int nx = get_neighbor_x(c, blocks[i].x, blocks[i].y, dir).i32(), ny = blocks[i].y - 1;
        if (Free(c, copy, width, nx, ny)) ksl::ds_grid_set(c, copy, nx, ny, ksl::ds_grid_get(c, grid, blocks[i].x, blocks[i].y));
        else canMove = false;
        moved[i] = {nx, ny};
    }
    Write(c, v::tetrad_copy, moved);
    if (canMove) {
        CallGlobal(c, v::play_move_audio);
        Write(c, v::tetrad, moved);
        ksl::ds_grid_copy(c, grid, copy);
        update_future_grid(c);
    } else {
        ksl::ds_grid_copy(c, copy, grid);
    }
    // The menu verbs nudge the board view: a press does, a repeat does not.
    if (pressed[verb::left]) ksl::at(board, v::board_offset_x) -= 1;
    if (pressed[verb::right]) ksl::at(board, v::board_offset_x) += 1;
    CallGlobal(c, v::movement_particle_burst);
}

}  // namespace tetrad
