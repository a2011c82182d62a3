#pragma once
// The graphics device layer: a device that creates resources, views, state objects and shaders,
// and its immediate context that binds them and draws. Shaped after the calls the engine's
// graphics code makes, over OpenGL 3.3 (window and headless backends) or nothing (null backend).
//
// Conventions the backends keep:
// - Row 0 of every texture and render target is the top row; clip-space depth runs 0..1.
// - Vertex-stage constant-buffer slot s is GLSL uniform-block binding s, pixel-stage slot s is
//   binding 14 + s; pixel-stage resource and sampler slot s is texture unit s.
// - Shader code is a "GLSL" container (GfxShaderBlob.h); other code is refused with
//   GFX_E_INVALIDARG. Vertex inputs are named "in_" + semantic name + optional index
//   ("in_POSITION", "in_TEXCOORD1").
// - Once the device is removed every call that answers a result answers
//   GFX_ERROR_DEVICE_REMOVED and every other call does nothing.
#include "platform/gfx/GfxObject.h"
#include "platform/gfx/GfxResult.h"
#include "platform/gfx/GfxTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr uint32_t kGfxMaxRenderTargets = 8;
inline constexpr uint32_t kGfxMaxVertexBuffers = 8;
inline constexpr uint32_t kGfxMaxConstantBuffers = 14;
inline constexpr uint32_t kGfxMaxShaderResources = 16;
inline constexpr uint32_t kGfxMaxSamplers = 16;
inline constexpr uint32_t kGfxPixelConstantBinding = 14;

class GfxDevice;
class GfxContext;
class GfxAdapter;
class GfxSwapChain;
struct GfxSwapChainDesc;

// Everything a device makes. Holds its device alive; Serial() numbers objects per device from 1.
class GfxDeviceChild : public GfxObject {
public:
    GfxDevice* GetDevice() const { return m_device; }
    uint32_t Serial() const { return m_serial; }

protected:
    explicit GfxDeviceChild(GfxDevice* device);
    ~GfxDeviceChild() override;

private:
    GfxDevice* m_device;
    uint32_t m_serial;
};

enum class GfxResourceType : uint32_t { Buffer, Texture2D };

class GfxResource : public GfxDeviceChild {
public:
    GfxResourceType GetType() const { return m_type; }

protected:
    GfxResource(GfxDevice* device, GfxResourceType type) : GfxDeviceChild(device), m_type(type) {}

private:
    GfxResourceType m_type;
};

class GfxBuffer : public GfxResource {
public:
    void GetDesc(GfxBufferDesc* desc) const { *desc = m_desc; }

protected:
    GfxBuffer(GfxDevice* device, const GfxBufferDesc& desc)
        : GfxResource(device, GfxResourceType::Buffer), m_desc(desc) {}
    GfxBufferDesc m_desc;
};

class GfxTexture2D : public GfxResource {
public:
    void GetDesc(GfxTexture2DDesc* desc) const { *desc = m_desc; }

protected:
    // desc.mipLevels is the real count here, never 0.
    GfxTexture2D(GfxDevice* device, const GfxTexture2DDesc& desc)
        : GfxResource(device, GfxResourceType::Texture2D), m_desc(desc) {}
    GfxTexture2DDesc m_desc;
};

// Views cover mip 0 (render target, depth) or every level (shader resource) of a 2-D texture.
class GfxView : public GfxDeviceChild {
public:
    GfxTexture2D* Texture() const { return m_texture.Get(); }

protected:
    GfxView(GfxDevice* device, GfxTexture2D* texture) : GfxDeviceChild(device), m_texture(texture) {}

private:
    GfxRef<GfxTexture2D> m_texture;
};

class GfxRenderTargetView : public GfxView {
protected:
    GfxRenderTargetView(GfxDevice* device, GfxTexture2D* texture) : GfxView(device, texture) {}
};
class GfxShaderResourceView : public GfxView {
protected:
    GfxShaderResourceView(GfxDevice* device, GfxTexture2D* texture) : GfxView(device, texture) {}
};
class GfxDepthStencilView : public GfxView {
protected:
    GfxDepthStencilView(GfxDevice* device, GfxTexture2D* texture) : GfxView(device, texture) {}
};

template <class Desc>
class GfxStateObject : public GfxDeviceChild {
public:
    void GetDesc(Desc* desc) const { *desc = m_desc; }

protected:
    GfxStateObject(GfxDevice* device, const Desc& desc) : GfxDeviceChild(device), m_desc(desc) {}
    Desc m_desc;
};

class GfxBlendState : public GfxStateObject<GfxBlendDesc> {
protected:
    GfxBlendState(GfxDevice* device, const GfxBlendDesc& desc) : GfxStateObject(device, desc) {}
};
class GfxDepthStencilState : public GfxStateObject<GfxDepthStencilDesc> {
protected:
    GfxDepthStencilState(GfxDevice* device, const GfxDepthStencilDesc& desc) : GfxStateObject(device, desc) {}
};
class GfxRasterizerState : public GfxStateObject<GfxRasterizerDesc> {
protected:
    GfxRasterizerState(GfxDevice* device, const GfxRasterizerDesc& desc) : GfxStateObject(device, desc) {}
};
class GfxSamplerState : public GfxStateObject<GfxSamplerDesc> {
protected:
    GfxSamplerState(GfxDevice* device, const GfxSamplerDesc& desc) : GfxStateObject(device, desc) {}
};

class GfxVertexShader : public GfxDeviceChild {
protected:
    explicit GfxVertexShader(GfxDevice* device) : GfxDeviceChild(device) {}
};
class GfxPixelShader : public GfxDeviceChild {
protected:
    explicit GfxPixelShader(GfxDevice* device) : GfxDeviceChild(device) {}
};

// One vertex attribute an input layout feeds: the element and the shader input it reached.
struct GfxInputAttribute {
    std::string semanticName;
    uint32_t semanticIndex = 0;
    GfxFormat format = GfxFormat::Unknown;
    uint32_t inputSlot = 0;
    uint32_t byteOffset = 0;
    uint32_t location = 0;  // the shader input's place in its signature
};

class GfxInputLayout : public GfxDeviceChild {
public:
    const std::vector<GfxInputAttribute>& Attributes() const { return m_attributes; }

protected:
    GfxInputLayout(GfxDevice* device, std::vector<GfxInputAttribute> attributes)
        : GfxDeviceChild(device), m_attributes(std::move(attributes)) {}

private:
    std::vector<GfxInputAttribute> m_attributes;
};

// Text lines of every device and context call, kept while recording is on (off unless a test
// asks: formatting every call costs a run without a display a large share of its frame). The
// record is bounded: a run records every frame for as long as it plays, and what reads the
// record reads only the last frames.
struct GfxCallLog {
    bool enabled = false;
    std::vector<std::string> lines;
    // Told each line as it is kept, for test tools that snapshot other state at a given call.
    std::function<void(const std::string&)> onLine;
    // Once a frame ends with more lines than this, the oldest frames go, down to the last ones
    // that fit in half of it (the last frame is always kept whole).
    size_t limit = 16384;

    // At each presentation, after its line.
    void FrameEnded();
};

// Arguments are only evaluated while calls are being recorded.
#define GFX_LOG(device, ...)                                  \
    do {                                                      \
        if ((device)->Logging()) (device)->Log(__VA_ARGS__);  \
    } while (0)

class GfxDevice : public GfxObject {
public:
    GfxResult CreateTexture2D(const GfxTexture2DDesc* desc, const GfxSubresourceData* initialData,
                              GfxTexture2D** texture);
    GfxResult CreateBuffer(const GfxBufferDesc* desc, const GfxSubresourceData* initialData, GfxBuffer** buffer);
    GfxResult CreateRenderTargetView(GfxResource* resource, GfxRenderTargetView** view);
    GfxResult CreateShaderResourceView(GfxResource* resource, GfxShaderResourceView** view);
    GfxResult CreateDepthStencilView(GfxResource* resource, GfxDepthStencilView** view);
    GfxResult CreateBlendState(const GfxBlendDesc* desc, GfxBlendState** state);
    GfxResult CreateDepthStencilState(const GfxDepthStencilDesc* desc, GfxDepthStencilState** state);
    GfxResult CreateRasterizerState(const GfxRasterizerDesc* desc, GfxRasterizerState** state);
    GfxResult CreateSamplerState(const GfxSamplerDesc* desc, GfxSamplerState** state);
    GfxResult CreateVertexShader(const void* code, size_t length, GfxVertexShader** shader);
    GfxResult CreatePixelShader(const void* code, size_t length, GfxPixelShader** shader);
    GfxResult CreateInputLayout(const GfxInputElementDesc* elements, uint32_t count, const void* vertexShaderCode,
                                size_t length, GfxInputLayout** layout);
    GfxResult CheckMultisampleQualityLevels(GfxFormat format, uint32_t sampleCount, uint32_t* qualityLevels);

    GfxFeatureLevel GetFeatureLevel() const { return m_featureLevel; }
    void GetImmediateContext(GfxContext** context);
    // GFX_OK while the device works; the reason once it has been removed.
    GfxResult GetDeviceRemovedReason() const { return m_removedReason; }
    GfxResult GetAdapter(GfxAdapter** adapter);

    // Largest 2-D texture side this device makes.
    uint32_t MaxTextureSize() const { return m_maxTextureSize; }
    bool IsRemoved() const { return m_removedReason != GFX_OK; }
    // Stops all work; later calls answer GFX_ERROR_DEVICE_REMOVED. Backends call it when the
    // driver reports a lost context, tests through GfxTesting_SimulateDeviceRemoval.
    void MarkRemoved(GfxResult reason);
    GfxCallLog* CallLog() const { return m_log; }
    bool Logging() const { return m_log && m_log->enabled; }
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

protected:
    GfxDevice();
    ~GfxDevice() override;
    // Call once the backend is ready: it owns the context from then on.
    void Attach(GfxContext* context, GfxFeatureLevel level, uint32_t maxTextureSize, const GfxAdapterDesc& adapter);
    void SetCallLog(GfxCallLog* log) { m_log = log; }
    // Backends whose context needs their own teardown call this first in their destructor.
    void DestroyContext();

    virtual GfxResult OnCreateTexture2D(const GfxTexture2DDesc& desc, const GfxSubresourceData* initialData,
                                        GfxTexture2D** texture) = 0;
    virtual GfxResult OnCreateBuffer(const GfxBufferDesc& desc, const GfxSubresourceData* initialData,
                                     GfxBuffer** buffer) = 0;
    virtual GfxResult OnCreateRenderTargetView(GfxTexture2D* texture, GfxRenderTargetView** view) = 0;
    virtual GfxResult OnCreateShaderResourceView(GfxTexture2D* texture, GfxShaderResourceView** view) = 0;
    virtual GfxResult OnCreateDepthStencilView(GfxTexture2D* texture, GfxDepthStencilView** view) = 0;
    virtual GfxResult OnCreateBlendState(const GfxBlendDesc& desc, GfxBlendState** state) = 0;
    virtual GfxResult OnCreateDepthStencilState(const GfxDepthStencilDesc& desc, GfxDepthStencilState** state) = 0;
    virtual GfxResult OnCreateRasterizerState(const GfxRasterizerDesc& desc, GfxRasterizerState** state) = 0;
    virtual GfxResult OnCreateSamplerState(const GfxSamplerDesc& desc, GfxSamplerState** state) = 0;
    // source: the GLSL text of a valid container.
    virtual GfxResult OnCreateVertexShader(const std::string& source, GfxVertexShader** shader) = 0;
    virtual GfxResult OnCreatePixelShader(const std::string& source, GfxPixelShader** shader) = 0;
    virtual GfxResult OnCreateInputLayout(const GfxInputElementDesc* elements, uint32_t count,
                                          const std::string& vertexSource, GfxInputLayout** layout) = 0;
    virtual uint32_t OnMaxSampleCount(GfxFormat format) = 0;
    virtual GfxResult OnCreateSwapChain(const GfxSwapChainDesc& desc, GfxSwapChain** swapChain) = 0;
    // The device is going away while children may still live: drop what the backend binds.
    virtual void OnLastExternalRelease() {}

    friend class GfxFactory;
    friend class GfxDeviceChild;
    friend GfxResult GfxCreateDevice(GfxDriverType, uint32_t, const GfxFeatureLevel*, uint32_t, GfxDevice**,
                                     GfxFeatureLevel*, GfxContext**);

private:
    void OnFinalRelease() override;
    void ChildCreated() { ++m_children; }
    void ChildDestroyed();

    GfxContext* m_context = nullptr;
    GfxFeatureLevel m_featureLevel = GfxFeatureLevel::Level_9_1;
    uint32_t m_maxTextureSize = 2048;
    GfxAdapterDesc m_adapterDesc;
    GfxResult m_removedReason = GFX_OK;
    GfxCallLog* m_log = nullptr;
    uint32_t m_nextSerial = 1;
    uint32_t m_children = 0;
    bool m_finalizing = false;
    bool m_orphaned = false;
};

// What the immediate context has bound; backends read it when they draw.
struct GfxVertexBufferBinding {
    GfxRef<GfxBuffer> buffer;
    uint32_t stride = 0;
    uint32_t offset = 0;
};

struct GfxContextState {
    GfxRef<GfxRenderTargetView> renderTargets[kGfxMaxRenderTargets];
    uint32_t renderTargetCount = 0;
    GfxRef<GfxDepthStencilView> depthStencilView;
    GfxRef<GfxBlendState> blendState;
    float blendFactor[4] = {1, 1, 1, 1};
    uint32_t sampleMask = 0xFFFFFFFFu;
    GfxRef<GfxDepthStencilState> depthStencilState;
    uint32_t stencilRef = 0;
    GfxRef<GfxRasterizerState> rasterizerState;
    GfxViewport viewport;
    uint32_t viewportCount = 0;
    GfxRect scissor;
    GfxRef<GfxInputLayout> inputLayout;
    GfxVertexBufferBinding vertexBuffers[kGfxMaxVertexBuffers];
    GfxTopology topology = GfxTopology::Undefined;
    GfxRef<GfxVertexShader> vertexShader;
    GfxRef<GfxPixelShader> pixelShader;
    GfxRef<GfxBuffer> vsConstantBuffers[kGfxMaxConstantBuffers];
    GfxRef<GfxBuffer> psConstantBuffers[kGfxMaxConstantBuffers];
    GfxRef<GfxShaderResourceView> psResources[kGfxMaxShaderResources];
    GfxRef<GfxSamplerState> psSamplers[kGfxMaxSamplers];
};

enum GfxContextDirty : uint32_t {
    GFX_DIRTY_RENDER_TARGETS = 0x1,
    GFX_DIRTY_BLEND = 0x2,
    GFX_DIRTY_DEPTH_STENCIL = 0x4,
    GFX_DIRTY_RASTERIZER = 0x8,
    GFX_DIRTY_VIEWPORT = 0x10,
    GFX_DIRTY_SCISSOR = 0x20,
    GFX_DIRTY_INPUT = 0x40,
    GFX_DIRTY_SHADERS = 0x80,
    GFX_DIRTY_CONSTANTS = 0x100,
    GFX_DIRTY_RESOURCES = 0x200,
    GFX_DIRTY_SAMPLERS = 0x400,
    GFX_DIRTY_ALL = 0x7FF,
};

// The immediate context. Shares its device's reference count.
class GfxContext {
public:
    GfxContext(const GfxContext&) = delete;
    GfxContext& operator=(const GfxContext&) = delete;

    uint32_t AddRef();
    uint32_t Release();
    GfxDevice* GetDevice() const { return m_device; }

    void OMSetRenderTargets(uint32_t count, GfxRenderTargetView* const* views, GfxDepthStencilView* depthView);
    // Null state: blending off, writes to all channels. Null factor: (1, 1, 1, 1).
    void OMSetBlendState(GfxBlendState* state, const float blendFactor[4], uint32_t sampleMask);
    void OMSetDepthStencilState(GfxDepthStencilState* state, uint32_t stencilRef);
    void RSSetState(GfxRasterizerState* state);
    // One viewport and one scissor rectangle are used; further ones are ignored.
    void RSSetViewports(uint32_t count, const GfxViewport* viewports);
    void RSSetScissorRects(uint32_t count, const GfxRect* rects);
    void IASetInputLayout(GfxInputLayout* layout);
    void IASetVertexBuffers(uint32_t startSlot, uint32_t count, GfxBuffer* const* buffers, const uint32_t* strides,
                            const uint32_t* offsets);
    void IASetPrimitiveTopology(GfxTopology topology);
    void VSSetShader(GfxVertexShader* shader);
    void PSSetShader(GfxPixelShader* shader);
    void VSSetConstantBuffers(uint32_t startSlot, uint32_t count, GfxBuffer* const* buffers);
    void PSSetConstantBuffers(uint32_t startSlot, uint32_t count, GfxBuffer* const* buffers);
    void PSSetShaderResources(uint32_t startSlot, uint32_t count, GfxShaderResourceView* const* views);
    void PSSetSamplers(uint32_t startSlot, uint32_t count, GfxSamplerState* const* samplers);
    void Draw(uint32_t vertexCount, uint32_t startVertex);

    // Clears ignore scissor, write masks and viewport, as clears of a whole view do.
    void ClearRenderTargetView(GfxRenderTargetView* view, const float rgba[4]);
    void ClearDepthStencilView(GfxDepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil);

    // Dynamic buffers take WriteDiscard and WriteNoOverwrite; staging textures Read, Write, ReadWrite.
    GfxResult Map(GfxResource* resource, uint32_t subresource, GfxMap mapType, uint32_t mapFlags,
                  GfxMappedSubresource* mapped);
    void Unmap(GfxResource* resource, uint32_t subresource);
    // Default-usage resources only. A null box is the whole subresource.
    void UpdateSubresource(GfxResource* resource, uint32_t subresource, const GfxBox* box, const void* data,
                           uint32_t rowPitch, uint32_t depthPitch);
    // Texture to texture of one format; the region is clipped to both. A null box is the whole source.
    void CopySubresourceRegion(GfxResource* dest, uint32_t destSubresource, uint32_t destX, uint32_t destY,
                               uint32_t destZ, GfxResource* source, uint32_t sourceSubresource, const GfxBox* box);
    void ResolveSubresource(GfxResource* dest, uint32_t destSubresource, GfxResource* source,
                            uint32_t sourceSubresource, GfxFormat format);
    void Flush();

    // Drops every binding (the device does this when it goes away).
    void ClearState();

protected:
    explicit GfxContext(GfxDevice* device) : m_device(device) {}
    virtual ~GfxContext() = default;

    virtual void OnDraw(uint32_t vertexCount, uint32_t startVertex) = 0;
    virtual void OnClearRenderTargetView(GfxRenderTargetView* view, const float rgba[4]) = 0;
    virtual void OnClearDepthStencilView(GfxDepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) = 0;
    virtual GfxResult OnMap(GfxResource* resource, uint32_t subresource, GfxMap mapType,
                            GfxMappedSubresource* mapped) = 0;
    virtual void OnUnmap(GfxResource* resource, uint32_t subresource) = 0;
    virtual void OnUpdateSubresource(GfxResource* resource, uint32_t subresource, const GfxBox& box, const void* data,
                                     uint32_t rowPitch) = 0;
    virtual void OnCopyTextureRegion(GfxTexture2D* dest, uint32_t destLevel, uint32_t destX, uint32_t destY,
                                     GfxTexture2D* source, uint32_t sourceLevel, const GfxBox& box) = 0;
    virtual void OnResolveSubresource(GfxTexture2D* dest, GfxTexture2D* source) = 0;
    virtual void OnFlush() = 0;

    GfxDevice* m_device;
    GfxContextState m_state;
    uint32_t m_dirty = GFX_DIRTY_ALL;

    friend class GfxDevice;
};
