#pragma once
// Shaders made with the data-file writer: info blobs built here in code (the null device takes
// any GLSL text) and loaded through the SHDR reader.
#include "platform/gfx/GfxShaderBlob.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/Graphics_CompiledShader.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tools/datawriter/ShaderWriter.h"

#include <cstring>
#include <string>
#include <vector>

namespace shadertest {

constexpr uint32_t kPairsOffset = 336, kBigOffset = 384, kTintOffset = 320;

// Vertex stage: cl_Matrices, "_tint", a float2[3] "pairs" and a float4[2] "big" in one block;
// pixel stage: a block of its own and the base-texture sampler on stage 1.
inline std::vector<uint8_t> VertexBlob(std::vector<GfxBlobInput> inputs = {{"POSITION", 0, 0}, {"COLOR", 0, 1}})
{
    GfxShaderInfo v;
    v.constantBuffers = {{"VertexBlock", 0, 4, 416}};
    v.variables = {{"cl_Matrices", 0, 0, 320, GFX_CLASS_MATRIX_ROWS, 4, 4, 5},
                   {"_tint", 0, kTintOffset, 16, GFX_CLASS_VECTOR, 4, 1, 0},
                   {"pairs", 0, kPairsOffset, 40, GFX_CLASS_VECTOR, 2, 1, 3},
                   {"big", 0, kBigOffset, 32, GFX_CLASS_VECTOR, 4, 1, 2}};
    v.inputs = std::move(inputs);
    v.code = GfxGlslContainer_Make("#version 330 core\nvoid main() {}\n");
    return GfxShaderInfo_Write(v);
}

inline std::vector<uint8_t> PixelBlob()
{
    GfxShaderInfo p;
    p.constantBuffers = {{"PixelBlock", 0, 1, 16}};
    p.variables = {{"fade", 0, 0, 4, GFX_CLASS_SCALAR, 1, 1, 0}};
    p.samplers = {{"cl_BaseTexture", 1}};
    p.textures = {{"cl_BaseTexture", 1}};
    p.code = GfxGlslContainer_Make("#version 330 core\nvoid main() {}\n");
    return GfxShaderInfo_Write(p);
}

// Bytes where GLSL would stand: tables that parse, code this device cannot take.
inline std::vector<uint8_t> Direct3DBlob()
{
    GfxShaderInfo v;
    v.code = {'D', 'X', 'B', 'C', 1, 2, 3, 4};
    return GfxShaderInfo_Write(v);
}

inline datawriter::ShaderDesc Compiled(const std::string& name)
{
    datawriter::ShaderDesc s;
    s.name = name;
    s.vertexBlob = VertexBlob();
    s.pixelBlob = PixelBlob();
    return s;
}

inline std::vector<uint8_t> File(const std::vector<datawriter::ShaderDesc>& shaders)
{
    datawriter::DataWriter w;
    datawriter::WriteShaders(w, shaders);
    return w.Finish();
}

inline bool Load(const std::vector<uint8_t>& file)
{
    const size_t at = FindChunk(file, "SHDR");
    if (!at) return false;
    return SHDR_Load(file.data() + at + 8, WordAt(file, at + 4), file.data(), file.size());
}

inline CompiledShader* CompiledOf(int index)
{
    const CShader* s = Shader_Get(index);
    return s ? CompiledShader_Get(s->compiled) : nullptr;
}

template <class T>
T CpuAt(int index, uint32_t offset, uint32_t buffer = 0)
{
    T v{};
    const CompiledShader* c = CompiledOf(index);
    if (c && offset + sizeof v <= c->buffers[buffer].cpu.size()) std::memcpy(&v, c->buffers[buffer].cpu.data() + offset, sizeof v);
    return v;
}

}  // namespace shadertest
