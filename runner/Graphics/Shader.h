#pragma once
// The game's shaders from the SHDR chunk: each record becomes a shader with, when both of its
// stages came as info blobs, a compiled shader the vertex builder draws with while it is active.
#include <cstddef>
#include <cstdint>
#include <string>

enum ShaderBuiltinUniform : int {
    SHADER_U_MATRICES,
    SHADER_U_LIGHTS_DIRECTION,
    SHADER_U_LIGHTS_POSRANGE,
    SHADER_U_LIGHTS_COLOUR,
    SHADER_U_AMBIENT_COLOUR,
    SHADER_U_LIGHTING_ENABLED,
    SHADER_U_COUNT,
};

struct CShader {
    int index = 0;
    std::string name;
    int language = 0;
    bool hasError = false;
    std::string errorText;
    int errorStage = 0;  // 0 vertex, 1 pixel
    int compiled = -1;
    int baseSampler = -1;
    int builtinUniforms[SHADER_U_COUNT] = {-1, -1, -1, -1, -1, -1};
};

// Replaces every shader with the chunk's; false (after logging) for a damaged chunk.
bool SHDR_Load(const uint8_t* body, size_t size, const uint8_t* file, size_t fileSize);
void Shader_FreeAll();

int Shader_Count();
CShader* Shader_Get(int index);
bool Shader_Exists(int index);
// "<undefined>" for a missing shader.
const char* Shader_GetName(int index);
int Shader_FindByName(const char* name);

void Shader_SetPending(CShader* shader);
void Shader_Apply();
CShader* Shader_Pending();
// The shader in force, the pending one applied first.
CShader* Shader_Active();
// The shader the open batch is drawn with, as it stands.
CShader* Shader_Applied();
bool Shader_Changed();
// shader_reset: no shader from the next draw on. A reset that would change nothing but the
// program leaves the shader applied until then, so that setting it again keeps its batch open;
// whatever draws, writes a uniform or asks for the active shader applies the pending one first.
void Shader_Reset();
// Draws with the built-in programs until the selection is put back (the clear's quad does).
struct ShaderSelection {
    CShader* pending;
    CShader* active;
};
ShaderSelection Shader_UseBuiltins();
// Puts a selection back; a shader whose error was raised already is not raised again.
void Shader_RestoreSelection(const ShaderSelection& selection);
// Where the builder binds a batch's texture: the active shader's base-texture sampler, else 0.
int Shader_BaseTextureStage();

int Shader_GetUniform(const CShader* shader, const char* name);
int Shader_GetSamplerIndex(const CShader* shader, const char* name);
// Into the active shader; nothing for a bad handle or with no compiled shader active.
void Shader_WriteUniformFloats(int handle, int count, const float* values);
void Shader_WriteUniformInts(int handle, int count, const int32_t* values);
void Shader_WriteUniformArray(int handle, int count, const void* values);
void Shader_WriteUniformMatrices(int handle, int count, const float* values);
// Whether the active shader's uniform holds these values already (count words or matrices), so
// that a write could neither change it nor need the pending batch drawn first.
bool Shader_UniformHolds(int handle, int count, const void* values);
bool Shader_UniformHoldsMatrices(int handle, int count, const float* values);
// Counts the writes of shaders' own uniforms (the engine's matrices and lights aside) and the
// loads of the shader table: while it stands, every shader's own uniforms keep their values.
uint64_t Shader_OwnUniformWrites();
// The five matrix slots into the active shader's cl_Matrices, when it has one.
void Shader_UploadMatrices();

void Shader_ReleaseAllD3D();
void Shader_RestoreAllD3D();

// The shader whose error was raised last, for the error report.
const char* Shader_LastFailedName();
bool Shader_LastFailedWasFragment();
