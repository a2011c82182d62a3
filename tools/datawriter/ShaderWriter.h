#pragma once
// The "SHDR" chunk: a slot table of shader records (name, language code, six source texts, the
// vertex and pixel stages, attribute names). A stage is an info blob (GfxShaderBlob.h), or,
// when only one stage is given, that stage's compiler report as text.
//
// Language code: the data tool writes 4. The GLSL blocks declare their matrices row_major and
// multiply row vectors (p * M), as the engine stores its matrices, so the bytes go up as they
// stand; only language 1 transposes (4 x 4 uniforms of class 5) and our blobs never carry it.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/datawriter/DataWriter.h"

namespace datawriter {

constexpr int32_t kShaderLanguageBlobs = 4;

struct ShaderDesc {
    std::string name;
    int32_t language = kShaderLanguageBlobs;
    // Empty: absent. With exactly one of the two given, write the report in errorText instead.
    std::vector<uint8_t> vertexBlob, pixelBlob;
    // A lone stage's report; stage 0 vertex, 1 pixel.
    std::string errorText;
    int errorStage = 0;
    // Kept by the runner, not read: the GLSL sources go in the first two.
    std::string texts[6];
    std::vector<std::string> attributes;
    // False writes a 0 offset: an empty slot.
    bool present = true;
};

void WriteShaders(DataWriter& w, const std::vector<ShaderDesc>& shaders);

}  // namespace datawriter
