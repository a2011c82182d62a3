#version 330 core
#extension GL_ARB_shading_language_420pack : require
// The glow on light palettes darkens: the blurred picture times itself, so white stays white
// and the ground near dark shapes grows darker; the vertex alpha sets how much shows.
layout(binding = 0) uniform sampler2D cl_BaseTexture;
layout(binding = 1) uniform sampler2D bloom_texture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 o_colour;
void main() {
    vec3 blurred = texture(cl_BaseTexture, v_uv).rgb * texture(bloom_texture, v_uv).rgb;
    o_colour = vec4(blurred * v_colour.rgb, v_colour.a);
}
