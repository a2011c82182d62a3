/*
 * Front half of the device layer: each creation call clears its output, refuses bad arguments or a
 * removed device, checks the descriptor, and only then hands over to the backend's matching On
 * hook and logs the result. Backends can therefore rely on descriptors that passed these checks.
 * The device also counts the objects made from it, apart from its own reference count, and deletes
 * itself only when both have run out. The rest keeps the text call log and trims it at whole
 * frames.
 */
#include "platform/gfx/GfxDevice.h"

#include "platform/gfx/GfxShaderBlob.h"
#include "platform/gfx/Gfx.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Bytes per texel or vertex element, so a tightly packed row of 100 RGBA8_UNorm texels is 400
// bytes. Unknown, or a value outside the enum, gives 0, so check before dividing by the result.
uint32_t GfxFormat_Bytes(GfxFormat format)
{
    switch (format) {
    case GfxFormat::RGBA32_Float: return 16;
    case GfxFormat::RGB32_Float: return 12;
    case GfxFormat::RG32_Float: return 8;
    case GfxFormat::RGBA8_UNorm:
    case GfxFormat::RGBA8_UInt:
    case GfxFormat::R32_Float:
    case GfxFormat::D24_UNorm_S8_UInt:
    case GfxFormat::BGRA8_UNorm: return 4;
    case GfxFormat::R16_Float:
    case GfxFormat::B5G6R5_UNorm: return 2;
    case GfxFormat::Unknown: break;
    }
    return 0;
}

// Returns string literals, so the pointer stays valid and must not be freed.
const char* GfxFormat_Name(GfxFormat format)
{
    switch (format) {
    case GfxFormat::RGBA32_Float: return "RGBA32_Float";
    case GfxFormat::RGB32_Float: return "RGB32_Float";
    case GfxFormat::RG32_Float: return "RG32_Float";
    case GfxFormat::RGBA8_UNorm: return "RGBA8_UNorm";
    case GfxFormat::RGBA8_UInt: return "RGBA8_UInt";
    case GfxFormat::R32_Float: return "R32_Float";
    case GfxFormat::D24_UNorm_S8_UInt: return "D24_UNorm_S8_UInt";
    case GfxFormat::R16_Float: return "R16_Float";
    case GfxFormat::B5G6R5_UNorm: return "B5G6R5_UNorm";
    case GfxFormat::BGRA8_UNorm: return "BGRA8_UNorm";
    case GfxFormat::Unknown: break;
    }
    return "Unknown";
}

namespace {

const char* UsageName(GfxUsage usage)
{
    switch (usage) {
    case GfxUsage::Default: return "Default";
    case GfxUsage::Immutable: return "Immutable";
    case GfxUsage::Dynamic: return "Dynamic";
    case GfxUsage::Staging: return "Staging";
    }
    return "?";
}

// Vertex-only formats such as RGBA8_UInt and RGB32_Float are refused here. Both texture creation
// and the multisample query use this list, so a format added here becomes acceptable to both.
bool IsTextureFormat(GfxFormat f)
{
    switch (f) {
    case GfxFormat::RGBA8_UNorm:
    case GfxFormat::BGRA8_UNorm:
    case GfxFormat::R16_Float:
    case GfxFormat::R32_Float:
    case GfxFormat::B5G6R5_UNorm:
    case GfxFormat::D24_UNorm_S8_UInt: return true;
    default: return false;
    }
}

// Overlaps the texture list: R32_Float and RGBA8_UNorm pass both tests.
bool IsVertexFormat(GfxFormat f)
{
    switch (f) {
    case GfxFormat::R32_Float:
    case GfxFormat::RG32_Float:
    case GfxFormat::RGB32_Float:
    case GfxFormat::RGBA32_Float:
    case GfxFormat::RGBA8_UNorm:
    case GfxFormat::RGBA8_UInt: return true;
    default: return false;
    }
}

// Tests the raw number, because a caller can cast any integer to the enum. 12 and 13 fall in the
// gap and are refused.
bool IsBlend(GfxBlend b)
{
    const uint32_t v = uint32_t(b);
    return (v >= 1 && v <= 11) || v == 14 || v == 15;
}

// The factors that read colour channels; CreateBlendState refuses them in the alpha slots.
bool IsColorBlend(GfxBlend b)
{
    return b == GfxBlend::SrcColor || b == GfxBlend::InvSrcColor || b == GfxBlend::DestColor ||
           b == GfxBlend::InvDestColor;
}

bool IsComparison(GfxComparison c) { return uint32_t(c) >= 1 && uint32_t(c) <= 8; }
bool IsStencilOp(GfxStencilOp o) { return uint32_t(o) >= 1 && uint32_t(o) <= 8; }

// All four fields must hold valid values even when stencil testing is off, because the caller
// checks both faces without looking at stencilEnable. A zero-filled face fails.
bool IsStencilFace(const GfxDepthStencilOpDesc& f)
{
    return IsStencilOp(f.stencilFailOp) && IsStencilOp(f.stencilDepthFailOp) && IsStencilOp(f.stencilPassOp) &&
           IsComparison(f.stencilFunc);
}

// Accepts 0x55 or any mix of the bits 0x1, 0x4 and 0x10. For example 0x14 passes, while 0x2 has a
// bit outside the mask and fails.
bool IsFilter(GfxFilter f)
{
    const uint32_t v = uint32_t(f);
    return v == 0x55 || (v & ~0x15u) == 0;
}

// Counts levels by halving the longer side, rounding down, until it reaches 1. 256x64 goes through
// 256, 128, 64, 32, 16, 8, 4, 2, 1 and gives 9; 1x1 gives 1.
uint32_t FullMipChain(uint32_t w, uint32_t h)
{
    uint32_t levels = 1;
    for (uint32_t side = w > h ? w : h; side > 1; side >>= 1) ++levels;
    return levels;
}

// Changes d as well as checking it: a mip count of 0 becomes the real count. The caller passes its
// own copy, so the application's descriptor stays as it was.
GfxResult CheckTexture2DDesc(GfxTexture2DDesc& d, const GfxSubresourceData* initial, uint32_t maxSize,
                             uint32_t maxSamples)
{
    if (d.width == 0 || d.height == 0 || d.width > maxSize || d.height > maxSize) return GFX_E_INVALIDARG;
    if (d.arraySize != 1 || !IsTextureFormat(d.format)) return GFX_E_INVALIDARG;
    const uint32_t full = FullMipChain(d.width, d.height);
    // Must come before the checks below, which compare and loop over the real count.
    if (d.mipLevels == 0) d.mipLevels = full;
    if (d.mipLevels > full) return GFX_E_INVALIDARG;
    const uint32_t samples = d.sampleDesc.count;
    // A power of two shares no bits with the number below it: 4 & 3 is 0 and passes, 6 & 5 is 4
    // and fails.
    if (samples == 0 || (samples & (samples - 1)) != 0 || d.sampleDesc.quality != 0) return GFX_E_INVALIDARG;
    // Multisampled textures have one level, default usage and no initial data. A caller should ask
    // for 1 level explicitly, since 0 has already been expanded to the full chain and fails here
    // for anything larger than 1x1.
    if (samples > 1 && (samples > maxSamples || d.mipLevels != 1 || d.usage != GfxUsage::Default || initial))
        return GFX_E_INVALIDARG;
    const uint32_t known = GFX_BIND_SHADER_RESOURCE | GFX_BIND_RENDER_TARGET | GFX_BIND_DEPTH_STENCIL;
    if (d.bindFlags & ~known) return GFX_E_INVALIDARG;
    const bool depth = d.format == GfxFormat::D24_UNorm_S8_UInt;
    // Ties format and binding together in both directions: a depth texture binds as depth-stencil
    // and nothing else, and starts without data, while no other format may carry the depth flag.
    if (depth ? (d.bindFlags != GFX_BIND_DEPTH_STENCIL || initial) : (d.bindFlags & GFX_BIND_DEPTH_STENCIL) != 0)
        return GFX_E_INVALIDARG;
    switch (d.usage) {
    case GfxUsage::Default:
        if (d.cpuAccessFlags != 0) return GFX_E_INVALIDARG;
        break;
    case GfxUsage::Immutable:
        // Contents can't be set later, so initial data is required, and the only permitted binding
        // is as a shader resource.
        if (d.cpuAccessFlags != 0 || !initial || d.bindFlags != GFX_BIND_SHADER_RESOURCE) return GFX_E_INVALIDARG;
        break;
    case GfxUsage::Staging:
        if (d.bindFlags != 0 || d.cpuAccessFlags == 0 || samples != 1 || depth) return GFX_E_INVALIDARG;
        if (d.cpuAccessFlags & ~(GFX_CPU_ACCESS_READ | GFX_CPU_ACCESS_WRITE)) return GFX_E_INVALIDARG;
        break;
    default: return GFX_E_INVALIDARG;  // dynamic textures are never needed
    }
    // initial is an array with one entry per level, so a caller that passed 0 levels for a 256x64
    // texture must supply 9 entries.
    if (initial)
        for (uint32_t i = 0; i < d.mipLevels; ++i)
            if (!initial[i].sysMem) return GFX_E_INVALIDARG;
    return GFX_OK;
}

// The comparison is for equality, so a buffer is either a constant buffer or a vertex buffer,
// never both and never neither.
GfxResult CheckBufferDesc(const GfxBufferDesc& d, const GfxSubresourceData* initial)
{
    if (d.byteWidth == 0) return GFX_E_INVALIDARG;
    if (d.bindFlags == GFX_BIND_CONSTANT_BUFFER) {
        // Constant buffers come in 16-byte steps: 32 bytes pass, 20 fail. Vertex buffers have no
        // such limit.
        if (d.byteWidth % 16 != 0 || d.byteWidth > 65536) return GFX_E_INVALIDARG;
    } else if (d.bindFlags != GFX_BIND_VERTEX_BUFFER) {
        return GFX_E_INVALIDARG;
    }
    switch (d.usage) {
    case GfxUsage::Default: return d.cpuAccessFlags == 0 ? GFX_OK : GFX_E_INVALIDARG;
    case GfxUsage::Immutable: return d.cpuAccessFlags == 0 && initial ? GFX_OK : GFX_E_INVALIDARG;
    case GfxUsage::Dynamic: return d.cpuAccessFlags == GFX_CPU_ACCESS_WRITE ? GFX_OK : GFX_E_INVALIDARG;
    case GfxUsage::Staging: break;  // never needed
    }
    return GFX_E_INVALIDARG;
}

// Turns a resource into a texture usable for a view, or null if it is missing, belongs to another
// device, isn't a texture or lacks the bind flag. The type test has to precede the static_cast. No
// reference is added for the caller.
GfxTexture2D* TextureOf(GfxDevice* device, GfxResource* resource, uint32_t bindFlag)
{
    if (!resource || resource->GetDevice() != device || resource->GetType() != GfxResourceType::Texture2D)
        return nullptr;
    auto* texture = static_cast<GfxTexture2D*>(resource);
    GfxTexture2DDesc d;
    texture->GetDesc(&d);
    return (d.bindFlags & bindFlag) ? texture : nullptr;
}

// Runs before the argument checks so that a failed call leaves null rather than a stale pointer;
// hence it must accept a null out itself.
template <class T>
void ClearOut(T** out)
{
    if (out) *out = nullptr;
}

}  // namespace

// Takes the next serial and joins the device's child count. No reference is added to the device,
// so living children don't stop its final release from running.
GfxDeviceChild::GfxDeviceChild(GfxDevice* device) : m_device(device), m_serial(device->m_nextSerial++)
{
    device->ChildCreated();
}

// Runs after the derived class's members are gone. A view thus lets go of its texture while still
// counted itself, which keeps the device in place until the view is finished. The call may delete
// the device, so nothing may use m_device after it.
GfxDeviceChild::~GfxDeviceChild()
{
    m_device->ChildDestroyed();
}

GfxDevice::GfxDevice() = default;

GfxDevice::~GfxDevice()
{
    delete m_context;
}

// Clearing the pointer matters: the base destructor deletes m_context again, and deleting null
// does nothing.
void GfxDevice::DestroyContext()
{
    delete m_context;
    m_context = nullptr;
}

// Replaces m_context without deleting an earlier one, so it is meant to run once per device.
void GfxDevice::Attach(GfxContext* context, GfxFeatureLevel level, uint32_t maxTextureSize,
                       const GfxAdapterDesc& adapter)
{
    m_context = context;
    m_featureLevel = level;
    m_maxTextureSize = maxTextureSize;
    m_adapterDesc = adapter;
}

// Reached when the reference count runs out. Dropping the context's bindings first lets go of
// children that only the context was holding; if others remain, the device stays allocated as an
// orphan because they still point to it.
void GfxDevice::OnFinalRelease()
{
    // Stops a nested call, made while ClearState is letting go of bindings, from starting a second
    // teardown.
    if (m_finalizing) return;
    m_finalizing = true;
    if (m_context) m_context->ClearState();
    m_finalizing = false;
    if (m_children == 0)
        delete this;
    else
        m_orphaned = true;
}

void GfxDevice::ChildDestroyed()
{
    --m_children;
    // The reference count is tested too because an orphan can be picked up again through a child's
    // GetDevice(). In that case the next final release finds no children and deletes the device.
    if (m_orphaned && m_children == 0 && RefCount() == 0) delete this;
}

void GfxDevice::MarkRemoved(GfxResult reason)
{
    // The first reason sticks; later reports neither overwrite it nor log again.
    if (IsRemoved()) return;
    // IsRemoved() compares against GFX_OK, so storing a success code could leave the device
    // looking alive. Such a reason is replaced by the general removal error.
    m_removedReason = GfxFailed(reason) ? reason : GFX_ERROR_DEVICE_REMOVED;
    GFX_LOG(this, "DeviceRemoved 0x%08x", unsigned(m_removedReason));
}

// Repeats the recording test that GFX_LOG makes, because this method is public and can be called
// without the macro.
void GfxDevice::Log(const char* format, ...)
{
    if (!m_log || !m_log->enabled) return;
    char line[512];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters plus the terminator.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_log->lines.emplace_back(line);
    // The callback receives a reference into the vector, good only until lines next changes.
    if (m_log->onLine) m_log->onLine(m_log->lines.back());
}

// Trims to half the limit rather than to the limit itself, so that the costly erase at the front
// doesn't happen every frame. Lines are dropped only up to a presentation; if no earlier one
// exists, nothing goes.
void GfxCallLog::FrameEnded()
{
    if (lines.size() <= limit) return;
    // rfind with position 0 tests only the start of the line. Any logged line beginning with
    // "Present" therefore counts as the end of a frame.
    auto isPresent = [](const std::string& line) { return line.rfind("Present", 0) == 0; };
    // The first line kept begins a frame: it follows a presentation.
    size_t keepFrom = lines.size() - 1;
    while (keepFrom > 0 && !isPresent(lines[keepFrom - 1])) --keepFrom;
    // Widens the kept part backwards over whole frames while it fits. With limit 8 and five
    // two-line frames, the search above stops at 8, this loop moves it to 6, and the last two
    // frames stay. If the last frame alone exceeds half, the loop never runs and that frame is
    // kept whole.
    for (size_t at = keepFrom; at > 0 && lines.size() - at <= limit / 2; --at)
        if (isPresent(lines[at - 1])) keepFrom = at;
    lines.erase(lines.begin(), lines.begin() + long(keepFrom));
}

// The context shares the device's reference count, so the caller's reference keeps the device
// alive and must be released. Needs an attached context.
void GfxDevice::GetImmediateContext(GfxContext** context)
{
    if (!context) return;
    m_context->AddRef();
    *context = m_context;
}

// Builds a new adapter object on each call from the description given to Attach, so pointers from
// two calls can't be compared for identity.
GfxResult GfxDevice::GetAdapter(GfxAdapter** adapter)
{
    ClearOut(adapter);
    if (!adapter) return GFX_E_INVALIDARG;
    if (IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    *adapter = new GfxAdapter(m_adapterDesc);
    return GFX_OK;
}

GfxResult GfxDevice::CreateTexture2D(const GfxTexture2DDesc* desc, const GfxSubresourceData* initialData,
                                     GfxTexture2D** texture)
{
    ClearOut(texture);
    if (!desc || !texture) return GFX_E_INVALIDARG;
    if (IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    GfxTexture2DDesc d = *desc;
    // The backend is asked only for multisampled requests, and before the format has been checked,
    // so OnMaxSampleCount must cope with any format value.
    const uint32_t maxSamples = desc->sampleDesc.count > 1 ? OnMaxSampleCount(desc->format) : 1;
    if (GfxResult r = CheckTexture2DDesc(d, initialData, m_maxTextureSize, maxSamples); GfxFailed(r)) return r;
    const GfxResult r = OnCreateTexture2D(d, initialData, texture);
    // A hook that reports success must have set the output, since the log line reads its serial.
    // The other creation calls rely on this too. Logging d rather than desc shows the expanded mip
    // count.
    if (GfxSucceeded(r))
        GFX_LOG(this, "CreateTexture2D #%u %ux%u %s mips=%u samples=%u usage=%s bind=0x%x cpu=0x%x", (*texture)->Serial(),
            d.width, d.height, GfxFormat_Name(d.format), d.mipLevels, d.sampleDesc.count, UsageName(d.usage),
            d.bindFlags, d.cpuAccessFlags);
    return r;
}

GfxResult GfxDevice::CreateBuffer(const GfxBufferDesc* desc, const GfxSubresourceData* initialData,
                                  GfxBuffer** buffer)
{
    ClearOut(buffer);
    if (!desc || !buffer) return GFX_E_INVALIDARG;
    if (IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    if (GfxResult r = CheckBufferDesc(*desc, initialData); GfxFailed(r)) return r;
    // CheckBufferDesc looks only at whether initial data was given; this catches a descriptor
    // whose data pointer is null.
    if (initialData && !initialData->sysMem) return GFX_E_INVALIDARG;
    const GfxResult r = OnCreateBuffer(*desc, initialData, buffer);
    if (GfxSucceeded(r))
        GFX_LOG(this, "CreateBuffer #%u bytes=%u usage=%s bind=0x%x cpu=0x%x", (*buffer)->Serial(), desc->byteWidth,
            UsageName(desc->usage), desc->bindFlags, desc->cpuAccessFlags);
    return r;
}

GfxResult GfxDevice::CreateRenderTargetView(GfxResource* resource, GfxRenderTargetView** view)
{
    ClearOut(view);
    if (!view) return GFX_E_INVALIDARG;
    if (IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    // A null resource is refused here as well, so the hook always receives a texture of this
    // device with the right bind flag.
    GfxTexture2D* texture = TextureOf(this, resource, GFX_BIND_RENDER_TARGET);
    if (!texture) return GFX_E_INVALIDARG;
    const GfxResult r = OnCreateRenderTargetView(texture, view);
    if (GfxSucceeded(r)) GFX_LOG(this, "CreateRenderTargetView #%u of #%u", (*view)->Serial(), texture->Serial());
    return r;
}

GfxResult GfxDevice::CreateShaderResourceView(GfxResource* resource, GfxShaderResourceView** view)
{
    ClearOut(view);
    if (!view) return GFX_E_INVALIDARG;
    if (IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    GfxTexture2D* texture = TextureOf(this, resource, GFX_BIND_SHADER_RESOURCE);
    if (!texture) return GFX_E_INVALIDARG;
    const GfxResult r = OnCreateShaderResourceView(texture, view);
    if (GfxSucceeded(r)) GFX_LOG(this, "CreateShaderResourceView #%u of #%u", (*view)->Serial(), texture->Serial());
    return r;
}

GfxResult GfxDevice::CreateDepthStencilView(GfxResource* resource, GfxDepthStencilView** view)
{
    ClearOut(view);
    if (!view) return GFX_E_INVALIDARG;
    if (IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    GfxTexture2D* texture = TextureOf(this, resource, GFX_BIND_DEPTH_STENCIL);
    if (!texture) return GFX_E_INVALIDARG;
    const GfxResult r = OnCreateDepthStencilView(texture, view);
    if (GfxSucceeded(r)) GFX_LOG(this, "CreateDepthStencilView #%u of #%u", (*view)->Serial(), texture->Serial());
    return r;
}

GfxResult GfxDevice::CreateBlendState(const GfxBlendDesc* desc, GfxBlendState** state)
{
    ClearOut(state);
    if (!desc || !state) return GFX_E_INVALIDARG;
    if (IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    const GfxRenderTargetBlendDesc& t = desc->renderTarget;
    // Factors are checked even when blending is disabled, so a zero-filled descriptor is refused.
    // Add is the only operation accepted, for colour and alpha alike.
    if (!IsBlend(t.srcBlend) || !IsBlend(t.destBlend) || !IsBlend(t.srcBlendAlpha) || !IsBlend(t.destBlendAlpha) ||
        IsColorBlend(t.srcBlendAlpha) || IsColorBlend(t.destBlendAlpha) || t.blendOp != GfxBlendOp::Add ||
        t.blendOpAlpha != GfxBlendOp::Add || t.renderTargetWriteMask > GFX_COLOR_WRITE_ALL)
        return GFX_E_INVALIDARG;
    const GfxResult r = OnCreateBlendState(*desc, state);
    if (GfxSucceeded(r))
        GFX_LOG(this, "CreateBlendState #%u enable=%d src=%u dest=%u srcAlpha=%u destAlpha=%u mask=%u", (*state)->Serial(),
            t.blendEnable, unsigned(t.srcBlend), unsigned(t.destBlend), unsigned(t.srcBlendAlpha),
            unsigned(t.destBlendAlpha), unsigned(t.renderTargetWriteMask));
    return r;
}

GfxResult GfxDevice::CreateDepthStencilState(const GfxDepthStencilDesc* desc, GfxDepthStencilState** state)
{
    ClearOut(state);
    if (!desc || !state) return GFX_E_INVALIDARG;
    if (IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    // Like the stencil faces, depthFunc must be valid even when depth testing is off.
    if (!IsComparison(desc->depthFunc) || uint32_t(desc->depthWriteMask) > 1 || !IsStencilFace(desc->frontFace) ||
        !IsStencilFace(desc->backFace))
        return GFX_E_INVALIDARG;
    const GfxResult r = OnCreateDepthStencilState(*desc, state);
    if (GfxSucceeded(r))
        GFX_LOG(this, "CreateDepthStencilState #%u depth=%d write=%u func=%u stencil=%d", (*state)->Serial(),
            desc->depthEnable, unsigned(desc->depthWriteMask), unsigned(desc->depthFunc), desc->stencilEnable);
    return r;
}

GfxResult GfxDevice::CreateRasterizerState(const GfxRasterizerDesc* desc, GfxRasterizerState** state)
{
    ClearOut(state);
    if (!desc || !state) return GFX_E_INVALIDARG;
    if (IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    if ((desc->fillMode != GfxFill::Solid && desc->fillMode != GfxFill::Wireframe) ||
        uint32_t(desc->cullMode) < 1 || uint32_t(desc->cullMode) > 3)
        return GFX_E_INVALIDARG;
    const GfxResult r = OnCreateRasterizerState(*desc, state);
    if (GfxSucceeded(r))
        GFX_LOG(this, "CreateRasterizerState #%u fill=%u cull=%u ccw=%d scissor=%d", (*state)->Serial(),
            unsigned(desc->fillMode), unsigned(desc->cullMode), desc->frontCounterClockwise, desc->scissorEnable);
    return r;
}

GfxResult GfxDevice::CreateSamplerState(const GfxSamplerDesc* desc, GfxSamplerState** state)
{
    ClearOut(state);
    if (!desc || !state) return GFX_E_INVALIDARG;
    if (IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    auto isAddress = [](GfxAddress a) { return a == GfxAddress::Wrap || a == GfxAddress::Clamp; };
    // An anisotropy of 0 is fine for other filters, but the anisotropic one needs 1 to 16. The
    // comparison function must be valid for every filter, and equal LOD bounds are allowed.
    if (!IsFilter(desc->filter) || !isAddress(desc->addressU) || !isAddress(desc->addressV) ||
        !isAddress(desc->addressW) || desc->maxAnisotropy > 16 ||
        (desc->filter == GfxFilter::Anisotropic && desc->maxAnisotropy == 0) || !IsComparison(desc->comparisonFunc) ||
        desc->minLOD > desc->maxLOD)
        return GFX_E_INVALIDARG;
    const GfxResult r = OnCreateSamplerState(*desc, state);
    if (GfxSucceeded(r))
        GFX_LOG(this, "CreateSamplerState #%u filter=0x%x address=%u,%u", (*state)->Serial(), unsigned(desc->filter),
            unsigned(desc->addressU), unsigned(desc->addressV));
    return r;
}

GfxResult GfxDevice::CreateVertexShader(const void* code, size_t length, GfxVertexShader** shader)
{
    ClearOut(shader);
    if (!shader) return GFX_E_INVALIDARG;
    if (IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    std::string source;
    // The container is unpacked here, so backends receive plain GLSL text and never see the
    // wrapper.
    if (!GfxGlslContainer_Read(code, length, &source)) return GFX_E_INVALIDARG;
    const GfxResult r = OnCreateVertexShader(source, shader);
    if (GfxSucceeded(r)) GFX_LOG(this, "CreateVertexShader #%u", (*shader)->Serial());
    return r;
}

GfxResult GfxDevice::CreatePixelShader(const void* code, size_t length, GfxPixelShader** shader)
{
    ClearOut(shader);
    if (!shader) return GFX_E_INVALIDARG;
    if (IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    std::string source;
    if (!GfxGlslContainer_Read(code, length, &source)) return GFX_E_INVALIDARG;
    const GfxResult r = OnCreatePixelShader(source, shader);
    if (GfxSucceeded(r)) GFX_LOG(this, "CreatePixelShader #%u", (*shader)->Serial());
    return r;
}

GfxResult GfxDevice::CreateInputLayout(const GfxInputElementDesc* elements, uint32_t count,
                                       const void* vertexShaderCode, size_t length, GfxInputLayout** layout)
{
    ClearOut(layout);
    // A layout with no elements is valid, and only then may the array be null. It still needs a
    // readable vertex shader below.
    if (!layout || (count > 0 && !elements) || count > 16) return GFX_E_INVALIDARG;
    if (IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    for (uint32_t i = 0; i < count; ++i) {
        const GfxInputElementDesc& e = elements[i];
        if (!e.semanticName || !e.semanticName[0] || !IsVertexFormat(e.format) ||
            e.inputSlot >= kGfxMaxVertexBuffers || e.inputSlotClass != GfxInputClass::PerVertex)
            return GFX_E_INVALIDARG;
    }
    std::string source;
    // The vertex shader's text goes along with the elements so that the backend can match
    // semantics to shader inputs by name.
    if (!GfxGlslContainer_Read(vertexShaderCode, length, &source)) return GFX_E_INVALIDARG;
    const GfxResult r = OnCreateInputLayout(elements, count, source, layout);
    if (GfxSucceeded(r)) GFX_LOG(this, "CreateInputLayout #%u elements=%u", (*layout)->Serial(), count);
    return r;
}

// An unsupported but plausible count is not an error: it answers GFX_OK with 0 levels. Callers
// must look at qualityLevels as well as the result.
GfxResult GfxDevice::CheckMultisampleQualityLevels(GfxFormat format, uint32_t sampleCount, uint32_t* qualityLevels)
{
    if (!qualityLevels) return GFX_E_INVALIDARG;
    *qualityLevels = 0;
    if (IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    if (!IsTextureFormat(format) || sampleCount == 0 || sampleCount > 32) return GFX_E_INVALIDARG;
    // One sample is accepted without asking the backend. If its maximum is 8, then 4 gives 1 level
    // while 3 and 16 give 0. A single level means quality 0, the only value texture creation
    // takes.
    if (sampleCount == 1 || ((sampleCount & (sampleCount - 1)) == 0 && sampleCount <= OnMaxSampleCount(format)))
        *qualityLevels = 1;
    return GFX_OK;
}
