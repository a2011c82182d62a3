#pragma once
// What a shader's constant buffers hold for one of its uniforms, read back as floats.
#include <cstring>
#include <vector>

#include "runner/Graphics/Shader.h"
#include "runner/Graphics/Graphics_CompiledShader.h"

namespace texttest {

// Empty when the shader or the uniform is missing.
inline std::vector<float> UniformOf(int shader, const char* name, int count)
{
    std::vector<float> out;
    const CShader* s = Shader_Get(shader);
    const CompiledShader* compiled = s ? CompiledShader_Get(s->compiled) : nullptr;
    const int handle = Shader_GetUniform(s, name);
    if (!compiled || handle < 0) return out;
    const ShaderUniform& u = compiled->uniforms[size_t(handle)];
    const std::vector<uint8_t>& cpu = compiled->buffers[u.buffer].cpu;
    for (int k = 0; k < count && u.offset + 4 * (k + 1) <= cpu.size(); ++k) {
        float f;
        std::memcpy(&f, cpu.data() + u.offset + 4 * k, 4);
        out.push_back(f);
    }
    return out;
}

}  // namespace texttest
