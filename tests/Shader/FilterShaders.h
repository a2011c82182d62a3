#pragma once
// An inverting filter for the filter tests: GLSL reflected on the driver into shader blobs,
// under the filter's shader name and under the name a layer "filter_w" looks for, and the
// filter's description.
#include <string>
#include <vector>

#include "platform/gfx/GfxReflect.h"
#include "platform/gfx/GfxShaderBlob.h"
#include "tools/datawriter/ShaderWriter.h"

namespace filtertest {

inline const char kVertex[] = R"(#version 330 core
#extension GL_ARB_shading_language_420pack : require
layout(std140, row_major, binding = 0) uniform Engine { mat4 cl_Matrices[5]; };
in vec3 in_POSITION;
in vec4 in_COLOR;
in vec2 in_TEXCOORD;
out vec2 v_uv;
void main() {
    gl_Position = vec4(in_POSITION, 1.0) * cl_Matrices[4];
    v_uv = in_TEXCOORD;
}
)";

// Inverts premultiplied colour (plain colour where alpha is 1). The branch keeps every
// uniform live without touching the pixels.
inline const char kPixel[] = R"(#version 330 core
#extension GL_ARB_shading_language_420pack : require
layout(binding = 0) uniform sampler2D cl_BaseTexture;
layout(binding = 1) uniform sampler2D g_Noise;
layout(std140, binding = 14) uniform Filter {
    vec2 cl_pSurfaceDimensions;
    vec2 cl_pSurfaceTexelSize;
    vec2 cl_pCamOffset;
    float cl_pTime;
    float cl_vTime;
    float cl_pPreMultiplyAlpha;
    float g_Strength;
    vec2 g_NoiseDimensions;
    vec2 g_NoiseTexelSize;
    vec4 g_Tint;
};
in vec2 v_uv;
out vec4 o_colour;
void main() {
    vec4 c = texture(cl_BaseTexture, v_uv);
    o_colour = vec4(vec3(c.a) - c.rgb, c.a);
    if (cl_pTime < -1.0)
        o_colour = vec4(cl_pSurfaceDimensions + cl_pSurfaceTexelSize + cl_pCamOffset + g_NoiseDimensions +
                        g_NoiseTexelSize, cl_vTime + cl_pPreMultiplyAlpha + g_Strength, 0.0) + g_Tint +
                   texture(g_Noise, v_uv);
}
)";

inline const char kDescription[] = R"({"name":"fx_invert","type":"filter","parameters":[
    {"name":"g_Strength","type":"float","elements":1,"default":0.25},
    {"name":"g_Tint","type":"float","elements":4,"defaults":[1,2]},
    {"name":"g_Noise","type":"sampler","elements":1,"default":"","options":"repeat"}]})";

// Both shaders; the driver's errors, "" when the sources build.
inline std::string FilterShaders(GfxDevice* device, std::vector<datawriter::ShaderDesc>* out)
{
    GfxShaderInfo vi, pi;
    std::string errors;
    if (GfxReflectProgram(device, kVertex, kPixel, &vi, &pi, &errors) != GFX_OK) return errors.empty() ? "failed" : errors;
    datawriter::ShaderDesc shader;
    shader.vertexBlob = GfxShaderInfo_Write(vi);
    shader.pixelBlob = GfxShaderInfo_Write(pi);
    shader.name = "fx_invert_shader";
    datawriter::ShaderDesc byLayerName = shader;
    byLayerName.name = "_filter_w_shader";
    *out = {shader, byLayerName};
    return "";
}

}  // namespace filtertest
