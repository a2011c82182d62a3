// The board's Step: the displacement eases back, the frame colour follows the game, the ripple
// automaton ticks about 15 times a second, the background polygons move, and outside the
// relaxed mode the HUD values refresh and the combo pop-ups rise and fade.
#include <algorithm>

#include "game/ksl/Grids.h"
#include "game/scripts/board/board_obj.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(ease)

namespace {
constexpr double kOffsetDecay = 0.916;
constexpr double kTicksPerSecond = 16;
constexpr double kDamping = 0.75;
constexpr int kRelaxedMode = 3;
constexpr int kWidth = 8, kHeight = 29;

double Cell(int32_t grid, int x, int y)
{
    Value cell;
    DsGrid_Get(&cell.v, grid, x, y);
    return cell.real();
}

// The damped wave on the four diagonal neighbours of the staggered rows, computed into the
// previous field, which then becomes the current one: no cells are copied.
void AutomatonTick(ksl::Frame& c)
{
    const int32_t cur = c.self()[v::automata_grid].i32(), prev = c.self()[v::automata_grid_copy].i32();
    double field[kHeight][kWidth];
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) field[y][x] = Cell(cur, x, y);
    int rightWall = 0;
    for (int y = 0; y < kHeight; ++y) {
        // The neighbour columns as get_neighbor_x gives them: even rows sit half a cell right.
        const int even = y % 2 == 0 ? 1 : 0;
        const int left = 3 - y / 2;
        rightWall = (kHeight - y) / 2 + 3;
        for (int x = 0; x < kWidth; ++x) {
            const int xl = x + even - 1, xr = x + even;
            double leftPrev = 0, leftNext = 0, rightPrev = 0, rightNext = 0;
            if (xl >= 0) {
                if (y > 0) leftPrev = field[y - 1][xl];
                if (y < kHeight - 1) leftNext = field[y + 1][xl];
            }
            if (xr < kWidth) {
                if (y > 0) rightPrev = field[y - 1][xr];
                if (y < kHeight - 1) rightNext = field[y + 1][xr];
            }
            double next = ((leftNext + rightNext + leftPrev + rightPrev) / 2 - Cell(prev, x, y)) * kDamping;
            if (x < left || x >= left + y + 1) next = 0;
            if (x > rightWall || x <= rightWall - (kHeight - y)) next = 0;
            const RValue value = RValue_Real(next);
            DsGrid_Set(prev, x, y, &value);
        }
    }
    c.self()[v::right_wall] = rightWall;
    c.self()[v::automata_grid] = prev;
    c.self()[v::automata_grid_copy] = cur;
}

// Newest first; two pop-ups of one step play one after the other, the older held back.
void AgePopups(ksl::Frame& c)
{
    Value combos = c.self()[v::combos];
    int length = ksl::array_length(c, combos).i32();
    c.self()[v::combo_len] = length;
    if (length == 0) return;
    const double widest = std::max({4 + c.self()[v::score_width].real(), 4 + c.self()[v::txt_title_score_width].real(), 32.0});
    c.self()[v::combo_x] = game::Controller(v::width).i32() / 2 + 40 + widest;
    const Value comboY = c.self()[v::combo_y];
    const Value dt = game::Controller(v::delta_t);
    Value prevLife = -999;
    for (int i = length - 1; i >= 0; --i) {
        const Value p = combos[i];
        Value life = ksl::at(p, v::life);
        if (life == prevLife) life += 0.3;
        prevLife = life;
        Value alpha = 1;
        if (life <= 0.8) alpha = ease(c, life / 0.8, 3);
        else if (life >= 0.9) alpha = 1 - ease(c, (life - 0.9) / 0.1, 3);
        const Value rise = ease(c, 1 - life, 2) * 48;
        ksl::at(p, v::a) = alpha;
        ksl::at(p, v::y_0) = comboY - rise;
        ksl::at(p, v::y_1) = comboY + 8 - rise;
        life -= dt / 4;
        ksl::at(p, v::life) = life;
        if (life <= 0) {
            ksl::array_delete(c, combos, i, 1);
            c.self()[v::combo_len] = --length;
        }
    }
}
}  // namespace

KSL_OBJECT_EVENT(board_obj, Step, 0)
{
    if (bool(c.self()[v::paused])) return;
    const Value dt = game::Controller(v::delta_t);
    c.self()[v::board_offset_x] = Value(c.self()[v::board_offset_x]) * kOffsetDecay;
    c.self()[v::board_offset_y] = Value(c.self()[v::board_offset_y]) * kOffsetDecay;
    ksl::callMember(c, c.self()[v::frame_color], v::Update, dt);
    c.self()[v::automata_tick] -= kTicksPerSecond * dt;
    // A reset, not an addition: a long frame never makes two ticks.
    if (Value(c.self()[v::automata_tick]) <= 0) {
        c.self()[v::automata_tick] = 1;
        AutomatonTick(c);
    }
    const Value pool = c.self()[v::bg_geometry];
    for (int i = ksl::array_length(c, pool).i32() - 1; i >= 0; --i) ksl::callMember(c, pool[i], v::Update, dt);
    if (game::Controller(v::game_mode) == Value(kRelaxedMode)) return;
    ksl::call(c, c.self()[v::UpdateTextValues]);
    AgePopups(c);
}
