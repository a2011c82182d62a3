// The screen area: which part of the 320 x 180 game space the camera shows, at which whole-number
// multiplier and turn, and which of the two size presets (whole space, or the board magnified)
// is asked for. One record lives in game_obj's screen_area; every update works on that one.
#include <algorithm>
#include <cmath>

#include "game/data/SettingSlots.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(x)
KSL_VAR(y)
KSL_VAR(left)
KSL_VAR(right)
KSL_VAR(top)
KSL_VAR(bottom)
KSL_VAR(center_h)
KSL_VAR(center_v)
KSL_VAR(scale)
KSL_VAR(rotate)
KSL_VAR(state)
KSL_VAR(standard)
KSL_VAR(board)
KSL_VAR(screen_area)
KSL_VAR(user_settings)
KSL_VAR(get_set_setting)
KSL_VAR(update_screen_ratio)
KSL_VAR(update_screen_rotation)
KSL_VAR(SetSizeStandard)
KSL_VAR(SetSizeBoard)
KSL_DECLARE_CONSTRUCTOR(Vector2)

namespace {
constexpr int kStandard = 0, kBoard = 1;

void AdaptView(ksl::Frame& c) { ksl::call(c, c.global()[v::update_screen_ratio]); }

void TakeSize(ksl::Frame& c, int state, const Value& size)
{
    c.self()[v::state] = Value::Int64(state);
    c.self()[v::width] = ksl::at(size, v::x);
    c.self()[v::height] = ksl::at(size, v::y);
    AdaptView(c);
}
}  // namespace

KSL_CONSTRUCTOR(ScreenArea)
{
    c.self()[v::width] = 320;
    c.self()[v::height] = 180;
    c.self()[v::x] = 0;
    c.self()[v::y] = 0;
    c.self()[v::left] = 0;
    c.self()[v::right] = 320;
    c.self()[v::top] = 0;
    c.self()[v::bottom] = 180;
    c.self()[v::center_h] = 160;
    c.self()[v::center_v] = 90;
    c.self()[v::scale] = 1;
    c.self()[v::rotate] = 0;
    c.self()[v::state] = Value::Int64(kStandard);
    c.self()[v::standard] = Vector2(c, 320, 180);
    c.self()[v::board] = Vector2(c, 72, 136);
    return {};
}

// The edges from view 0's camera.
KSL_METHOD(ScreenArea, UpdateBounds)
{
    const Value camera = game::BuiltinVariable(c, "view_camera", 0);
    c.self()[v::left] = ksl::camera_get_view_x(c, camera);
    c.self()[v::top] = ksl::camera_get_view_y(c, camera);
    c.self()[v::bottom] = Value(c.self()[v::top]) + ksl::camera_get_view_height(c, camera);
    c.self()[v::right] = Value(c.self()[v::left]) + ksl::camera_get_view_width(c, camera);
    return {};
}

// The preset asked for again, after the board-zoom setting may have changed.
KSL_METHOD(ScreenArea, UpdateZoom)
{
    ksl::callMember(c, c.self(), Value(c.self()[v::state]) == Value(kBoard) ? v::SetSizeBoard : v::SetSizeStandard);
    return {};
}

KSL_METHOD(ScreenArea, SetSizeStandard)
{
    TakeSize(c, kStandard, c.self()[v::standard]);
    return {};
}

// With board zoom off the board preset keeps the standard size, so that UpdateZoom can switch later.
KSL_METHOD(ScreenArea, SetSizeBoard)
{
    const Value zoom = Value(game::Controller(v::user_settings))[setting::board_zoom];
    TakeSize(c, kBoard, zoom == Value(0) ? c.self()[v::standard] : c.self()[v::board]);
    return {};
}

// The rotation setting, cut to a whole number of quarter turns 0-3 and stored back, as degrees.
KSL_SCRIPT(update_screen_rotation)
{
    const Value setting = ksl::call(c, c.global()[v::get_set_setting], setting::rotate_screen, Value());
    const int turns = int(std::clamp(std::floor(setting.real()), 0.0, 3.0));
    ksl::call(c, c.global()[v::get_set_setting], setting::rotate_screen, turns);
    ksl::at(Value(game::Controller(v::screen_area)), v::rotate) = (turns * 90) % 360;
    AdaptView(c);
    return {};
}

KSL_GLOBAL_SCRIPT(update_screen_rotation)
{
    c.global()[v::update_screen_rotation] = c.method(ksl_Script_update_screen_rotation, c.self().get());
    return {};
}
