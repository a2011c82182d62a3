#version 330 core
#extension GL_ARB_shading_language_420pack : require
// The standard text shader's glyphs: texture times vertex colour, then the gradient toward the
// quad's bottom, the active region's colour, the flash, and last the element's blend.
layout(binding = 0) uniform sampler2D cl_BaseTexture;
layout(std140, binding = 14) uniform TextPixel {
    vec4 u_vColourBlend;
    vec4 u_vGradient;
    vec4 u_vFlash;
    vec4 u_vRegionColour;
};
in vec4 v_colour;
in vec2 v_uv;
in float v_bottom;
in float v_region;
in vec2 v_ndc;
out vec4 o_colour;
void main()
{
    vec4 colour = texture(cl_BaseTexture, v_uv) * v_colour;
    colour.rgb = mix(colour.rgb, u_vGradient.rgb, v_bottom * u_vGradient.a);
    colour.rgb = mix(colour.rgb, u_vRegionColour.rgb, v_region * u_vRegionColour.a);
    colour.rgb = mix(colour.rgb, u_vFlash.rgb, u_vFlash.a);
    o_colour = colour * u_vColourBlend;
}
