// What other parts of the game drive on the board: the combo pop-ups (Combo, AddCombo), the
// pause (Pause, Unpause) and the frame colour, which flashes in a block colour on a clear once
// the game is a third of the way to its goal.
#include <algorithm>

#include "game/data/SettingSlots.h"
#include "game/scripts/board/board_obj.h"

using ksl::Value;

KSL_VAR(tint)
KSL_VAR(base_alpha)
KSL_VAR(alpha)
KSL_VAR(col)
KSL_VAR(t)
KSL_VAR(get_set_setting)
KSL_VAR(get_game_progress)

namespace {
constexpr int kRestTint = 1;

Value Palette(int index) { return Value(game::Controller(v::color))[index]; }

bool BoardColorsOn(ksl::Frame& c) { return bool(ksl::call(c, c.global()[v::get_set_setting], setting::board_colors)); }
}  // namespace

KSL_CONSTRUCTOR(Combo)
{
    c.self()[v::a] = 0;
    c.self()[v::y_0] = 0;
    c.self()[v::y_1] = 0;
    c.self()[v::txt_0] = "";
    c.self()[v::txt_1] = "";
    c.self()[v::life] = 1;
    return {};
}

// (first line, second line): a new pop-up, shown in the small super-font.
KSL_SCRIPT_DECLARED(board_obj_AddCombo)
{
    const Value font = "[superfont_small]";
    const Value combo = Combo(c);
    ksl::at(combo, v::txt_0) = font + c.arg(0);
    ksl::at(combo, v::txt_1) = font + c.arg(1);
    Value combos = c.self()[v::combos];
    ksl::array_push(c, combos, combo);
    return {};
}

KSL_SCRIPT_DECLARED(board_obj_Pause)
{
    c.self()[v::paused] = true;
    return {};
}

// The HUD is rebuilt at once.
KSL_SCRIPT_DECLARED(board_obj_Unpause)
{
    c.self()[v::paused] = false;
    ksl::call(c, c.self()[v::UpdateTitleText]);
    ksl::call(c, c.self()[v::UpdateTextValues], true);
    ksl::call(c, c.self()[v::UpdateTitlesSurf]);
    return {};
}

KSL_STRUCT(frame_color_literal, v::tint, v::base_alpha, v::alpha, v::col, v::t)

KSL_BOUND_FUNCTION(frame_color, Init, "ksl_Script_anon_frame_color_Init")
{
    c.self()[v::col] = Palette(1);
    return {};
}

// (dt): the flash fades linearly to rest, the board colour at the resting opacity.
KSL_BOUND_FUNCTION(frame_color, Update, "ksl_Script_anon_frame_color_Update")
{
    const Value base = c.self()[v::base_alpha];
    if (BoardColorsOn(c)) {
        const Value t = std::max(0.0, c.self()[v::t].real() - c.arg(0).real());
        c.self()[v::t] = t;
        if (!(t == Value(0))) {
            c.self()[v::col] = ksl::merge_color(c, Palette(1), Palette(c.self()[v::tint].i32()), t);
            c.self()[v::alpha] = base + t * (1 - base);
            return {};
        }
    } else {
        c.self()[v::t] = 0;
    }
    c.self()[v::tint] = kRestTint;
    c.self()[v::alpha] = base;
    c.self()[v::col] = Palette(1);
    return {};
}

// A flash in a block colour other than the one still fading (unless five draws hit it), as
// strong as the game is far: half from a third of the goal, full from two thirds.
KSL_BOUND_FUNCTION(frame_color, Flash, "ksl_Script_anon_frame_color_Flash")
{
    if (!BoardColorsOn(c)) return {};
    const double intensity = ksl::call(c, c.global()[v::get_game_progress]).real() * 15;
    if (intensity < 5) return {};
    const Value current = c.self()[v::tint];
    Value tint;
    for (int draw = 0; draw < 5; ++draw) {
        tint = ksl::irandom_range(c, 2, 5);
        if (!(tint == current)) break;
    }
    c.self()[v::tint] = tint;
    c.self()[v::t] = std::min(1.0, intensity / 10);
    ksl::callMember(c, c.self(), v::Update, 0);
    return {};
}

namespace board {
Value NewFrameColor(ksl::Frame& c)
{
    const Value made = frame_color_literal(c, 3, 0.75, 0.75, Value(), 0);
    QBObjectBase* self = made.object();
    ksl::at(made, v::Init) = c.method(ksl_Script_anon_frame_color_Init, self);
    ksl::at(made, v::Update) = c.method(ksl_Script_anon_frame_color_Update, self);
    ksl::at(made, v::Flash) = c.method(ksl_Script_anon_frame_color_Flash, self);
    return made;
}
}  // namespace board
