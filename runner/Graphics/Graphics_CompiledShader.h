#pragma once
// A shader's device side: its two stages, constant buffers with CPU copies, samplers, uniforms
// and inputs, parsed once from the info blobs and kept, so that a device restore makes the
// same tables again and handles stay valid.
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxShaderBlob.h"
#include "runner/Graphics/InputLayoutCache.h"

#include <string>
#include <vector>

struct ShaderConstantBuffer {
    uint32_t slot = 0;
    uint32_t size = 0;
    uint32_t stage = 0;
    std::vector<uint8_t> cpu;
    GfxRef<GfxBuffer> buffer;
    bool dirty = true;
};

struct ShaderSampler {
    std::string name;
    uint32_t bindPoint = 0;
    uint32_t stage = 0;
};

// A uniform is a blob variable whose buffer indexes the shader's whole constant-buffer list.
using ShaderUniform = GfxBlobVariable;

struct CompiledShader {
    GfxRef<GfxVertexShader> vertexShader;
    GfxRef<GfxPixelShader> pixelShader;
    GfxShaderInfo vertexInfo, pixelInfo;
    std::vector<ShaderConstantBuffer> buffers;
    std::vector<ShaderSampler> samplers;
    std::vector<ShaderUniform> uniforms;
    std::vector<ShaderInput> inputs;
    InputLayoutCache layouts;

    // 0, or -1 / -2 when the vertex / pixel stage cannot be made on this device.
    int CreateD3D();
    void ReleaseD3D();
    void BindConstants();
    GfxInputLayout* GetInputLayout(int formatId);
    // Language 1 transposes 4x4 matrices of class 5 on the way in.
    void WriteUniform(int handle, const void* data, uint32_t bytes, int language);
    // Whether the write would leave the buffer as it is (false for data that does not fit).
    bool UniformHolds(int handle, const void* data, uint32_t bytes, int language) const;
};

// Parses both blobs and makes the compiled shader: its index, -1 / -2 when a stage cannot be
// made, -3 when a blob does not parse.
int Shader_CreateCompiled(const uint8_t* vertexBlob, size_t vertexLength, const uint8_t* pixelBlob,
                          size_t pixelLength);
CompiledShader* CompiledShader_Get(int index);
void CompiledShader_FreeAll();
size_t CompiledShader_Count();
