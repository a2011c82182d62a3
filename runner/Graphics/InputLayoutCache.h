#pragma once
// Input layouts made for (shader, vertex format) pairs, kept by format id; a pair that fails is
// kept as a null layout so it is not tried again.
#include "platform/gfx/GfxDevice.h"

#include <cstdint>
#include <utility>
#include <vector>

struct ShaderInput {
    int usage = 0;
    uint32_t semanticIndex = 0;
};

struct InputLayoutCache {
    std::vector<std::pair<int, GfxRef<GfxInputLayout>>> entries;
    int lastHit = -1;
    void Release();
};

// The usage code a semantic name stands for (any unknown name is texture coordinates).
int ShaderInput_UsageOf(const char* semanticName);

// The one layout maker of the builder's programs and the user shaders.
GfxInputLayout* InputLayout_Make(int formatId, const std::vector<ShaderInput>& inputs, InputLayoutCache& cache,
                                 const std::vector<uint8_t>& vertexCode);
