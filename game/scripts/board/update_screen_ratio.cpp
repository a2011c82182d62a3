// The camera view, port and application surface matched to the window: the largest whole-number
// multiplier at which the preset in force fits, a view that fills the window at exactly that
// multiplier, centred on the game space; and the full-screen switch once no verb is held.
#include <algorithm>
#include <cmath>

#include "game/data/InputVerbs.h"
#include "game/data/SettingSlots.h"
#include "game/scripts/board/bloom.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(scale)
KSL_VAR(rotate)
KSL_VAR(screen_area)
KSL_VAR(prev_window_width)
KSL_VAR(prev_window_height)
KSL_VAR(UpdateBounds)
KSL_VAR(update_screen_ratio)
KSL_VAR(check_screen_ratio)
KSL_VAR(get_min_resolution_multiplier)
KSL_VAR(check)
KSL_VAR(user_settings)

namespace {
// The largest surface the engine makes; a wider view would stop the game.
constexpr double kMaxSurfaceSide = 8192;
}  // namespace

// (area width, area height, window width, window height)
KSL_SCRIPT(get_min_resolution_multiplier)
{
    const double fit = std::min(c.arg(2).real() / c.arg(0).real(), c.arg(3).real() / c.arg(1).real());
    return std::max(1.0, std::floor(fit));
}

KSL_SCRIPT(update_screen_ratio)
{
    const Value game = obj::game_obj;
    const double gw = ksl::at(game, v::width).real(), gh = ksl::at(game, v::height).real();
    const Value area = ksl::at(game, v::screen_area);
    const Value aw = ksl::at(area, v::width), ah = ksl::at(area, v::height);
    const double windowW = std::max(ksl::window_get_width(c).real(), 1.0);
    const double windowH = std::max(ksl::window_get_height(c).real(), 1.0);
    double ww = windowW, wh = windowH;
    if (Value(std::fmod(ksl::at(area, v::rotate).real(), 180.0)) != Value(0)) std::swap(ww, wh);
    const double gr = gw / gh, wr = ww / wh;
    const Value m = ksl::call(c, c.global()[v::get_min_resolution_multiplier], aw, ah, ww, wh);
    ksl::at(area, v::scale) = m;
    ksl::at(game, v::prev_window_width) = windowW;
    ksl::at(game, v::prev_window_height) = windowH;

    double vw, vh;
    if (Value(wr) < Value(gr)) {
        vw = std::max(gw, ww) / m.real();
        vh = vw / wr;
    } else {
        vh = std::max(gh, wh) / m.real();
        vw = vh * wr;
    }
    vw = std::min(vw, kMaxSurfaceSide);
    vh = std::min(vh, kMaxSurfaceSide);
    const Value camera = game::BuiltinVariable(c, "view_camera", 0);
    ksl::camera_set_view_size(c, camera, std::floor(vw), std::floor(vh));
    ksl::camera_set_view_pos(c, camera, std::floor((gw - vw) / 2), std::floor((gh - vh) / 2));
    game::SetBuiltinVariable(c, "view_wport", 0, ww);
    game::SetBuiltinVariable(c, "view_hport", 0, wh);
    ksl::surface_resize(c, game::BuiltinVariable(c, "application_surface"), vw, vh);
    ksl::callMember(c, area, v::UpdateBounds);

    // The bloom makes its work surfaces again at the new size on its next draw.
    for (auto _ : ksl::With(c, obj::bloom_obj)) bloom::FreeWorkSurfaces(c);
    return {};
}

KSL_SCRIPT(check_screen_ratio)
{
    const Value game = obj::game_obj;
    if (ksl::window_get_width(c) != ksl::at(game, v::prev_window_width) ||
        ksl::window_get_height(c) != ksl::at(game, v::prev_window_height))
        ksl::call(c, c.global()[v::update_screen_ratio]);
    return {};
}

KSL_GLOBAL_SCRIPT(update_screen_ratio)
{
    c.global()[v::update_screen_ratio] = c.method(ksl_Script_update_screen_ratio, c.self().get());
    c.global()[v::check_screen_ratio] = c.method(ksl_Script_check_screen_ratio, c.self().get());
    c.global()[v::get_min_resolution_multiplier] = c.method(ksl_Script_get_min_resolution_multiplier, c.self().get());
    return {};
}

// Switching full screen while a key is held would drop its release; wait until every verb is up.
KSL_OBJECT_EVENT(fullscreen_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(fullscreen_obj, Step, 2)
{
    const Value held = ksl::at(Value(obj::input_obj), v::check);
    for (int i = 0; i < verb::count; ++i)
        if (bool(Value(held[i]))) return;
    ksl::window_set_fullscreen(c, Value(game::Controller(v::user_settings))[setting::fullscreen]);
    ksl::instance_destroy(c);
}
