// The two vertex layouts the text library's buffers use and the handles of every uniform it sets
// on its two text shaders, looked up once at start-up and kept in globals for the whole run.
#include "game/data/Resources.h"
#include "game/ksl/Graphics.h"
#include "game/scripts/text/lettering.h"
#include "game/scripts/text/system/system.h"

using ksl::Value;

KSL_VAR(__lettering_vertex_format)
KSL_VAR(__lettering_passthrough_vertex_format)

// Every uniform in lookup order: those both shaders get, and those only the MSDF shader gets.
#define LETTERING_SHADER_UNIFORMS(BOTH, MSDF)                                                       \
    BOTH(fTime) BOTH(vColourBlend) BOTH(vGradient) BOTH(vFlash) BOTH(vRegionActive)                 \
    BOTH(vRegionColour) BOTH(aDataFields) BOTH(aBezier) BOTH(fBlinkState) MSDF(vTexel)              \
    MSDF(fMSDFRange) BOTH(iTypewriterMethod) BOTH(iTypewriterCharMax) BOTH(fTypewriterWindowArray)  \
    BOTH(fTypewriterSmoothness) BOTH(vTypewriterStartPos) BOTH(vTypewriterStartScale)               \
    BOTH(fTypewriterStartRotation) BOTH(fTypewriterAlphaDuration) MSDF(vShadowColour)               \
    MSDF(vShadowOffsetAndSoftness) MSDF(vBorderColour) MSDF(fBorderThickness) MSDF(vOutputSize)     \
    MSDF(fMSDFThicknessOffset) MSDF(fSecondDraw)

#define LETTERING_BOTH_VARS(name) KSL_VAR(__lettering_u_##name) KSL_VAR(__lettering_msdf_u_##name)
#define LETTERING_MSDF_VARS(name) KSL_VAR(__lettering_msdf_u_##name)
LETTERING_SHADER_UNIFORMS(LETTERING_BOTH_VARS, LETTERING_MSDF_VARS)
#undef LETTERING_BOTH_VARS
#undef LETTERING_MSDF_VARS

namespace {

struct Uniform {
    const char* name;
    const ksl::Var* standard;  // null where the standard shader lacks the uniform
    const ksl::Var* msdf;
};

#define LETTERING_BOTH_ROW(name) {"u_" #name, &v::__lettering_u_##name, &v::__lettering_msdf_u_##name},
#define LETTERING_MSDF_ROW(name) {"u_" #name, nullptr, &v::__lettering_msdf_u_##name},
const Uniform kUniforms[] = {LETTERING_SHADER_UNIFORMS(LETTERING_BOTH_ROW, LETTERING_MSDF_ROW)};
#undef LETTERING_BOTH_ROW
#undef LETTERING_MSDF_ROW

}  // namespace

namespace lettering {

void BuildShaderHandles(ksl::Frame& c)
{
    const ksl::ObjectRef global = c.global();
    ksl::vertex_format_begin(c);
    ksl::vertex_format_add_position_3d(c);
    ksl::vertex_format_add_normal(c);
    ksl::vertex_format_add_colour(c);
    ksl::vertex_format_add_texcoord(c);
    ksl::vertex_format_add_custom(c, 2, 2);
    global[v::__lettering_vertex_format] = ksl::vertex_format_end(c);

    ksl::vertex_format_begin(c);
    ksl::vertex_format_add_position(c);
    ksl::vertex_format_add_color(c);
    ksl::vertex_format_add_texcoord(c);
    global[v::__lettering_passthrough_vertex_format] = ksl::vertex_format_end(c);

    // A uniform the shader lacks keeps whatever handle the lookup gives for it; a game made
    // without the shader's slot has no uniform at all.
    const auto lookup = [&](int32_t shader, const char* name) {
        return shader < Shader_Count() ? ksl::shader_get_uniform(c, shader, name) : Value(-1);
    };
    for (const Uniform& uniform : kUniforms)
        if (uniform.standard) global[*uniform.standard] = lookup(shd::text, uniform.name);
    for (const Uniform& uniform : kUniforms) global[*uniform.msdf] = lookup(shd::text_msdf, uniform.name);
}

}  // namespace lettering
