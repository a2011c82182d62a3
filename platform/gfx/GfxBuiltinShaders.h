#pragma once
// The engine's own programs for drawing without a user shader, as GLSL 330 sources. Vertex
// shader n pairs with pixel shader n (0: 36-byte vertices, 1: the same lit, 2: 16-byte
// vertices untextured, 3: 24-byte vertices); pixel shaders 0, 1 and 3 are one program.
//
// Constant buffers (std140; matrices row-major and applied to row vectors):
//   vertex slot 0 "ModelViewProjectionConstantBuffer", 192 bytes: worldmat, worldviewmat,
//     worldviewprojmat.
//   vertex slot 1 "MaterialConstantBuffer", 16 bytes: lightingenable, fogenable, fogstart,
//     rcpfogrange.
//   vertex slot 2 "LightingConstantBuffer", 528 bytes: ambientcol, m_dirlights[8],
//     m_pointlights[8], each light {posdir (xyz), range, diffusecol}.
//   pixel slot 0 "PixelMaterialConstantBuffer", 32 bytes: fogenable, fogcolr, fogcolg, fogcolb,
//     alphatestenable, alpharef, two unused words.
// The textured pixel shader samples "simpleTexture" on stage 0. The plain pixel shader n draws
// what pixel shader n draws while fog and the alpha test are off, reading no constant buffer.
inline constexpr int kGfxBuiltinProgramCount = 4;

const char* GfxBuiltin_VertexSource(int program);
const char* GfxBuiltin_PixelSource(int program);
const char* GfxBuiltin_PlainPixelSource(int program);
// Program 2 with the plain pixel shader and the colour of each primitive's last vertex
// unvaried across it: for primitives whose vertices all have one colour.
const char* GfxBuiltin_FlatColorVertexSource();
const char* GfxBuiltin_FlatColorPixelSource();
