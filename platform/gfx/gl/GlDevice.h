#pragma once
// The OpenGL 3.3 device shared by the window and headless backends.
#include "platform/gfx/Gfx.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What a backend gives the device: a context to make current and a window to show frames in.
class GlPlatform {
public:
    virtual ~GlPlatform() = default;
    virtual bool MakeCurrent() = 0;
    // The window presentation goes to from now on (null: none).
    virtual bool BindWindow(void* window) = 0;
    // Drawable size of the window; leaves the values alone without one.
    virtual void WindowSize(void* window, uint32_t* width, uint32_t* height) = 0;
    virtual bool IsWindowVisible(void* window) = 0;
    virtual bool SetFullscreen(void* window, bool fullscreen) = 0;
    // Shows the window's default framebuffer. False without a window to show.
    virtual bool SwapWindow(void* window, uint32_t syncInterval) = 0;
    // False for the headless backend: there is nothing to show frames in.
    virtual bool HasWindows() const = 0;
};

struct GlFormat {
    GLenum internalFormat = 0;
    GLenum format = 0;
    GLenum type = 0;
};
GlFormat GlFormat_Of(GfxFormat format);
GLenum GlBlend(GfxBlend blend);
GLenum GlComparison(GfxComparison comparison);
GLenum GlStencilOp(GfxStencilOp op);
// Uploads a rectangle of texels to the texture bound on the scratch unit; any row pitch.
void GlUploadRect(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GfxFormat format,
                  const void* data, uint32_t rowPitch);

class GlDevice;
class GlContext;

class GlTexture2D final : public GfxTexture2D {
public:
    GlTexture2D(GlDevice* device, const GfxTexture2DDesc& desc);
    ~GlTexture2D() override;
    const GfxTexture2DDesc& Desc() const { return m_desc; }
    uint32_t Width(uint32_t level) const { return std::max(1u, m_desc.width >> level); }
    uint32_t Height(uint32_t level) const { return std::max(1u, m_desc.height >> level); }
    uint32_t Pitch(uint32_t level) const { return Width(level) * GfxFormat_Bytes(m_desc.format); }
    bool IsStaging() const { return m_desc.usage == GfxUsage::Staging; }
    // A framebuffer with this texture's level attached, for reads and copies.
    GLuint LevelFramebuffer(uint32_t level);

    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
    std::vector<std::vector<uint8_t>> staging;  // staging textures live in memory

private:
    std::vector<GLuint> m_levelFramebuffers;
};

class GlBuffer final : public GfxBuffer {
public:
    GlBuffer(GlDevice* device, const GfxBufferDesc& desc);
    ~GlBuffer() override;
    const GfxBufferDesc& Desc() const { return m_desc; }
    GLuint name = 0;
    bool mapped = false;
};

// Views keep a framebuffer of their own for clears.
class GlRenderTargetView final : public GfxRenderTargetView {
public:
    GlRenderTargetView(GfxDevice* device, GlTexture2D* texture) : GfxRenderTargetView(device, texture) {}
    ~GlRenderTargetView() override;
    GlTexture2D* GlTexture() const { return static_cast<GlTexture2D*>(Texture()); }
    GLuint framebuffer = 0;
};

class GlShaderResourceView final : public GfxShaderResourceView {
public:
    GlShaderResourceView(GfxDevice* device, GlTexture2D* texture) : GfxShaderResourceView(device, texture) {}
    GlTexture2D* GlTexture() const { return static_cast<GlTexture2D*>(Texture()); }
};

class GlDepthStencilView final : public GfxDepthStencilView {
public:
    GlDepthStencilView(GfxDevice* device, GlTexture2D* texture) : GfxDepthStencilView(device, texture) {}
    ~GlDepthStencilView() override;
    GlTexture2D* GlTexture() const { return static_cast<GlTexture2D*>(Texture()); }
    GLuint framebuffer = 0;
};

class GlBlendState final : public GfxBlendState {
public:
    GlBlendState(GfxDevice* device, const GfxBlendDesc& desc) : GfxBlendState(device, desc) {}
    const GfxBlendDesc& Desc() const { return m_desc; }
};

class GlDepthStencilState final : public GfxDepthStencilState {
public:
    GlDepthStencilState(GfxDevice* device, const GfxDepthStencilDesc& desc) : GfxDepthStencilState(device, desc) {}
    const GfxDepthStencilDesc& Desc() const { return m_desc; }
};

class GlRasterizerState final : public GfxRasterizerState {
public:
    GlRasterizerState(GfxDevice* device, const GfxRasterizerDesc& desc) : GfxRasterizerState(device, desc) {}
    const GfxRasterizerDesc& Desc() const { return m_desc; }
};

class GlSamplerState final : public GfxSamplerState {
public:
    GlSamplerState(GlDevice* device, const GfxSamplerDesc& desc);
    ~GlSamplerState() override;
    GLuint name = 0;
};

// A vertex shader's inputs as its source declares them ("in vec3 in_POSITION;"). Each gets a
// fixed location, its place in name order, so every program made with the shader agrees with
// every input layout made from its code.
struct GlVertexSignature {
    std::vector<std::string> names;  // index = location
    struct Input {
        std::string semanticName;
        uint32_t semanticIndex;
        uint32_t location;
        std::string type;  // the GLSL type it is declared with
    };
    std::vector<Input> inputs;  // in location order
};

class GlVertexShader final : public GfxVertexShader {
public:
    GlVertexShader(GlDevice* device, GLuint shader, std::shared_ptr<const GlVertexSignature> signature);
    ~GlVertexShader() override;
    GLuint shader;
    std::shared_ptr<const GlVertexSignature> signature;
};

class GlPixelShader final : public GfxPixelShader {
public:
    GlPixelShader(GlDevice* device, GLuint shader);
    ~GlPixelShader() override;
    GLuint shader;
};

// Binds by semantic, as a device's input layouts do: a vertex shader other than the one the
// layout was made against (the engine draws 36-byte vertices through the untextured program) takes
// the elements its own inputs name, at its own locations.
class GlInputLayout final : public GfxInputLayout {
public:
    // attributes: what the maker's inputs take; elements: every element given (location unset).
    GlInputLayout(GlDevice* device, std::vector<GfxInputAttribute> attributes, std::vector<GfxInputAttribute> elements,
                  std::shared_ptr<const GlVertexSignature> signature);
    // The attributes for a vertex shader with these inputs; null when one of them has no element.
    const std::vector<GfxInputAttribute>* AttributesFor(const std::shared_ptr<const GlVertexSignature>& signature);

private:
    std::vector<GfxInputAttribute> m_elements;
    std::shared_ptr<const GlVertexSignature> m_signature;
    std::shared_ptr<const GlVertexSignature> m_mappedFor;
    bool m_mappedWhole = false;
    std::vector<GfxInputAttribute> m_mapped;
};

class GlSwapChain final : public GfxSwapChain {
public:
    GlSwapChain(GlDevice* device, const GfxSwapChainDesc& desc);
    ~GlSwapChain() override;

private:
    GfxResult OnPresent(uint32_t syncInterval) override;
    GfxResult OnCreateBackBuffer() override;
    void OnWindowSize(uint32_t* width, uint32_t* height) override;
    GfxResult OnSetFullscreen(bool fullscreen) override;
};

class GlDevice final : public GfxDevice {
public:
    // Makes the backend's context current and checks it: GL 3.3 with clip control, and for
    // Hardware a renderer that is not a software one.
    static GfxResult Create(std::unique_ptr<GlPlatform> platform, GfxDriverType driverType, GfxDevice** device);
    ~GlDevice() override;

    // Makes this device's context current when another one is.
    void Use();
    GlPlatform& Platform() { return *m_platform; }
    GlContext& Gl();
    bool HasAnisotropy() const { return m_hasAnisotropy; }
    // A signature for the source, compiled once per distinct source; null when it does not compile.
    std::shared_ptr<const GlVertexSignature> SignatureOf(const std::string& source);
    // The linked program of the pair; 0 when it does not link (reported once).
    GLuint Program(GlVertexShader* vs, GlPixelShader* ps);
    // The framebuffer of a set of views (serials), made on first use; 0 when incomplete.
    GLuint Framebuffer(GlRenderTargetView* const* views, uint32_t count, GlDepthStencilView* depth);
    void ForgetShader(uint32_t serial);
    void ForgetView(uint32_t serial);

    // Textures of swap chains are made here too, without being recorded as calls.
    GfxResult MakeTexture2D(const GfxTexture2DDesc& desc, const GfxSubresourceData* initialData,
                            GfxTexture2D** texture);
    // Compiles one stage; 0 with the log sent as a message on failure.
    static GLuint Compile(GLenum stage, const std::string& source);

private:
    explicit GlDevice(std::unique_ptr<GlPlatform> platform);
    GfxResult Init(GfxDriverType driverType);

    GfxResult OnCreateTexture2D(const GfxTexture2DDesc& desc, const GfxSubresourceData* initialData,
                                GfxTexture2D** texture) override;
    GfxResult OnCreateBuffer(const GfxBufferDesc& desc, const GfxSubresourceData* initialData,
                             GfxBuffer** buffer) override;
    GfxResult OnCreateRenderTargetView(GfxTexture2D* texture, GfxRenderTargetView** view) override;
    GfxResult OnCreateShaderResourceView(GfxTexture2D* texture, GfxShaderResourceView** view) override;
    GfxResult OnCreateDepthStencilView(GfxTexture2D* texture, GfxDepthStencilView** view) override;
    GfxResult OnCreateBlendState(const GfxBlendDesc& desc, GfxBlendState** state) override;
    GfxResult OnCreateDepthStencilState(const GfxDepthStencilDesc& desc, GfxDepthStencilState** state) override;
    GfxResult OnCreateRasterizerState(const GfxRasterizerDesc& desc, GfxRasterizerState** state) override;
    GfxResult OnCreateSamplerState(const GfxSamplerDesc& desc, GfxSamplerState** state) override;
    GfxResult OnCreateVertexShader(const std::string& source, GfxVertexShader** shader) override;
    GfxResult OnCreatePixelShader(const std::string& source, GfxPixelShader** shader) override;
    GfxResult OnCreateInputLayout(const GfxInputElementDesc* elements, uint32_t count,
                                  const std::string& vertexSource, GfxInputLayout** layout) override;
    uint32_t OnMaxSampleCount(GfxFormat format) override;
    GfxResult OnCreateSwapChain(const GfxSwapChainDesc& desc, GfxSwapChain** swapChain) override;

    struct FramebufferEntry {
        uint32_t key[kGfxMaxRenderTargets + 1];
        GLuint framebuffer;
    };
    struct ProgramEntry {
        uint32_t vs, ps;
        GLuint program;
    };

    std::unique_ptr<GlPlatform> m_platform;
    GlContext* m_glContext = nullptr;
    GLuint m_vertexArray = 0;
    GLint m_maxColorSamples = 1;
    GLint m_maxDepthSamples = 1;
    bool m_hasAnisotropy = false;
    std::vector<FramebufferEntry> m_framebuffers;
    std::vector<ProgramEntry> m_programs;
    std::map<std::string, std::shared_ptr<const GlVertexSignature>> m_signatures;
};

// The GL-side state last sent, so that only differences reach the driver.
struct GlShadow {
    GLuint drawFramebuffer = ~0u;
    uint32_t drawKey[kGfxMaxRenderTargets + 1] = {};
    bool drawKeyValid = false;
    GLuint readFramebuffer = ~0u;
    GLint viewport[4] = {-1, -1, -1, -1};
    float depthRange[2] = {-1, -1};
    bool scissorTest = false;
    GLint scissor[4] = {-1, -1, -1, -1};

    bool blend = false;
    GLenum blendFunc[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};  // src, dst, src alpha, dst alpha
    bool colorMask[4] = {true, true, true, true};
    float blendColor[4] = {0, 0, 0, 0};
    bool alphaToCoverage = false;
    uint32_t sampleMask = 0xFFFFFFFFu;

    bool depthTest = false;
    bool depthMask = true;
    GLenum depthFunc = GL_LESS;
    bool stencilTest = false;
    GLenum stencilFunc[2] = {GL_ALWAYS, GL_ALWAYS};  // front, back
    GLint stencilRef = 0;
    GLuint stencilReadMask = 0xFFFFFFFFu;
    GLuint stencilWriteMask = 0xFFFFFFFFu;
    GLenum stencilOp[2][3] = {{GL_KEEP, GL_KEEP, GL_KEEP}, {GL_KEEP, GL_KEEP, GL_KEEP}};

    GLenum polygonMode = GL_FILL;
    bool cullFace = false;
    GLenum cullMode = GL_BACK;
    GLenum frontFace = GL_CCW;
    bool depthClamp = false;
    bool polygonOffset = false;
    float polygonOffsetValues[2] = {0, 0};

    GLuint program = 0;
    GLuint activeUnit = 0;
    uint32_t unitTexture[kGfxMaxShaderResources] = {};  // texture serial
    GLenum unitTarget[kGfxMaxShaderResources] = {};
    uint32_t unitSampler[kGfxMaxSamplers] = {};  // sampler serial
    uint32_t uniformBuffer[kGfxPixelConstantBinding + kGfxMaxConstantBuffers] = {};  // buffer serial
    uint32_t arrayBuffer = 0;

    struct Attribute {
        bool enabled = false;
        uint32_t buffer = 0;
        GLint size = 0;
        GLenum type = 0;
        bool normalized = false;
        bool integer = false;
        GLsizei stride = 0;
        uintptr_t offset = 0;
    };
    Attribute attributes[16];
};

class GlContext final : public GfxContext {
public:
    explicit GlContext(GlDevice* device) : GfxContext(device), m_gl(device) {}

    // After GL calls made outside the context's knowledge (clears, blits, present).
    void BindDrawFramebuffer(GLuint framebuffer);
    void BindReadFramebuffer(GLuint framebuffer);
    void SetScissorTest(bool on);
    void ActiveUnit(GLuint unit);
    // Binds a texture on the unit kept for uploads and copies.
    void BindScratchTexture(GLenum target, GLuint name);
    void MarkDirty(uint32_t bits) { m_dirty |= bits; }
    void ForgetFramebuffer(GLuint framebuffer);
    void ForgetProgram(GLuint program);

private:
    void OnDraw(uint32_t vertexCount, uint32_t startVertex) override;
    void OnClearRenderTargetView(GfxRenderTargetView* view, const float rgba[4]) override;
    void OnClearDepthStencilView(GfxDepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) override;
    GfxResult OnMap(GfxResource* resource, uint32_t subresource, GfxMap mapType,
                    GfxMappedSubresource* mapped) override;
    void OnUnmap(GfxResource* resource, uint32_t subresource) override;
    void OnUpdateSubresource(GfxResource* resource, uint32_t subresource, const GfxBox& box, const void* data,
                             uint32_t rowPitch) override;
    void OnCopyTextureRegion(GfxTexture2D* dest, uint32_t destLevel, uint32_t destX, uint32_t destY,
                             GfxTexture2D* source, uint32_t sourceLevel, const GfxBox& box) override;
    void OnResolveSubresource(GfxTexture2D* dest, GfxTexture2D* source) override;
    void OnFlush() override;

    bool CommitFramebuffer();
    void CommitViewport();
    void CommitScissor();
    void CommitBlend();
    void CommitDepthStencil();
    void CommitRasterizer();
    GLuint CommitProgram();
    void CommitConstants();
    void CommitResources();
    void CommitSamplers();
    GLint CommitVertexInput();
    void SetColorMask(const bool mask[4]);
    void SetDepthMask(bool on);
    void SetStencilWriteMask(GLuint mask);

    GlDevice* m_gl;
    GlShadow m_shadow;
    GLuint m_program = 0;
    GLint m_baseVertex = 0;
    bool m_inputComplete = true;  // the layout has an element for every input of the vertex shader
    bool m_hasTargets = false;
};

inline constexpr GLuint kGlScratchUnit = 31;
