#pragma once
// Formats, states and descriptions of the graphics device layer: only those the engine uses.
// Enumeration values follow the numbers the engine's own state tables already carry (blend
// factors, comparisons, stencil operations and topologies map one to one).
#include <cstdint>

enum class GfxFormat : uint32_t {
    Unknown = 0,
    RGBA32_Float = 2,
    RGB32_Float = 6,
    RG32_Float = 16,
    RGBA8_UNorm = 28,
    RGBA8_UInt = 30,
    R32_Float = 41,
    D24_UNorm_S8_UInt = 45,
    R16_Float = 54,
    B5G6R5_UNorm = 85,
    BGRA8_UNorm = 87,
};

// Bytes of one texel or vertex element; 0 for Unknown and values outside the list.
uint32_t GfxFormat_Bytes(GfxFormat format);
const char* GfxFormat_Name(GfxFormat format);

enum class GfxFeatureLevel : uint32_t {
    Level_9_1 = 0x9100,
    Level_9_2 = 0x9200,
    Level_9_3 = 0x9300,
    Level_10_0 = 0xA000,
    Level_10_1 = 0xA100,
    Level_11_0 = 0xB000,
    Level_11_1 = 0xB100,
};

enum class GfxDriverType : uint32_t {
    Hardware = 1,
    Warp = 5,  // the software renderer
};

enum GfxCreateDeviceFlags : uint32_t {
    GFX_CREATE_DEVICE_BGRA_SUPPORT = 0x20,
};

enum class GfxUsage : uint32_t { Default = 0, Immutable = 1, Dynamic = 2, Staging = 3 };

enum GfxBindFlags : uint32_t {
    GFX_BIND_VERTEX_BUFFER = 0x1,
    GFX_BIND_CONSTANT_BUFFER = 0x4,
    GFX_BIND_SHADER_RESOURCE = 0x8,
    GFX_BIND_RENDER_TARGET = 0x20,
    GFX_BIND_DEPTH_STENCIL = 0x40,
};

enum GfxCpuAccessFlags : uint32_t {
    GFX_CPU_ACCESS_WRITE = 0x10000,
    GFX_CPU_ACCESS_READ = 0x20000,
};

enum class GfxMap : uint32_t { Read = 1, Write = 2, ReadWrite = 3, WriteDiscard = 4, WriteNoOverwrite = 5 };

enum GfxClearFlags : uint32_t { GFX_CLEAR_DEPTH = 0x1, GFX_CLEAR_STENCIL = 0x2 };

enum class GfxTopology : uint32_t {
    Undefined = 0,
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
};

enum class GfxBlend : uint32_t {
    Zero = 1,
    One = 2,
    SrcColor = 3,
    InvSrcColor = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColor = 9,
    InvDestColor = 10,
    SrcAlphaSat = 11,
    BlendFactor = 14,
    InvBlendFactor = 15,
};

enum class GfxBlendOp : uint32_t { Add = 1 };

enum GfxColorWriteFlags : uint8_t {
    GFX_COLOR_WRITE_RED = 1,
    GFX_COLOR_WRITE_GREEN = 2,
    GFX_COLOR_WRITE_BLUE = 4,
    GFX_COLOR_WRITE_ALPHA = 8,
    GFX_COLOR_WRITE_ALL = 15,
};

enum class GfxComparison : uint32_t {
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8,
};

enum class GfxStencilOp : uint32_t {
    Keep = 1,
    Zero = 2,
    Replace = 3,
    IncrSat = 4,
    DecrSat = 5,
    Invert = 6,
    Incr = 7,
    Decr = 8,
};

enum class GfxDepthWriteMask : uint32_t { Zero = 0, All = 1 };
enum class GfxFill : uint32_t { Wireframe = 2, Solid = 3 };
enum class GfxCull : uint32_t { None = 1, Front = 2, Back = 3 };

// Bit 4 linear minification, bit 2 linear magnification, bit 0 linear mip filtering.
enum class GfxFilter : uint32_t {
    MinMagMipPoint = 0x00,
    MinMagPointMipLinear = 0x01,
    MinPointMagLinearMipPoint = 0x04,
    MinPointMagMipLinear = 0x05,
    MinLinearMagMipPoint = 0x10,
    MinLinearMagPointMipLinear = 0x11,
    MinMagLinearMipPoint = 0x14,
    MinMagMipLinear = 0x15,
    Anisotropic = 0x55,
};

enum class GfxAddress : uint32_t { Wrap = 1, Clamp = 3 };

enum class GfxInputClass : uint32_t { PerVertex = 0 };

struct GfxSampleDesc {
    uint32_t count = 1;
    uint32_t quality = 0;
};

struct GfxTexture2DDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipLevels = 1;  // 0: the full chain
    uint32_t arraySize = 1;
    GfxFormat format = GfxFormat::Unknown;
    GfxSampleDesc sampleDesc;
    GfxUsage usage = GfxUsage::Default;
    uint32_t bindFlags = 0;
    uint32_t cpuAccessFlags = 0;
    uint32_t miscFlags = 0;
};

struct GfxBufferDesc {
    uint32_t byteWidth = 0;
    GfxUsage usage = GfxUsage::Default;
    uint32_t bindFlags = 0;
    uint32_t cpuAccessFlags = 0;
    uint32_t miscFlags = 0;
    uint32_t structureByteStride = 0;
};

struct GfxSubresourceData {
    const void* sysMem = nullptr;
    uint32_t sysMemPitch = 0;
    uint32_t sysMemSlicePitch = 0;
};

struct GfxMappedSubresource {
    void* data = nullptr;
    uint32_t rowPitch = 0;
    uint32_t depthPitch = 0;
};

// Right, bottom and back are exclusive.
struct GfxBox {
    uint32_t left = 0, top = 0, front = 0;
    uint32_t right = 0, bottom = 0, back = 1;
};

struct GfxViewport {
    float topLeftX = 0, topLeftY = 0;
    float width = 0, height = 0;
    float minDepth = 0, maxDepth = 1;
};

struct GfxRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct GfxRenderTargetBlendDesc {
    bool blendEnable = false;
    GfxBlend srcBlend = GfxBlend::One;
    GfxBlend destBlend = GfxBlend::Zero;
    GfxBlendOp blendOp = GfxBlendOp::Add;
    GfxBlend srcBlendAlpha = GfxBlend::One;
    GfxBlend destBlendAlpha = GfxBlend::Zero;
    GfxBlendOp blendOpAlpha = GfxBlendOp::Add;
    uint8_t renderTargetWriteMask = GFX_COLOR_WRITE_ALL;
};

// Blending is never independent per target: the one description applies to all of them.
struct GfxBlendDesc {
    bool alphaToCoverageEnable = false;
    GfxRenderTargetBlendDesc renderTarget;
};

struct GfxDepthStencilOpDesc {
    GfxStencilOp stencilFailOp = GfxStencilOp::Keep;
    GfxStencilOp stencilDepthFailOp = GfxStencilOp::Keep;
    GfxStencilOp stencilPassOp = GfxStencilOp::Keep;
    GfxComparison stencilFunc = GfxComparison::Always;
};

struct GfxDepthStencilDesc {
    bool depthEnable = true;
    GfxDepthWriteMask depthWriteMask = GfxDepthWriteMask::All;
    GfxComparison depthFunc = GfxComparison::Less;
    bool stencilEnable = false;
    uint8_t stencilReadMask = 0xFF;
    uint8_t stencilWriteMask = 0xFF;
    GfxDepthStencilOpDesc frontFace;
    GfxDepthStencilOpDesc backFace;
};

// Multisampled targets always rasterise triangles with every sample, so multisampleEnable
// and antialiasedLineEnable are kept but change nothing.
struct GfxRasterizerDesc {
    GfxFill fillMode = GfxFill::Solid;
    GfxCull cullMode = GfxCull::Back;
    bool frontCounterClockwise = false;
    int32_t depthBias = 0;
    float depthBiasClamp = 0;
    float slopeScaledDepthBias = 0;
    bool depthClipEnable = true;
    bool scissorEnable = false;
    bool multisampleEnable = false;
    bool antialiasedLineEnable = false;
};

struct GfxSamplerDesc {
    GfxFilter filter = GfxFilter::MinMagMipLinear;
    GfxAddress addressU = GfxAddress::Clamp;
    GfxAddress addressV = GfxAddress::Clamp;
    GfxAddress addressW = GfxAddress::Clamp;
    float mipLODBias = 0;
    uint32_t maxAnisotropy = 1;
    GfxComparison comparisonFunc = GfxComparison::Never;
    float borderColor[4] = {0, 0, 0, 0};
    float minLOD = 0;
    float maxLOD = 3.402823466e+38f;
};

// Input layouts match these to the vertex shader's inputs by semantic name (any case) and index.
struct GfxInputElementDesc {
    const char* semanticName = nullptr;
    uint32_t semanticIndex = 0;
    GfxFormat format = GfxFormat::Unknown;
    uint32_t inputSlot = 0;
    uint32_t alignedByteOffset = 0;
    GfxInputClass inputSlotClass = GfxInputClass::PerVertex;
    uint32_t instanceDataStepRate = 0;
};

struct GfxRational {
    uint32_t numerator = 0;
    uint32_t denominator = 1;
};

struct GfxModeDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    GfxRational refreshRate;
    GfxFormat format = GfxFormat::Unknown;
};

enum GfxUsageFlags : uint32_t { GFX_USAGE_RENDER_TARGET_OUTPUT = 0x20 };
enum GfxSwapChainFlags : uint32_t { GFX_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 0x2 };
enum GfxWindowAssociationFlags : uint32_t { GFX_MWA_NO_ALT_ENTER = 0x2 };

// outputWindow: the SDL_Window of the window backend (made with SDL_WINDOW_OPENGL); ignored
// by the headless and null backends. Width and height 0 take the window's drawable size.
// Presentation always discards the back buffer's contents.
struct GfxSwapChainDesc {
    GfxModeDesc bufferDesc;
    GfxSampleDesc sampleDesc;
    uint32_t bufferUsage = GFX_USAGE_RENDER_TARGET_OUTPUT;
    uint32_t bufferCount = 1;
    void* outputWindow = nullptr;
    bool windowed = true;
    uint32_t flags = 0;
};

struct GfxAdapterDesc {
    char description[128] = {};  // UTF-8
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t subSysId = 0;
    uint32_t revision = 0;
    uint64_t dedicatedVideoMemory = 0;
    uint64_t dedicatedSystemMemory = 0;
    uint64_t sharedSystemMemory = 0;
};

struct GfxOutputDesc {
    char deviceName[32] = {};  // UTF-8
    GfxRect desktopCoordinates;
    bool attachedToDesktop = true;
};
