// Polygon outlines behind the board after each clear: BGGeometry is one polygon centred on the
// screen; the board owns a ring of them, made once, which spawn_background_geometry re-activates
// through activate_background_geometry_from_pool instead of making new ones during play.
#include <algorithm>
#include <cmath>

#include "game/data/SettingSlots.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(BGGeometry)
KSL_VAR(spawn_background_geometry)
KSL_VAR(activate_background_geometry_from_pool)
KSL_VAR(get_game_progress)
KSL_VAR(get_game_intensity)
KSL_VAR(user_settings)
KSL_VAR(color)
KSL_VAR(bg_geometry)
KSL_VAR(bg_geo_pool_num)
KSL_VAR(alpha_curve)
KSL_VAR(alpha_curve_channel)
KSL_VAR(x)
KSL_VAR(y)
KSL_VAR(points)
KSL_VAR(radius)
KSL_VAR(rotation)
KSL_VAR(spin)
KSL_VAR(growth)
KSL_VAR(life)
KSL_VAR(tick)
KSL_VAR(color_num)
KSL_VAR(alpha_start)
KSL_VAR(alpha)
KSL_VAR(verts)
KSL_VAR(Init)
KSL_VAR(Reset)
KSL_VAR(Update)
KSL_VAR(Draw)
KSL_VAR(CalculateVerts)
KSL_VAR(IsDead)
KSL_DECLARE_SCRIPT(ease)

namespace {
constexpr int kCentreX = 160, kCentreY = 90;
// A fresh polygon is dead until its first Reset.
constexpr int kDeadTick = 100;
constexpr int kLineStrip = 3;
constexpr int kWhite = 0xFFFFFF;
// The envelope every polygon's opacity follows over its life.
constexpr int kAlphaCurve = 0;

Value NewArray(ksl::Frame& c) { return ksl::CallNamed<"@@NewKSLArray@@">(c); }

// Appends empty pairs to verts until it holds count of them; it never shrinks.
void GrowVerts(ksl::Frame& c, int count)
{
    Value verts = c.self()[v::verts];
    for (int n = ksl::array_length(c, verts).i32(); n < count; ++n) ksl::array_push(c, verts, NewArray(c));
}

void CalculateVerts(ksl::Frame& c)
{
    const Value x = c.self()[v::x], y = c.self()[v::y], radius = c.self()[v::radius];
    const Value points = c.self()[v::points];
    const Value step = 360 / points;
    Value verts = c.self()[v::verts];
    Value d = c.self()[v::rotation];
    for (int i = 0; Value(i) < points; ++i) {
        Value corner = verts[i];
        corner[0] = x + ksl::lengthdir_x(c, radius, d);
        corner[1] = y + ksl::lengthdir_y(c, radius, d);
        d += step;
    }
}

bool IsDead(ksl::Frame& c) { return Value(c.self()[v::tick]) > Value(c.self()[v::life]); }
}  // namespace

KSL_BOUND_FUNCTION(BGGeometry, Init, "ksl_Script_anon_BGGeometry_Init")
{
    GrowVerts(c, ksl::array_length(c, c.self()[v::verts]).i32() + int(std::floor(c.self()[v::points].real())));
    CalculateVerts(c);
    return {};
}

// (radius, rotation, spin, growth, life, color_num, alpha_start, points): no defaults; a missing
// argument is stored as undefined.
KSL_BOUND_FUNCTION(BGGeometry, Reset, "ksl_Script_anon_BGGeometry_Reset")
{
    c.self()[v::tick] = 0;
    c.self()[v::radius] = c.arg(0);
    c.self()[v::rotation] = c.arg(1);
    c.self()[v::spin] = c.arg(2);
    c.self()[v::growth] = c.arg(3);
    c.self()[v::life] = c.arg(4);
    c.self()[v::color_num] = c.arg(5);
    c.self()[v::alpha_start] = c.arg(6);
    c.self()[v::alpha] = c.arg(6);
    c.self()[v::points] = c.arg(7);
    GrowVerts(c, int(std::ceil(c.arg(7).real())));
    CalculateVerts(c);
    return {};
}

// (dt): seconds.
KSL_BOUND_FUNCTION(BGGeometry, Update, "ksl_Script_anon_BGGeometry_Update")
{
    if (IsDead(c)) return {};
    const double dt = c.arg(0).real();
    c.self()[v::rotation] += c.self()[v::spin].real() * dt;
    // Rounded up every frame: any growth at all adds a whole pixel.
    c.self()[v::radius] += std::ceil(c.self()[v::growth].real() * dt);
    c.self()[v::tick] += dt;
    const double position = std::clamp(c.self()[v::tick].real() / c.self()[v::life].real(), 0.0, 1.0);
    c.self()[v::alpha] = ksl::animcurve_channel_evaluate(c, Value(c.self()[v::alpha_curve_channel]), position) *
                         Value(c.self()[v::alpha_start]);
    CalculateVerts(c);
    return {};
}

KSL_BOUND_FUNCTION(BGGeometry, Draw, "ksl_Script_anon_BGGeometry_Draw")
{
    if (IsDead(c)) return {};
    const Value palette = game::Controller(v::color);
    ksl::draw_set_colour(c, std::floor(palette[c.self()[v::color_num].i32()].real()));
    ksl::draw_set_alpha(c, Value(c.self()[v::alpha]));
    ksl::draw_primitive_begin(c, kLineStrip);
    const Value verts = c.self()[v::verts];
    const int points = c.self()[v::points].i32();
    // Back to the first corner to close the outline.
    for (int i = 0; i <= points; ++i) {
        const Value corner = verts[i % points];
        ksl::draw_vertex(c, corner[0], corner[1]);
    }
    ksl::draw_primitive_end(c);
    ksl::draw_set_colour(c, kWhite);
    ksl::draw_set_alpha(c, 1);
    return {};
}

KSL_BOUND_FUNCTION(BGGeometry, CalculateVerts, "ksl_Script_anon_BGGeometry_CalculateVerts")
{
    CalculateVerts(c);
    return {};
}

KSL_BOUND_FUNCTION(BGGeometry, IsDead, "ksl_Script_anon_BGGeometry_IsDead") { return IsDead(c); }

// (radius = 45, rotation = 0, spin = 1, growth = 1, life = 1, color_num = 3, alpha_start = 1,
// points = 4): undefined counts as not given.
KSL_CONSTRUCTOR(BGGeometry)
{
    if (c.firstRun()) {
        const Value curve = ksl::animcurve_get(c, kAlphaCurve);
        c.statics()[v::alpha_curve] = curve;
        c.statics()[v::alpha_curve_channel] = ksl::animcurve_get_channel(c, curve, 0);
    }
    auto given = [&](int i, const Value& fallback) { return c.arg(i).isUndefined() ? fallback : c.arg(i); };
    QBObjectBase* self = c.self().get();
    c.self()[v::x] = kCentreX;
    c.self()[v::y] = kCentreY;
    c.self()[v::alpha_start] = given(6, 1);
    c.self()[v::alpha] = c.self()[v::alpha_start];
    c.self()[v::radius] = given(0, 45);
    c.self()[v::rotation] = given(1, 0);
    c.self()[v::color_num] = given(5, 3);
    c.self()[v::spin] = given(2, 1);
    c.self()[v::growth] = given(3, 1);
    c.self()[v::life] = given(4, 1);
    c.self()[v::verts] = NewArray(c);
    c.self()[v::points] = given(7, 4);
    c.self()[v::tick] = kDeadTick;
    c.self()[v::Init] = c.method(ksl_Script_anon_BGGeometry_Init, self);
    c.self()[v::Reset] = c.method(ksl_Script_anon_BGGeometry_Reset, self);
    c.self()[v::Update] = c.method(ksl_Script_anon_BGGeometry_Update, self);
    c.self()[v::Draw] = c.method(ksl_Script_anon_BGGeometry_Draw, self);
    c.self()[v::CalculateVerts] = c.method(ksl_Script_anon_BGGeometry_CalculateVerts, self);
    c.self()[v::IsDead] = c.method(ksl_Script_anon_BGGeometry_IsDead, self);
    ksl::callMember(c, c.self(), v::Init);
    return {};
}

// (radius, rotation, spin, growth, life, color_num, alpha_start, points): Reset of the board's
// next pool entry, alive or not, and the ring moves on.
KSL_SCRIPT(activate_background_geometry_from_pool)
{
    for (auto _ : ksl::With(c, Value(obj::board_obj))) {
        const Value pool = c.self()[v::bg_geometry];
        const int next = c.self()[v::bg_geo_pool_num].i32();
        const Value entry = pool[next];
        ksl::CallValue(c, ksl::at(entry, v::Reset), entry.object(), c.argc(), c.args());
        c.self()[v::bg_geo_pool_num] = (next + 1) % ksl::array_length(c, pool).i32();
    }
    return {};
}

// (size class = 0): pairs of polygons spinning both ways, more, bigger, faster and more opaque
// as the game progresses and the clear grows.
KSL_SCRIPT(spawn_background_geometry)
{
    const Value settings = game::Controller(v::user_settings);
    if (!settings[setting::bg_shapes]) return {};
    const double s = c.arg(0).isUndefined() ? 0 : c.arg(0).real();
    const double p = ksl::call(c, c.global()[v::get_game_progress]).real() * 15;
    const double n = ksl::call(c, c.global()[v::get_game_intensity]).real();
    const int repeats = int(s + 1 + std::floor(p / 12));
    for (int k = 0; k < repeats; ++k) {
        const double corners = ksl::irandom_range(c, 3, 3 + n).real();
        const double radius = 96 + 24 * k - 16 * (corners - 3);
        const double spin = p < 10 ? 0 : ksl::irandom_range(c, 1, 10 + 20 * s).real() + p;
        const double rotation = 45 * ksl::irandom(c, 8).real();
        const double growth = n * (10 + 20 * s + p);
        const double life = ksl::irandom_range(c, 2, 4).real() + s;
        const Value colour = ksl::irandom_range(c, 2, 5);
        const Value alpha = ease(c, ksl::clamp(c, p / 13, 0, 0.9), 1);
        activate_background_geometry_from_pool(c, radius, rotation, spin, growth, life, colour, alpha, corners);
        activate_background_geometry_from_pool(c, radius, rotation, -spin, growth, life, colour, alpha, corners);
    }
    return {};
}

KSL_GLOBAL_SCRIPT(background_geometry)
{
    c.global()[v::BGGeometry] = c.method(BGGeometry.routine());
    c.global()[v::spawn_background_geometry] = c.method(ksl_Script_spawn_background_geometry);
    c.global()[v::activate_background_geometry_from_pool] = c.method(ksl_Script_activate_background_geometry_from_pool);
    return {};
}
