#version 330 core
#extension GL_ARB_shading_language_420pack : require
// The quad of a blur pass. The tap weights follow from blur_steps and sigma alone, so they are
// worked out here per vertex instead of per pixel: on a software device the pixel program is
// the whole cost of a pass. sigma is the spread as a share of blur_steps, so the kernel keeps
// its shape when the pass is made shorter; the weights are normalised to 1.
layout(std140, row_major, binding = 0) uniform Engine { mat4 cl_Matrices[5]; };
layout(std140, binding = 1) uniform Kernel {
    float blur_steps;
    float sigma;
};
in vec3 in_POSITION;
in vec4 in_COLOR;
in vec2 in_TEXCOORD;
// A surface is drawn in one colour, so the colour goes to the pixels flat: a software device
// would otherwise work it out anew for every pixel.
flat out vec4 v_colour;
out vec2 v_uv;
// Taps 1 to 3 on each side, then the centre, normalised to 1; a tap past blur_steps weighs 0,
// and the pixel program takes none past the third.
flat out vec4 v_weights;

void main() {
    gl_Position = vec4(in_POSITION, 1.0) * cl_Matrices[4];
    v_colour = in_COLOR;
    v_uv = in_TEXCOORD;
    int reach = int(ceil(blur_steps));
    float spread = max(sigma * max(blur_steps, 1.0), 1e-3);
    float falloff = 1.0 / (2.0 * spread * spread);
    vec3 side = vec3(0.0);
    for (int i = 1; i <= min(reach, 3); ++i) side[i - 1] = exp(-float(i * i) * falloff);
    v_weights = vec4(side, 1.0) / (1.0 + 2.0 * (side.x + side.y + side.z));
}
