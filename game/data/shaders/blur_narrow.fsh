#version 330 core
#extension GL_ARB_shading_language_420pack : require
// blur.fsh for a kernel whose taps past the first on each side weigh nothing at 8 bits (the
// bloom's half-strength passes: tap 2 weighs under 1e-6): the centre and one tap each side,
// with the same uniforms in the same order, so that its handles are blur.fsh's. On a software
// device every tap read costs whatever its weight.
layout(binding = 0) uniform sampler2D cl_BaseTexture;
layout(std140, binding = 14) uniform Blur {
    vec2 texel_steps;
    vec2 blur_vector;
};
in vec4 v_colour;
in vec2 v_uv;
flat in vec4 v_weights;
out vec4 o_colour;

void main() {
    ivec2 size = textureSize(cl_BaseTexture, 0);
    ivec2 last = size - 1;
    ivec2 base = min(ivec2(v_uv * vec2(size)), last);
    ivec2 step = abs(ivec2(round(texel_steps * blur_vector * vec2(size))));
    vec4 pair = texelFetch(cl_BaseTexture, min(base + step, last), 0) +
                texelFetch(cl_BaseTexture, max(base - step, ivec2(0)), 0);
    o_colour = (texelFetch(cl_BaseTexture, base, 0) * v_weights.w + pair * v_weights.x) * v_colour;
}
