// Stand-in of the board object: its Create makes the six grids, clears them and writes the
// walls, sets the view's offsets to 0 and gives it the methods Pause and Unpause, which set and
// clear its paused flag; its CleanUp destroys the grids, so that games in a row do not pile
// them up. The pop-up list takes AddCombo's records as the board keeps them; the frame colour's
// Flash is not implemented.
#include "game/scripts/game/board.h"

using ksl::Value;

KSL_VAR(grid_copy)
KSL_VAR(moved_grid)
KSL_VAR(future_grid)
KSL_VAR(automata_grid)
KSL_VAR(automata_grid_copy)
KSL_VAR(combos)
KSL_VAR(frame_color)
KSL_VAR(AddCombo)
KSL_VAR(a)
KSL_VAR(y_0)
KSL_VAR(y_1)
KSL_VAR(txt_0)
KSL_VAR(txt_1)
KSL_VAR(life)
KSL_VAR(board_offset_x)
KSL_VAR(board_offset_y)
KSL_VAR(paused)
KSL_VAR(Pause)
KSL_VAR(Unpause)
KSL_DECLARE_SCRIPT(format_board)

KSL_CONSTRUCTOR(standin_FrameColor) { return {}; }
KSL_METHOD(standin_FrameColor, Flash)
{
    VM_Error("not implemented: %s", "Flash");
    return {};
}

KSL_STRUCT(standin_combo_record, v::a, v::y_0, v::y_1, v::txt_0, v::txt_1, v::life)

// (first line, second line): a new pop-up, shown in the small super-font.
KSL_SCRIPT(standin_board_AddCombo)
{
    const ksl::Value font = "[superfont_small]";
    ksl::array_push(c, c.self()[v::combos], standin_combo_record(c, 0, 0, 0, font + c.arg(0), font + c.arg(1), 1));
    return {};
}

namespace {
const ksl::Var* const kGrids[] = {&v::grid,          &v::grid_copy,     &v::moved_grid,
                                  &v::future_grid,   &v::automata_grid, &v::automata_grid_copy};
}  // namespace

KSL_SCRIPT(standin_board_Pause)
{
    c.self()[v::paused] = true;
    return {};
}

KSL_SCRIPT(standin_board_Unpause)
{
    c.self()[v::paused] = false;
    return {};
}

KSL_OBJECT_EVENT(standin_board_obj, Create, 0)
{
    constexpr int kWidth = 8, kHeight = 29;
    c.self()[v::board_width] = kWidth;
    c.self()[v::board_height] = kHeight;
    for (const ksl::Var* g : kGrids) c.self()[*g] = ksl::ds_grid_create(c, kWidth, kHeight);
    ksl::ds_grid_clear(c, c.self()[v::grid], 0);
    ksl::ds_grid_clear(c, c.self()[v::moved_grid], false);
    ksl::ds_grid_clear(c, c.self()[v::automata_grid], 0);
    format_board(c);
    ksl::ds_grid_copy(c, c.self()[v::grid_copy], c.self()[v::grid]);
    c.self()[v::combos] = ksl::CallNamed<"@@NewKSLArray@@">(c);
    c.self()[v::frame_color] = standin_FrameColor(c);
    c.self()[v::AddCombo] = c.method(ksl_Script_standin_board_AddCombo, c.self().get());
    // The view's nudges, which the tetrad's moves, drops and landings give.
    c.self()[v::board_offset_x] = 0;
    c.self()[v::board_offset_y] = 0;
    c.self()[v::paused] = false;
    c.self()[v::Pause] = c.method(ksl_Script_standin_board_Pause, c.self().get());
    c.self()[v::Unpause] = c.method(ksl_Script_standin_board_Unpause, c.self().get());
}

KSL_OBJECT_EVENT(standin_board_obj, CleanUp, 0)
{
    for (const ksl::Var* g : kGrids) ksl::ds_grid_destroy(c, c.self()[*g]);
}
