#version 330 core
#extension GL_ARB_shading_language_420pack : require
// A textured quad with its vertex colour, as the engine draws sprites and surfaces.
layout(std140, row_major, binding = 0) uniform Engine { mat4 cl_Matrices[5]; };
in vec3 in_POSITION;
in vec4 in_COLOR;
in vec2 in_TEXCOORD;
out vec4 v_colour;
out vec2 v_uv;
void main() {
    gl_Position = vec4(in_POSITION, 1.0) * cl_Matrices[4];
    v_colour = in_COLOR;
    v_uv = in_TEXCOORD;
}
