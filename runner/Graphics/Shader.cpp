/*
 * Loads the shader table from the data file, tracks which shader is selected and writes uniforms
 * to the one in use. Selecting is done in two steps: Shader_SetPending notes the wish, and
 * Shader_Apply flushes the batch, makes that shader active and uploads its built-in uniforms. A
 * shader that could not be prepared stays in the table with its error text, which is raised when
 * it is applied. Uniform writes and comparisons go to the active shader's compiled form, found by
 * index. State() holds all of this and owns the shaders, while the pending and active pointers
 * just refer to them.
 */
#include "runner/Graphics/Shader.h"

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/Graphics_CompiledShader.h"
#include "runner/Graphics/StateManager.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Platform/Console.h"
#include "runner/Base/GameHeader.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

struct ShaderState {
    // The place in the table is the shader's index; an entry may be null.
    std::vector<std::unique_ptr<CShader>> table;
    CShader* pending = nullptr;
    CShader* active = nullptr;
    // True while pending and active differ, meaning that a selection still waits for Shader_Apply.
    bool changed = false;
    int baseStage = 0;
    // Grows with writes to uniforms other than the built-in ones and when the shaders are freed,
    // so two equal readings mean neither happened in between.
    uint64_t ownWrites = 0;
    std::string lastFailedName;
    bool lastFailedFragment = false;
};

ShaderState& State()
{
    static ShaderState state;
    return state;
}

// Prepare stores handles by place in this list, so the order must match the SHADER_U_ constants
// used to read them.
const char* const kBuiltinUniformNames[SHADER_U_COUNT] = {"cl_Matrices",      "cl_Lights_Direction",
                                                          "cl_Lights_PosRange", "cl_Lights_Colour",
                                                          "cl_AmbientColour", "cl_LightingEnabled"};

// A text that is there and ends inside the file.
bool Named(const DataFormat::Reader& img, uint32_t offset)
{
    const char* text = nullptr;
    return img.Text(offset, &text) && text;
}

bool Damaged(const char* what, uint32_t index)
{
    return LoadGame_Fail("SHDR chunk: shader %u is damaged (%s)\n", index, what);
}

// Checks the record's words and everything they point at; fills the shader's own fields.
bool ReadRecord(const DataFormat::Reader& img, uint32_t ref, uint32_t index, CShader* s, uint32_t* vertexBlob,
                uint32_t* pixelBlob)
{
    using namespace DataFormat;
    // The fixed part of the record is read whole before use. Field constants are byte offsets,
    // which the lambda below divides by 4: offset 8 is w[2].
    uint32_t w[SHADER_ATTRIBUTES / 4];
    for (size_t i = 0; i < SHADER_ATTRIBUTES / 4; ++i)
        if (!img.U32(uint64_t(ref) + 4 * uint64_t(i), &w[i]))
            return Damaged("the record runs past the data file", index);
    const auto word = [&](size_t field) { return w[field / 4]; };
    if (!Named(img, word(SHADER_NAME))) return Damaged("its name lies outside the data file", index);
    const char* source = nullptr;
    for (size_t i = 0; i < SHADER_SOURCE_COUNT; ++i)
        if (!img.Text(word(SHADER_SOURCES + 4 * i), &source))
            return Damaged("a source text lies outside the data file", index);
    // Zero means the stage is absent. For a stage that is present, just its first byte is checked
    // here.
    const uint32_t vertex = word(SHADER_VERTEX), pixel = word(SHADER_PIXEL);
    if ((vertex && !img.Has(vertex, 1)) || (pixel && !img.Has(pixel, 1)))
        return Damaged("a stage lies outside the data file", index);
    const uint32_t attributes = word(SHADER_ATTRIBUTE_COUNT);
    const uint64_t after = uint64_t(ref) + SHADER_ATTRIBUTES;
    // Dividing the space left avoids overflow from multiplying an untested count: with 1000 bytes
    // and names starting at 900, at most 25 fit. The min keeps the subtraction from wrapping when
    // the record ends at or past the end.
    if (attributes > (img.Size() - std::min<uint64_t>(after, img.Size())) / 4)
        return Damaged("its attribute count does not fit", index);
    for (uint32_t a = 0; a < attributes; ++a) {
        uint32_t name = 0;
        if (!img.U32(after + 4 * uint64_t(a), &name) || !Named(img, name))
            return Damaged("an attribute name lies outside the data file", index);
    }
    const uint32_t language = word(SHADER_LANGUAGE);
    // The extension follows the attribute names: a version word, then as many words as that
    // version calls for. They are read to prove they lie inside the file, and their values are not
    // kept.
    if (language & SHADER_HAS_EXTENSION) {
        const uint64_t ext = after + 4 * uint64_t(attributes);
        uint32_t version = 0;
        if (!img.U32(ext, &version)) return Damaged("its extension runs past the data file", index);
        for (int i = 0; i < ShaderExtensionWords(version); ++i) {
            uint32_t v = 0;
            if (!img.U32(ext + 4 + 4 * uint64_t(i), &v)) return Damaged("its extension runs past the data file", index);
        }
    }
    // The shader is filled in only after every check has passed; the extension flag is taken out
    // of the language value.
    s->name = reinterpret_cast<const char*>(img.Data() + word(SHADER_NAME));
    s->language = int(language & ~SHADER_HAS_EXTENSION);
    *vertexBlob = vertex;
    *pixelBlob = pixel;
    return true;
}

// A shader that came with nothing this device can draw with and no report of its own.
void Invalid(CShader* s)
{
    g_ReleaseLog->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                         s->name.c_str());
    s->hasError = true;
    s->errorText = "Invalid shader";
}

// Ends with either a compiled index or an error stored in the shader. An error here does not fail
// the load, so the other shaders stay usable.
void Prepare(const DataFormat::Reader& img, CShader* s, uint32_t vertexBlob, uint32_t pixelBlob)
{
    // Neither stage: the data tool never writes that, but a data file is outside input. Such a
    // shader has nothing to draw with and fails like one whose blobs this device cannot take.
    if (!vertexBlob && !pixelBlob) {
        Invalid(s);
        return;
    }
    if (!vertexBlob || !pixelBlob) {
        // A lone stage is the compiler's report for that stage, not a blob.
        const uint32_t text = vertexBlob ? vertexBlob : pixelBlob;
        s->hasError = true;
        // Error stages are 0 for vertex and 1 for pixel; Shader_Apply relies on this when it
        // records which stage failed.
        s->errorStage = vertexBlob ? 0 : 1;
        s->errorText = Named(img, text) ? reinterpret_cast<const char*>(img.Data() + text) : "";
        return;
    }
    // The record holds no blob lengths, so each stage is passed with all the bytes from its start
    // to the end of the file.
    const int made =
        Shader_CreateCompiled(img.Data() + vertexBlob, img.Size() - vertexBlob, img.Data() + pixelBlob,
                              img.Size() - pixelBlob);
    // -1 blames the vertex stage and -2 the pixel stage; other negative results take the general
    // path below.
    if (made == -1 || made == -2) {
        s->hasError = true;
        s->errorStage = made == -1 ? 0 : 1;
        s->errorText = made == -1 ? "Vertex shader not compatible with this device"
                                  : "Pixel shader not compatible with this device";
        return;
    }
    if (made < 0) {
        Invalid(s);
        return;
    }
    s->compiled = made;
    const CompiledShader* c = CompiledShader_Get(made);
    for (const ShaderSampler& sampler : c->samplers)
        if (sampler.name == "cl_BaseTexture" || sampler.name == "sampler__cl_BaseTexture") {
            s->baseSampler = int(sampler.bindPoint);
            break;
        }
    // Must come after compiled is set, because the lookup goes through it. Names the shader does
    // not have are stored as -1, which later code tests before writing.
    for (int u = 0; u < SHADER_U_COUNT; ++u) s->builtinUniforms[u] = Shader_GetUniform(s, kBuiltinUniformNames[u]);
}

CompiledShader* ActiveCompiled()
{
    const CShader* s = State().active;
    return s ? CompiledShader_Get(s->compiled) : nullptr;
}

// A handle is an index into the active shader's uniform list. With no active shader, or a handle
// out of range, the write is dropped without a report.
void Write(int handle, const void* values, uint32_t bytes)
{
    CompiledShader* c = ActiveCompiled();
    if (handle < 0 || !c || size_t(handle) >= c->uniforms.size()) return;
    const CShader* s = State().active;
    c->WriteUniform(handle, values, bytes, s->language);
    // Built-in uniforms are left out of the count. Unused -1 entries cannot match, as negative
    // handles have already returned.
    if (std::find(std::begin(s->builtinUniforms), std::end(s->builtinUniforms), handle) == std::end(s->builtinUniforms))
        ++State().ownWrites;
}

// Applies the same handle checks as Write, and answers false where a write would be dropped.
bool Holds(int handle, const void* values, uint32_t bytes)
{
    const CompiledShader* c = ActiveCompiled();
    if (handle < 0 || !c || size_t(handle) >= c->uniforms.size()) return false;
    return c->UniformHolds(handle, values, bytes, State().active->language);
}

// The active shader's light uniforms from the current lights.
void WriteLights(const int* u)
{
    float ambient[4], direction[32], colour[32], posRange[32];
    StateManager_FillShaderLights(ambient, direction, colour, posRange);
    if (u[SHADER_U_AMBIENT_COLOUR] >= 0) Shader_WriteUniformFloats(u[SHADER_U_AMBIENT_COLOUR], 4, ambient);
    if (u[SHADER_U_LIGHTS_DIRECTION] >= 0) Shader_WriteUniformArray(u[SHADER_U_LIGHTS_DIRECTION], 32, direction);
    if (u[SHADER_U_LIGHTS_COLOUR] >= 0) Shader_WriteUniformArray(u[SHADER_U_LIGHTS_COLOUR], 32, colour);
    if (u[SHADER_U_LIGHTS_POSRANGE] >= 0) Shader_WriteUniformArray(u[SHADER_U_LIGHTS_POSRANGE], 32, posRange);
}

// The report of a shader's compile error reads the shader from the hooks and the head from
// the event context, which is "no event" while it is raised.
class ShaderErrorContext {
public:
    ShaderErrorContext() : m_saved(g_EventType) { g_EventType = -1; }
    // Restoring in the destructor brings the event type back however the scope is left.
    ~ShaderErrorContext() { g_EventType = m_saved; }
    ShaderErrorContext(const ShaderErrorContext&) = delete;
    ShaderErrorContext& operator=(const ShaderErrorContext&) = delete;

private:
    int32_t m_saved;
};

}  // namespace

bool SHDR_Load(const uint8_t* body, size_t size, const uint8_t* file, size_t fileSize)
{
    // The old shaders go first, even if the new chunk then proves bad. The new table is built
    // locally and moved in at the end, so a failed load leaves the table empty.
    Shader_FreeAll();
    if (size < 4) return LoadGame_Fail("SHDR chunk: too short for its count\n");
    const uint32_t count = DataFormat::ReadU32(body);
    // A chunk of 20 bytes has room for (20 - 4) / 4 = 4 references. The size check above keeps the
    // subtraction from wrapping.
    if (count > (size - 4) / 4) return LoadGame_Fail("SHDR chunk: %u shaders do not fit in the chunk\n", count);
    const DataFormat::Reader img(file, fileSize);
    std::vector<std::unique_ptr<CShader>> table(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ref = DataFormat::ReadU32(body + 4 + size_t(i) * 4);
        // A zero reference leaves a null entry, so the shaders after it keep their indexes.
        if (ref == 0) continue;
        auto s = std::make_unique<CShader>();
        s->index = int(i);
        uint32_t vertexBlob = 0, pixelBlob = 0;
        if (!ReadRecord(img, ref, i, s.get(), &vertexBlob, &pixelBlob)) return false;
        Prepare(img, s.get(), vertexBlob, pixelBlob);
        table[i] = std::move(s);
    }
    State().table = std::move(table);
    return true;
}

void Shader_FreeAll()
{
    ShaderState& st = State();
    // Counts as a change, so a reading taken before the shaders went no longer matches.
    ++st.ownWrites;
    st.table.clear();
    // The compiled stages belong to the shaders: left behind, every later load would add its own
    // after them and every display reset would make them all again.
    CompiledShader_FreeAll();
    // Both pointed into the table just cleared.
    st.pending = st.active = nullptr;
    st.changed = false;
    st.baseStage = 0;
}

int Shader_Count() { return int(State().table.size()); }

CShader* Shader_Get(int index)
{
    auto& t = State().table;
    return index >= 0 && size_t(index) < t.size() ? t[size_t(index)].get() : nullptr;
}

bool Shader_Exists(int index) { return Shader_Get(index) != nullptr; }

const char* Shader_GetName(int index)
{
    const CShader* s = Shader_Get(index);
    return s ? s->name.c_str() : "<undefined>";
}

int Shader_FindByName(const char* name)
{
    if (!name) return -1;
    // Null entries are skipped, and the first exact match wins when names repeat.
    for (const auto& s : State().table)
        if (s && s->name == name) return s->index;
    return -1;
}

// Nothing is flushed or uploaded yet. Selecting another shader and then the active one again
// before a draw leaves changed false, so the batch can stay open.
void Shader_SetPending(CShader* shader)
{
    ShaderState& st = State();
    st.pending = shader;
    st.changed = st.pending != st.active;
}

CShader* Shader_Pending() { return State().pending; }
// Applies a waiting selection first, which may flush the batch or raise a shader error;
// Shader_Applied reads the pointer without doing so.
CShader* Shader_Active()
{
    if (State().changed) Shader_Apply();
    return State().active;
}
CShader* Shader_Applied() { return State().active; }
bool Shader_Changed() { return State().changed; }
int Shader_BaseTextureStage() { return State().baseStage; }

void Shader_Apply()
{
    // The open batch was built for the old shader, so it is submitted before active changes.
    VertexBuilder_Flush();
    ShaderState& st = State();
    st.changed = false;
    st.active = st.pending;
    CShader* s = st.active;
    if (s && s->hasError) {
        // Recorded before the error is raised, so that whatever handles the message can already
        // ask which shader and stage failed.
        st.lastFailedName = s->name;
        st.lastFailedFragment = s->errorStage == 1;
        ShaderErrorContext context;
        VM_ErrorMessage(s->errorText.c_str());
        return;
    }
    if (!s) {
        st.baseStage = 0;
        return;
    }
    st.baseStage = s->baseSampler;
    if (!ActiveCompiled()) return;
    Shader_UploadMatrices();
    const int* u = s->builtinUniforms;
    // Most shaders (the text ones among them) read no lights: nothing to work out for them.
    if (u[SHADER_U_AMBIENT_COLOUR] >= 0 || u[SHADER_U_LIGHTS_DIRECTION] >= 0 || u[SHADER_U_LIGHTS_COLOUR] >= 0 ||
        u[SHADER_U_LIGHTS_POSRANGE] >= 0)
        WriteLights(u);
    if (u[SHADER_U_LIGHTING_ENABLED] >= 0) {
        const int32_t on = GPUState_GetRenderState(GPU_RS_LIGHTING) != 0 ? 1 : 0;
        Shader_WriteUniformInts(u[SHADER_U_LIGHTING_ENABLED], 1, &on);
    }
}

void Shader_Reset()
{
    ShaderState& st = State();
    const CShader* s = st.active;
    const int* u = s ? s->builtinUniforms : nullptr;
    // Setting such a shader again would only upload the matrices it holds already: its batch
    // stays open, and the reset takes effect at the next draw under another shader.
    const bool keepsBatch = s && !s->hasError && ActiveCompiled() && u[SHADER_U_AMBIENT_COLOUR] < 0 &&
                            u[SHADER_U_LIGHTS_DIRECTION] < 0 && u[SHADER_U_LIGHTS_COLOUR] < 0 &&
                            u[SHADER_U_LIGHTS_POSRANGE] < 0 && u[SHADER_U_LIGHTING_ENABLED] < 0;
    Shader_SetPending(nullptr);
    if (!keepsBatch) Shader_Apply();
}

ShaderSelection Shader_UseBuiltins()
{
    // A waiting selection is applied before saving, so the pair returned reflects what the caller
    // had asked for.
    if (Shader_Changed()) Shader_Apply();
    ShaderState& st = State();
    const ShaderSelection saved{st.pending, st.active};
    if (st.active) {
        Shader_SetPending(nullptr);
        Shader_Apply();
    }
    return saved;
}

void Shader_RestoreSelection(const ShaderSelection& selection)
{
    ShaderState& st = State();
    if (selection.active != st.active) {
        // A failed shader is put back by hand, because Shader_Apply would raise its error a second
        // time.
        if (selection.active && selection.active->hasError) {
            VertexBuilder_Flush();
            st.active = selection.active;
            st.baseStage = selection.active->baseSampler;
        } else {
            Shader_SetPending(selection.active);
            Shader_Apply();
        }
    }
    // Set last, since Shader_SetPending above overwrites pending. Recomputing changed keeps a
    // selection that was still waiting alive.
    st.pending = selection.pending;
    st.changed = st.pending != st.active;
}

int Shader_GetUniform(const CShader* shader, const char* name)
{
    const CompiledShader* c = shader ? CompiledShader_Get(shader->compiled) : nullptr;
    if (!c || !name) return -1;
    for (size_t i = 0; i < c->uniforms.size(); ++i) {
        const std::string& n = c->uniforms[i].name;
        // A compiled name with one leading underscore also matches, so asking for "tint" finds
        // "_tint". The first match in list order is returned.
        if (n == name || (n.size() > 1 && n[0] == '_' && n.compare(1, std::string::npos, name) == 0)) return int(i);
    }
    return -1;
}

int Shader_GetSamplerIndex(const CShader* shader, const char* name)
{
    const CompiledShader* c = shader ? CompiledShader_Get(shader->compiled) : nullptr;
    if (!c || !name) return -1;
    // Accepts the plain name or the one with this prefix, and returns the bind point rather than
    // the place in the list.
    const std::string prefixed = std::string("sampler__") + name;
    for (const ShaderSampler& s : c->samplers)
        if (s.name == name || s.name == prefixed) return int(s.bindPoint);
    return -1;
}

void Shader_WriteUniformFloats(int handle, int count, const float* values)
{
    // Vectors of one to four components, 4 bytes each; other counts are ignored.
    if (count >= 1 && count <= 4) Write(handle, values, uint32_t(count) * 4);
}

void Shader_WriteUniformInts(int handle, int count, const int32_t* values)
{
    if (count >= 1 && count <= 4) Write(handle, values, uint32_t(count) * 4);
}

void Shader_WriteUniformArray(int handle, int count, const void* values)
{
    if (count > 0) Write(handle, values, uint32_t(count) * 4);
}

void Shader_WriteUniformMatrices(int handle, int count, const float* values)
{
    // A matrix is 16 floats or 64 bytes, so the five built-in ones make 320.
    if (count > 0) Write(handle, values, uint32_t(count) * 64);
}

uint64_t Shader_OwnUniformWrites() { return State().ownWrites; }

bool Shader_UniformHolds(int handle, int count, const void* values)
{
    return count > 0 && Holds(handle, values, uint32_t(count) * 4);
}

bool Shader_UniformHoldsMatrices(int handle, int count, const float* values)
{
    return count > 0 && Holds(handle, values, uint32_t(count) * 64);
}

// Runs when a shader is applied and after every stored matrix change. The matrices are packed in
// MatrixType order, so the world-view-projection one starts at float 16 * 4 = 64. A shader without
// the uniform costs no copying.
void Shader_UploadMatrices()
{
    const CShader* s = State().active;
    if (!s || !ActiveCompiled() || s->builtinUniforms[SHADER_U_MATRICES] < 0) return;
    float all[MATRIX_COUNT * 16];
    for (int i = 0; i < MATRIX_COUNT; ++i) Matrix_Get(i, all + 16 * i);
    Shader_WriteUniformMatrices(s->builtinUniforms[SHADER_U_MATRICES], MATRIX_COUNT, all);
}

// The list of compiled shaders keeps its length, so the indexes held by the shaders still fit when
// Shader_RestoreAllD3D runs.
void Shader_ReleaseAllD3D()
{
    for (size_t i = 0; i < CompiledShader_Count(); ++i) CompiledShader_Get(int(i))->ReleaseD3D();
}

void Shader_RestoreAllD3D()
{
    // A stage that cannot be made again leaves that shader empty; it draws nothing.
    for (size_t i = 0; i < CompiledShader_Count(); ++i) CompiledShader_Get(int(i))->CreateD3D();
}

// Null until a shader has failed. The text belongs to the state and is replaced at the next
// failure; freeing the shaders does not clear it.
const char* Shader_LastFailedName() { return State().lastFailedName.empty() ? nullptr : State().lastFailedName.c_str(); }
bool Shader_LastFailedWasFragment() { return State().lastFailedFragment; }
