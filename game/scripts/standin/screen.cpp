// Stand-ins of the screen area: the record with its standard and board sizes, its bounds and
// centre, and its methods that choose one of the sizes, and the updates of the view, which
// change nothing here (there is no camera or surface to fit yet); the bloom object with its
// strength, whose glow is not drawn.
#include <algorithm>

#include "game/data/Resources.h"
#include "game/scripts/standin/standin.h"

using ksl::Value;

KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(standard)
KSL_VAR(board)
KSL_VAR(scale)
KSL_VAR(rotate)
KSL_VAR(left)
KSL_VAR(right)
KSL_VAR(top)
KSL_VAR(bottom)
KSL_VAR(center_h)
KSL_VAR(center_v)
KSL_VAR(state)
KSL_VAR(x)
KSL_VAR(y)
KSL_VAR(screen_area)
KSL_VAR(user_settings)
KSL_VAR(update_screen_ratio)
KSL_VAR(update_screen_rotation)
KSL_VAR(check_screen_ratio)
KSL_VAR(draw_bloom)
KSL_DECLARE_CONSTRUCTOR(Vector2)

KSL_CONSTRUCTOR(ScreenArea)
{
    c.self()[v::width] = 320;
    c.self()[v::height] = 180;
    c.self()[v::standard] = Vector2(c, 320, 180);
    c.self()[v::board] = Vector2(c, 72, 136);
    // The view's bounds and centre as a new record has them; no camera moves them yet.
    c.self()[v::left] = 0;
    c.self()[v::right] = 320;
    c.self()[v::top] = 0;
    c.self()[v::bottom] = 180;
    c.self()[v::center_h] = 160;
    c.self()[v::center_v] = 90;
    c.self()[v::scale] = 1;
    c.self()[v::rotate] = 0;
    return {};
}

namespace {
constexpr int kBoardZoomSetting = 17;

void TakeSize(ksl::Frame& c, int state, const Value& size)
{
    c.self()[v::state] = state;
    c.self()[v::width] = ksl::at(size, v::x);
    c.self()[v::height] = ksl::at(size, v::y);
    ksl::call(c, c.global()[v::update_screen_ratio]);
}
}  // namespace

KSL_METHOD(ScreenArea, SetSizeStandard)
{
    TakeSize(c, 0, c.self()[v::standard]);
    return {};
}

// The board size while the board-zoom setting is on.
KSL_METHOD(ScreenArea, SetSizeBoard)
{
    const Value zoom = ksl::at(Value(obj::game_obj), v::user_settings)[kBoardZoomSetting];
    TakeSize(c, 1, zoom == Value(0) ? c.self()[v::standard] : c.self()[v::board]);
    return {};
}

KSL_SCRIPT(standin_update_screen_ratio) { return {}; }
KSL_SCRIPT(standin_check_screen_ratio) { return {}; }

// The rotation setting, a whole number 0-3 stored back, as degrees of the screen area.
KSL_SCRIPT(standin_update_screen_rotation)
{
    constexpr int kRotationSetting = 18;
    const Value game = obj::game_obj;
    const int turns = std::clamp(Value(ksl::at(game, v::user_settings)[kRotationSetting]).i32(), 0, 3);
    ksl::at(game, v::user_settings)[kRotationSetting] = turns;
    ksl::at(Value(ksl::at(game, v::screen_area)), v::rotate) = (turns * 90) % 360;
    return {};
}

// The bloom object: the glow's strength, which clears and combos raise.
KSL_VAR(bloom_intensity)
KSL_OBJECT_EVENT(standin_bloom_obj, Create, 0) { c.self()[v::bloom_intensity] = 0; }
// As with the bloom setting at 0: nothing laid over the frame.
KSL_SCRIPT(standin_draw_bloom) { return {}; }

KSL_GLOBAL_SCRIPT(standin_screen)
{
    standin::BindUnlessBound(c, "update_screen_ratio", v::update_screen_ratio, ksl_Script_standin_update_screen_ratio);
    standin::BindUnlessBound(c, "update_screen_rotation", v::update_screen_rotation,
                             ksl_Script_standin_update_screen_rotation);
    standin::BindUnlessBound(c, "check_screen_ratio", v::check_screen_ratio, ksl_Script_standin_check_screen_ratio);
    standin::BindUnlessBound(c, "draw_bloom", v::draw_bloom, ksl_Script_standin_draw_bloom);
    return {};
}
