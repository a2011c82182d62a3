#version 330 core
#extension GL_ARB_shading_language_420pack : require
// blur.fsh for a pass across (blur_vector (1, 0)): only the column changes from tap to tap, so
// each tap clamps and addresses one coordinate. A program of its own, as the software device
// runs both sides of a branch for every pixel, even on a uniform.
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
    return texelFetch(cl_BaseTexture, ivec2(at, g_other), 0);
}

vec4 Pair(int i)
{
    return At(min(g_base + g_step * i, g_last)) + At(max(g_base - g_step * i, 0));
}

void main() {
    ivec2 size = textureSize(cl_BaseTexture, 0);
    ivec2 texel = min(ivec2(v_uv * vec2(size)), size - 1);
    g_base = texel.x;
    g_other = texel.y;
    g_last = size.x - 1;
    g_step = abs(int(round(texel_steps.x * blur_vector.x * float(size.x))));
    vec4 sum = At(g_base) * v_weights.w + Pair(1) * v_weights.x + Pair(2) * v_weights.y +
               Pair(3) * v_weights.z;
    o_colour = sum * v_colour;
}
