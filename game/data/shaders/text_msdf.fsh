#version 330 core
#extension GL_ARB_shading_language_420pack : require
// The MSDF text shader's glyphs. The distance is the median of the texel's three channels; its
// edge is u_fMSDFRange texels wide, so about u_fMSDFRange over the screen footprint of one
// texel (u_vTexel) output pixels, and u_fMSDFThicknessOffset moves it. Border and shadow lie
// under the fill: the border u_fBorderThickness output pixels wide, the shadow moved by its
// offset in output pixels (measured against u_vOutputSize, so the same on every target) and
// softened by up to one distance range. The fill takes the gradient, the active region's colour
// and the flash; the blend applies to everything. The second pass (u_fSecondDraw 1) draws the
// fill alone, so that joined glyphs keep their fill above a neighbour's border.
layout(binding = 0) uniform sampler2D cl_BaseTexture;
layout(std140, binding = 14) uniform TextPixel {
    vec4 u_vColourBlend;
    vec4 u_vGradient;
    vec4 u_vFlash;
    vec4 u_vRegionColour;
    vec4 u_vShadowColour;
    vec3 u_vShadowOffsetAndSoftness;
    float u_fBorderThickness;
    vec3 u_vBorderColour;
    float u_fMSDFRange;
    vec2 u_vTexel;
    vec2 u_vOutputSize;
    float u_fMSDFThicknessOffset;
    float u_fSecondDraw;
};
in vec4 v_colour;
in vec2 v_uv;
in float v_bottom;
in float v_region;
in vec2 v_ndc;
out vec4 o_colour;

float median3(vec3 c) { return max(min(c.r, c.g), min(max(c.r, c.g), c.b)); }

vec4 over(vec4 top, vec4 under)
{
    float a = top.a + under.a * (1.0 - top.a);
    vec3 rgb = a > 0.0 ? (top.rgb * top.a + under.rgb * under.a * (1.0 - top.a)) / a : vec3(0.0);
    return vec4(rgb, a);
}

void main()
{
    // Output pixels per texel along the screen, from how fast the texture coordinate moves.
    vec2 footprint = vec2(length(vec2(dFdx(v_uv.x), dFdy(v_uv.x))), length(vec2(dFdx(v_uv.y), dFdy(v_uv.y))));
    vec2 texels = u_vTexel / max(footprint, vec2(1e-8));
    float pixelsPerUnit = max(0.5 * u_fMSDFRange * (texels.x + texels.y), 1.0);
    float distance = (median3(texture(cl_BaseTexture, v_uv).rgb) - 0.5 + u_fMSDFThicknessOffset) * pixelsPerUnit;

    vec4 fill = v_colour;
    fill.rgb = mix(fill.rgb, u_vGradient.rgb, v_bottom * u_vGradient.a);
    fill.rgb = mix(fill.rgb, u_vRegionColour.rgb, v_region * u_vRegionColour.a);
    fill.rgb = mix(fill.rgb, u_vFlash.rgb, u_vFlash.a);
    fill.a *= clamp(distance + 0.5, 0.0, 1.0);

    vec4 colour = fill;
    if (u_fSecondDraw < 0.5) {
        vec4 border = vec4(u_vBorderColour, v_colour.a * clamp(distance + u_fBorderThickness + 0.5, 0.0, 1.0));
        if (u_fBorderThickness <= 0.0) border.a = 0.0;
        // The shadow's offset from output pixels into texture coordinates: the output position
        // of this fragment and how it changes against the texture coordinate.
        vec2 pixel = (v_ndc * 0.5 + 0.5) * u_vOutputSize;
        mat2 uvPerPixel = mat2(dFdx(v_uv), dFdy(v_uv)) * inverse(mat2(dFdx(pixel), dFdy(pixel)) + mat2(1e-8));
        vec2 shifted = v_uv - uvPerPixel * u_vShadowOffsetAndSoftness.xy;
        float soft = 1.0 + u_vShadowOffsetAndSoftness.z * u_fMSDFRange * 0.5 * (texels.x + texels.y);
        float shadowDistance = (median3(texture(cl_BaseTexture, shifted).rgb) - 0.5 + u_fMSDFThicknessOffset) * pixelsPerUnit;
        vec4 shadow = vec4(u_vShadowColour.rgb, u_vShadowColour.a * v_colour.a *
                                                    clamp((shadowDistance + u_fBorderThickness) / soft + 0.5, 0.0, 1.0));
        colour = over(fill, over(border, shadow));
    }
    o_colour = colour * u_vColourBlend;
}
