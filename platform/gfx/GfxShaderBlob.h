#pragma once
// Shader code and its reflection as the engine's data files carry them.
//
// Code is a "GLSL" container: the bytes "GLSL", a u32 language version (330), a u32 byte length
// and the UTF-8 source (not zero-terminated), padded with zeros to a multiple of 4.
//
// An info blob holds one stage's reflection tables and its code. Little-endian 32-bit words;
// offsets are from the blob's start, 0 = absent; names are zero-terminated inside the blob.
//   0 a word kept with the blob       24 code size in bytes
//   4 constant-buffer count           28 constant-buffer table: 20-byte {name, slot, variable count, 0, size}
//   8 variable count                  32 variable table: 32-byte {name, buffer, offset, size, class,
//  12 sampler count                          columns, rows, elements}
//  16 texture count                   36 sampler table: 12-byte {name, bind point, 0}
//  20 input count                     40 texture table: 12-byte {name, bind point, dimension}
//                                     44 input table: 20-byte {semantic, index, location, component type, mask}
//                                     48 code offset
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t kGfxGlslVersion = 330;

std::vector<uint8_t> GfxGlslContainer_Make(const std::string& source);
// False for anything that is not a version-330 container lying wholly inside the bytes.
bool GfxGlslContainer_Read(const void* code, size_t length, std::string* source);

// Class codes of the variable table.
enum GfxVariableClass : uint32_t {
    GFX_CLASS_SCALAR = 0,
    GFX_CLASS_VECTOR = 1,
    GFX_CLASS_MATRIX_ROWS = 2,
    GFX_CLASS_MATRIX_COLUMNS = 3,
    GFX_CLASS_STRUCT = 5,
};

// Component types of the input table.
enum GfxComponentType : uint32_t {
    GFX_COMPONENT_UNKNOWN = 0,
    GFX_COMPONENT_UINT32 = 1,
    GFX_COMPONENT_SINT32 = 2,
    GFX_COMPONENT_FLOAT32 = 3,
};

inline constexpr uint32_t kGfxTextureDimension2D = 4;

struct GfxBlobConstantBuffer {
    std::string name;
    uint32_t slot = 0;
    uint32_t variableCount = 0;
    uint32_t size = 0;
};

// elements is 0 for a variable that is not an array. size runs to the end of the last
// element's data, so an array's last register is not padded.
struct GfxBlobVariable {
    std::string name;
    uint32_t buffer = 0;  // index into this stage's constant buffers
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t classCode = 0;
    uint32_t columns = 0;
    uint32_t rows = 0;
    uint32_t elements = 0;
};

struct GfxBlobSampler {
    std::string name;
    uint32_t bindPoint = 0;
};

struct GfxBlobTexture {
    std::string name;
    uint32_t bindPoint = 0;
    uint32_t dimension = kGfxTextureDimension2D;
};

struct GfxBlobInput {
    std::string semanticName;
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
    uint32_t componentType = GFX_COMPONENT_FLOAT32;
    uint32_t mask = 0;  // one bit per component
};

struct GfxShaderInfo {
    uint32_t word0 = 0;
    std::vector<GfxBlobConstantBuffer> constantBuffers;
    std::vector<GfxBlobVariable> variables;
    std::vector<GfxBlobSampler> samplers;
    std::vector<GfxBlobTexture> textures;
    std::vector<GfxBlobInput> inputs;
    std::vector<uint8_t> code;
};

std::vector<uint8_t> GfxShaderInfo_Write(const GfxShaderInfo& info);
// Checks every count, offset and name against the bytes given; false with a reason otherwise.
bool GfxShaderInfo_Parse(const void* blob, size_t length, GfxShaderInfo* info, std::string* error);
