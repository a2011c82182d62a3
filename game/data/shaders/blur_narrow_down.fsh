#version 330 core
#extension GL_ARB_shading_language_420pack : require
// blur_down.fsh with the centre and one tap each side; see blur_narrow_across.fsh.
layout(binding = 0) uniform sampler2D cl_BaseTexture;
layout(std140, binding = 14) uniform Blur {
    vec2 texel_steps;
    vec2 blur_vector;
};
flat in vec4 v_colour;
in vec2 v_uv;
flat in vec4 v_weights;
out vec4 o_colour;

int g_base, g_other, g_step, g_last;

vec4 At(int at)
{
    return texelFetch(cl_BaseTexture, ivec2(g_other, at), 0);
}

vec4 Pair(int i)
{
    return At(min(g_base + g_step * i, g_last)) + At(max(g_base - g_step * i, 0));
}

void main() {
    ivec2 size = textureSize(cl_BaseTexture, 0);
    ivec2 texel = min(ivec2(v_uv * vec2(size)), size - 1);
    g_base = texel.y;
    g_other = texel.x;
    g_last = size.y - 1;
    g_step = abs(int(round(texel_steps.y * blur_vector.y * float(size.y))));
    o_colour = (At(g_base) * v_weights.w + Pair(1) * v_weights.x) * v_colour;
}
