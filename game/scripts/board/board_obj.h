#pragma once
// The board object's variables and methods, shared by its events and its features.
#include "game/scripts/game/board.h"
#include "game/scripts/util/controller.h"

KSL_VAR(game)
KSL_VAR(grid_copy)
KSL_VAR(moved_grid)
KSL_VAR(future_grid)
KSL_VAR(automata_grid)
KSL_VAR(automata_grid_copy)
KSL_VAR(automata_tick)
KSL_VAR(paused)
KSL_VAR(combo_len)
KSL_VAR(combo_x)
KSL_VAR(combo_y)
KSL_VAR(combos)
KSL_VAR(Combo)
KSL_VAR(AddCombo)
KSL_VAR(Pause)
KSL_VAR(Unpause)
KSL_VAR(frame_color)
KSL_VAR(board_offset_x)
KSL_VAR(board_offset_y)
KSL_VAR(bg_geometry)
KSL_VAR(bg_geo_pool_num)
KSL_VAR(score_width)
KSL_VAR(txt_title_score_width)
KSL_VAR(values_surf)
KSL_VAR(titles_surf)
KSL_VAR(values_surf_dirty)
KSL_VAR(UpdateTitleText)
KSL_VAR(UpdateTitlesSurf)
KSL_VAR(UpdateTextValues)
// The pop-up record's.
KSL_VAR(a)
KSL_VAR(y_0)
KSL_VAR(y_1)
KSL_VAR(txt_0)
KSL_VAR(txt_1)
KSL_VAR(life)
// The frame colour's.
KSL_VAR(Init)
KSL_VAR(Update)
KSL_VAR(Flash)
// The controller's.
KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(color)
KSL_VAR(delta_t)
KSL_VAR(game_mode)

KSL_DECLARE_SCRIPT(board_obj_AddCombo)
KSL_DECLARE_SCRIPT(board_obj_Pause)
KSL_DECLARE_SCRIPT(board_obj_Unpause)
KSL_DECLARE_CONSTRUCTOR(Combo)

namespace board {
// The frame colour struct with its methods, not yet initialised.
ksl::Value NewFrameColor(ksl::Frame& c);
}  // namespace board
