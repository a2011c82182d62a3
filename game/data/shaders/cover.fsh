#version 330 core
#extension GL_ARB_shading_language_420pack : require
// A grey album cover in two palette colours: dark tones take u_color1, light tones u_color2,
// by the texel's luminance; the colours come in 0-255 units, as the palette stores them.
layout(binding = 0) uniform sampler2D cl_BaseTexture;
layout(std140, binding = 14) uniform Cover {
    vec3 u_color1;
    vec3 u_color2;
};
in vec4 v_colour;
in vec2 v_uv;
out vec4 o_colour;
void main() {
    vec4 texel = texture(cl_BaseTexture, v_uv);
    float luminance = dot(texel.rgb, vec3(0.299, 0.587, 0.114));
    o_colour = vec4(mix(u_color1, u_color2, luminance) / 255.0, texel.a * v_colour.a);
}
