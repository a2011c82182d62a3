// The element's draw-time settings loaded into the two text shaders just before its pages are
// submitted. The values stay with each shader; the animation parameters and the null curve go
// only when the shader's copy is stale.
#include "game/data/Resources.h"
#include "game/ksl/Graphics.h"
#include "game/scripts/text/system/animation.h"
#include "game/scripts/text/elements/element.h"

#include <algorithm>
#include <iterator>

using ksl::Value;

KSL_VAR(__lettering_bezier_using)
KSL_VAR(__lettering_bezier_msdf_using)
KSL_VAR(__lettering_bezier_null_array)
KSL_VAR(__tick)
KSL_VAR(__set_shader_uniforms)
KSL_VAR(__set_msdf_shader_uniforms)

#define LETTERING_UNIFORMS(X)                                                          \
    X(fTime) X(vColourBlend) X(vGradient) X(vFlash) X(vRegionActive) X(vRegionColour) \
    X(fBlinkState) X(aDataFields) X(aBezier) X(iTypewriterMethod) X(iTypewriterCharMax) \
    X(fTypewriterSmoothness) X(vTypewriterStartPos) X(vTypewriterStartScale)            \
    X(fTypewriterStartRotation) X(fTypewriterAlphaDuration) X(fTypewriterWindowArray)
#define LETTERING_MSDF_UNIFORMS(X) \
    X(vShadowOffsetAndSoftness) X(vShadowColour) X(vBorderColour) X(fBorderThickness) X(vOutputSize)

// The handles the library's start-up looked up, one global per shader and uniform.
#define LETTERING_HANDLE_VARS(name)          \
    KSL_VAR(__lettering_u_##name)            \
    KSL_VAR(__lettering_msdf_u_##name)
LETTERING_UNIFORMS(LETTERING_HANDLE_VARS)
#undef LETTERING_HANDLE_VARS
#define LETTERING_MSDF_HANDLE_VARS(name) KSL_VAR(__lettering_msdf_u_##name)
LETTERING_MSDF_UNIFORMS(LETTERING_MSDF_HANDLE_VARS)
#undef LETTERING_MSDF_HANDLE_VARS

namespace {

// One shader's handles, by the uniform's name without its leading "u_".
struct Handles {
#define LETTERING_HANDLE_FIELD(name) const ksl::Var* name;
    LETTERING_UNIFORMS(LETTERING_HANDLE_FIELD)
#undef LETTERING_HANDLE_FIELD
};

struct Family {
    lettering::ShaderFamily which;
    int32_t shader;
    const ksl::Var& bezierUsing;
    const ksl::Var& typistSetter;
    Handles handles;
};

#define LETTERING_STANDARD_HANDLE(name) &v::__lettering_u_##name,
#define LETTERING_MSDF_HANDLE(name) &v::__lettering_msdf_u_##name,
const Family kStandard{lettering::ShaderFamily::Standard, shd::text, v::__lettering_bezier_using,
                       v::__set_shader_uniforms, {LETTERING_UNIFORMS(LETTERING_STANDARD_HANDLE)}};
const Family kMsdf{lettering::ShaderFamily::Msdf, shd::text_msdf, v::__lettering_bezier_msdf_using,
                   v::__set_msdf_shader_uniforms, {LETTERING_UNIFORMS(LETTERING_MSDF_HANDLE)}};
#undef LETTERING_STANDARD_HANDLE
#undef LETTERING_MSDF_HANDLE

// The colour's channels over 255, red first (red in the low byte).
struct Channels {
    double red, green, blue;
};
Channels Split(const Value& colour)
{
    const int64_t bits = colour.i64();
    return {double(bits & 255) / 255, double((bits >> 8) & 255) / 255, double((bits >> 16) & 255) / 255};
}

void Colour(ksl::Frame& c, const Value& handle, const Value& colour, const Value& alpha)
{
    const Channels rgb = Split(colour);
    ksl::shader_set_uniform_f(c, handle, rgb.red, rgb.green, rgb.blue, alpha);
}

// The element settings behind a draw's plain uniforms (the clock, the four colours, the region,
// the blink state, no typewriter), as a draw last sent them to a shader, with the engine's count
// of uniform writes after: while the count stands, the shader holds them still, and a draw sends
// only the uniforms whose settings differ.
struct PlainSettings {
    static constexpr int kCount = 12;
    const ksl::Var* const* members;
    double values[kCount];
    // Own numbers only, read in their cells; anything else sends every uniform.
    bool Read(const ksl::ObjectRef& self, bool blink)
    {
        for (int i = 0; i < kCount - 1; ++i) {
            const RValue* cell = ksl::OwnMemberCell(self.get(), members[i]->id());
            const uint32_t kind = cell ? RValue_GetKind(cell) : KIND_UNSET;
            if (kind == KIND_NUMBER)
                values[i] = cell->val;
            else if (kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL)
                values[i] = RValue_ToReal(cell);
            else
                return false;
        }
        values[kCount - 1] = blink ? 1 : 0;
        return true;
    }
};
const ksl::Var* const kPlainMembers[PlainSettings::kCount - 1] = {
    &v::__animation_time,   &v::__blend_colour,       &v::__blend_alpha,       &v::__gradient_colour,
    &v::__gradient_alpha,   &v::__flash_colour,       &v::__flash_alpha,       &v::__region_glyph_start,
    &v::__region_glyph_end, &v::__region_colour,      &v::__region_blend,
};
struct LastSent {
    bool valid = false;
    uint64_t writes = 0;
    double values[PlainSettings::kCount] = {};
};
LastSent s_lastSent[2];

// Steps shared by both shaders: everything between setting the shader and its own extras. A
// draw sends a plain uniform only when it differs from what the shader holds.
void Common(ksl::Frame& c, const Family& family, const Value& typist, const Value& scope, bool forDraw)
{
    const ksl::ObjectRef self = c.self();
    const ksl::ObjectRef global = c.global();
    const Handles& h = family.handles;
    auto handle = [&](const ksl::Var* var) { return Value(global[*var]); };
    const bool blink = bool(self[v::__animation_blink_state]);
    LastSent& last = s_lastSent[family.which == lettering::ShaderFamily::Msdf ? 1 : 0];
    PlainSettings now{kPlainMembers, {}};
    const bool revealing = !Value(self[v::__tw_reveal]).isUndefined();
    const bool plain = forDraw && typist.isUndefined() && !revealing && now.Read(self, blink);
    const bool held = plain && last.valid && last.writes == Shader_OwnUniformWrites();
    // Whether the shader may hold other values than the settings from first to first + count.
    auto differs = [&](int first, int count) {
        return !held || !std::equal(now.values + first, now.values + first + count, last.values + first);
    };
    if (differs(0, 1)) ksl::shader_set_uniform_f(c, handle(h.fTime), Value(self[v::__animation_time]));
    if (differs(1, 2)) Colour(c, handle(h.vColourBlend), self[v::__blend_colour], self[v::__blend_alpha]);
    if (differs(3, 2)) Colour(c, handle(h.vGradient), self[v::__gradient_colour], self[v::__gradient_alpha]);
    if (differs(5, 2)) Colour(c, handle(h.vFlash), self[v::__flash_colour], self[v::__flash_alpha]);
    if (differs(7, 2))
        ksl::shader_set_uniform_f(c, handle(h.vRegionActive), Value(self[v::__region_glyph_start]),
                                  Value(self[v::__region_glyph_end]));
    if (differs(9, 2)) Colour(c, handle(h.vRegionColour), self[v::__region_colour], self[v::__region_blend]);
    if (differs(11, 1)) ksl::shader_set_uniform_f(c, handle(h.fBlinkState), blink ? 1 : 0);
    if (lettering::SynchroniseAnimation(c, family.which))
        ksl::shader_set_uniform_f_array(c, handle(h.aDataFields), Value(global[v::__lettering_anim_properties]));

    // The null curve goes only to replace another element's curve.
    if (bool(self[v::__bezier_using])) {
        global[family.bezierUsing] = true;
        ksl::shader_set_uniform_f_array(c, handle(h.aBezier), Value(self[v::__bezier_array]));
    } else if (bool(global[family.bezierUsing])) {
        global[family.bezierUsing] = false;
        ksl::shader_set_uniform_f_array(c, handle(h.aBezier), Value(global[v::__lettering_bezier_null_array]));
    }

    if (!typist.isUndefined()) {
        ksl::callMember(c, typist, v::__tick, Value(self), scope);
        ksl::callMember(c, typist, family.typistSetter);
    } else if (revealing) {
        ksl::shader_set_uniform_i(c, handle(h.iTypewriterMethod), 1);
        ksl::shader_set_uniform_i(c, handle(h.iTypewriterCharMax), 0);
        ksl::shader_set_uniform_f(c, handle(h.fTypewriterSmoothness), 0);
        ksl::shader_set_uniform_f(c, handle(h.vTypewriterStartPos), 0, 0);
        ksl::shader_set_uniform_f(c, handle(h.vTypewriterStartScale), 1, 1);
        ksl::shader_set_uniform_f(c, handle(h.fTypewriterStartRotation), 0);
        ksl::shader_set_uniform_f(c, handle(h.fTypewriterAlphaDuration), 1);
        ksl::shader_set_uniform_f_array(c, handle(h.fTypewriterWindowArray), Value(self[v::__tw_reveal_window_array]));
    } else if (!held) {
        ksl::shader_set_uniform_i(c, handle(h.iTypewriterMethod), 0);
    }
    last.valid = plain;
    if (plain) {
        std::copy(std::begin(now.values), std::end(now.values), std::begin(last.values));
        last.writes = Shader_OwnUniformWrites();
    }
}

}  // namespace

namespace lettering {

void StandardUniforms(ksl::Frame& c, const Value& typist, const Value& scope, bool forDraw)
{
    ksl::shader_set(c, kStandard.shader);
    Common(c, kStandard, typist, scope, forDraw);
    if (!forDraw) ksl::shader_reset(c, Value());
}

void MsdfUniforms(ksl::Frame& c, const Value& typist, const Value& scope, bool forDraw)
{
    ksl::shader_set(c, kMsdf.shader);
    Common(c, kMsdf, typist, scope, forDraw);
    const ksl::ObjectRef self = c.self();
    const ksl::ObjectRef global = c.global();
    ksl::shader_set_uniform_f(c, Value(global[v::__lettering_msdf_u_vShadowOffsetAndSoftness]),
                              Value(self[v::__msdf_shadow_xoffset]), Value(self[v::__msdf_shadow_yoffset]),
                              Value(self[v::__msdf_shadow_softness]));
    Colour(c, global[v::__lettering_msdf_u_vShadowColour], self[v::__msdf_shadow_colour], self[v::__msdf_shadow_alpha]);
    const Channels border = Split(self[v::__msdf_border_colour]);
    ksl::shader_set_uniform_f(c, Value(global[v::__lettering_msdf_u_vBorderColour]), border.red, border.green,
                              border.blue);
    ksl::shader_set_uniform_f(c, Value(global[v::__lettering_msdf_u_fBorderThickness]),
                              Value(self[v::__msdf_border_thickness]));
    const Value target = ksl::surface_get_target(c);
    Value width, height;
    if (target < 0) {
        width = ksl::window_get_width(c);
        height = ksl::window_get_height(c);
    } else {
        width = ksl::surface_get_width(c, target);
        height = ksl::surface_get_height(c, target);
    }
    ksl::shader_set_uniform_f(c, Value(global[v::__lettering_msdf_u_vOutputSize]), width, height);
    if (!forDraw) ksl::shader_reset(c, Value());
}

}  // namespace lettering

// (typist, scope)
KSL_METHOD(__lettering_class_element, __set_standard_uniforms)
{
    lettering::StandardUniforms(c, c.arg(0), c.arg(1));
    return {};
}

KSL_METHOD(__lettering_class_element, __set_msdf_uniforms)
{
    lettering::MsdfUniforms(c, c.arg(0), c.arg(1));
    return {};
}
