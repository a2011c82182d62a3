#version 330 core
#extension GL_ARB_shading_language_420pack : require
// One pass of a separable Gaussian blur: taps along blur_vector every texel_steps, out to
// blur_steps taps each side. sigma is the spread as a share of blur_steps, so the kernel keeps
// its shape when the pass is made shorter; the weights are normalised to 1. Each tap reads the
// texel under it whole (clamped at the edges) rather than through the filter: the passes draw
// one texel per pixel, and on a software device a filtered read costs about twice as much.
layout(binding = 0) uniform sampler2D cl_BaseTexture;
layout(std140, binding = 14) uniform Blur {
    vec2 texel_steps;
    vec2 blur_vector;
    float blur_steps;
    float sigma;
};
in vec4 v_colour;
in vec2 v_uv;
out vec4 o_colour;

vec4 Tap(vec2 uv, vec2 size)
{
    return texelFetch(cl_BaseTexture, clamp(ivec2(floor(uv * size)), ivec2(0), ivec2(size) - 1), 0);
}

void main() {
    int reach = int(ceil(blur_steps));
    vec2 step = texel_steps * blur_vector;
    float spread = max(sigma * max(blur_steps, 1.0), 1e-3);
    float falloff = 1.0 / (2.0 * spread * spread);
    vec2 size = vec2(textureSize(cl_BaseTexture, 0));
    vec4 sum = Tap(v_uv, size);
    float total = 1.0;
    for (int i = 1; i <= reach; ++i) {
        float w = exp(-float(i * i) * falloff);
        vec2 offset = step * float(i);
        sum += (Tap(v_uv + offset, size) + Tap(v_uv - offset, size)) * w;
        total += 2.0 * w;
    }
    o_colour = sum / total * v_colour;
}
