// The glow over the finished picture: the application surface copied, blurred in four separable
// passes (half strength, then full), and laid over the window where the surface was drawn, added
// on dark palettes and through the darkening shader on light ones. Its strength follows the
// palette's background brightness and a flash level that clears raise and that fades per frame.
#include <algorithm>
#include <cmath>
#include <utility>

#include "game/data/SettingSlots.h"
#include "game/scripts/board/bloom.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(surf_ping)
KSL_VAR(surf_pong)
KSL_VAR(surf_w)
KSL_VAR(surf_h)
KSL_VAR(blur)
KSL_VAR(blur_split)
KSL_VAR(u_blur_steps)
KSL_VAR(u_texel_steps)
KSL_VAR(u_sigma)
KSL_VAR(u_blur_vector)
KSL_VAR(blur_steps)
KSL_VAR(sigma)
KSL_VAR(texel_w)
KSL_VAR(texel_h)
KSL_VAR(bloom_intensity)
KSL_VAR(bloom_actual)
KSL_VAR(bloom_blend_darken)
KSL_VAR(u_bloom_texture)
KSL_VAR(bloom_texture)
KSL_VAR(user_settings)
KSL_VAR(palette_previewing)
KSL_VAR(color)
KSL_VAR(x)
KSL_VAR(y)
KSL_VAR(draw_bloom)
KSL_DECLARE_CONSTRUCTOR(Vector2)

namespace {
constexpr int kWhite = 0xFFFFFF;
constexpr int kBlendNormal = 0, kBlendAdd = 1;

// Whether a pass of these strengths can take the narrow blur: its spread (sigma as a share of
// the steps, as the blur's vertex program takes it) is at most 0.375 texel, so the taps past the
// first weigh under 1e-6 and cannot move an 8-bit result.
bool NarrowEnough(const Value& steps, const Value& sigma)
{
    return sigma.real() * std::max(steps.real(), 1.0) <= 0.375;
}

// The program of a pass: the one made for its direction (and, where the kernel allows, its
// narrow form) while those match the blur, else the blur, which takes any direction.
Value PassProgram(ksl::Frame& c, const Value& direction, bool narrow)
{
    if (!bool(Value(c.self()[v::blur_split]))) return c.self()[v::blur];
    const bool down = Value(ksl::at(direction, v::y)) != Value(0);
    if (narrow) return down ? shd::blur_narrow_down : shd::blur_narrow_across;
    return down ? shd::blur_down : shd::blur_across;
}

// One blur pass: source drawn into target along direction, at these strengths. Each pass sets
// every uniform, as the programs hold their values apart.
void Pass(ksl::Frame& c, const ksl::Var& source, const ksl::Var& target, const Value& direction, const Value& steps,
          const Value& sigma)
{
    ksl::shader_set(c, PassProgram(c, direction, NarrowEnough(steps, sigma)));
    ksl::shader_set_uniform_f(c, c.self()[v::u_blur_steps], steps);
    ksl::shader_set_uniform_f(c, c.self()[v::u_sigma], sigma);
    ksl::shader_set_uniform_f(c, c.self()[v::u_texel_steps], c.self()[v::texel_w], c.self()[v::texel_h]);
    ksl::shader_set_uniform_f(c, c.self()[v::u_blur_vector], ksl::at(direction, v::x), ksl::at(direction, v::y));
    ksl::surface_set_target(c, c.self()[target]);
    ksl::draw_surface(c, c.self()[source], 0, 0);
    ksl::surface_reset_target(c);
}

void DrawOne(ksl::Frame& c, const Value& x, const Value& y, const Value& scale, const Value& angle)
{
    const Value settings = game::Controller(v::user_settings);
    const Value strength = settings[setting::bloom_intensity];
    if (strength <= Value(0)) return;
    if (bool(Value(game::Controller(v::palette_previewing)))) return;

    const Value app = game::BuiltinVariable(c, "application_surface");
    c.self()[v::surf_w] = ksl::surface_get_width(c, app);
    c.self()[v::surf_h] = ksl::surface_get_height(c, app);
    c.self()[v::texel_w] = Value(1) / c.self()[v::surf_w];
    c.self()[v::texel_h] = Value(1) / c.self()[v::surf_h];
    if (!bool(ksl::surface_exists(c, c.self()[v::surf_ping]))) {
        c.self()[v::surf_ping] = ksl::surface_create(c, c.self()[v::surf_w], c.self()[v::surf_h]);
        c.self()[v::bloom_texture] = ksl::surface_get_texture(c, c.self()[v::surf_ping]);
    }
    if (!bool(ksl::surface_exists(c, c.self()[v::surf_pong])))
        c.self()[v::surf_pong] = ksl::surface_create(c, c.self()[v::surf_w], c.self()[v::surf_h]);

    ksl::surface_set_target(c, c.self()[v::surf_ping]);
    ksl::draw_surface(c, app, 0, 0);
    ksl::surface_reset_target(c);

    // On a turned picture the first pass of each pair stays horizontal on the screen.
    const bool upright = Value(std::fmod(angle.real(), 180.0)) == Value(0);
    const Value first = upright ? Vector2(c, 1, 0) : Vector2(c, 0, 1);
    const Value second = upright ? Vector2(c, 0, 1) : Vector2(c, 1, 0);
    const Value steps = c.self()[v::blur_steps], sigma = c.self()[v::sigma];
    const Value halfSteps = steps / 2, halfSigma = sigma / 2;
    Pass(c, v::surf_ping, v::surf_pong, first, halfSteps, halfSigma);
    Pass(c, v::surf_pong, v::surf_ping, second, halfSteps, halfSigma);
    Pass(c, v::surf_ping, v::surf_pong, first, steps, sigma);
    Pass(c, v::surf_pong, v::surf_ping, second, steps, sigma);
    ksl::shader_reset(c, Value());

    const double value = ksl::color_get_value(c, Value(game::Controller(v::color))[0]).real();
    const bool light = value > 128;
    const double low = light ? 0.05 : 0.4 * (1 - value / 128);
    const double high = light ? (value - 128) / 128 - 0.4 : 2 * (1 - value / 128);
    if (bool(Value(settings[setting::flashing_effect]))) {
        const Value target = low + Value(c.self()[v::bloom_intensity]).real() * (high - low);
        c.self()[v::bloom_actual] = ksl::lerp(c, c.self()[v::bloom_actual], target, 0.8);
    } else {
        c.self()[v::bloom_actual] = low;
    }
    const Value alpha = ksl::median(c, 0, 1, c.self()[v::bloom_actual]) * strength;

    // Only a composite that does not land texel on pixel is filtered: the copy lands so, the
    // passes read whole texels, and a filtered read costs a software device four reads.
    const bool texelOnPixel = scale == Value(1) && angle == Value(0) && std::floor(x.real()) == x.real() &&
                              std::floor(y.real()) == y.real();
    ksl::gpu_set_tex_filter(c, !texelOnPixel);
    const auto composite = [&] {
        ksl::draw_surface_ext(c, c.self()[v::surf_ping], x, y, scale, scale, angle, kWhite, alpha);
    };
    if (light) {
        ksl::shader_set(c, c.self()[v::bloom_blend_darken]);
        ksl::texture_set_stage(c, c.self()[v::u_bloom_texture], c.self()[v::bloom_texture]);
        composite();
        ksl::shader_reset(c, Value());
    } else {
        ksl::gpu_set_blendmode(c, kBlendAdd);
        composite();
        ksl::gpu_set_blendmode(c, kBlendNormal);
    }

    c.self()[v::bloom_intensity] = ksl::lerp(c, c.self()[v::bloom_intensity], 0, 0.02);
    ksl::gpu_set_tex_filter(c, false);
}
}  // namespace

// (x, y, scale, angle) with which the application surface was just drawn.
KSL_SCRIPT(draw_bloom)
{
    const Value x = c.arg(0), y = c.arg(1), scale = c.arg(2), angle = c.arg(3);
    for (auto _ : ksl::With(c, obj::bloom_obj)) DrawOne(c, x, y, scale, angle);
    return {};
}

KSL_GLOBAL_SCRIPT(draw_bloom)
{
    c.global()[v::draw_bloom] = c.method(ksl_Script_draw_bloom, c.self().get());
    return {};
}

KSL_OBJECT_EVENT(bloom_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(bloom_obj, Create, 0)
{
    const Value camera = game::BuiltinVariable(c, "view_camera", 0);
    c.self()[v::surf_ping] = -1;
    c.self()[v::surf_pong] = -1;
    c.self()[v::surf_w] = ksl::camera_get_view_width(c, camera);
    c.self()[v::surf_h] = ksl::camera_get_view_height(c, camera);
    c.self()[v::blur] = shd::blur;
    const Value blur = c.self()[v::blur];
    c.self()[v::u_blur_steps] = ksl::shader_get_uniform(c, blur, "blur_steps");
    c.self()[v::u_texel_steps] = ksl::shader_get_uniform(c, blur, "texel_steps");
    c.self()[v::u_sigma] = ksl::shader_get_uniform(c, blur, "sigma");
    c.self()[v::u_blur_vector] = ksl::shader_get_uniform(c, blur, "blur_vector");
    // The programs made for one direction declare the same uniforms, so the handles above serve
    // them too; should any differ (or be missing from the data file), every pass takes the blur.
    bool split = true;
    for (const int32_t program : {shd::blur_across, shd::blur_down, shd::blur_narrow_across, shd::blur_narrow_down})
        for (const auto& [handle, name] : {std::pair{&v::u_blur_steps, "blur_steps"}, {&v::u_texel_steps, "texel_steps"},
                                           {&v::u_sigma, "sigma"}, {&v::u_blur_vector, "blur_vector"}})
            split = split && ksl::shader_get_uniform(c, Value(program), name) == Value(c.self()[*handle]);
    c.self()[v::blur_split] = split;
    c.self()[v::blur_steps] = 3;
    c.self()[v::sigma] = 0.5;
    c.self()[v::texel_w] = Value(1) / c.self()[v::surf_w];
    c.self()[v::texel_h] = Value(1) / c.self()[v::surf_h];
    c.self()[v::bloom_intensity] = 0.15;
    c.self()[v::bloom_actual] = c.self()[v::bloom_intensity];
    c.self()[v::bloom_blend_darken] = shd::bloom_composite;
    c.self()[v::u_bloom_texture] = ksl::shader_get_sampler_index(c, Value(c.self()[v::bloom_blend_darken]), "bloom_texture");
}

KSL_OBJECT_EVENT(bloom_obj, Draw, 73) {}

void bloom::FreeWorkSurfaces(ksl::Frame& c)
{
    for (const ksl::Var* name : {&v::surf_ping, &v::surf_pong}) {
        const Value surface = c.self()[*name];
        if (bool(ksl::surface_exists(c, surface))) ksl::surface_free(c, surface);
    }
}

KSL_OBJECT_EVENT(bloom_obj, CleanUp, 0) { bloom::FreeWorkSurfaces(c); }
