/*
 * Holds the GLSL sources of the built-in programs and returns them by program number. Macros
 * supply the pieces the sources share: the header, the uniform blocks, the fog factor and the
 * final pixel step. Vertex and pixel sources meet only through the names v_color, v_texcoord and
 * v_fog, so a rename or a changed qualifier has to be made on both sides. The returned pointers
 * refer to constants that last as long as the program runs.
 */
#include "platform/gfx/GfxBuiltinShaders.h"

namespace {

// The binding qualifiers used below are not part of GLSL 3.30 itself; the extension supplies them,
// and "require" makes compilation fail where it is missing. The version line has to lead the
// source, so this macro comes first in every shader.
#define GFX_GLSL_HEADER                                         \
    "#version 330 core\n"                                       \
    "#extension GL_ARB_shading_language_420pack : require\n"

// Matrices are row-major and the vector stands on the left of each product; changing only one of
// the two would transpose the transform. The fog factor is linear in view depth: with fogstart 10
// and rcpfogrange 0.05, a vertex at depth 20 gets (20 - 10) * 0.05 = 0.5. It is left unclamped
// here so that it interpolates linearly across a primitive that crosses the start or end of the
// fog; Finish clamps it per pixel.
#define GFX_VERTEX_BLOCKS                                                                       \
    "layout(std140, row_major, binding = 0) uniform ModelViewProjectionConstantBuffer {\n"      \
    "    mat4 worldmat;\n"                                                                      \
    "    mat4 worldviewmat;\n"                                                                  \
    "    mat4 worldviewprojmat;\n"                                                              \
    "};\n"                                                                                      \
    "layout(std140, binding = 1) uniform MaterialConstantBuffer {\n"                            \
    "    int lightingenable;\n"                                                                 \
    "    int fogenable;\n"                                                                      \
    "    float fogstart;\n"                                                                     \
    "    float rcpfogrange;\n"                                                                  \
    "} vertexMaterial;\n"                                                                       \
    "float FogFactor(vec4 p) {\n"                                                               \
    "    if (vertexMaterial.fogenable == 0) return 0.0;\n"                                      \
    "    return ((p * worldviewmat).z - vertexMaterial.fogstart) * vertexMaterial.rcpfogrange;\n" \
    "}\n"

const char kVertex36[] = GFX_GLSL_HEADER GFX_VERTEX_BLOCKS
    "in vec3 in_POSITION;\n"
    "in vec3 in_NORMAL;\n"
    "in vec4 in_COLOR;\n"
    "in vec2 in_TEXCOORD;\n"
    "out vec4 v_color;\n"
    "out vec2 v_texcoord;\n"
    "out float v_fog;\n"
    "void main() {\n"
    "    vec4 p = vec4(in_POSITION, 1.0);\n"
    "    gl_Position = p * worldviewprojmat;\n"
    "    v_color = in_COLOR;\n"
    "    v_texcoord = in_TEXCOORD;\n"
    "    v_fog = FogFactor(p);\n"
    "}\n";

// Point lights light fully inside their range and not at all beyond it.
const char kVertex36Lit[] = GFX_GLSL_HEADER GFX_VERTEX_BLOCKS
    "struct Light {\n"
    "    vec3 posdir;\n"
    "    float range;\n"
    "    vec4 diffusecol;\n"
    "};\n"
    "layout(std140, binding = 2) uniform LightingConstantBuffer {\n"
    "    vec4 ambientcol;\n"
    "    Light m_dirlights[8];\n"
    "    Light m_pointlights[8];\n"
    "};\n"
    "in vec3 in_POSITION;\n"
    "in vec3 in_NORMAL;\n"
    "in vec4 in_COLOR;\n"
    "in vec2 in_TEXCOORD;\n"
    "out vec4 v_color;\n"
    "out vec2 v_texcoord;\n"
    "out float v_fog;\n"
    "void main() {\n"
    "    vec4 p = vec4(in_POSITION, 1.0);\n"
    "    gl_Position = p * worldviewprojmat;\n"
    "    v_color = in_COLOR;\n"
    "    if (vertexMaterial.lightingenable != 0) {\n"
    "        vec3 n = normalize(in_NORMAL * mat3(worldmat));\n"
    "        vec3 q = (p * worldmat).xyz;\n"
    "        vec3 light = vec3(0.0);\n"
    "        for (int i = 0; i < 8; ++i)\n"
    "            light += max(dot(-n, m_dirlights[i].posdir), 0.0) * m_dirlights[i].diffusecol.rgb;\n"
    "        for (int i = 0; i < 8; ++i) {\n"
    "            vec3 d = q - m_pointlights[i].posdir;\n"
    "            float len = length(d);\n"
    "            if (len < m_pointlights[i].range && len > 0.0)\n"
    "                light += max(dot(-n, d / len), 0.0) * m_pointlights[i].diffusecol.rgb;\n"
    "        }\n"
    "        v_color.rgb = min(light * in_COLOR.rgb + ambientcol.rgb, vec3(1.0));\n"
    "    }\n"
    "    v_texcoord = in_TEXCOORD;\n"
    "    v_fog = FogFactor(p);\n"
    "}\n";

// colorOut declares v_color, varied across the primitive or not.
#define GFX_VERTEX16(colorOut)                     \
    GFX_GLSL_HEADER GFX_VERTEX_BLOCKS              \
    "in vec3 in_POSITION;\n"                       \
    "in vec4 in_COLOR;\n"                          \
    colorOut                                       \
    "out float v_fog;\n"                           \
    "void main() {\n"                              \
    "    vec4 p = vec4(in_POSITION, 1.0);\n"       \
    "    gl_Position = p * worldviewprojmat;\n"    \
    "    v_color = in_COLOR;\n"                    \
    "    v_fog = FogFactor(p);\n"                  \
    "}\n"

const char kVertex16[] = GFX_VERTEX16("out vec4 v_color;\n");
// Has to be linked with kPixelUntexturedFlat, since "flat" must appear on both the output and the
// input. That pixel shader does not read v_fog, which GLSL allows for a vertex output.
const char kVertex16Flat[] = GFX_VERTEX16("flat out vec4 v_color;\n");

const char kVertex24[] = GFX_GLSL_HEADER GFX_VERTEX_BLOCKS
    "in vec3 in_POSITION;\n"
    "in vec4 in_COLOR;\n"
    "in vec2 in_TEXCOORD;\n"
    "out vec4 v_color;\n"
    "out vec2 v_texcoord;\n"
    "out float v_fog;\n"
    "void main() {\n"
    "    vec4 p = vec4(in_POSITION, 1.0);\n"
    "    gl_Position = p * worldviewprojmat;\n"
    "    v_color = in_COLOR;\n"
    "    v_texcoord = in_TEXCOORD;\n"
    "    v_fog = FogFactor(p);\n"
    "}\n";

// OpenGL's uniform binding points are shared by all stages, so pixel slot 0 sits at 14, clear of
// the vertex blocks at 0 to 2. The fog colour is three floats because std140 would align a vec3 to
// 16 bytes and shift the fields after fogenable. The alpha test also drops equal values: alpharef
// 0.5 discards alpha 0.5. Fog then blends only the colour: 0.8 towards 0.4 at factor 0.25 gives
// 0.7.
#define GFX_PIXEL_BLOCK                                                         \
    "layout(std140, binding = 14) uniform PixelMaterialConstantBuffer {\n"      \
    "    int fogenable;\n"                                                      \
    "    float fogcolr;\n"                                                      \
    "    float fogcolg;\n"                                                      \
    "    float fogcolb;\n"                                                      \
    "    int alphatestenable;\n"                                                \
    "    float alpharef;\n"                                                     \
    "} pixelMaterial;\n"                                                        \
    "vec4 Finish(vec4 c, float fog) {\n"                                        \
    "    if (pixelMaterial.alphatestenable != 0 && pixelMaterial.alpharef >= c.a) discard;\n" \
    "    if (pixelMaterial.fogenable != 0) {\n"                                 \
    "        vec3 fogcol = vec3(pixelMaterial.fogcolr, pixelMaterial.fogcolg, pixelMaterial.fogcolb);\n" \
    "        c.rgb += clamp(fog, 0.0, 1.0) * (fogcol - c.rgb);\n"               \
    "    }\n"                                                                   \
    "    return c;\n"                                                           \
    "}\n"

// The texel is multiplied by the vertex colour before Finish, so the alpha test sees the product:
// 0.5 from each gives 0.25.
const char kPixelTextured[] = GFX_GLSL_HEADER GFX_PIXEL_BLOCK
    "layout(binding = 0) uniform sampler2D simpleTexture;\n"
    "in vec4 v_color;\n"
    "in vec2 v_texcoord;\n"
    "in float v_fog;\n"
    "out vec4 o_color;\n"
    "void main() {\n"
    "    o_color = Finish(texture(simpleTexture, v_texcoord) * v_color, v_fog);\n"
    "}\n";

// Declares no v_texcoord, because the 16-byte vertex shader it is paired with does not write one.
const char kPixelUntextured[] = GFX_GLSL_HEADER GFX_PIXEL_BLOCK
    "in vec4 v_color;\n"
    "in float v_fog;\n"
    "out vec4 o_color;\n"
    "void main() {\n"
    "    o_color = Finish(v_color, v_fog);\n"
    "}\n";

// The same two for fog and the alpha test off: without their branches and the fog input the
// software rasteriser runs less code per pixel block (a frame of sprites about a seventh less).
const char kPixelTexturedPlain[] = GFX_GLSL_HEADER
    "layout(binding = 0) uniform sampler2D simpleTexture;\n"
    "in vec4 v_color;\n"
    "in vec2 v_texcoord;\n"
    "out vec4 o_color;\n"
    "void main() {\n"
    "    o_color = texture(simpleTexture, v_texcoord) * v_color;\n"
    "}\n";

// colorIn is the declaration of v_color, which lets the interpolated and the flat variant share
// one body.
#define GFX_PIXEL_UNTEXTURED_PLAIN(colorIn) \
    GFX_GLSL_HEADER colorIn                 \
    "out vec4 o_color;\n"                   \
    "void main() {\n"                       \
    "    o_color = v_color;\n"              \
    "}\n"

const char kPixelUntexturedPlain[] = GFX_PIXEL_UNTEXTURED_PLAIN("in vec4 v_color;\n");
// An unvaried colour costs the rasteriser no interpolation per pixel block.
const char kPixelUntexturedFlat[] = GFX_PIXEL_UNTEXTURED_PLAIN("flat in vec4 v_color;\n");

}  // namespace

const char* GfxBuiltin_VertexSource(int program)
{
    switch (program) {
    case 0: return kVertex36;
    // Lighting is computed per vertex. Directions point the way the light travels, hence the
    // negated normal: normal (0,1,0) under direction (0,-1,0) gives full strength. All eight
    // entries of each kind are summed, so an unwanted light needs a black diffusecol. Ambient is
    // added after the vertex colour is multiplied in, so it is not tinted by it, and alpha stays
    // that of the vertex. The len > 0 test avoids a division by zero for a vertex exactly at a
    // point light.
    case 1: return kVertex36Lit;
    case 2: return kVertex16;
    case 3: return kVertex24;
    default: return nullptr;
    }
}

const char* GfxBuiltin_PixelSource(int program)
{
    // Program 1 differs from 0 only in its vertex stage, so both share a pixel shader. Numbers
    // outside 0 to 3 yield null.
    switch (program) {
    case 0:
    case 1:
    case 3: return kPixelTextured;
    case 2: return kPixelUntextured;
    default: return nullptr;
    }
}

const char* GfxBuiltin_PlainPixelSource(int program)
{
    // The grouping must stay the same as in GfxBuiltin_PixelSource, since each plain shader
    // replaces the full one behind the same vertex shader.
    switch (program) {
    case 0:
    case 1:
    case 3: return kPixelTexturedPlain;
    case 2: return kPixelUntexturedPlain;
    default: return nullptr;
    }
}

const char* GfxBuiltin_FlatColorVertexSource() { return kVertex16Flat; }
const char* GfxBuiltin_FlatColorPixelSource() { return kPixelUntexturedFlat; }
