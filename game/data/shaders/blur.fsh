#version 330 core
#extension GL_ARB_shading_language_420pack : require
// One pass of a separable Gaussian blur: the centre and three taps on each side along
// blur_vector, texel_steps apart (the bloom's passes reach three at most), weighted as the
// vertex program worked out. Each tap reads the texel under it whole, clamped at the edges,
// rather than through the filter: the passes draw one texel per pixel, and on a software device
// a filtered read costs about twice as much. The taps are written out rather than looped over,
// and every pass takes all seven: the software device runs a loop or a branch for every pixel,
// which costs more than the taps it would save. The bloom takes the programs made for one
// direction (blur_across.fsh, blur_down.fsh and their narrow forms) where their uniforms match.
layout(binding = 0) uniform sampler2D cl_BaseTexture;
layout(std140, binding = 14) uniform Blur {
    vec2 texel_steps;
    vec2 blur_vector;
};
flat in vec4 v_colour;
in vec2 v_uv;
flat in vec4 v_weights;
out vec4 o_colour;

ivec2 g_base, g_step, g_last;

// The step is never negative, so a tap ahead can only pass the last texel and one behind only
// the first: one bound each instead of two.
vec4 Pair(int i)
{
    return texelFetch(cl_BaseTexture, min(g_base + g_step * i, g_last), 0) +
           texelFetch(cl_BaseTexture, max(g_base - g_step * i, ivec2(0)), 0);
}

void main() {
    ivec2 size = textureSize(cl_BaseTexture, 0);
    g_last = size - 1;
    // v_uv is never negative, so the conversion's truncation is the floor.
    g_base = min(ivec2(v_uv * vec2(size)), g_last);
    g_step = abs(ivec2(round(texel_steps * blur_vector * vec2(size))));
    vec4 sum = texelFetch(cl_BaseTexture, g_base, 0) * v_weights.w + Pair(1) * v_weights.x +
               Pair(2) * v_weights.y + Pair(3) * v_weights.z;
    o_colour = sum * v_colour;
}
