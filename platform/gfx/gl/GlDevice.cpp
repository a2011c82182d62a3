/*
 * Creates the OpenGL objects behind the Gfx device interface and keeps track of what must be
 * dropped when they die. Creation calls that touch GL make the device's context current through
 * Use, and textures and buffers clear old GL errors first so that one check afterwards decides the
 * result. Linked programs and multi-target framebuffers sit in caches on the device, keyed by
 * serial numbers, and the destructors of shaders and views remove the entries that mention them.
 * Vertex inputs are scanned from the shader source into a signature whose order fixes the
 * attribute locations used both for linking and for input layouts.
 */
#include "platform/gfx/gl/GlDevice.h"

#include "platform/gfx/GfxBackends.h"

#include <cctype>
#include <cstring>
#include <set>

namespace {

// The device whose context was made current last, shared by all devices so that Use can skip a
// needless switch. It is one plain global rather than one per thread, so it assumes a single
// thread drives GL.
GlDevice* g_current = nullptr;

// The cast is unchecked, which holds because the children defined here are constructed with a
// GlDevice.
GlDevice* GlOf(GfxDeviceChild* child)
{
    return static_cast<GlDevice*>(child->GetDevice());
}

// Errors left over from earlier calls must not be taken for this call's.
void ClearErrors()
{
    // The count bounds the loop, since glGetError can go on reporting an error when the context is
    // lost or not current.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Judges all GL calls since the last ClearErrors, so that must run before the calls being tested.
// Only GL_OUT_OF_MEMORY keeps its own code; other errors become a general failure.
GfxResult CreationResult()
{
    const GLenum e = glGetError();
    if (e == GL_NO_ERROR) return GFX_OK;
    return e == GL_OUT_OF_MEMORY ? GFX_E_OUTOFMEMORY : GFX_E_FAIL;
}

bool IsSoftwareRenderer(const char* renderer)
{
    // Matched as case-sensitive substrings, because the renderer string usually carries more than
    // the bare name.
    static const char* const kNames[] = {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"};
    for (const char* name : kNames)
        if (std::strstr(renderer, name)) return true;
    return false;
}

// Declarations "in <type> in_<name>" outside comments, sorted by name.
std::vector<std::pair<std::string, std::string>> DeclaredInputs(const std::string& source)
{
    // A small scanner that remembers two identifiers. For "in vec4 in_COLOR0" it reaches the third
    // word with previous holding "in" and "vec4", and stores the pair (in_COLOR0, vec4).
    std::vector<std::pair<std::string, std::string>> inputs;
    std::string previous[2];  // the two identifiers before the current one
    const size_t n = source.size();
    for (size_t i = 0; i < n;) {
        const char c = source[i];
        if (c == '/' && i + 1 < n && source[i + 1] == '/') {
            while (i < n && source[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && source[i + 1] == '*') {
            const size_t end = source.find("*/", i + 2);
            // An unterminated comment swallows the rest of the source. Comments leave previous
            // alone, so one in the middle of a declaration does not break the match.
            i = end == std::string::npos ? n : end + 2;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < n && (std::isalnum(static_cast<unsigned char>(source[j])) || source[j] == '_')) ++j;
            std::string word = source.substr(i, j - i);
            if (word.size() > 3 && word.compare(0, 3, "in_") == 0 && previous[0] == "in")
                inputs.emplace_back(word, previous[1]);
            previous[0] = std::move(previous[1]);
            previous[1] = std::move(word);
            i = j;
        } else {
            // Punctuation and digits end a run of words, so the three identifiers must be
            // separated by nothing but spaces and comments. In "layout(location = 0) in vec2 in_A"
            // the closing bracket clears the memory just before "in".
            if (!std::isspace(static_cast<unsigned char>(c))) previous[0].clear(), previous[1].clear();
            ++i;
        }
    }
    // The order matters beyond this function: SignatureOf numbers the locations by it. Removing
    // equal neighbours lets the same declaration appear twice, as in two preprocessor branches,
    // and still count as one input.
    std::sort(inputs.begin(), inputs.end());
    inputs.erase(std::unique(inputs.begin(), inputs.end()), inputs.end());
    return inputs;
}

// "in_TEXCOORD1" is TEXCOORD with index 1.
void SplitSemantic(const std::string& name, std::string* semantic, uint32_t* index)
{
    // The caller must pass a name that starts with "in_" and has more after it, as DeclaredInputs
    // ensures. For "TEXCOORD1" the scan from the end stops at digits = 8; "COLOR" has no trailing
    // digits and gets index 0.
    std::string s = name.substr(3);
    size_t digits = s.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1]))) --digits;
    *index = digits < s.size() ? uint32_t(std::stoul(s.substr(digits))) : 0;
    s.resize(digits);
    *semantic = s;
}

bool SameSemantic(const std::string& a, const char* b)
{
    // Equal lengths are established first, so the loop can index b by the length of a. The
    // comparison ignores case.
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string ProgramLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // GL's length includes the terminating zero, and is 0 when there is no log; at least one zero
    // byte is kept so that c_str below yields an empty string then.
    std::string log(size_t(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return log.c_str();
}

// The elements a vertex shader's inputs take, at the shader's locations; false (with a message)
// when an input has none.
bool MapInputs(const std::vector<GfxInputAttribute>& elements, const GlVertexSignature& signature,
               std::vector<GfxInputAttribute>* out)
{
    // The loop runs over the shader's inputs, so layout elements the shader does not read are left
    // out and the result follows the signature's order. On failure the output may be partly
    // filled.
    out->clear();
    for (const GlVertexSignature::Input& input : signature.inputs) {
        // The first element with the right semantic and index wins if the layout lists duplicates.
        const GfxInputAttribute* match = nullptr;
        for (size_t i = 0; i < elements.size() && !match; ++i)
            if (elements[i].semanticIndex == input.semanticIndex &&
                SameSemantic(input.semanticName, elements[i].semanticName.c_str()))
                match = &elements[i];
        if (!match) {
            GfxMessage("Input layout has no element for the shader input %s%u", input.semanticName.c_str(),
                       input.semanticIndex);
            return false;
        }
        // Format, slot and offset come from the layout element, while the name and location come
        // from the shader's signature.
        out->push_back({input.semanticName, input.semanticIndex, match->format, match->inputSlot, match->byteOffset,
                        input.location});
    }
    return true;
}

}  // namespace

// Copies a block of pixels into a level that already has storage. The texture must be bound to the
// target beforehand.
void GlUploadRect(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GfxFormat format,
                  const void* data, uint32_t rowPitch)
{
    const GlFormat f = GlFormat_Of(format);
    const uint32_t bpp = GfxFormat_Bytes(format);
    // GL counts the row length in pixels, so a single call works only if the pitch is a whole
    // number of them: 1040 bytes at 4 bytes per pixel gives 260.
    if (rowPitch % bpp == 0) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowPitch / bpp));
        glTexSubImage2D(target, level, x, y, width, height, f.format, f.type, data);
        // Pixel-store settings belong to the context, so a leftover row length would skew later
        // uploads.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return;
    }
    // A pitch such as 10 bytes at 4 bytes per pixel cannot be expressed as a row length, so each
    // row is uploaded on its own from its byte offset.
    for (GLsizei row = 0; row < height; ++row)
        glTexSubImage2D(target, level, x, y + row, width, 1, f.format, f.type,
                        static_cast<const uint8_t*>(data) + size_t(row) * rowPitch);
}

GlTexture2D::GlTexture2D(GlDevice* device, const GfxTexture2DDesc& desc) : GfxTexture2D(device, desc) {}

GlTexture2D::~GlTexture2D()
{
    GlDevice* device = GlOf(this);
    device->Use();
    // A zero entry is a level that LevelFramebuffer was never asked for.
    for (GLuint framebuffer : m_levelFramebuffers)
        if (framebuffer) {
            // GL may hand a deleted name out again, so GlContext is told before the name is freed.
            // The other destructors keep the same order.
            device->Gl().ForgetFramebuffer(framebuffer);
            glDeleteFramebuffers(1, &framebuffer);
        }
    // Staging textures have no GL name, as their pixels live in system memory.
    if (name) glDeleteTextures(1, &name);
}

// Makes a framebuffer for reading one mip level on first request and keeps it until the texture
// dies. Only that first call binds it, so a caller cannot rely on it being bound on return. The
// level must be below the texture's mipLevels.
GLuint GlTexture2D::LevelFramebuffer(uint32_t level)
{
    if (m_levelFramebuffers.empty()) m_levelFramebuffers.assign(m_desc.mipLevels, 0);
    // A reference into the vector, so glGenFramebuffers writes the new name straight into the
    // cache.
    GLuint& framebuffer = m_levelFramebuffers[level];
    if (framebuffer) return framebuffer;
    GlContext& gl = GlOf(this)->Gl();
    glGenFramebuffers(1, &framebuffer);
    gl.BindReadFramebuffer(framebuffer);
    const bool depth = m_desc.format == GfxFormat::D24_UNorm_S8_UInt;
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0, target,
                           name, GLint(level));
    // With no colour image attached, the read buffer must not stay on colour attachment 0, or
    // older GL versions consider the framebuffer incomplete.
    if (depth) glReadBuffer(GL_NONE);
    return framebuffer;
}

GlBuffer::GlBuffer(GlDevice* device, const GfxBufferDesc& desc) : GfxBuffer(device, desc) {}

GlBuffer::~GlBuffer()
{
    GlOf(this)->Use();
    if (name) glDeleteBuffers(1, &name);
}

GlRenderTargetView::~GlRenderTargetView()
{
    GlDevice* device = GlOf(this);
    device->Use();
    // Drops the device's cached framebuffers that combine this view with others. The view's own
    // framebuffer is separate and is deleted below.
    device->ForgetView(Serial());
    if (framebuffer) {
        device->Gl().ForgetFramebuffer(framebuffer);
        glDeleteFramebuffers(1, &framebuffer);
    }
}

GlDepthStencilView::~GlDepthStencilView()
{
    GlDevice* device = GlOf(this);
    device->Use();
    device->ForgetView(Serial());
    if (framebuffer) {
        device->Gl().ForgetFramebuffer(framebuffer);
        glDeleteFramebuffers(1, &framebuffer);
    }
}

GlSamplerState::GlSamplerState(GlDevice* device, const GfxSamplerDesc& desc) : GfxSamplerState(device, desc)
{
    device->Use();
    glGenSamplers(1, &name);
    const uint32_t filter = uint32_t(desc.filter);
    // Each stage has its own bit in the filter value. For example, 0x14 sets the first two, giving
    // GL_LINEAR_MIPMAP_NEAREST for minification and GL_LINEAR for magnification.
    const bool minLinear = filter & 0x10, magLinear = filter & 0x04, mipLinear = filter & 0x01;
    const GLenum minFilter = minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                       : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    auto wrap = [](GfxAddress a) { return a == GfxAddress::Wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE; };
    glSamplerParameteri(name, GL_TEXTURE_WRAP_S, wrap(desc.addressU));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_T, wrap(desc.addressV));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_R, wrap(desc.addressW));
    glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, desc.mipLODBias);
    glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, desc.minLOD);
    glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, desc.maxLOD);
    glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, desc.borderColor);
    // The parameter is an error without the extension or GL 4.6. Values below 1 are invalid too,
    // so a maxAnisotropy of 0 is raised to 1.
    if (device->HasAnisotropy())
        glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            desc.filter == GfxFilter::Anisotropic ? float(std::max(1u, desc.maxAnisotropy)) : 1.0f);
}

GlSamplerState::~GlSamplerState()
{
    GlOf(this)->Use();
    glDeleteSamplers(1, &name);
}

GlVertexShader::GlVertexShader(GlDevice* device, GLuint shader, std::shared_ptr<const GlVertexSignature> signature)
    : GfxVertexShader(device), shader(shader), signature(std::move(signature))
{
}

GlVertexShader::~GlVertexShader()
{
    GlDevice* device = GlOf(this);
    device->Use();
    // Cached programs linked from this shader go first, while its serial can still be found in
    // their keys.
    device->ForgetShader(Serial());
    glDeleteShader(shader);
}

GlPixelShader::GlPixelShader(GlDevice* device, GLuint shader) : GfxPixelShader(device), shader(shader) {}

GlPixelShader::~GlPixelShader()
{
    GlDevice* device = GlOf(this);
    device->Use();
    device->ForgetShader(Serial());
    glDeleteShader(shader);
}

// Takes two lists: attributes is already mapped to the given signature, while elements is the full
// layout as supplied, kept so that it can be mapped again for other shaders.
GlInputLayout::GlInputLayout(GlDevice* device, std::vector<GfxInputAttribute> attributes,
                             std::vector<GfxInputAttribute> elements, std::shared_ptr<const GlVertexSignature> signature)
    : GfxInputLayout(device, std::move(attributes)), m_elements(std::move(elements)), m_signature(std::move(signature))
{
}

// Returns the layout's attributes at the locations of the given shader, or null if the shader has
// an input the layout lacks. The result points into this object, and a call with another foreign
// signature can overwrite it.
const std::vector<GfxInputAttribute>* GlInputLayout::AttributesFor(
    const std::shared_ptr<const GlVertexSignature>& signature)
{
    // Comparing pointers is enough because SignatureOf returns one shared object for identical
    // source text on a device.
    if (!signature || signature == m_signature) return &Attributes();
    // Remembers just the latest foreign signature, including a failed mapping, so repeated calls
    // do not repeat the search or its message. Holding the shared pointer also keeps that address
    // from being reused by a new signature.
    if (signature != m_mappedFor) {
        m_mappedFor = signature;
        m_mappedWhole = MapInputs(m_elements, *signature, &m_mapped);
    }
    return m_mappedWhole ? &m_mapped : nullptr;
}

GlDevice::GlDevice(std::unique_ptr<GlPlatform> platform) : m_platform(std::move(platform)) {}

// On failure the output pointer is left untouched and the half-built device is released here.
GfxResult GlDevice::Create(std::unique_ptr<GlPlatform> platform, GfxDriverType driverType, GfxDevice** device)
{
    auto* made = new GlDevice(std::move(platform));
    const GfxResult r = made->Init(driverType);
    if (GfxFailed(r)) {
        made->Release();
        return r;
    }
    *device = made;
    return GFX_OK;
}

GfxResult GlDevice::Init(GfxDriverType driverType)
{
    if (!m_platform->MakeCurrent()) return GFX_ERROR_UNSUPPORTED;
    g_current = this;
    // epoxy gives the version as major times ten plus minor, so 33 is GL 3.3, the version that
    // brought sampler objects into the core.
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) return GFX_ERROR_UNSUPPORTED;
    // Clip control entered the core in GL 4.5; older contexts need the extension for the
    // glClipControl call below.
    if (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")) return GFX_ERROR_UNSUPPORTED;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer) return GFX_ERROR_UNSUPPORTED;
    // Only the Hardware driver type turns a software renderer away; other types accept it.
    if (driverType == GfxDriverType::Hardware && IsSoftwareRenderer(renderer)) return GFX_ERROR_UNSUPPORTED;

    // Puts the top of clip space at window row 0 and maps depth from 0 to 1. GL's defaults are the
    // bottom at row 0 and a depth range of -1 to 1.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // A core profile cannot draw without a bound vertex array object, so the device makes one.
    glGenVertexArrays(1, &m_vertexArray);
    glBindVertexArray(m_vertexArray);
    // With the default alignment of 4, a 3-byte row would be read as 4 bytes; an alignment of 1
    // makes rows follow the byte pitches used here.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GLint maxTexture = 2048, maxSamples = 1;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &m_maxColorSamples);
    glGetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &m_maxDepthSamples);
    // The per-kind limits are capped by the general one, so OnMaxSampleCount never reports more
    // than GL_MAX_SAMPLES.
    m_maxColorSamples = std::min(m_maxColorSamples, maxSamples);
    m_maxDepthSamples = std::min(m_maxDepthSamples, maxSamples);
    m_hasAnisotropy = epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                      epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");

    GfxAdapterDesc adapter;
    std::snprintf(adapter.description, sizeof adapter.description, "%s", renderer);
    m_glContext = new GlContext(this);
    Attach(m_glContext, GfxFeatureLevel_ForTextureSize(uint32_t(maxTexture)), uint32_t(maxTexture), adapter);
    ClearErrors();
    return GFX_OK;
}

GlDevice::~GlDevice()
{
    // Init has no early return between creating its first GL object and setting m_glContext, so a
    // null context means there is nothing in GL to delete.
    if (m_glContext) {
        Use();
        for (const ProgramEntry& p : m_programs)
            if (p.program) glDeleteProgram(p.program);
        for (const FramebufferEntry& f : m_framebuffers) glDeleteFramebuffers(1, &f.framebuffer);
        if (m_vertexArray) glDeleteVertexArrays(1, &m_vertexArray);
        DestroyContext();
    }
    if (g_current == this) g_current = nullptr;
    // Goes last, because the deletions above need the platform's context.
    m_platform.reset();
}

GlContext& GlDevice::Gl()
{
    return *m_glContext;
}

// Must come before GL work wherever another device may have been current. Helpers such as Compile,
// Program and Framebuffer do not call it themselves and leave that to their callers.
void GlDevice::Use()
{
    if (g_current == this) return;
    m_platform->MakeCurrent();
    g_current = this;
}

GfxResult GlDevice::MakeTexture2D(const GfxTexture2DDesc& desc, const GfxSubresourceData* initialData,
                                  GfxTexture2D** texture)
{
    Use();
    auto* t = new GlTexture2D(this, desc);
    // Staging textures get zeroed memory per level instead of a GL object. Rows are copied singly
    // because the source pitch may differ from the texture's own.
    if (desc.usage == GfxUsage::Staging) {
        for (uint32_t level = 0; level < desc.mipLevels; ++level) {
            t->staging.emplace_back(size_t(t->Pitch(level)) * t->Height(level), 0);
            if (!initialData) continue;
            for (uint32_t y = 0; y < t->Height(level); ++y)
                std::memcpy(t->staging[level].data() + size_t(y) * t->Pitch(level),
                            static_cast<const uint8_t*>(initialData[level].sysMem) +
                                size_t(y) * initialData[level].sysMemPitch,
                            t->Pitch(level));
        }
        *texture = t;
        return GFX_OK;
    }
    ClearErrors();
    const GlFormat f = GlFormat_Of(desc.format);
    glGenTextures(1, &t->name);
    // In GL a multisample texture has a single level, no filter or wrap parameters and no upload
    // from memory, so this branch only allocates.
    if (desc.sampleDesc.count > 1) {
        t->target = GL_TEXTURE_2D_MULTISAMPLE;
        m_glContext->BindScratchTexture(t->target, t->name);
        glTexImage2DMultisample(t->target, GLsizei(desc.sampleDesc.count), f.internalFormat, GLsizei(desc.width),
                                GLsizei(desc.height), GL_TRUE);
    } else {
        m_glContext->BindScratchTexture(GL_TEXTURE_2D, t->name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        // The default maximum level is 1000, which would leave a shortened mip chain incomplete.
        // With 3 levels the limit becomes 2.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(desc.mipLevels - 1));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        for (uint32_t level = 0; level < desc.mipLevels; ++level) {
            const GLsizei w = GLsizei(t->Width(level)), h = GLsizei(t->Height(level));
            // Allocates the level without data, since GlUploadRect only writes into existing
            // storage and also deals with the source's row pitch.
            glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(f.internalFormat), w, h, 0, f.format, f.type, nullptr);
            if (initialData)
                GlUploadRect(GL_TEXTURE_2D, GLint(level), 0, 0, w, h, desc.format, initialData[level].sysMem,
                             initialData[level].sysMemPitch);
        }
    }
    // One check covers the whole sequence since ClearErrors, and releasing the object frees the GL
    // name it already holds.
    if (GfxResult r = CreationResult(); GfxFailed(r)) {
        t->Release();
        return r;
    }
    *texture = t;
    return GFX_OK;
}

GfxResult GlDevice::OnCreateTexture2D(const GfxTexture2DDesc& desc, const GfxSubresourceData* initialData,
                                      GfxTexture2D** texture)
{
    return MakeTexture2D(desc, initialData, texture);
}

GfxResult GlDevice::OnCreateBuffer(const GfxBufferDesc& desc, const GfxSubresourceData* initialData,
                                   GfxBuffer** buffer)
{
    Use();
    ClearErrors();
    auto* b = new GlBuffer(this, desc);
    glGenBuffers(1, &b->name);
    // The copy target serves only as a handle for the upload, so the vertex array's index buffer
    // and the other drawing bindings stay as they are.
    glBindBuffer(GL_COPY_WRITE_BUFFER, b->name);
    // The usage is a hint to the driver. A dynamic buffer counts as rewritten constantly, and a
    // non-dynamic one gets GL_DYNAMIC_DRAW only if constant buffer is its sole bind flag.
    const GLenum usage = desc.usage == GfxUsage::Dynamic ? GL_STREAM_DRAW
                         : desc.bindFlags == GFX_BIND_CONSTANT_BUFFER ? GL_DYNAMIC_DRAW
                                                                      : GL_STATIC_DRAW;
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(desc.byteWidth), initialData ? initialData->sysMem : nullptr,
                 usage);
    if (GfxResult r = CreationResult(); GfxFailed(r)) {
        b->Release();
        return r;
    }
    *buffer = b;
    return GFX_OK;
}

// The downcast relies on MakeTexture2D building nothing but GlTexture2D objects.
GfxResult GlDevice::OnCreateRenderTargetView(GfxTexture2D* texture, GfxRenderTargetView** view)
{
    *view = new GlRenderTargetView(this, static_cast<GlTexture2D*>(texture));
    return GFX_OK;
}

GfxResult GlDevice::OnCreateShaderResourceView(GfxTexture2D* texture, GfxShaderResourceView** view)
{
    *view = new GlShaderResourceView(this, static_cast<GlTexture2D*>(texture));
    return GFX_OK;
}

GfxResult GlDevice::OnCreateDepthStencilView(GfxTexture2D* texture, GfxDepthStencilView** view)
{
    *view = new GlDepthStencilView(this, static_cast<GlTexture2D*>(texture));
    return GFX_OK;
}

GfxResult GlDevice::OnCreateBlendState(const GfxBlendDesc& desc, GfxBlendState** state)
{
    *state = new GlBlendState(this, desc);
    return GFX_OK;
}

GfxResult GlDevice::OnCreateDepthStencilState(const GfxDepthStencilDesc& desc, GfxDepthStencilState** state)
{
    *state = new GlDepthStencilState(this, desc);
    return GFX_OK;
}

GfxResult GlDevice::OnCreateRasterizerState(const GfxRasterizerDesc& desc, GfxRasterizerState** state)
{
    *state = new GlRasterizerState(this, desc);
    return GFX_OK;
}

GfxResult GlDevice::OnCreateSamplerState(const GfxSamplerDesc& desc, GfxSamplerState** state)
{
    *state = new GlSamplerState(this, desc);
    return GFX_OK;
}

// Returns 0 after reporting the compiler log, having deleted the failed shader. On success the
// caller owns the returned name.
GLuint GlDevice::Compile(GLenum stage, const std::string& source)
{
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    const GLint length = GLint(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    std::string log(size_t(std::max(logLength, 1)), '\0');
    glGetShaderInfoLog(shader, logLength, nullptr, log.data());
    GfxMessage("%s shader does not compile:\n%s", stage == GL_VERTEX_SHADER ? "Vertex" : "Pixel", log.c_str());
    glDeleteShader(shader);
    return 0;
}

std::shared_ptr<const GlVertexSignature> GlDevice::SignatureOf(const std::string& source)
{
    // Keyed by the full source text, so vertex shaders and input layouts made from the same source
    // share one signature object.
    if (auto it = m_signatures.find(source); it != m_signatures.end()) return it->second;
    Use();
    // This compile only proves the source valid before it is scanned; the shader itself is thrown
    // away.
    const GLuint shader = Compile(GL_VERTEX_SHADER, source);
    if (!shader) return nullptr;
    glDeleteShader(shader);
    auto signature = std::make_shared<GlVertexSignature>();
    for (const auto& [name, type] : DeclaredInputs(source)) {
        GlVertexSignature::Input input;
        SplitSemantic(name, &input.semanticName, &input.semanticIndex);
        // Taken before the name is added, so it is the position in sorted order: in_COLOR0,
        // in_POSITION0 and in_TEXCOORD0 get 0, 1 and 2. Program binds the same numbers.
        input.location = uint32_t(signature->names.size());
        input.type = type;
        signature->names.push_back(name);
        signature->inputs.push_back(input);
    }
    // GL guarantees no more than 16 vertex attributes. A rejected source is not cached, so asking
    // again compiles and reports it again.
    if (signature->names.size() > 16) {
        GfxMessage("Vertex shader has more than 16 inputs");
        return nullptr;
    }
    m_signatures[source] = signature;
    return signature;
}

GfxResult GlDevice::OnCreateVertexShader(const std::string& source, GfxVertexShader** shader)
{
    auto signature = SignatureOf(source);
    if (!signature) return GFX_E_INVALIDARG;
    Use();
    // The signature may have come from the cache, and its trial shader is gone in either case, so
    // the shader to be linked is compiled here.
    const GLuint name = Compile(GL_VERTEX_SHADER, source);
    if (!name) return GFX_E_INVALIDARG;
    *shader = new GlVertexShader(this, name, std::move(signature));
    return GFX_OK;
}

GfxResult GlDevice::OnCreatePixelShader(const std::string& source, GfxPixelShader** shader)
{
    Use();
    const GLuint name = Compile(GL_FRAGMENT_SHADER, source);
    if (!name) return GFX_E_INVALIDARG;
    *shader = new GlPixelShader(this, name);
    return GFX_OK;
}

GfxResult GlDevice::OnCreateInputLayout(const GfxInputElementDesc* elements, uint32_t count,
                                        const std::string& vertexSource, GfxInputLayout** layout)
{
    auto signature = SignatureOf(vertexSource);
    if (!signature) return GFX_E_INVALIDARG;
    std::vector<GfxInputAttribute> given;
    // UINT32_MAX marks a location not yet known; MapInputs puts the shader's real one into its
    // output.
    for (uint32_t i = 0; i < count; ++i)
        given.push_back({elements[i].semanticName, elements[i].semanticIndex, elements[i].format, elements[i].inputSlot,
                         elements[i].alignedByteOffset, UINT32_MAX});
    std::vector<GfxInputAttribute> attributes;
    if (!MapInputs(given, *signature, &attributes)) return GFX_E_INVALIDARG;
    *layout = new GlInputLayout(this, std::move(attributes), std::move(given), std::move(signature));
    return GFX_OK;
}

uint32_t GlDevice::OnMaxSampleCount(GfxFormat format)
{
    return uint32_t(format == GfxFormat::D24_UNorm_S8_UInt ? m_maxDepthSamples : m_maxColorSamples);
}

GfxResult GlDevice::OnCreateSwapChain(const GfxSwapChainDesc& desc, GfxSwapChain** swapChain)
{
    Use();
    if (!m_platform->BindWindow(desc.outputWindow)) return GFX_E_INVALIDARG;
    *swapChain = new GlSwapChain(this, desc);
    return GFX_OK;
}

// Finds or links the program for a shader pair. It returns 0 if the pair does not link; ps may be
// null, for drawing without a pixel shader.
GLuint GlDevice::Program(GlVertexShader* vs, GlPixelShader* ps)
{
    // Zero stands for no pixel shader, so real serials have to be nonzero. Framebuffer keys rest
    // on the same rule.
    const uint32_t vsKey = vs->Serial(), psKey = ps ? ps->Serial() : 0;
    for (const ProgramEntry& p : m_programs)
        if (p.vs == vsKey && p.ps == psKey) return p.program;
    GLuint program = glCreateProgram();
    glAttachShader(program, vs->shader);
    if (ps) glAttachShader(program, ps->shader);
    const std::vector<std::string>& names = vs->signature->names;
    // Locations take effect only at link time, so this must precede glLinkProgram. The index
    // equals the location recorded in the signature.
    for (size_t i = 0; i < names.size(); ++i) glBindAttribLocation(program, GLuint(i), names[i].c_str());
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GfxMessage("Shaders #%u and #%u do not link:\n%s", vsKey, psKey, ProgramLog(program).c_str());
        glDeleteProgram(program);
        program = 0;
    }
    // A failed pair is stored with program 0, so it is neither linked nor reported again until one
    // of its shaders dies.
    m_programs.push_back({vsKey, psKey, program});
    return program;
}

void GlDevice::ForgetShader(uint32_t serial)
{
    for (size_t i = 0; i < m_programs.size();) {
        if (m_programs[i].vs == serial || m_programs[i].ps == serial) {
            if (m_programs[i].program) {
                m_glContext->ForgetProgram(m_programs[i].program);
                glDeleteProgram(m_programs[i].program);
            }
            // The last entry fills the gap, so i stays put to examine it next: removing A from A,
            // B, C leaves C, B with C still to be checked.
            m_programs[i] = m_programs.back();
            m_programs.pop_back();
        } else {
            ++i;
        }
    }
}

// Finds or builds the framebuffer for a set of targets. A newly built one is left bound for
// drawing, whereas a cached one is returned without binding. Neither count nor its views may go
// past kGfxMaxRenderTargets.
GLuint GlDevice::Framebuffer(GlRenderTargetView* const* views, uint32_t count, GlDepthStencilView* depth)
{
    // Zero-filled so that unused slots compare equal under memcmp. One target and the same target
    // followed by a null one therefore share an entry.
    FramebufferEntry entry = {};
    for (uint32_t i = 0; i < count; ++i) entry.key[i] = views[i] ? views[i]->Serial() : 0;
    entry.key[kGfxMaxRenderTargets] = depth ? depth->Serial() : 0;
    for (const FramebufferEntry& f : m_framebuffers)
        if (std::memcmp(f.key, entry.key, sizeof entry.key) == 0) return f.framebuffer;

    glGenFramebuffers(1, &entry.framebuffer);
    m_glContext->BindDrawFramebuffer(entry.framebuffer);
    GLenum buffers[kGfxMaxRenderTargets];
    for (uint32_t i = 0; i < count; ++i) {
        // A null view keeps its slot as GL_NONE, so later shader outputs do not shift: targets A,
        // null, B become attachment 0, none and attachment 2.
        buffers[i] = GL_NONE;
        if (!views[i]) continue;
        GlTexture2D* t = views[i]->GlTexture();
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, t->target, t->name, 0);
        buffers[i] = GL_COLOR_ATTACHMENT0 + i;
    }
    if (count)
        glDrawBuffers(GLsizei(count), buffers);
    else
        glDrawBuffer(GL_NONE);
    if (depth) {
        GlTexture2D* t = depth->GlTexture();
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, t->target, t->name, 0);
    }
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    // An incomplete framebuffer is reported but still cached and returned, so the message comes
    // once per combination.
    if (status != GL_FRAMEBUFFER_COMPLETE) GfxMessage("Render targets are not complete (0x%x)", unsigned(status));
    m_framebuffers.push_back(entry);
    return entry.framebuffer;
}

void GlDevice::ForgetView(uint32_t serial)
{
    for (size_t i = 0; i < m_framebuffers.size();) {
        // This reference points into the vector, so the name must be used before the slot is
        // overwritten with the last entry.
        const FramebufferEntry& f = m_framebuffers[i];
        // The search spans the whole key, including the final depth slot, so colour and depth
        // views are handled alike.
        if (std::find(std::begin(f.key), std::end(f.key), serial) != std::end(f.key)) {
            m_glContext->ForgetFramebuffer(f.framebuffer);
            glDeleteFramebuffers(1, &f.framebuffer);
            m_framebuffers[i] = m_framebuffers.back();
            m_framebuffers.pop_back();
        } else {
            ++i;
        }
    }
}
