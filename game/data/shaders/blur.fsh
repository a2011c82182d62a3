#version 330 core
#extension GL_ARB_shading_language_420pack : require
// One pass of a separable Gaussian blur: taps along blur_vector every texel_steps, out to
// blur_steps taps each side. sigma is the spread as a share of blur_steps, so the kernel keeps
// its shape when the pass is made shorter; the weights are normalised to 1.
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
void main() {
    int reach = int(ceil(blur_steps));
    vec2 step = texel_steps * blur_vector;
    float spread = max(sigma * max(blur_steps, 1.0), 1e-3);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -reach; i <= reach; ++i) {
        float w = exp(-float(i * i) / (2.0 * spread * spread));
        sum += texture(cl_BaseTexture, v_uv + step * float(i)) * w;
        total += w;
    }
    o_colour = sum / total * v_colour;
}
