/*
 * Compiles and links a vertex and pixel shader pair on the device's context, then asks GL what the
 * linked program contains and describes it stage by stage. Uniform blocks are read and sorted
 * first, because each variable refers to its block by position in the sorted list. Uniforms are
 * then folded into top-level variables, and the vertex inputs are taken from the device's
 * signature of the source. Problems gather in one error string, and any text in it makes the whole
 * call fail.
 */
#include "platform/gfx/GfxReflect.h"

#include "platform/gfx/gl/GlDevice.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace {

// The shape of one array element. Vectors count as one row with their components as columns, so a
// vec3 is 1 by 3.
struct TypeInfo {
    uint32_t classCode;
    uint32_t rows;
    uint32_t columns;
    uint32_t component;  // GfxComponentType
};

// Only float, int, uint and bool scalars and vectors and the square float matrices are known. For
// any other type it returns false and leaves *t unset.
bool TypeOf(GLenum type, bool rowMajor, TypeInfo* t)
{
    const uint32_t matrix = rowMajor ? GFX_CLASS_MATRIX_ROWS : GFX_CLASS_MATRIX_COLUMNS;
    switch (type) {
    case GL_FLOAT: *t = {GFX_CLASS_SCALAR, 1, 1, GFX_COMPONENT_FLOAT32}; return true;
    case GL_FLOAT_VEC2: *t = {GFX_CLASS_VECTOR, 1, 2, GFX_COMPONENT_FLOAT32}; return true;
    case GL_FLOAT_VEC3: *t = {GFX_CLASS_VECTOR, 1, 3, GFX_COMPONENT_FLOAT32}; return true;
    case GL_FLOAT_VEC4: *t = {GFX_CLASS_VECTOR, 1, 4, GFX_COMPONENT_FLOAT32}; return true;
    case GL_INT:
    // A bool takes four bytes in a uniform block, like an int, and is reported as one.
    case GL_BOOL: *t = {GFX_CLASS_SCALAR, 1, 1, GFX_COMPONENT_SINT32}; return true;
    case GL_INT_VEC2:
    case GL_BOOL_VEC2: *t = {GFX_CLASS_VECTOR, 1, 2, GFX_COMPONENT_SINT32}; return true;
    case GL_INT_VEC3:
    case GL_BOOL_VEC3: *t = {GFX_CLASS_VECTOR, 1, 3, GFX_COMPONENT_SINT32}; return true;
    case GL_INT_VEC4:
    case GL_BOOL_VEC4: *t = {GFX_CLASS_VECTOR, 1, 4, GFX_COMPONENT_SINT32}; return true;
    case GL_UNSIGNED_INT: *t = {GFX_CLASS_SCALAR, 1, 1, GFX_COMPONENT_UINT32}; return true;
    case GL_UNSIGNED_INT_VEC2: *t = {GFX_CLASS_VECTOR, 1, 2, GFX_COMPONENT_UINT32}; return true;
    case GL_UNSIGNED_INT_VEC3: *t = {GFX_CLASS_VECTOR, 1, 3, GFX_COMPONENT_UINT32}; return true;
    case GL_UNSIGNED_INT_VEC4: *t = {GFX_CLASS_VECTOR, 1, 4, GFX_COMPONENT_UINT32}; return true;
    case GL_FLOAT_MAT2: *t = {matrix, 2, 2, GFX_COMPONENT_FLOAT32}; return true;
    case GL_FLOAT_MAT3: *t = {matrix, 3, 3, GFX_COMPONENT_FLOAT32}; return true;
    case GL_FLOAT_MAT4: *t = {matrix, 4, 4, GFX_COMPONENT_FLOAT32}; return true;
    default: return false;
    }
}

bool IsSampler(GLenum type)
{
    return type == GL_SAMPLER_2D || type == GL_SAMPLER_2D_MULTISAMPLE;
}

// Bytes one element occupies, the padding after its last row or column left out.
uint32_t Footprint(const TypeInfo& t, bool rowMajor, GLint matrixStride)
{
    // matrixStride is the distance between rows of a row-major matrix or columns of a column-major
    // one. The last of them counts only its components: a mat3 with stride 16 takes 2 * 16 + 3 * 4
    // = 44 bytes, not 48.
    if (t.classCode == GFX_CLASS_MATRIX_ROWS || t.classCode == GFX_CLASS_MATRIX_COLUMNS) {
        const uint32_t major = rowMajor ? t.rows : t.columns, minor = rowMajor ? t.columns : t.rows;
        return (major - 1) * uint32_t(matrixStride) + minor * 4;
    }
    return t.columns * 4;
}

struct Member {
    uint32_t offset;
    uint32_t end;
};

// "Block.m_lights[3].range" -> top-level name "m_lights" and whether a struct member sits below it.
std::string TopLevel(std::string name, const std::string& block, bool* member, int* index)
{
    // GL puts the block's name in front only when the block has an instance name, so bare names
    // must pass through unchanged. The example becomes "m_lights[3].range", which gives
    // "m_lights", index 3 and member true. "m_bones[0]" gives index 0 and member false, and a name
    // without a bracket after its first part keeps index -1.
    if (name.compare(0, block.size() + 1, block + ".") == 0) name.erase(0, block.size() + 1);
    const size_t cut = name.find_first_of(".[");
    *member = name.find('.') != std::string::npos;
    *index = -1;
    if (cut != std::string::npos && name[cut] == '[') *index = std::atoi(name.c_str() + cut + 1);
    return cut == std::string::npos ? name : name.substr(0, cut);
}

// The caller owns the returned shader. On failure the shader is deleted here, 0 is returned and
// the log is appended, so errors from an earlier stage stay in the string.
GLuint CompileInto(GLenum stage, const std::string& source, std::string* errors)
{
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    const GLint length = GLint(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[4096] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    *errors += (stage == GL_VERTEX_SHADER ? "vertex shader: " : "pixel shader: ") + std::string(log);
    glDeleteShader(shader);
    return 0;
}

}  // namespace

// The outputs are cleared once the device is known to be a GL one; with any other device they are
// left as they were.
GfxResult GfxReflectProgram(GfxDevice* device, const std::string& vertexSource, const std::string& pixelSource,
                            GfxShaderInfo* vertexInfo, GfxShaderInfo* pixelInfo, std::string* errors)
{
    auto* gl = dynamic_cast<GlDevice*>(device);
    if (!gl) return GFX_ERROR_UNSUPPORTED;
    errors->clear();
    *vertexInfo = GfxShaderInfo{};
    *pixelInfo = GfxShaderInfo{};
    gl->Use();
    // Both stages are compiled before either result is checked, so one call reports the errors of
    // both.
    const GLuint vs = CompileInto(GL_VERTEX_SHADER, vertexSource, errors);
    const GLuint ps = CompileInto(GL_FRAGMENT_SHADER, pixelSource, errors);
    auto signature = vs ? gl->SignatureOf(vertexSource) : nullptr;
    if (vs && !signature) *errors += "vertex shader: inputs must be named in_<SEMANTIC>\n";
    if (!vs || !ps || !signature) {
        if (vs) glDeleteShader(vs);
        if (ps) glDeleteShader(ps);
        return GFX_E_INVALIDARG;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, ps);
    // Attribute locations take effect at link time, so they must be bound before glLinkProgram.
    // They follow the signature, which keeps them in step with input layouts made from the same
    // source.
    for (size_t i = 0; i < signature->names.size(); ++i)
        glBindAttribLocation(program, GLuint(i), signature->names[i].c_str());
    glLinkProgram(program);
    // The program still holds the attached shaders, so this only marks them. They go when the
    // program is deleted.
    glDeleteShader(vs);
    glDeleteShader(ps);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        *errors += "link: " + std::string(log);
        glDeleteProgram(program);
        return GFX_E_INVALIDARG;
    }

    GfxShaderInfo* stages[2] = {vertexInfo, pixelInfo};
    GLint blockCount = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
    struct BlockPlace {
        std::string name;
        uint32_t stage = 0, slot = 0;
    };
    // Indexed by GL's block index, which is what each uniform reports as its block below.
    std::vector<BlockPlace> blocks(size_t(std::max(blockCount, 0)));
    for (GLint b = 0; b < blockCount; ++b) {
        char name[256] = {};
        GLint binding = 0, size = 0, byVertex = 0, byPixel = 0;
        glGetActiveUniformBlockName(program, GLuint(b), sizeof name, nullptr, name);
        glGetActiveUniformBlockiv(program, GLuint(b), GL_UNIFORM_BLOCK_BINDING, &binding);
        glGetActiveUniformBlockiv(program, GLuint(b), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        glGetActiveUniformBlockiv(program, GLuint(b), GL_UNIFORM_BLOCK_REFERENCED_BY_VERTEX_SHADER, &byVertex);
        glGetActiveUniformBlockiv(program, GLuint(b), GL_UNIFORM_BLOCK_REFERENCED_BY_FRAGMENT_SHADER, &byPixel);
        // One GL binding range serves both stages: bindings below kGfxPixelConstantBinding are
        // vertex slots, the rest pixel slots counted from there. Binding kGfxPixelConstantBinding
        // + 2 is thus pixel slot 2.
        const uint32_t stage = uint32_t(binding) >= kGfxPixelConstantBinding ? 1 : 0;
        const uint32_t slot = uint32_t(binding) - stage * kGfxPixelConstantBinding;
        // A block must be read only by the stage its binding belongs to. A misfit is reported but
        // still recorded, so later uniforms can look it up.
        if (slot >= kGfxMaxConstantBuffers || (stage == 0 ? byPixel : byVertex))
            *errors += "uniform block " + std::string(name) + ": binding " + std::to_string(binding) +
                       " does not fit the stage that reads it\n";
        blocks[size_t(b)] = {name, stage, slot};
        stages[stage]->constantBuffers.push_back({name, slot, 0, uint32_t(size)});
    }
    // Must come before the first bufferIndex call, since variables store positions in this order
    // and a later sort would point them at other buffers.
    for (GfxShaderInfo* info : stages)
        std::sort(info->constantBuffers.begin(), info->constantBuffers.end(),
                  [](const auto& a, const auto& b) { return a.slot < b.slot; });
    auto bufferIndex = [&](const BlockPlace& place) {
        const auto& list = stages[place.stage]->constantBuffers;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].name == place.name) return uint32_t(i);
        return 0u;
    };

    GLint uniformCount = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    // GL lists the members of a struct as separate uniforms. A group collects those that share a
    // top-level name into one variable, tracking the byte range and the highest array index seen.
    struct Group {
        GfxBlobVariable variable;
        uint32_t stage = 0;
        bool isStruct = false;
        uint32_t minOffset = ~0u, maxEnd = 0;
        int maxIndex = -1;
    };
    std::vector<Group> groups;
    for (GLint u = 0; u < uniformCount; ++u) {
        const GLuint index = GLuint(u);
        char name[256] = {};
        GLint count = 0;
        GLenum type = 0;
        glGetActiveUniform(program, index, sizeof name, nullptr, &count, &type, name);
        GLint block = -1, offset = 0, arrayStride = 0, matrixStride = 0, rowMajor = 0;
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &arrayStride);
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_MATRIX_STRIDE, &matrixStride);
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_IS_ROW_MAJOR, &rowMajor);
        // Uniforms in no block report index -1. Samplers are the only ones accepted there.
        if (block < 0) {
            if (!IsSampler(type)) {
                *errors += "uniform " + std::string(name) + " is outside a uniform block\n";
                continue;
            }
            // A sampler uniform's value is its texture unit, and the same number is recorded as
            // both the sampler and the texture slot.
            GLint unit = 0;
            glGetUniformiv(program, glGetUniformLocation(program, name), &unit);
            pixelInfo->samplers.push_back({name, uint32_t(unit)});
            pixelInfo->textures.push_back({name, uint32_t(unit), kGfxTextureDimension2D});
            continue;
        }
        TypeInfo t;
        if (!TypeOf(type, rowMajor != 0, &t)) {
            *errors += "uniform " + std::string(name) + " has a type blocks cannot carry here\n";
            continue;
        }
        const BlockPlace& place = blocks[size_t(block)];
        bool member = false;
        int arrayIndex = -1;
        const std::string top = TopLevel(name, place.name, &member, &arrayIndex);
        const uint32_t footprint = Footprint(t, rowMajor != 0, matrixStride);
        // The name alone is not enough, since two blocks may each have a member with the same
        // name.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
            return g.variable.name == top && g.stage == place.stage && g.variable.buffer == bufferIndex(place);
        });
        if (it == groups.end()) {
            groups.emplace_back();
            it = groups.end() - 1;
            it->variable.name = top;
            it->variable.buffer = bufferIndex(place);
            it->stage = place.stage;
            it->isStruct = member;
            if (!member) {
                it->variable.classCode = t.classCode;
                it->variable.rows = t.rows;
                it->variable.columns = t.columns;
                // GL ends an array's name in "[0]", which tells an array of one from a plain
                // variable, as both have a count of 1. Plain variables get 0 elements. A vec3
                // array of 4 with stride 16 has size 3 * 16 + 12 = 60.
                const bool isArray = std::strchr(name, '[') != nullptr;
                it->variable.elements = isArray ? uint32_t(count) : 0;
                it->variable.offset = uint32_t(offset);
                it->variable.size = isArray ? uint32_t(count - 1) * uint32_t(arrayStride) + footprint : footprint;
            }
        }
        // Members widen the range one at a time. For two elements 32 bytes apart, each with a vec4
        // at 0 and a float at 16, the last float ends at 32 + 16 + 4 = 52, so the size is 52 and
        // the highest index 1.
        if (member) {
            const uint32_t end = uint32_t(offset) + (count > 1 ? uint32_t(count - 1) * uint32_t(arrayStride) : 0) +
                                 footprint;
            it->minOffset = std::min(it->minOffset, uint32_t(offset));
            it->maxEnd = std::max(it->maxEnd, end);
            it->maxIndex = std::max(it->maxIndex, arrayIndex);
        }
    }
    for (Group& g : groups) {
        // Struct totals are final only after all uniforms have been read. A struct that is not an
        // array keeps maxIndex -1 and gets 0 elements.
        if (g.isStruct) {
            g.variable.classCode = GFX_CLASS_STRUCT;
            g.variable.offset = g.minOffset;
            g.variable.size = g.maxEnd - g.minOffset;
            g.variable.elements = g.maxIndex >= 0 ? uint32_t(g.maxIndex + 1) : 0;
        }
        stages[g.stage]->variables.push_back(g.variable);
        stages[g.stage]->constantBuffers[g.variable.buffer].variableCount++;
    }
    // Leaves each buffer's variables as one run in offset order, as long as that buffer's
    // variableCount.
    for (GfxShaderInfo* info : stages)
        std::stable_sort(info->variables.begin(), info->variables.end(), [](const auto& a, const auto& b) {
            return a.buffer != b.buffer ? a.buffer < b.buffer : a.offset < b.offset;
        });

    // Taken from the signature rather than the program, because the linker may drop inputs the
    // shader declares but does not use.
    for (const GlVertexSignature::Input& input : signature->inputs) {
        GfxBlobInput in;
        in.semanticName = input.semanticName;
        in.semanticIndex = input.semanticIndex;
        in.location = input.location;
        const std::string& type = input.type;
        const char last = type.empty() ? '\0' : type.back();
        // The last character of the GLSL type gives the component count: "vec3" gives 3 and mask
        // 7, "ivec2" gives 2 and mask 3, and "float" has no digit, so 1 and mask 1.
        const uint32_t components = std::isdigit(static_cast<unsigned char>(last)) ? uint32_t(last - '0') : 1;
        in.componentType = type[0] == 'i' ? GFX_COMPONENT_SINT32
                           : type[0] == 'u' ? GFX_COMPONENT_UINT32
                                            : GFX_COMPONENT_FLOAT32;
        in.mask = (1u << components) - 1;
        vertexInfo->inputs.push_back(in);
    }
    glDeleteProgram(program);
    vertexInfo->code = GfxGlslContainer_Make(vertexSource);
    pixelInfo->code = GfxGlslContainer_Make(pixelSource);
    // Errors found while walking blocks and uniforms do not stop the walk, so the infos can be
    // filled even when the call fails.
    return errors->empty() ? GFX_OK : GFX_E_INVALIDARG;
}
