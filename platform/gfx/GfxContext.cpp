/*
 * Checks and logs the calls made on a graphics context before they reach a backend. Setters only
 * record their arguments in m_state and, topology apart, raise a bit in m_dirty; draws, clears,
 * copies, mapping and flushes go on to the matching On method. Calls whose arguments fail the
 * checks are dropped without an error, except Map, which returns a result code. Once the device is
 * removed everything but reference counting and ClearState does nothing.
 */
#include "platform/gfx/GfxDevice.h"

#include <algorithm>
#include <cstdio>

namespace {

// Short name of an object for the log: "#12" for serial 12, "-" for null. Used as a temporary, it
// lives until the end of the full expression, so its text can be passed straight to a formatting
// call but must not be kept.
struct Id {
    char text[16];
    explicit Id(const GfxDeviceChild* o)
    {
        if (o)
            std::snprintf(text, sizeof text, "#%u", o->Serial());
        else
            std::snprintf(text, sizeof text, "-");
    }
};

const char* MapName(GfxMap m)
{
    switch (m) {
    case GfxMap::Read: return "Read";
    case GfxMap::Write: return "Write";
    case GfxMap::ReadWrite: return "ReadWrite";
    case GfxMap::WriteDiscard: return "WriteDiscard";
    case GfxMap::WriteNoOverwrite: return "WriteNoOverwrite";
    }
    return "?";
}

GfxTexture2DDesc DescOf(const GfxTexture2D* t)
{
    GfxTexture2DDesc d;
    t->GetDesc(&d);
    return d;
}

GfxBufferDesc DescOf(const GfxBuffer* b)
{
    GfxBufferDesc d;
    b->GetDesc(&d);
    return d;
}

// Side of a mip level: halved per level, rounded down, and never below 1. A 256 x 4 texture at
// level 4 is 16 x 1. Callers check the level against mipLevels first, which also keeps the shift
// in range.
uint32_t LevelSize(uint32_t side, uint32_t level)
{
    return std::max(1u, side >> level);
}

}  // namespace

// The context keeps no count of its own. References to it are counted on the device, so a held
// context keeps the device alive, and each AddRef here needs its Release here or on the device.
uint32_t GfxContext::AddRef()
{
    return m_device->AddRef();
}

uint32_t GfxContext::Release()
{
    return m_device->Release();
}

// Every dirty bit is raised because any binding may have differed from the defaults. Unlike the
// setters, this also runs after the device is removed.
void GfxContext::ClearState()
{
    m_state = GfxContextState{};
    m_dirty = GFX_DIRTY_ALL;
}

// Replaces the whole set of targets: slots from count upwards become null, so binding one target
// after two leaves the second slot empty. A count over the limit, or a missing array, leaves the
// old bindings untouched. Single entries may be null.
void GfxContext::OMSetRenderTargets(uint32_t count, GfxRenderTargetView* const* views, GfxDepthStencilView* depthView)
{
    if (m_device->IsRemoved() || count > kGfxMaxRenderTargets || (count > 0 && !views)) return;
    std::string list;
    for (uint32_t i = 0; i < kGfxMaxRenderTargets; ++i) {
        m_state.renderTargets[i] = i < count ? views[i] : nullptr;
        // The list of names exists only for the log line, so the strings are not built while
        // logging is off.
        if (i < count && m_device->Logging()) list += (i ? "," : "") + std::string(Id(views[i]).text);
    }
    m_state.renderTargetCount = count;
    m_state.depthStencilView = depthView;
    m_dirty |= GFX_DIRTY_RENDER_TARGETS;
    GFX_LOG(m_device, "OMSetRenderTargets %s depth=%s", count ? list.c_str() : "-", Id(depthView).text);
}

void GfxContext::OMSetBlendState(GfxBlendState* state, const float blendFactor[4], uint32_t sampleMask)
{
    if (m_device->IsRemoved()) return;
    m_state.blendState = state;
    // A null blend factor stands for 1 in all four channels.
    for (int i = 0; i < 4; ++i) m_state.blendFactor[i] = blendFactor ? blendFactor[i] : 1.0f;
    m_state.sampleMask = sampleMask;
    m_dirty |= GFX_DIRTY_BLEND;
    GFX_LOG(m_device, "OMSetBlendState %s factor=%g,%g,%g,%g mask=0x%x", Id(state).text, m_state.blendFactor[0],
                  m_state.blendFactor[1], m_state.blendFactor[2], m_state.blendFactor[3], sampleMask);
}

void GfxContext::OMSetDepthStencilState(GfxDepthStencilState* state, uint32_t stencilRef)
{
    if (m_device->IsRemoved()) return;
    m_state.depthStencilState = state;
    m_state.stencilRef = stencilRef;
    m_dirty |= GFX_DIRTY_DEPTH_STENCIL;
    GFX_LOG(m_device, "OMSetDepthStencilState %s ref=%u", Id(state).text, stencilRef);
}

void GfxContext::RSSetState(GfxRasterizerState* state)
{
    if (m_device->IsRemoved()) return;
    m_state.rasterizerState = state;
    m_dirty |= GFX_DIRTY_RASTERIZER;
    GFX_LOG(m_device, "RSSetState %s", Id(state).text);
}

// Only the first viewport is stored, although the count is recorded as given. A count of 0 resets
// the viewport to the default GfxViewport.
void GfxContext::RSSetViewports(uint32_t count, const GfxViewport* viewports)
{
    if (m_device->IsRemoved() || (count > 0 && !viewports)) return;
    m_state.viewportCount = count;
    m_state.viewport = count ? viewports[0] : GfxViewport{};
    m_dirty |= GFX_DIRTY_VIEWPORT;
    const GfxViewport& v = m_state.viewport;
    GFX_LOG(m_device, "RSSetViewports %g,%g %gx%g depth=%g..%g", v.topLeftX, v.topLeftY, v.width, v.height, v.minDepth,
                  v.maxDepth);
}

// As with viewports, only the first rectangle counts, and 0 resets it; here the count itself is
// not recorded.
void GfxContext::RSSetScissorRects(uint32_t count, const GfxRect* rects)
{
    if (m_device->IsRemoved() || (count > 0 && !rects)) return;
    m_state.scissor = count ? rects[0] : GfxRect{};
    m_dirty |= GFX_DIRTY_SCISSOR;
    const GfxRect& r = m_state.scissor;
    GFX_LOG(m_device, "RSSetScissorRects %d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
}

void GfxContext::IASetInputLayout(GfxInputLayout* layout)
{
    if (m_device->IsRemoved()) return;
    m_state.inputLayout = layout;
    m_dirty |= GFX_DIRTY_INPUT;
    GFX_LOG(m_device, "IASetInputLayout %s", Id(layout).text);
}

// Changes only the slots from startSlot to startSlot + count - 1; the others keep their buffers,
// unlike in OMSetRenderTargets. To unbind a slot, pass a null buffer for it; the stride and offset
// arrays are still required.
void GfxContext::IASetVertexBuffers(uint32_t startSlot, uint32_t count, GfxBuffer* const* buffers,
                                    const uint32_t* strides, const uint32_t* offsets)
{
    // The range is tested by subtraction because startSlot + count could wrap: slot 1 with count
    // 0xFFFFFFFF would add up to 0 and pass. Testing startSlot first keeps the subtraction itself
    // from going below zero. The other slot setters do the same.
    if (m_device->IsRemoved() || startSlot >= kGfxMaxVertexBuffers || count > kGfxMaxVertexBuffers - startSlot ||
        (count > 0 && (!buffers || !strides || !offsets)))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        GfxVertexBufferBinding& b = m_state.vertexBuffers[startSlot + i];
        b.buffer = buffers[i];
        b.stride = strides[i];
        b.offset = offsets[i];
        GFX_LOG(m_device, "IASetVertexBuffers %u %s stride=%u offset=%u", startSlot + i, Id(buffers[i]).text, strides[i],
                      offsets[i]);
    }
    m_dirty |= GFX_DIRTY_INPUT;
}

// No dirty bit is raised for the topology, so drawing code has to read it from m_state instead of
// waiting for a flag.
void GfxContext::IASetPrimitiveTopology(GfxTopology topology)
{
    if (m_device->IsRemoved()) return;
    m_state.topology = topology;
    GFX_LOG(m_device, "IASetPrimitiveTopology %u", unsigned(topology));
}

void GfxContext::VSSetShader(GfxVertexShader* shader)
{
    if (m_device->IsRemoved()) return;
    m_state.vertexShader = shader;
    // Both shader stages share this bit, so changing either one marks the pair.
    m_dirty |= GFX_DIRTY_SHADERS;
    GFX_LOG(m_device, "VSSetShader %s", Id(shader).text);
}

void GfxContext::PSSetShader(GfxPixelShader* shader)
{
    if (m_device->IsRemoved()) return;
    m_state.pixelShader = shader;
    m_dirty |= GFX_DIRTY_SHADERS;
    GFX_LOG(m_device, "PSSetShader %s", Id(shader).text);
}

// Vertex and pixel constant buffers are kept in separate arrays, so slot 0 of one stage does not
// disturb slot 0 of the other. They share one dirty bit, which therefore does not tell which stage
// changed.
void GfxContext::VSSetConstantBuffers(uint32_t startSlot, uint32_t count, GfxBuffer* const* buffers)
{
    if (m_device->IsRemoved() || startSlot >= kGfxMaxConstantBuffers ||
        count > kGfxMaxConstantBuffers - startSlot || (count > 0 && !buffers))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        m_state.vsConstantBuffers[startSlot + i] = buffers[i];
        GFX_LOG(m_device, "VSSetConstantBuffers %u %s", startSlot + i, Id(buffers[i]).text);
    }
    m_dirty |= GFX_DIRTY_CONSTANTS;
}

void GfxContext::PSSetConstantBuffers(uint32_t startSlot, uint32_t count, GfxBuffer* const* buffers)
{
    if (m_device->IsRemoved() || startSlot >= kGfxMaxConstantBuffers ||
        count > kGfxMaxConstantBuffers - startSlot || (count > 0 && !buffers))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        m_state.psConstantBuffers[startSlot + i] = buffers[i];
        GFX_LOG(m_device, "PSSetConstantBuffers %u %s", startSlot + i, Id(buffers[i]).text);
    }
    m_dirty |= GFX_DIRTY_CONSTANTS;
}

void GfxContext::PSSetShaderResources(uint32_t startSlot, uint32_t count, GfxShaderResourceView* const* views)
{
    if (m_device->IsRemoved() || startSlot >= kGfxMaxShaderResources ||
        count > kGfxMaxShaderResources - startSlot || (count > 0 && !views))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        m_state.psResources[startSlot + i] = views[i];
        GFX_LOG(m_device, "PSSetShaderResources %u %s", startSlot + i, Id(views[i]).text);
    }
    m_dirty |= GFX_DIRTY_RESOURCES;
}

void GfxContext::PSSetSamplers(uint32_t startSlot, uint32_t count, GfxSamplerState* const* samplers)
{
    if (m_device->IsRemoved() || startSlot >= kGfxMaxSamplers || count > kGfxMaxSamplers - startSlot ||
        (count > 0 && !samplers))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        m_state.psSamplers[startSlot + i] = samplers[i];
        GFX_LOG(m_device, "PSSetSamplers %u %s", startSlot + i, Id(samplers[i]).text);
    }
    m_dirty |= GFX_DIRTY_SAMPLERS;
}

void GfxContext::Draw(uint32_t vertexCount, uint32_t startVertex)
{
    if (m_device->IsRemoved()) return;
    GFX_LOG(m_device, "Draw %u %u", vertexCount, startVertex);
    // An empty draw is logged but does not reach the backend.
    if (vertexCount > 0) OnDraw(vertexCount, startVertex);
}

// Acts on the view passed in, whether or not it is bound, and leaves m_state alone. A null colour
// drops the call; it does not mean black.
void GfxContext::ClearRenderTargetView(GfxRenderTargetView* view, const float rgba[4])
{
    if (m_device->IsRemoved() || !view || !rgba) return;
    GFX_LOG(m_device, "ClearRenderTargetView %s %g,%g,%g,%g", Id(view).text, rgba[0], rgba[1], rgba[2], rgba[3]);
    OnClearRenderTargetView(view, rgba);
}

void GfxContext::ClearDepthStencilView(GfxDepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil)
{
    if (m_device->IsRemoved() || !view) return;
    // Unknown bits are masked off. If nothing remains, the call is logged with flags=0 and the
    // backend is not asked to clear.
    clearFlags &= GFX_CLEAR_DEPTH | GFX_CLEAR_STENCIL;
    GFX_LOG(m_device, "ClearDepthStencilView %s flags=%u depth=%g stencil=%u", Id(view).text, clearFlags, depth,
                  unsigned(stencil));
    if (clearFlags) OnClearDepthStencilView(view, clearFlags, std::clamp(depth, 0.0f, 1.0f), stencil);
}

GfxResult GfxContext::Map(GfxResource* resource, uint32_t subresource, GfxMap mapType, uint32_t mapFlags,
                          GfxMappedSubresource* mapped)
{
    // Cleared before any check, so a caller who ignores a failure finds an empty mapping and not
    // stale values.
    if (mapped) *mapped = GfxMappedSubresource{};
    if (m_device->IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    if (!resource || !mapped || resource->GetDevice() != m_device) return GFX_E_INVALIDARG;
    if (resource->GetType() == GfxResourceType::Buffer) {
        const GfxBufferDesc d = DescOf(static_cast<GfxBuffer*>(resource));
        // Buffers can be mapped only when dynamic, and only for writing with discard or
        // no-overwrite; reading a buffer back is refused. They have no levels, so the subresource
        // must be 0.
        if (subresource != 0 || d.usage != GfxUsage::Dynamic ||
            (mapType != GfxMap::WriteDiscard && mapType != GfxMap::WriteNoOverwrite))
            return GFX_E_INVALIDARG;
    } else {
        const GfxTexture2DDesc d = DescOf(static_cast<GfxTexture2D*>(resource));
        // Textures follow the opposite rule: only staging ones can be mapped, and only with the
        // plain read and write modes. ReadWrite sets both flags, so it needs both CPU access bits;
        // the discard modes set neither and are refused.
        const bool read = mapType == GfxMap::Read || mapType == GfxMap::ReadWrite;
        const bool write = mapType == GfxMap::Write || mapType == GfxMap::ReadWrite;
        if (d.usage != GfxUsage::Staging || subresource >= d.mipLevels || (!read && !write) ||
            (read && !(d.cpuAccessFlags & GFX_CPU_ACCESS_READ)) || (write && !(d.cpuAccessFlags & GFX_CPU_ACCESS_WRITE)))
            return GFX_E_INVALIDARG;
    }
    GFX_LOG(m_device, "Map %s %u %s", Id(resource).text, subresource, MapName(mapType));
    return OnMap(resource, subresource, mapType, mapped);
}

void GfxContext::Unmap(GfxResource* resource, uint32_t subresource)
{
    if (m_device->IsRemoved() || !resource || resource->GetDevice() != m_device) return;
    GFX_LOG(m_device, "Unmap %s %u", Id(resource).text, subresource);
    OnUnmap(resource, subresource);
}

void GfxContext::UpdateSubresource(GfxResource* resource, uint32_t subresource, const GfxBox* box, const void* data,
                                   uint32_t rowPitch, uint32_t depthPitch)
{
    if (m_device->IsRemoved() || !resource || !data || resource->GetDevice() != m_device) return;
    // Only right and bottom are filled in below, so this relies on a new GfxBox having left and
    // top at 0. CopySubresourceRegion relies on it too.
    GfxBox whole;
    if (resource->GetType() == GfxResourceType::Buffer) {
        const GfxBufferDesc d = DescOf(static_cast<GfxBuffer*>(resource));
        // Only default-usage resources are updated this way; dynamic buffers are written through
        // Map.
        if (subresource != 0 || d.usage != GfxUsage::Default) return;
        if (d.bindFlags == GFX_BIND_CONSTANT_BUFFER && box) return;  // constant buffers update whole
        whole.right = d.byteWidth;
        whole.bottom = 1;
        // For a buffer, left and right are byte offsets: 16 to 64 writes 48 bytes. A box that is
        // empty or runs past the end rejects the whole update; it is not clipped.
        if (box && (box->left >= box->right || box->right > d.byteWidth)) return;
    } else {
        const GfxTexture2DDesc d = DescOf(static_cast<GfxTexture2D*>(resource));
        if (subresource >= d.mipLevels || d.usage != GfxUsage::Default || d.sampleDesc.count != 1 ||
            d.format == GfxFormat::D24_UNorm_S8_UInt)
            return;
        whole.right = LevelSize(d.width, subresource);
        whole.bottom = LevelSize(d.height, subresource);
        if (box && (box->left >= box->right || box->top >= box->bottom || box->right > whole.right ||
                    box->bottom > whole.bottom))
            return;
        // A row pitch of 0 means tightly packed rows of the updated area: a box from 10 to 42 in a
        // 4-byte format gives 32 * 4 = 128. For buffers the pitch is passed on as given.
        if (rowPitch == 0) rowPitch = ((box ? box->right - box->left : whole.right)) * GfxFormat_Bytes(d.format);
    }
    const GfxBox& b = box ? *box : whole;
    GFX_LOG(m_device, "UpdateSubresource %s %u %u,%u,%u,%u", Id(resource).text, subresource, b.left, b.top, b.right,
                  b.bottom);
    OnUpdateSubresource(resource, subresource, b, data, rowPitch);
}

void GfxContext::CopySubresourceRegion(GfxResource* dest, uint32_t destSubresource, uint32_t destX, uint32_t destY,
                                       uint32_t destZ, GfxResource* source, uint32_t sourceSubresource,
                                       const GfxBox* box)
{
    if (m_device->IsRemoved() || !dest || !source || dest->GetDevice() != m_device ||
        source->GetDevice() != m_device || dest->GetType() != GfxResourceType::Texture2D ||
        source->GetType() != GfxResourceType::Texture2D || destZ != 0)
        return;
    auto* dt = static_cast<GfxTexture2D*>(dest);
    auto* st = static_cast<GfxTexture2D*>(source);
    const GfxTexture2DDesc dd = DescOf(dt), sd = DescOf(st);
    // No conversion takes place, so the formats must be equal. Copying a level onto itself is
    // refused even when the two areas would not overlap; copying between different levels of one
    // texture is allowed.
    if (dd.format != sd.format || dd.format == GfxFormat::D24_UNorm_S8_UInt || dd.sampleDesc.count != 1 ||
        sd.sampleDesc.count != 1 || dd.usage == GfxUsage::Immutable || destSubresource >= dd.mipLevels ||
        sourceSubresource >= sd.mipLevels || (dt == st && destSubresource == sourceSubresource))
        return;
    const uint32_t sw = LevelSize(sd.width, sourceSubresource), sh = LevelSize(sd.height, sourceSubresource);
    const uint32_t dw = LevelSize(dd.width, destSubresource), dh = LevelSize(dd.height, destSubresource);
    GfxBox b;
    if (box) {
        b = *box;
    } else {
        b.right = sw;
        b.bottom = sh;
    }
    // Unlike UpdateSubresource, a box that is too large is clipped, first to the source level and
    // then to the room left in the destination. With a source 64 wide, a box from 16 to 80 and a
    // destination 32 wide at destX 8, right becomes 64 and then 16 + 24 = 40, so 24 columns are
    // copied.
    b.right = std::min(b.right, sw);
    b.bottom = std::min(b.bottom, sh);
    // Has to come before the next two lines: with destX beyond dw the unsigned dw - destX would
    // wrap to a huge width.
    if (b.left >= b.right || b.top >= b.bottom || destX >= dw || destY >= dh) return;
    b.right = std::min(b.right, b.left + (dw - destX));
    b.bottom = std::min(b.bottom, b.top + (dh - destY));
    GFX_LOG(m_device, "CopySubresourceRegion %s %u %u,%u from %s %u %u,%u,%u,%u", Id(dest).text, destSubresource, destX,
                  destY, Id(source).text, sourceSubresource, b.left, b.top, b.right, b.bottom);
    OnCopyTextureRegion(dt, destSubresource, destX, destY, st, sourceSubresource, b);
}

void GfxContext::ResolveSubresource(GfxResource* dest, uint32_t destSubresource, GfxResource* source,
                                    uint32_t sourceSubresource, GfxFormat format)
{
    if (m_device->IsRemoved() || !dest || !source || dest->GetDevice() != m_device ||
        source->GetDevice() != m_device || dest->GetType() != GfxResourceType::Texture2D ||
        source->GetType() != GfxResourceType::Texture2D || destSubresource != 0 || sourceSubresource != 0)
        return;
    auto* dt = static_cast<GfxTexture2D*>(dest);
    auto* st = static_cast<GfxTexture2D*>(source);
    const GfxTexture2DDesc dd = DescOf(dt), sd = DescOf(st);
    // Resolves a whole multisampled texture into a single-sampled default one of the same size.
    // Both must already have the format asked for, so it cannot be used to reinterpret or convert.
    if (dd.sampleDesc.count != 1 || sd.sampleDesc.count < 2 || dd.format != format || sd.format != format ||
        dd.width != sd.width || dd.height != sd.height || dd.usage != GfxUsage::Default)
        return;
    GFX_LOG(m_device, "ResolveSubresource %s from %s %s", Id(dest).text, Id(source).text, GfxFormat_Name(format));
    OnResolveSubresource(dt, st);
}

void GfxContext::Flush()
{
    if (m_device->IsRemoved()) return;
    GFX_LOG(m_device, "Flush");
    OnFlush();
}
