// The null backend: no GPU. Calls are recorded in the device's call log when a test asks for it;
// buffers and staging textures keep their bytes so that maps work, and nothing is ever drawn.
#include "platform/gfx/GfxBackends.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Length of s_failNext, which is indexed by int(kind) without a range check, so it has to grow
// along with GfxNullCreation.
constexpr int NULL_CREATION_KINDS = 6;
// One pending failure per kind; GFX_OK when none.
GfxResult s_failNext[NULL_CREATION_KINDS] = {};
// Read once per device, in the NullDevice constructor; a change does not reach devices that
// already exist.
bool s_recordCalls = false;

// Answers the failure to report instead of creating, once.
GfxResult TakeFailure(GfxNullCreation kind)
{
    // The exchange reads the pending result and puts GFX_OK back in one step, so the creation
    // after the failing one succeeds again.
    return std::exchange(s_failNext[int(kind)], GFX_OK);
}

class NullBuffer final : public GfxBuffer {
public:
    // The storage is zero-filled to byteWidth first, so a buffer without initial data maps as
    // zeros. Initial data must supply all byteWidth bytes; its pitch is not looked at.
    NullBuffer(GfxDevice* device, const GfxBufferDesc& desc, const GfxSubresourceData* initial)
        : GfxBuffer(device, desc), bytes(desc.byteWidth, 0)
    {
        if (initial) std::memcpy(bytes.data(), initial->sysMem, bytes.size());
    }
    std::vector<uint8_t> bytes;
};

class NullTexture2D final : public GfxTexture2D {
public:
    NullTexture2D(GfxDevice* device, const GfxTexture2DDesc& desc) : GfxTexture2D(device, desc)
    {
        // Textures of other usages keep levels empty, and the copy and creation code takes that
        // emptiness to mean "has no bytes". mipLevels is used as the actual count here, so a 0
        // would leave a staging texture without storage.
        if (desc.usage != GfxUsage::Staging) return;
        for (uint32_t level = 0; level < desc.mipLevels; ++level)
            levels.emplace_back(size_t(Width(level)) * Height(level) * GfxFormat_Bytes(desc.format), 0);
    }
    // Each level halves the size, rounding down but not below 1: a width of 5 gives 5, 2, 1, and
    // then 1 again where the shift alone would give 0.
    uint32_t Width(uint32_t level) const { return std::max(1u, m_desc.width >> level); }
    uint32_t Height(uint32_t level) const { return std::max(1u, m_desc.height >> level); }
    // Rows are packed without padding: 100 texels of 4 bytes make a pitch of 400. The level sizes
    // allocated in the constructor rely on the same product.
    uint32_t Pitch(uint32_t level) const { return Width(level) * GfxFormat_Bytes(m_desc.format); }
    const GfxTexture2DDesc& Desc() const { return m_desc; }
    std::vector<std::vector<uint8_t>> levels;  // staging only
};

// The views, states, shaders and input layout from here on hold no data of their own; they pass
// their arguments to the base class, so that creation has a real object to return.
class NullRenderTargetView final : public GfxRenderTargetView {
public:
    NullRenderTargetView(GfxDevice* device, GfxTexture2D* texture) : GfxRenderTargetView(device, texture) {}
};
class NullShaderResourceView final : public GfxShaderResourceView {
public:
    NullShaderResourceView(GfxDevice* device, GfxTexture2D* texture) : GfxShaderResourceView(device, texture) {}
};
class NullDepthStencilView final : public GfxDepthStencilView {
public:
    NullDepthStencilView(GfxDevice* device, GfxTexture2D* texture) : GfxDepthStencilView(device, texture) {}
};
class NullBlendState final : public GfxBlendState {
public:
    NullBlendState(GfxDevice* device, const GfxBlendDesc& desc) : GfxBlendState(device, desc) {}
};
class NullDepthStencilState final : public GfxDepthStencilState {
public:
    NullDepthStencilState(GfxDevice* device, const GfxDepthStencilDesc& desc) : GfxDepthStencilState(device, desc) {}
};
class NullRasterizerState final : public GfxRasterizerState {
public:
    NullRasterizerState(GfxDevice* device, const GfxRasterizerDesc& desc) : GfxRasterizerState(device, desc) {}
};
class NullSamplerState final : public GfxSamplerState {
public:
    NullSamplerState(GfxDevice* device, const GfxSamplerDesc& desc) : GfxSamplerState(device, desc) {}
};
class NullVertexShader final : public GfxVertexShader {
public:
    explicit NullVertexShader(GfxDevice* device) : GfxVertexShader(device) {}
};
class NullPixelShader final : public GfxPixelShader {
public:
    explicit NullPixelShader(GfxDevice* device) : GfxPixelShader(device) {}
};
class NullInputLayout final : public GfxInputLayout {
public:
    NullInputLayout(GfxDevice* device, std::vector<GfxInputAttribute> attributes)
        : GfxInputLayout(device, std::move(attributes)) {}
};

// Draws, clears, flushes and resolves do nothing, while map, update and copy work on the bytes
// held by NullBuffer and NullTexture2D. The static_casts below depend on the resources having been
// made by NullDevice or NullSwapChain.
class NullContext final : public GfxContext {
public:
    explicit NullContext(GfxDevice* device) : GfxContext(device) {}

private:
    void OnDraw(uint32_t, uint32_t) override {}
    void OnClearRenderTargetView(GfxRenderTargetView*, const float*) override {}
    void OnClearDepthStencilView(GfxDepthStencilView*, uint32_t, float, uint8_t) override {}
    void OnFlush() override {}
    void OnResolveSubresource(GfxTexture2D*, GfxTexture2D*) override {}
    // Nothing to write back: OnMap hands out a pointer straight into the storage, so the caller's
    // writes are already in place.
    void OnUnmap(GfxResource*, uint32_t) override {}

    // The map mode is ignored, so earlier contents stay visible whichever mode is asked for. For a
    // texture the subresource is used directly as the mip level, and the texture must be a staging
    // one, since others have no level to index.
    GfxResult OnMap(GfxResource* resource, uint32_t subresource, GfxMap, GfxMappedSubresource* mapped) override
    {
        if (resource->GetType() == GfxResourceType::Buffer) {
            auto* b = static_cast<NullBuffer*>(resource);
            mapped->data = b->bytes.data();
            // A buffer counts as a single row, so both pitches are its whole size.
            mapped->rowPitch = uint32_t(b->bytes.size());
            mapped->depthPitch = mapped->rowPitch;
            return GFX_OK;
        }
        auto* t = static_cast<NullTexture2D*>(resource);
        mapped->data = t->levels[subresource].data();
        mapped->rowPitch = t->Pitch(subresource);
        mapped->depthPitch = uint32_t(t->levels[subresource].size());
        return GFX_OK;
    }

    // For a buffer, the box's left and right are byte offsets: left 16 and right 48 copy 32 bytes
    // from the start of data to offset 16. Updates to textures are dropped, staging ones included.
    void OnUpdateSubresource(GfxResource* resource, uint32_t, const GfxBox& box, const void* data, uint32_t) override
    {
        if (resource->GetType() != GfxResourceType::Buffer) return;
        auto* b = static_cast<NullBuffer*>(resource);
        std::memcpy(b->bytes.data() + box.left, data, box.right - box.left);
    }

    // Only staging copies carry bytes; GPU contents read back as zeros.
    void OnCopyTextureRegion(GfxTexture2D* dest, uint32_t destLevel, uint32_t destX, uint32_t destY,
                             GfxTexture2D* source, uint32_t sourceLevel, const GfxBox& box) override
    {
        auto* d = static_cast<NullTexture2D*>(dest);
        auto* s = static_cast<NullTexture2D*>(source);
        // A destination without storage has nothing that could be read back later, so the copy
        // ends here.
        if (d->levels.empty()) return;
        // The destination's texel size also serves for the source offsets below, so both formats
        // must have the same number of bytes per texel.
        const uint32_t bpp = GfxFormat_Bytes(d->Desc().format);
        const size_t rowBytes = size_t(box.right - box.left) * bpp;
        for (uint32_t y = box.top; y < box.bottom; ++y) {
            // The row moves along with y: with box.top 4 and destY 10, source row 5 lands in row
            // 11. Adding y before subtracting box.top keeps the unsigned sum from wrapping when
            // destY is smaller than box.top.
            uint8_t* to = d->levels[destLevel].data() + size_t(destY + y - box.top) * d->Pitch(destLevel) +
                          size_t(destX) * bpp;
            if (s->levels.empty())
                std::memset(to, 0, rowBytes);
            else
                std::memcpy(to, s->levels[sourceLevel].data() + size_t(y) * s->Pitch(sourceLevel) + box.left * bpp,
                            rowBytes);
        }
    }
};

class NullSwapChain final : public GfxSwapChain {
public:
    NullSwapChain(GfxDevice* device, const GfxSwapChainDesc& desc) : GfxSwapChain(device, desc) {}

private:
    GfxResult OnPresent(uint32_t) override { return GFX_OK; }
    GfxResult OnSetFullscreen(bool) override { return GFX_OK; }
    bool OnHasCountedOutput() const override { return GfxNull_HasVBlankWait(); }
    // The output window is not consulted: a side given as 0 takes the first display's size, at
    // least 1, and a nonzero side stays as requested.
    void OnWindowSize(uint32_t* width, uint32_t* height) override
    {
        const GfxDisplay display = GfxGetDisplays()[0];
        if (*width == 0) *width = uint32_t(std::max(1, display.width));
        if (*height == 0) *height = uint32_t(std::max(1, display.height));
    }
    GfxResult OnCreateBackBuffer() override
    {
        GfxTexture2DDesc d;
        d.width = m_desc.bufferDesc.width;
        d.height = m_desc.bufferDesc.height;
        d.format = m_desc.bufferDesc.format;
        d.bindFlags = GFX_BIND_RENDER_TARGET;
        // The size comes from m_desc at the time of the call, so zero sides have to be resolved
        // before this runs. Adopt takes over the new texture, and assigning it replaces the
        // chain's earlier one.
        m_backBuffer = GfxRef<GfxTexture2D>::Adopt(new NullTexture2D(GetDevice(), d));
        return GFX_OK;
    }
};

// Implements the creation hooks with plain allocations. Buffers, the four state kinds and input
// layouts first ask TakeFailure; textures, views, shaders and swap chains do not, so no failure
// can be scheduled for them.
class NullDevice final : public GfxDevice {
public:
    NullDevice()
    {
        // The recording switch is copied here, and the log is in place before Attach hands the
        // context to the base class.
        m_log.enabled = s_recordCalls;
        SetCallLog(&m_log);
        GfxAdapterDesc adapter;
        std::strcpy(adapter.description, "Null device");
        Attach(new NullContext(this), GfxFeatureLevel::Level_11_0, 16384, adapter);
    }

private:
    // The initial array holds one entry per mip level. Rows are copied one at a time because the
    // caller's pitch may be wider than the packed one: with 3 texels of 4 bytes and sysMemPitch
    // 16, row 2 is read at byte 32 and written at byte 24. Without staging storage the initial
    // data is ignored.
    GfxResult OnCreateTexture2D(const GfxTexture2DDesc& desc, const GfxSubresourceData* initial,
                                GfxTexture2D** texture) override
    {
        auto* t = new NullTexture2D(this, desc);
        if (initial && !t->levels.empty())
            for (uint32_t level = 0; level < desc.mipLevels; ++level)
                for (uint32_t y = 0; y < t->Height(level); ++y)
                    std::memcpy(t->levels[level].data() + size_t(y) * t->Pitch(level),
                                static_cast<const uint8_t*>(initial[level].sysMem) +
                                    size_t(y) * initial[level].sysMemPitch,
                                t->Pitch(level));
        *texture = t;
        return GFX_OK;
    }
    GfxResult OnCreateBuffer(const GfxBufferDesc& desc, const GfxSubresourceData* initial, GfxBuffer** buffer) override
    {
        // Asked before anything is allocated, so a scheduled failure leaves *buffer untouched and
        // leaks nothing. The state and input layout hooks below follow the same order.
        if (GfxResult r = TakeFailure(GfxNullCreation::Buffer); GfxFailed(r)) return r;
        *buffer = new NullBuffer(this, desc, initial);
        return GFX_OK;
    }
    GfxResult OnCreateRenderTargetView(GfxTexture2D* texture, GfxRenderTargetView** view) override
    {
        *view = new NullRenderTargetView(this, texture);
        return GFX_OK;
    }
    GfxResult OnCreateShaderResourceView(GfxTexture2D* texture, GfxShaderResourceView** view) override
    {
        *view = new NullShaderResourceView(this, texture);
        return GFX_OK;
    }
    GfxResult OnCreateDepthStencilView(GfxTexture2D* texture, GfxDepthStencilView** view) override
    {
        *view = new NullDepthStencilView(this, texture);
        return GFX_OK;
    }
    GfxResult OnCreateBlendState(const GfxBlendDesc& desc, GfxBlendState** state) override
    {
        // Each kind has its own slot, so a failure set for blend states survives the creation of
        // other objects.
        if (GfxResult r = TakeFailure(GfxNullCreation::BlendState); GfxFailed(r)) return r;
        *state = new NullBlendState(this, desc);
        return GFX_OK;
    }
    GfxResult OnCreateDepthStencilState(const GfxDepthStencilDesc& desc, GfxDepthStencilState** state) override
    {
        if (GfxResult r = TakeFailure(GfxNullCreation::DepthStencilState); GfxFailed(r)) return r;
        *state = new NullDepthStencilState(this, desc);
        return GFX_OK;
    }
    GfxResult OnCreateRasterizerState(const GfxRasterizerDesc& desc, GfxRasterizerState** state) override
    {
        if (GfxResult r = TakeFailure(GfxNullCreation::RasterizerState); GfxFailed(r)) return r;
        *state = new NullRasterizerState(this, desc);
        return GFX_OK;
    }
    GfxResult OnCreateSamplerState(const GfxSamplerDesc& desc, GfxSamplerState** state) override
    {
        if (GfxResult r = TakeFailure(GfxNullCreation::SamplerState); GfxFailed(r)) return r;
        *state = new NullSamplerState(this, desc);
        return GFX_OK;
    }
    // The string argument is ignored, here and for pixel shaders, so creation succeeds whatever it
    // contains.
    GfxResult OnCreateVertexShader(const std::string&, GfxVertexShader** shader) override
    {
        *shader = new NullVertexShader(this);
        return GFX_OK;
    }
    GfxResult OnCreatePixelShader(const std::string&, GfxPixelShader** shader) override
    {
        *shader = new NullPixelShader(this);
        return GFX_OK;
    }
    // Without a compiler the elements are taken as the shader's inputs, in order.
    GfxResult OnCreateInputLayout(const GfxInputElementDesc* elements, uint32_t count, const std::string&,
                                  GfxInputLayout** layout) override
    {
        if (GfxResult r = TakeFailure(GfxNullCreation::InputLayout); GfxFailed(r)) return r;
        std::vector<GfxInputAttribute> attributes;
        // The last field is the element's position in the array: the third element gets 2.
        for (uint32_t i = 0; i < count; ++i)
            attributes.push_back({elements[i].semanticName, elements[i].semanticIndex, elements[i].format,
                                  elements[i].inputSlot, elements[i].alignedByteOffset, i});
        *layout = new NullInputLayout(this, std::move(attributes));
        return GFX_OK;
    }
    // The same answer for all formats; the format is not examined.
    uint32_t OnMaxSampleCount(GfxFormat) override { return 8; }
    GfxResult OnCreateSwapChain(const GfxSwapChainDesc& desc, GfxSwapChain** swapChain) override
    {
        *swapChain = new NullSwapChain(this, desc);
        return GFX_OK;
    }

    // The base class is given this member's address, so the log has to stay part of the device
    // rather than become a temporary.
    GfxCallLog m_log;
};

}  // namespace

// The failure waits until an object of that kind is next created, on whichever null device that
// happens. A second call for the same kind replaces the first, and passing GFX_OK cancels it.
void GfxNull_FailNextCreation(GfxNullCreation kind, GfxResult result) { s_failNext[int(kind)] = result; }

// Call this before creating the device whose calls are to be logged.
void GfxNull_RecordCalls(bool record) { s_recordCalls = record; }

// The driver type has no effect on the result.
GfxResult GfxNull_CreateDevice(GfxDriverType, GfxDevice** device)
{
    *device = new NullDevice();
    return GFX_OK;
}
