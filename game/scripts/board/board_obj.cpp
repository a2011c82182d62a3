// The board object: its size, the six grids the game plays on and ripples through, the HUD
// layout and surfaces, the frame colour, the pop-up queue and the background-geometry pool,
// all made by Create; CleanUp gives back the surfaces and the grids.
#include "game/scripts/board/board_obj.h"

using ksl::Value;

// Sets up one board instance and later releases what it holds. Create fixes the origin from the
// screen size, derives the HUD layout from it, fills the grids and binds the scripts to this
// instance as fields, through which they call one another. Its closing calls build the HUD, so
// layout, surfaces and bindings must be in place by then. Step later works on the same fields, and
// CleanUp frees whatever ids they hold at that time.
KSL_DECLARE_SCRIPT(format_board)
KSL_DECLARE_CONSTRUCTOR(Vector2)
KSL_DECLARE_CONSTRUCTOR(BGGeometry)

namespace {
// The automaton in board_step.cpp loops over its own copy of these two numbers, so both pairs must
// change together.
constexpr int kWidth = 8, kHeight = 29;
constexpr int kPoolSize = 20;
// The HUD's columns stand 40 pixels either side of the centre; rows 14 apart from y - 89.
constexpr int kColumn = 40, kFirstRow = 89, kRowStep = 14;

// Names of fields, not grid ids: Create and CleanUp walk the same list, so a grid added here is
// both made and destroyed.
const ksl::Var* const kGrids[] = {&v::grid,          &v::grid_copy,     &v::moved_grid,
                                  &v::future_grid,   &v::automata_grid, &v::automata_grid_copy};

Value NewArray(ksl::Frame& c) { return ksl::CallNamed<"@@NewKSLArray@@">(c); }

void SetPosition(ksl::Frame& c, const char* name, int value)
{
    // This local hides the namespace v for the rest of the function, so no v:: field can be
    // confused with it here.
    Value v = value;
    Variable_SetBuiltin(c.selfInstance(), Variable_FindBuiltin(name), ARRAY_NO_INDEX, &v.v);
}

Value Numbers(ksl::Frame& c, std::initializer_list<int> numbers)
{
    Value out = NewArray(c);
    int i = 0;
    for (const int n : numbers) out[i++] = n;
    return out;
}
}  // namespace

KSL_OBJECT_EVENT(board_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(board_obj, Create, 0)
{
    QBObjectBase* self = c.self().get();
    c.self()[v::game] = obj::game_obj;
    c.self()[v::board_width] = kWidth;
    c.self()[v::board_height] = kHeight;
    // Whole numbers, truncated towards zero, whatever the screen.
    const int width = game::Controller(v::width).i32(), height = game::Controller(v::height).i32();
    // On a 320 by 180 screen x is (320 - 32) / 2 = 144 and y is (180 - 232) / 2 + 180 = 154: a
    // whole screen height below the centred position.
    const int x = (width - kWidth * 4) / 2, y = (height - kHeight * 8) / 2 + height;
    SetPosition(c, "x", x);
    SetPosition(c, "y", y);
    for (const ksl::Var* g : kGrids) c.self()[*g] = ksl::ds_grid_create(c, kWidth, kHeight);

    c.self()[v::automata_tick] = 0;
    c.self()[v::paused] = false;
    c.self()[v::combo_len] = 0;
    c.self()[v::combo_x] = 0;
    // Works out to y - 46, one pixel below the score value's row at y - 47; pop-ups rise from
    // here.
    c.self()[v::combo_y] = y - kFirstRow + 35 + 8;
    c.self()[v::combos] = NewArray(c);
    c.self()[v::Combo] = c.method(Combo.routine(), self);
    c.self()[v::AddCombo] = c.method(ksl_Script_board_obj_AddCombo, self);
    c.self()[v::Pause] = c.method(ksl_Script_board_obj_Pause, self);
    c.self()[v::Unpause] = c.method(ksl_Script_board_obj_Unpause, self);

    const int centre = width / 2;
    // The order in each list sets the row: y - 89, y - 75, y - 61, y - 47, each title directly
    // above its value. Texts in this column are left-aligned and those in the other right-aligned,
    // so both grow away from the centre.
    const ksl::Var* const right[] = {&v::pos_title_cleared, &v::pos_value_cleared, &v::pos_title_score, &v::pos_value_score};
    const ksl::Var* const left[] = {&v::pos_title_time, &v::pos_value_time, &v::pos_title_level, &v::pos_value_level};
    for (int row = 0; row < 4; ++row)
        c.self()[*right[row]] = Vector2(c, centre + kColumn, y - kFirstRow + kRowStep * row);
    for (int row = 0; row < 4; ++row)
        c.self()[*left[row]] = Vector2(c, centre - kColumn, y - kFirstRow + kRowStep * row);
    const Value score = c.self()[v::pos_title_score];
    // The line hangs on the score title at y - 61, so it runs from y - 55 for 20 pixels, beside
    // both title and value.
    c.self()[v::line_y] = ksl::at(score, v::y) + 6;
    c.self()[v::line_x] = ksl::at(score, v::x) - 3;
    c.self()[v::line_h] = 20;

    c.self()[v::frame_color] = board::NewFrameColor(c);
    // The new struct's col is undefined until Init takes it from the palette.
    ksl::callMember(c, c.self()[v::frame_color], v::Init);

    c.self()[v::board_offset_x] = 0;
    c.self()[v::board_offset_y] = 0;
    // Taken index by index with the next list, these give four points: (-48, 50), (48, 50), (-48,
    // 138) and (48, 138).
    c.self()[v::future_position_x] = Numbers(c, {-48, 48, -48, 48});
    c.self()[v::future_position_y] = Numbers(c, {50, 50, 138, 138});

    // The zeros are placeholders: Step calls Update on every entry, dead or not, so each slot must
    // get its own object.
    Value pool = ksl::array_create(c, kPoolSize, 0);
    // Every entry starts dead: radius 0, three corners, life 0.
    for (int i = kPoolSize - 1; i >= 0; --i) pool[i] = BGGeometry(c, 0, 0, 0, 0, 0, 0, 0, 3);
    c.self()[v::bg_geometry] = pool;
    c.self()[v::bg_geo_pool_num] = 0;

    ksl::ds_grid_clear(c, c.self()[v::grid], 0);
    ksl::ds_grid_clear(c, c.self()[v::moved_grid], false);
    ksl::ds_grid_clear(c, c.self()[v::automata_grid], 0);
    format_board(c);
    // Comes after format_board, so that the copy starts equal to the formatted grid.
    ksl::ds_grid_copy(c, c.self()[v::grid_copy], c.self()[v::grid]);

    // The forced refresh below overwrites these, except in the relaxed mode, where
    // UpdateTextValues returns first and they stay -1.
    for (const ksl::Var* shown : {&v::prev_cleared, &v::prev_score, &v::prev_level, &v::prev_time}) c.self()[*shown] = -1;
    c.self()[v::score_width] = 0;
    c.self()[v::txt_title_score_width] = 0;
    const struct {
        const ksl::Var& name;
        ScriptRoutine routine;
    } hud[] = {{v::UpdateTitleText, ksl_Script_board_obj_UpdateTitleText},
               {v::UpdateTitlesSurf, ksl_Script_board_obj_UpdateTitlesSurf},
               {v::UpdateValuesSurf, ksl_Script_board_obj_UpdateValuesSurf},
               {v::UpdateClearedText, ksl_Script_board_obj_UpdateClearedText},
               {v::UpdateScoredText, ksl_Script_board_obj_UpdateScoredText},
               {v::UpdateTimeText, ksl_Script_board_obj_UpdateTimeText},
               {v::UpdateLevelText, ksl_Script_board_obj_UpdateLevelText},
               {v::UpdateTextValues, ksl_Script_board_obj_UpdateTextValues}};
    for (const auto& method : hud) c.self()[method.name] = c.method(method.routine, self);
    // Screen-sized because the HUD positions are used unchanged as pixels within the surface.
    c.self()[v::values_surf] = ksl::surface_create(c, width, height);
    c.self()[v::titles_surf] = ksl::surface_create(c, width, height);
    // No part known yet: a surface not rendered is copied whole.
    c.self()[v::titles_surf_part] = Value();
    c.self()[v::values_surf_part] = Value();
    c.self()[v::values_surf_stale] = true;
    c.self()[v::values_surf_dirty] = false;

    ksl::call(c, c.self()[v::UpdateTitleText]);
    // Forced, so every value text is made whatever its number. This only marks the values surface
    // dirty; it does not render it.
    ksl::call(c, c.self()[v::UpdateTextValues], true);
    ksl::call(c, c.self()[v::UpdateTitlesSurf]);
}

// Every game makes a new board: its grids go with it, or a long session would keep six a game.
KSL_OBJECT_EVENT(board_obj, CleanUp, 0)
{
    for (const ksl::Var* surface : {&v::titles_surf, &v::values_surf}) {
        const Value s = c.self()[*surface];
        // A surface can be lost while the board lives, so its id may no longer name one.
        if (ksl::surface_exists(c, s)) ksl::surface_free(c, s);
    }
    // The automaton swaps the ids of its two grids between their fields on each tick; both fields
    // are read here, so each grid is still destroyed once.
    for (const ksl::Var* g : kGrids) ksl::ds_grid_destroy(c, c.self()[*g]);
}
