// The device layer's contract independent of the GPU: creation and its fall-back, argument
// checks, the factory's adapters and outputs, swap chains, device removal, object lifetime, and
// the null backend's record of calls.
#include "tests/gfx/GfxTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace gfxtest;

namespace {

// Sets only size, format and bind flags. The rest keeps the descriptor's defaults, so the tests
// that start from this also pin down that those defaults are accepted.
GfxTexture2DDesc TextureDesc(uint32_t w, uint32_t h, uint32_t bind = GFX_BIND_SHADER_RESOURCE)
{
    GfxTexture2DDesc d;
    d.width = w;
    d.height = h;
    d.format = GfxFormat::RGBA8_UNorm;
    d.bindFlags = bind;
    return d;
}

// Windowed mode is left at its default, which the recorded scene below logs as windowed=1. The
// BGRA8 format matters to the resize test, which expects it to survive a resize.
GfxSwapChainDesc SwapChainDesc(uint32_t w, uint32_t h)
{
    GfxSwapChainDesc d;
    d.bufferDesc.width = w;
    d.bufferDesc.height = h;
    d.bufferDesc.format = GfxFormat::BGRA8_UNorm;
    return d;
}

// Uses the non-fatal EXPECT checks because gtest's ASSERT macros need a function returning void.
// The local factory reference ends on return, so callers use the swap chain without holding its
// factory.
GfxRef<GfxSwapChain> MakeSwapChain(GfxDevice* device, uint32_t w, uint32_t h)
{
    GfxRef<GfxFactory> factory;
    EXPECT_EQ(GfxCreateFactory(factory.Put()), GFX_OK);
    const GfxSwapChainDesc d = SwapChainDesc(w, h);
    GfxRef<GfxSwapChain> swapChain;
    EXPECT_EQ(factory->CreateSwapChain(device, &d, swapChain.Put()), GFX_OK);
    return swapChain;
}

// The list is an order of preference, not a set from which the highest level is picked. With 11_1
// first and 11_0 second the device answers 11_0, while 9_1 ahead of 11_0 gives 9_1. A list holding
// only 11_1 is unsupported, whereas an unknown level or flag is an invalid argument.
TEST(GfxDevice, CreationTakesTheFirstReachableLevelInTheGivenOrder)
{
    // The backend is chosen by a free function, not by an argument of GfxCreateDevice, so it has
    // to be set before the first device is made.
    GfxSetBackend(GfxBackend::Null);
    using L = GfxFeatureLevel;
    struct Case {
        const char* name;
        std::vector<L> levels;
        uint32_t flags;
        GfxResult result;
        L obtained;
    };
    const Case cases[] = {
        {"all levels", {L::Level_11_1, L::Level_11_0, L::Level_10_1, L::Level_10_0, L::Level_9_3, L::Level_9_2,
                        L::Level_9_1},
         GFX_CREATE_DEVICE_BGRA_SUPPORT, GFX_OK, L::Level_11_0},
        {"lower levels only", {L::Level_10_0, L::Level_9_3}, 0, GFX_OK, L::Level_10_0},
        {"ascending order keeps the order", {L::Level_9_1, L::Level_11_0}, 0, GFX_OK, L::Level_9_1},
        {"beyond the device", {L::Level_11_1}, 0, GFX_ERROR_UNSUPPORTED, L::Level_9_1},
        {"unknown level", {GfxFeatureLevel(0x1234)}, 0, GFX_E_INVALIDARG, L::Level_9_1},
        {"unknown flag", {L::Level_11_0}, 0x1, GFX_E_INVALIDARG, L::Level_9_1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GfxRef<GfxDevice> device;
        GfxRef<GfxContext> context;
        // Starts at the value the failing cases expect, so a failed creation that wrote another
        // level would show. The ascending case expects 9_1 as well; there the device's own
        // GetFeatureLevel below gives the real evidence.
        GfxFeatureLevel obtained = L::Level_9_1;
        EXPECT_EQ(GfxCreateDevice(GfxDriverType::Hardware, c.flags, c.levels.data(), uint32_t(c.levels.size()),
                                  device.Put(), &obtained, context.Put()),
                  c.result);
        EXPECT_EQ(obtained, c.obtained);
        // Device and context come together or not at all: a failure has to leave both references
        // empty.
        EXPECT_EQ(bool(device), c.result == GFX_OK);
        EXPECT_EQ(bool(context), c.result == GFX_OK);
        if (device) {
            EXPECT_EQ(device->GetFeatureLevel(), c.obtained);
        }
    }
    GfxRef<GfxDevice> device;
    // No level list at all is valid and yields 11_0. The null pointers show that a caller may
    // decline both the obtained level and the context.
    EXPECT_EQ(GfxCreateDevice(GfxDriverType::Warp, 0, nullptr, 0, device.Put(), nullptr, nullptr), GFX_OK);
    EXPECT_EQ(device->GetFeatureLevel(), L::Level_11_0);
}

// The first variable overrides the other two, as in "null" beating a surfaceless platform and
// "headless" beating a dummy driver. Without it, "surfaceless" selects Headless and "dummy"
// selects Null; the "offscreen" driver still gives Window, the same as no variable set.
TEST(GfxDevice, BackendFollowsTheEnvironment)
{
    // A null entry means that the variable is unset for the case, which is not the same as being
    // set to an empty string.
    struct Case {
        const char* backendVar;
        const char* eglPlatform;
        const char* videoDriver;
        GfxBackend expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, GfxBackend::Window},
        {nullptr, "surfaceless", nullptr, GfxBackend::Headless},
        {nullptr, nullptr, "dummy", GfxBackend::Null},
        {nullptr, nullptr, "offscreen", GfxBackend::Window},
        {"null", "surfaceless", nullptr, GfxBackend::Null},
        {"headless", nullptr, "dummy", GfxBackend::Headless},
        {"window", "surfaceless", nullptr, GfxBackend::Window},
    };
    const char* names[] = {"PRISMVALE_GFX_BACKEND", "EGL_PLATFORM", "SDL_VIDEODRIVER"};
    // The values are copied because the pointer from getenv may not survive a later setenv. The
    // separate flags tell a variable that was empty from one that was absent, so that each can be
    // put back as it was.
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        if (v) saved[i] = v;
    }
    for (const Case& c : cases) {
        const char* values[] = {c.backendVar, c.eglPlatform, c.videoDriver};
        // All three variables are written or removed in each case, so neither the previous case
        // nor the caller's environment can leak into the result.
        for (int i = 0; i < 3; ++i)
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        EXPECT_EQ(GfxBackend_FromEnvironment(), c.expected)
            << (c.backendVar ? c.backendVar : "-") << " " << (c.eglPlatform ? c.eglPlatform : "-") << " "
            << (c.videoDriver ? c.videoDriver : "-");
    }
    // Puts the environment back for later tests in the same process. The checks in the loop are
    // non-fatal, so a mismatch there still reaches this step.
    for (int i = 0; i < 3; ++i)
        had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}

// Each case edits a fresh, valid 2x2 RGBA8 shader resource, so the result can be traced to that
// edit. The accepted cases mark the other side of the rules: staging works without bind flags and
// with read access, but is refused if it is still bound or has no access.
TEST(GfxDevice, RefusesTextureDescriptionsItCannotHonour)
{
    GfxRef<GfxDevice> device = CreateDevice(GfxBackend::Null);
    const uint32_t pixels[4] = {};
    GfxSubresourceData data;
    data.sysMem = pixels;
    // Two texels of four bytes make a row of 8 bytes, and the four 32-bit values above fill both
    // rows of the 2x2 texture.
    data.sysMemPitch = 8;
    struct Case {
        const char* name;
        std::function<void(GfxTexture2DDesc&)> change;
        bool withData;
        GfxResult result;
    };
    const Case cases[] = {
        {"plain", [](GfxTexture2DDesc&) {}, false, GFX_OK},
        {"with data", [](GfxTexture2DDesc&) {}, true, GFX_OK},
        {"full mip chain", [](GfxTexture2DDesc& d) { d.mipLevels = 0; }, false, GFX_OK},
        {"render target", [](GfxTexture2DDesc& d) { d.bindFlags |= GFX_BIND_RENDER_TARGET; }, false, GFX_OK},
        {"multisampled target",
         [](GfxTexture2DDesc& d) {
             // Assigned, not or-ed as in the case before, so the shader resource flag is dropped
             // and the four-sample texture is a render target only.
             d.bindFlags = GFX_BIND_RENDER_TARGET;
             d.sampleDesc.count = 4;
         },
         false, GFX_OK},
        {"staging", [](GfxTexture2DDesc& d) { d.usage = GfxUsage::Staging, d.bindFlags = 0, d.cpuAccessFlags = GFX_CPU_ACCESS_READ; },
         false, GFX_OK},
        {"zero width", [](GfxTexture2DDesc& d) { d.width = 0; }, false, GFX_E_INVALIDARG},
        {"beyond the largest side", [](GfxTexture2DDesc& d) { d.width = 16385; }, false, GFX_E_INVALIDARG},
        {"array", [](GfxTexture2DDesc& d) { d.arraySize = 2; }, false, GFX_E_INVALIDARG},
        {"unknown format", [](GfxTexture2DDesc& d) { d.format = GfxFormat::Unknown; }, false, GFX_E_INVALIDARG},
        {"vertex-only format", [](GfxTexture2DDesc& d) { d.format = GfxFormat::RGB32_Float; }, false,
         GFX_E_INVALIDARG},
        {"more levels than the chain", [](GfxTexture2DDesc& d) { d.mipLevels = 3; }, false, GFX_E_INVALIDARG},
        {"three samples", [](GfxTexture2DDesc& d) { d.sampleDesc.count = 3; }, false, GFX_E_INVALIDARG},
        {"more samples than supported", [](GfxTexture2DDesc& d) { d.sampleDesc.count = 16; }, false,
         GFX_E_INVALIDARG},
        {"multisampled with data", [](GfxTexture2DDesc& d) { d.sampleDesc.count = 4; }, true, GFX_E_INVALIDARG},
        {"staging bound", [](GfxTexture2DDesc& d) { d.usage = GfxUsage::Staging, d.cpuAccessFlags = GFX_CPU_ACCESS_READ; },
         false, GFX_E_INVALIDARG},
        {"staging without access", [](GfxTexture2DDesc& d) { d.usage = GfxUsage::Staging, d.bindFlags = 0; }, false,
         GFX_E_INVALIDARG},
        {"default with access", [](GfxTexture2DDesc& d) { d.cpuAccessFlags = GFX_CPU_ACCESS_WRITE; }, false,
         GFX_E_INVALIDARG},
        {"dynamic", [](GfxTexture2DDesc& d) { d.usage = GfxUsage::Dynamic, d.cpuAccessFlags = GFX_CPU_ACCESS_WRITE; },
         false, GFX_E_INVALIDARG},
        {"immutable without data", [](GfxTexture2DDesc& d) { d.usage = GfxUsage::Immutable; }, false,
         GFX_E_INVALIDARG},
        {"depth as shader resource", [](GfxTexture2DDesc& d) { d.format = GfxFormat::D24_UNorm_S8_UInt; }, false,
         GFX_E_INVALIDARG},
        {"colour as depth", [](GfxTexture2DDesc& d) { d.bindFlags = GFX_BIND_DEPTH_STENCIL; }, false,
         GFX_E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt for each case because the change edits it in place. A 2x2 texture has a chain of
        // two levels, 2x2 and 1x1, which is why asking for three is refused.
        GfxTexture2DDesc d = TextureDesc(2, 2);
        c.change(d);
        GfxRef<GfxTexture2D> texture;
        EXPECT_EQ(device->CreateTexture2D(&d, c.withData ? &data : nullptr, texture.Put()), c.result);
        EXPECT_EQ(bool(texture), c.result == GFX_OK);
    }
    // Zero levels asks for the full chain, and GetDesc reports the resolved count instead of the
    // zero. For 8x2 the levels are 8x2, 4x1, 2x1 and 1x1, hence 4: the longer side decides, and
    // the shorter one stays at 1.
    GfxTexture2DDesc d = TextureDesc(8, 2);
    d.mipLevels = 0;
    GfxRef<GfxTexture2D> chain;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, chain.Put()), GFX_OK);
    chain->GetDesc(&d);
    EXPECT_EQ(d.mipLevels, 4u);
}

// Covers buffers first, then the state objects, input layouts and views. Where one description is
// reused, the bad field is repaired before the next one is broken, so that the earlier mistake
// cannot explain the later refusal.
TEST(GfxDevice, RefusesBufferStateAndLayoutDescriptionsItCannotHonour)
{
    GfxRef<GfxDevice> device = CreateDevice(GfxBackend::Null);
    struct BufferCase {
        const char* name;
        uint32_t bytes;
        GfxUsage usage;
        uint32_t bind, cpu;
        GfxResult result;
    };
    // Constant buffers must be a multiple of 16 bytes: 192 is 12 registers, while 20 is refused.
    // Vertex buffers have no such rule, so 100 passes. The 65552 case is 65536 + 16, still a
    // multiple of 16, so it is refused for its size and not for its alignment.
    const BufferCase buffers[] = {
        {"dynamic vertices", 96, GfxUsage::Dynamic, GFX_BIND_VERTEX_BUFFER, GFX_CPU_ACCESS_WRITE, GFX_OK},
        {"default vertices", 100, GfxUsage::Default, GFX_BIND_VERTEX_BUFFER, 0, GFX_OK},
        {"constants", 192, GfxUsage::Default, GFX_BIND_CONSTANT_BUFFER, 0, GFX_OK},
        {"empty", 0, GfxUsage::Default, GFX_BIND_VERTEX_BUFFER, 0, GFX_E_INVALIDARG},
        {"constants not in registers", 20, GfxUsage::Default, GFX_BIND_CONSTANT_BUFFER, 0, GFX_E_INVALIDARG},
        {"constants too large", 65552, GfxUsage::Default, GFX_BIND_CONSTANT_BUFFER, 0, GFX_E_INVALIDARG},
        {"two bindings", 96, GfxUsage::Default, GFX_BIND_CONSTANT_BUFFER | GFX_BIND_VERTEX_BUFFER, 0,
         GFX_E_INVALIDARG},
        {"dynamic without write access", 96, GfxUsage::Dynamic, GFX_BIND_VERTEX_BUFFER, 0, GFX_E_INVALIDARG},
        {"default with access", 96, GfxUsage::Default, GFX_BIND_VERTEX_BUFFER, GFX_CPU_ACCESS_WRITE,
         GFX_E_INVALIDARG},
        {"staging", 96, GfxUsage::Staging, 0, GFX_CPU_ACCESS_READ, GFX_E_INVALIDARG},
        {"immutable without data", 96, GfxUsage::Immutable, GFX_BIND_VERTEX_BUFFER, 0, GFX_E_INVALIDARG},
    };
    for (const BufferCase& c : buffers) {
        SCOPED_TRACE(c.name);
        GfxBufferDesc d;
        d.byteWidth = c.bytes;
        d.usage = c.usage;
        d.bindFlags = c.bind;
        d.cpuAccessFlags = c.cpu;
        GfxRef<GfxBuffer> buffer;
        EXPECT_EQ(device->CreateBuffer(&d, nullptr, buffer.Put()), c.result);
    }

    // One description is edited in steps. The final success with SrcAlpha shows that the two
    // refusals before it came from the alpha source factor and from nothing else in the
    // description.
    GfxBlendDesc blend;
    blend.renderTarget.blendEnable = true;
    GfxRef<GfxBlendState> blendState;
    blend.renderTarget.srcBlendAlpha = GfxBlend::SrcColor;  // a colour factor cannot weigh alpha
    EXPECT_EQ(device->CreateBlendState(&blend, blendState.Put()), GFX_E_INVALIDARG);
    blend.renderTarget.srcBlendAlpha = GfxBlend(12);  // the dual-source factors do not exist here
    EXPECT_EQ(device->CreateBlendState(&blend, blendState.Put()), GFX_E_INVALIDARG);
    blend.renderTarget.srcBlendAlpha = GfxBlend::SrcAlpha;
    EXPECT_EQ(device->CreateBlendState(&blend, blendState.Put()), GFX_OK);

    GfxDepthStencilDesc depth;
    GfxRef<GfxDepthStencilState> depthState;
    depth.depthFunc = GfxComparison(9);
    EXPECT_EQ(device->CreateDepthStencilState(&depth, depthState.Put()), GFX_E_INVALIDARG);
    // Restores a valid comparison first, so the refusal that follows can only concern the stencil
    // operation of the back face.
    depth.depthFunc = GfxComparison::Always;
    depth.backFace.stencilPassOp = GfxStencilOp(0);
    EXPECT_EQ(device->CreateDepthStencilState(&depth, depthState.Put()), GFX_E_INVALIDARG);

    GfxRasterizerDesc raster;
    GfxRef<GfxRasterizerState> rasterState;
    raster.cullMode = GfxCull(0);
    EXPECT_EQ(device->CreateRasterizerState(&raster, rasterState.Put()), GFX_E_INVALIDARG);

    GfxSamplerDesc sampler;
    GfxRef<GfxSamplerState> samplerState;
    sampler.maxAnisotropy = 17;
    EXPECT_EQ(device->CreateSamplerState(&sampler, samplerState.Put()), GFX_E_INVALIDARG);
    // Back from 17 to 16, so that the anisotropy just refused is not the cause when the filter
    // value is tried.
    sampler.maxAnisotropy = 16;
    sampler.filter = GfxFilter(0x02);
    EXPECT_EQ(device->CreateSamplerState(&sampler, samplerState.Put()), GFX_E_INVALIDARG);

    // The layout call takes vertex shader code along with the elements, so real code is supplied
    // and each array carries one bad field: a missing name, a texture format that is no vertex
    // format, or input slot 8.
    const std::vector<uint8_t> code = GfxGlslContainer_Make(kColorVertexSource);
    GfxRef<GfxInputLayout> layout;
    const GfxInputElementDesc noName[] = {{nullptr, 0, GfxFormat::RGB32_Float, 0, 0}};
    EXPECT_EQ(device->CreateInputLayout(noName, 1, code.data(), code.size(), layout.Put()), GFX_E_INVALIDARG);
    const GfxInputElementDesc textureFormat[] = {{"POSITION", 0, GfxFormat::B5G6R5_UNorm, 0, 0}};
    EXPECT_EQ(device->CreateInputLayout(textureFormat, 1, code.data(), code.size(), layout.Put()), GFX_E_INVALIDARG);
    const GfxInputElementDesc badSlot[] = {{"POSITION", 0, GfxFormat::RGB32_Float, 8, 0}};
    EXPECT_EQ(device->CreateInputLayout(badSlot, 1, code.data(), code.size(), layout.Put()), GFX_E_INVALIDARG);

    // The texture is bound as a shader resource only. A view needs the matching bind flag on its
    // resource, so both the render target view and the depth view are refused even though the
    // texture itself is valid.
    GfxRef<GfxTexture2D> texture;
    const GfxTexture2DDesc td = TextureDesc(4, 4);
    ASSERT_EQ(device->CreateTexture2D(&td, nullptr, texture.Put()), GFX_OK);
    GfxRef<GfxRenderTargetView> rtv;
    EXPECT_EQ(device->CreateRenderTargetView(texture.Get(), rtv.Put()), GFX_E_INVALIDARG);
    GfxRef<GfxDepthStencilView> dsv;
    EXPECT_EQ(device->CreateDepthStencilView(texture.Get(), dsv.Put()), GFX_E_INVALIDARG);
    // Sixteen bytes is one whole register, so the buffer is created without trouble and the
    // refusal below is about viewing a constant buffer as a shader resource.
    GfxBufferDesc bd;
    bd.byteWidth = 16;
    bd.bindFlags = GFX_BIND_CONSTANT_BUFFER;
    GfxRef<GfxBuffer> buffer;
    ASSERT_EQ(device->CreateBuffer(&bd, nullptr, buffer.Put()), GFX_OK);
    GfxRef<GfxShaderResourceView> srv;
    EXPECT_EQ(device->CreateShaderResourceView(buffer.Get(), srv.Put()), GFX_E_INVALIDARG);
}

// An unsupported sample count is an answer, not an error: 3 and 16 return GFX_OK with zero levels.
// Only a count of zero or an unknown format is an invalid argument. Callers therefore have to look
// at the level count as well as the result.
TEST(GfxDevice, MultisampleLevelsAnswerPerSampleCount)
{
    GfxRef<GfxDevice> device = CreateDevice(GfxBackend::Null);
    struct Case {
        uint32_t count;
        GfxFormat format;
        GfxResult result;
        uint32_t levels;
    };
    const Case cases[] = {
        {1, GfxFormat::RGBA8_UNorm, GFX_OK, 1},       {2, GfxFormat::RGBA8_UNorm, GFX_OK, 1},
        {8, GfxFormat::D24_UNorm_S8_UInt, GFX_OK, 1}, {16, GfxFormat::RGBA8_UNorm, GFX_OK, 0},
        {3, GfxFormat::RGBA8_UNorm, GFX_OK, 0},       {0, GfxFormat::RGBA8_UNorm, GFX_E_INVALIDARG, 0},
        {4, GfxFormat::Unknown, GFX_E_INVALIDARG, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so the check also proves that the output is
        // written every time, including the zero stored when the call fails.
        uint32_t levels = 99;
        EXPECT_EQ(device->CheckMultisampleQualityLevels(c.format, c.count, &levels), c.result) << c.count;
        EXPECT_EQ(levels, c.levels) << c.count;
    }
}

TEST(GfxDevice, FactoryListsOneAdapterWithEveryDisplayAsAnOutput)
{
    // The display list is global, like the backend. "Left" sits at a negative x so that the
    // rectangle sums are tested: its right edge is -1280 + 1280 = 0, exactly where "Main" begins.
    GfxSetBackend(GfxBackend::Null);
    GfxSetDisplays({{"Left", -1280, 0, 1280, 1024, 75}, {"Main", 0, 0, 2560, 1440, 144}});
    GfxRef<GfxFactory> factory;
    ASSERT_EQ(GfxCreateFactory(factory.Put()), GFX_OK);
    GfxRef<GfxAdapter> adapter, none;
    ASSERT_EQ(factory->EnumAdapters(0, adapter.Put()), GFX_OK);
    EXPECT_EQ(factory->EnumAdapters(1, none.Put()), GFX_ERROR_NOT_FOUND);
    EXPECT_FALSE(none);

    struct Expected {
        const char* name;
        GfxRect rect;
        uint32_t width, height, hz;
    };
    const Expected expected[] = {{"Left", {-1280, 0, 0, 1024}, 1280, 1024, 75},
                                 {"Main", {0, 0, 2560, 1440}, 2560, 1440, 144}};
    // Declared outside the loop because it is checked afterwards: the loop ends at the first index
    // answered with GFX_ERROR_NOT_FOUND, so the final value is the number of outputs.
    uint32_t count = 0;
    for (;; ++count) {
        GfxRef<GfxOutput> output;
        const GfxResult r = adapter->EnumOutputs(count, output.Put());
        if (r == GFX_ERROR_NOT_FOUND) break;
        ASSERT_EQ(r, GFX_OK);
        // Fatal on purpose: a third output would otherwise index past the end of the expected
        // array.
        ASSERT_LT(count, 2u);
        GfxOutputDesc desc;
        ASSERT_EQ(output->GetDesc(&desc), GFX_OK);
        const Expected& e = expected[count];
        EXPECT_STREQ(desc.deviceName, e.name);
        EXPECT_EQ(desc.desktopCoordinates.left, e.rect.left);
        EXPECT_EQ(desc.desktopCoordinates.top, e.rect.top);
        EXPECT_EQ(desc.desktopCoordinates.right, e.rect.right);
        EXPECT_EQ(desc.desktopCoordinates.bottom, e.rect.bottom);
        GfxModeDesc mode;
        ASSERT_EQ(output->GetDisplayMode(&mode), GFX_OK);
        EXPECT_EQ(mode.width, e.width);
        EXPECT_EQ(mode.height, e.height);
        // The rate is a fraction, so 144 Hz is expected as 144 over 1 and a different but equal
        // fraction would fail.
        EXPECT_EQ(mode.refreshRate.numerator, e.hz);
        EXPECT_EQ(mode.refreshRate.denominator, 1u);
        EXPECT_EQ(output->WaitForVBlank(), GFX_ERROR_UNSUPPORTED);
    }
    EXPECT_EQ(count, 2u);

    // Without a list from the window shell there is the one headless display.
    GfxSetDisplays({});
    // The adapter was obtained while two displays were listed, yet it now reports the single
    // default one. Outputs are thus looked up at the time of the call and not stored with the
    // adapter.
    GfxRef<GfxOutput> output;
    ASSERT_EQ(adapter->EnumOutputs(0, output.Put()), GFX_OK);
    GfxOutputDesc desc;
    output->GetDesc(&desc);
    EXPECT_EQ(desc.desktopCoordinates.right, 1920);
    EXPECT_EQ(desc.desktopCoordinates.bottom, 1080);
    EXPECT_EQ(adapter->EnumOutputs(1, output.Put()), GFX_ERROR_NOT_FOUND);

    // The device's own adapter leads back to a factory.
    GfxRef<GfxDevice> device = CreateDevice(GfxBackend::Null);
    // Walks the chain from device to adapter to factory, which lets code that was handed only a
    // device reach a factory without creating one itself.
    GfxRef<GfxAdapter> own;
    ASSERT_EQ(device->GetAdapter(own.Put()), GFX_OK);
    GfxAdapterDesc adapterDesc;
    own->GetDesc(&adapterDesc);
    EXPECT_STREQ(adapterDesc.description, "Null device");
    GfxRef<GfxFactory> parent;
    EXPECT_EQ(own->GetParent(parent.Put()), GFX_OK);
    EXPECT_TRUE(parent);
}

class GfxSwapChains : public ::testing::TestWithParam<GfxBackend> {};

// Follows one swap chain from refused descriptions through full screen, presenting and resizing.
// The order matters: the resize is tried with two references to the back buffer, then one, then
// none.
TEST_P(GfxSwapChains, ResizeNeedsTheBackBufferReleasedAndKeepsFullScreenState)
{
    // Clears any list set by another test, since the expected 1920x1080 is the size of the default
    // display.
    GfxSetDisplays({});
    GfxRef<GfxContext> context;
    GfxRef<GfxDevice> device = CreateDevice(GetParam(), &context);
    ASSERT_TRUE(device);
    GfxRef<GfxFactory> factory;
    ASSERT_EQ(GfxCreateFactory(factory.Put()), GFX_OK);

    GfxSwapChainDesc d = SwapChainDesc(20000, 64);
    GfxRef<GfxSwapChain> swapChain;
    EXPECT_EQ(factory->CreateSwapChain(device.Get(), &d, swapChain.Put()), GFX_E_INVALIDARG);
    d.bufferDesc.format = GfxFormat::R32_Float;
    EXPECT_EQ(factory->CreateSwapChain(device.Get(), &d, swapChain.Put()), GFX_E_INVALIDARG);
    // A zero size asks the swap chain to pick one, and windowed = false makes it start in full
    // screen. GetDesc below must return the chosen size and not the zeros passed in.
    d = SwapChainDesc(0, 0);
    d.windowed = false;
    ASSERT_EQ(factory->CreateSwapChain(device.Get(), &d, swapChain.Put()), GFX_OK);
    EXPECT_EQ(factory->MakeWindowAssociation(nullptr, GFX_MWA_NO_ALT_ENTER), GFX_OK);
    swapChain->GetDesc(&d);
    EXPECT_EQ(d.bufferDesc.width, 1920u);  // no window: the display's size
    EXPECT_EQ(d.bufferDesc.height, 1080u);
    bool fullscreen = false;
    ASSERT_EQ(swapChain->GetFullscreenState(&fullscreen), GFX_OK);
    EXPECT_TRUE(fullscreen);
    EXPECT_EQ(swapChain->SetFullscreenState(false, nullptr), GFX_OK);
    swapChain->GetFullscreenState(&fullscreen);
    EXPECT_FALSE(fullscreen);

    GfxRef<GfxTexture2D> back;
    ASSERT_EQ(swapChain->GetBuffer(0, back.Put()), GFX_OK);
    GfxRef<GfxRenderTargetView> view;
    ASSERT_EQ(device->CreateRenderTargetView(back.Get(), view.Put()), GFX_OK);
    const float red[4] = {1, 0, 0, 1};
    context->ClearRenderTargetView(view.Get(), red);
    EXPECT_EQ(swapChain->Present(1, 0), GFX_OK);
    // Only index 0 can be fetched, even though more buffers may be asked for.
    GfxRef<GfxTexture2D> other;
    EXPECT_EQ(swapChain->GetBuffer(1, other.Put()), GFX_E_INVALIDARG);

    // Refused while both the texture and its view are held. Dropping the texture alone is not
    // enough, because the view keeps the same buffer alive; only once the view has gone too does
    // the identical call succeed.
    EXPECT_EQ(swapChain->ResizeBuffers(2, 320, 200, GfxFormat::Unknown, 0), GFX_ERROR_INVALID_CALL);
    back = nullptr;
    EXPECT_EQ(swapChain->ResizeBuffers(2, 320, 200, GfxFormat::Unknown, 0), GFX_ERROR_INVALID_CALL);
    view = nullptr;
    ASSERT_EQ(swapChain->ResizeBuffers(2, 320, 200, GfxFormat::Unknown, 0), GFX_OK);
    ASSERT_EQ(swapChain->GetBuffer(0, back.Put()), GFX_OK);
    GfxTexture2DDesc bd;
    back->GetDesc(&bd);
    EXPECT_EQ(bd.width, 320u);
    EXPECT_EQ(bd.height, 200u);
    // Passing Unknown to ResizeBuffers kept the format the chain was created with.
    EXPECT_EQ(bd.format, GfxFormat::BGRA8_UNorm);
    swapChain->GetDesc(&d);
    EXPECT_EQ(d.bufferCount, 2u);
    // Released before the next resize so that the answer is about the width, 1 << 20 = 1048576,
    // and not GFX_ERROR_INVALID_CALL for a buffer still in use.
    back = nullptr;
    EXPECT_EQ(swapChain->ResizeBuffers(0, 1 << 20, 200, GfxFormat::Unknown, 0), GFX_E_INVALIDARG);
    GfxRef<GfxOutput> output;
    EXPECT_EQ(swapChain->GetContainingOutput(output.Put()), GFX_ERROR_UNSUPPORTED);
    // A refused resize must leave the chain usable, so it still presents.
    EXPECT_EQ(swapChain->Present(0, 0), GFX_OK);
}

// Runs the same body once per backend, with the printed backend name as the suffix of the test
// name.
INSTANTIATE_TEST_SUITE_P(Backends, GfxSwapChains, ::testing::Values(GfxBackend::Null, GfxBackend::Headless),
                         ::testing::PrintToStringParamName());

// Holding the recorder as a member starts recording before the test body creates its device.
// Without it the null log would stay empty, and the later check that removed calls add no lines
// would prove nothing.
class GfxRemoval : public ::testing::TestWithParam<GfxBackend> {
protected:
    RecordNullCalls recording;
};

// Everything the calls need is created while the device still works, then the device is marked
// removed and each call is tried. Most arguments are ones a working device accepts, so the removal
// is what makes the call fail.
TEST_P(GfxRemoval, EveryLaterCallAnswersDeviceRemoved)
{
    GfxRef<GfxContext> context;
    GfxRef<GfxDevice> device = CreateDevice(GetParam(), &context);
    ASSERT_TRUE(device);
    GfxRef<GfxSwapChain> swapChain = MakeSwapChain(device.Get(), 64, 64);
    GfxRef<GfxTexture2D> back;
    ASSERT_EQ(swapChain->GetBuffer(0, back.Put()), GFX_OK);
    GfxRef<GfxRenderTargetView> view;
    ASSERT_EQ(device->CreateRenderTargetView(back.Get(), view.Put()), GFX_OK);
    GfxBufferDesc bd;
    bd.byteWidth = 64;
    bd.usage = GfxUsage::Dynamic;
    bd.bindFlags = GFX_BIND_VERTEX_BUFFER;
    bd.cpuAccessFlags = GFX_CPU_ACCESS_WRITE;
    GfxRef<GfxBuffer> dynamic;
    ASSERT_EQ(device->CreateBuffer(&bd, nullptr, dynamic.Put()), GFX_OK);
    // Has no depth flag, so on a working device a depth view of this texture would be an invalid
    // argument. The removed answer expected for that call shows that removal is checked before the
    // arguments.
    const GfxTexture2DDesc td = TextureDesc(4, 4, GFX_BIND_SHADER_RESOURCE | GFX_BIND_RENDER_TARGET);
    GfxRef<GfxTexture2D> texture;
    ASSERT_EQ(device->CreateTexture2D(&td, nullptr, texture.Put()), GFX_OK);
    const std::vector<uint8_t> vsCode = GfxGlslContainer_Make(kColorVertexSource);
    const std::vector<uint8_t> psCode = GfxGlslContainer_Make(kColorPixelSource);
    EXPECT_EQ(device->GetDeviceRemovedReason(), GFX_OK);

    // Removal is simulated, which lets both backends take the same path. The reason given here is
    // reported by GetDeviceRemovedReason alone; the other calls answer the general
    // GFX_ERROR_DEVICE_REMOVED.
    device->MarkRemoved(GFX_ERROR_DEVICE_HUNG);
    EXPECT_EQ(device->GetDeviceRemovedReason(), GFX_ERROR_DEVICE_HUNG);
    device->MarkRemoved(GFX_ERROR_DEVICE_RESET);  // the first reason stays
    EXPECT_EQ(device->GetDeviceRemovedReason(), GFX_ERROR_DEVICE_HUNG);

    // A factory does not depend on the device, so creating one still succeeds after the removal.
    // Only its CreateSwapChain, which is given the removed device, must fail.
    GfxRef<GfxFactory> factory;
    ASSERT_EQ(GfxCreateFactory(factory.Put()), GFX_OK);
    // Wraps calls with different signatures as functions without arguments, so one loop can check
    // them all. The lambdas capture by reference and run within this test, while the objects and
    // descriptions they use are still alive.
    struct Call {
        const char* name;
        std::function<GfxResult()> call;
    };
    const Call calls[] = {
        {"Present", [&] { return swapChain->Present(1, 0); }},
        {"ResizeBuffers", [&] { return swapChain->ResizeBuffers(0, 32, 32, GfxFormat::Unknown, 0); }},
        {"SetFullscreenState", [&] { return swapChain->SetFullscreenState(true, nullptr); }},
        {"GetFullscreenState", [&] { bool f; return swapChain->GetFullscreenState(&f); }},
        {"GetBuffer", [&] { GfxRef<GfxTexture2D> t; return swapChain->GetBuffer(0, t.Put()); }},
        {"GetContainingOutput", [&] { GfxRef<GfxOutput> o; return swapChain->GetContainingOutput(o.Put()); }},
        {"CreateSwapChain",
         [&] {
             const GfxSwapChainDesc d = SwapChainDesc(8, 8);
             GfxRef<GfxSwapChain> s;
             return factory->CreateSwapChain(device.Get(), &d, s.Put());
         }},
        {"CreateTexture2D", [&] { GfxRef<GfxTexture2D> t; return device->CreateTexture2D(&td, nullptr, t.Put()); }},
        {"CreateBuffer", [&] { GfxRef<GfxBuffer> b; return device->CreateBuffer(&bd, nullptr, b.Put()); }},
        {"CreateRenderTargetView",
         [&] { GfxRef<GfxRenderTargetView> v; return device->CreateRenderTargetView(texture.Get(), v.Put()); }},
        {"CreateShaderResourceView",
         [&] { GfxRef<GfxShaderResourceView> v; return device->CreateShaderResourceView(texture.Get(), v.Put()); }},
        {"CreateDepthStencilView",
         [&] { GfxRef<GfxDepthStencilView> v; return device->CreateDepthStencilView(texture.Get(), v.Put()); }},
        {"CreateBlendState",
         [&] { GfxBlendDesc d; GfxRef<GfxBlendState> s; return device->CreateBlendState(&d, s.Put()); }},
        {"CreateDepthStencilState",
         [&] { GfxDepthStencilDesc d; GfxRef<GfxDepthStencilState> s; return device->CreateDepthStencilState(&d, s.Put()); }},
        {"CreateRasterizerState",
         [&] { GfxRasterizerDesc d; GfxRef<GfxRasterizerState> s; return device->CreateRasterizerState(&d, s.Put()); }},
        {"CreateSamplerState",
         [&] { GfxSamplerDesc d; GfxRef<GfxSamplerState> s; return device->CreateSamplerState(&d, s.Put()); }},
        {"CreateVertexShader",
         [&] { GfxRef<GfxVertexShader> s; return device->CreateVertexShader(vsCode.data(), vsCode.size(), s.Put()); }},
        {"CreatePixelShader",
         [&] { GfxRef<GfxPixelShader> s; return device->CreatePixelShader(psCode.data(), psCode.size(), s.Put()); }},
        {"CreateInputLayout",
         [&] {
             const GfxInputElementDesc e[] = {{"POSITION", 0, GfxFormat::RGB32_Float, 0, 0}};
             GfxRef<GfxInputLayout> l;
             return device->CreateInputLayout(e, 1, vsCode.data(), vsCode.size(), l.Put());
         }},
        {"CheckMultisampleQualityLevels",
         [&] { uint32_t n; return device->CheckMultisampleQualityLevels(GfxFormat::RGBA8_UNorm, 4, &n); }},
        {"GetAdapter", [&] { GfxRef<GfxAdapter> a; return device->GetAdapter(a.Put()); }},
        {"Map",
         [&] {
             // The buffer is dynamic with write access, so WriteDiscard would be a proper way to
             // map it if the device were still there.
             GfxMappedSubresource m;
             return context->Map(dynamic.Get(), 0, GfxMap::WriteDiscard, 0, &m);
         }},
    };
    for (const Call& c : calls) EXPECT_EQ(c.call(), GFX_ERROR_DEVICE_REMOVED) << c.name;

    // Calls without a result do nothing at all.
    const size_t logged = device->CallLog() ? device->CallLog()->lines.size() : 0;
    const float red[4] = {1, 0, 0, 1};
    context->ClearRenderTargetView(view.Get(), red);
    GfxRenderTargetView* views[] = {view.Get()};
    context->OMSetRenderTargets(1, views, nullptr);
    context->Draw(3, 0);
    context->Flush();
    // The log pointer may be null, in which case there is nothing to count and the calls only have
    // to return.
    if (device->CallLog()) {
        EXPECT_EQ(device->CallLog()->lines.size(), logged);
    }
    // None of the failed calls may replace the recorded reason.
    EXPECT_EQ(device->GetDeviceRemovedReason(), GFX_ERROR_DEVICE_HUNG);
}

INSTANTIATE_TEST_SUITE_P(Backends, GfxRemoval, ::testing::Values(GfxBackend::Null, GfxBackend::Headless),
                         ::testing::PrintToStringParamName());

// Objects keep their device; the device goes when the last of them does, in any order.
TEST(GfxDevice, ChildrenOutliveTheLastReferenceToTheirDevice)
{
    GfxRef<GfxContext> context;
    GfxRef<GfxDevice> device = CreateDevice(GfxBackend::Headless, &context);
    ASSERT_TRUE(device);
    const GfxTexture2DDesc td = TextureDesc(4, 4, GFX_BIND_SHADER_RESOURCE | GFX_BIND_RENDER_TARGET);
    GfxRef<GfxTexture2D> texture;
    ASSERT_EQ(device->CreateTexture2D(&td, nullptr, texture.Put()), GFX_OK);
    GfxRef<GfxRenderTargetView> view;
    ASSERT_EQ(device->CreateRenderTargetView(texture.Get(), view.Put()), GFX_OK);
    // The view is also bound to the context, so the release below happens with a binding still in
    // place, as it would in a running program.
    GfxRenderTargetView* views[] = {view.Get()};
    context->OMSetRenderTargets(1, views, nullptr);
    // Holds no reference. It stays valid only for as long as the view keeps the device alive, and
    // must not be used after the view is released at the end.
    GfxDevice* raw = device.Get();
    EXPECT_EQ(raw->RefCount(), 2u);  // the device and its context share one count
    context = nullptr;
    device = nullptr;
    texture = nullptr;
    // The view still works with its device.
    EXPECT_EQ(view->GetDevice(), raw);
    // Takes a new context reference from a device that only the view was keeping, then clears
    // through it to prove that both still work. The context goes first and the view last, so the
    // view's release is the one that ends the device.
    const float red[4] = {1, 0, 0, 1};
    GfxRef<GfxContext> again;
    raw->GetImmediateContext(again.Put());
    again->ClearRenderTargetView(view.Get(), red);
    again = nullptr;
    view = nullptr;
}

// A run without a display formats no call lines: recording is a test's to ask for.
TEST(GfxNull, RecordsNothingUnlessAsked)
{
    GfxRef<GfxContext> context;
    GfxRef<GfxDevice> device = CreateDevice(GfxBackend::Null, &context);
    ASSERT_TRUE(device);
    // The log object exists even when recording is off, so a non-null CallLog does not mean that
    // calls are recorded; Logging tells the two apart.
    ASSERT_NE(device->CallLog(), nullptr);
    // Creating a swap chain, drawing and presenting each write a line when recording is on, as the
    // next test shows, so an empty log here means that they were skipped.
    GfxRef<GfxSwapChain> swapChain = MakeSwapChain(device.Get(), 16, 16);
    context->Draw(3, 0);
    swapChain->Present(0, 0);
    EXPECT_FALSE(device->Logging());
    EXPECT_TRUE(device->CallLog()->lines.empty());
}

// Compares the whole log, so an extra, missing or reordered line fails as surely as a wrong value.
// Objects are numbered in the order they are created, which means that moving one creation changes
// the numbers in many later lines.
TEST(GfxNull, RecordsTheCallsOfASmallScene)
{
    // Comes before the device so that the very first call, the creation of the swap chain as #1,
    // is already recorded.
    RecordNullCalls recording;
    GfxRef<GfxContext> context;
    GfxRef<GfxDevice> device = CreateDevice(GfxBackend::Null, &context);
    ASSERT_TRUE(device);
    ASSERT_NE(device->CallLog(), nullptr);

    GfxRef<GfxSwapChain> swapChain = MakeSwapChain(device.Get(), 64, 48);
    GfxRef<GfxTexture2D> back;
    swapChain->GetBuffer(0, back.Put());
    GfxRef<GfxRenderTargetView> target;
    device->CreateRenderTargetView(back.Get(), target.Put());
    // Creates three objects at once: the vertex shader #4, the pixel shader #5 and the input
    // layout #6. Its Bind call below likewise accounts for three lines.
    ColorProgram program(device.Get());
    GfxBufferDesc bd;
    // Three vertices of 16 bytes each, logged as bytes=48 here and as stride=16 when the buffer is
    // bound.
    bd.byteWidth = 3 * sizeof(Vertex);
    bd.usage = GfxUsage::Dynamic;
    bd.bindFlags = GFX_BIND_VERTEX_BUFFER;
    bd.cpuAccessFlags = GFX_CPU_ACCESS_WRITE;
    GfxRef<GfxBuffer> vertices;
    device->CreateBuffer(&bd, nullptr, vertices.Put());
    GfxBlendDesc blend;
    // The fields are filled by position: enable, the colour factors and operation, the alpha
    // factors and operation, then the write mask. Swapping two factors would still compile and
    // only show up in the logged numbers.
    blend.renderTarget = {true, GfxBlend::SrcAlpha, GfxBlend::InvSrcAlpha, GfxBlendOp::Add,
                          GfxBlend::SrcAlpha,  GfxBlend::InvSrcAlpha, GfxBlendOp::Add, GFX_COLOR_WRITE_ALL};
    GfxRef<GfxBlendState> blendState;
    device->CreateBlendState(&blend, blendState.Put());

    const float black[4] = {0, 0, 0, 1};
    GfxRenderTargetView* views[] = {target.Get()};
    context->OMSetRenderTargets(1, views, nullptr);
    // Only the size is set; the origin and the depth range keep their defaults, logged as 0,0 and
    // 0..1.
    GfxViewport viewport;
    viewport.width = 64;
    viewport.height = 48;
    context->RSSetViewports(1, &viewport);
    context->ClearRenderTargetView(target.Get(), black);
    // A null factor stands for one in all four channels, logged as factor=1,1,1,1.
    context->OMSetBlendState(blendState.Get(), nullptr, 0xFFFFFFFFu);
    program.Bind(context.Get());
    GfxMappedSubresource mapped;
    ASSERT_EQ(context->Map(vertices.Get(), 0, GfxMap::WriteDiscard, 0, &mapped), GFX_OK);
    const Vertex triangle[3] = {{-1, 1, 0, 0xFFFFFFFFu}, {1, 1, 0, 0xFFFFFFFFu}, {-1, -1, 0, 0xFFFFFFFFu}};
    // The pointer from Map is used only between Map and Unmap. Copying the bytes is no call on the
    // device, so it leaves no line of its own.
    std::memcpy(mapped.data, triangle, sizeof triangle);
    context->Unmap(vertices.Get(), 0);
    GfxBuffer* buffers[] = {vertices.Get()};
    const uint32_t stride = sizeof(Vertex), offset = 0;
    context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
    context->IASetPrimitiveTopology(GfxTopology::TriangleList);
    context->Draw(3, 0);
    swapChain->Present(1, 0);

    const std::vector<std::string> expected = {
        "CreateSwapChain #1 64x48 BGRA8_UNorm windowed=1",
        "GetBuffer #2",
        "CreateRenderTargetView #3 of #2",
        "CreateVertexShader #4",
        "CreatePixelShader #5",
        "CreateInputLayout #6 elements=2",
        "CreateBuffer #7 bytes=48 usage=Dynamic bind=0x1 cpu=0x10000",
        "CreateBlendState #8 enable=1 src=5 dest=6 srcAlpha=5 destAlpha=6 mask=15",
        "OMSetRenderTargets #3 depth=-",
        "RSSetViewports 0,0 64x48 depth=0..1",
        "ClearRenderTargetView #3 0,0,0,1",
        "OMSetBlendState #8 factor=1,1,1,1 mask=0xffffffff",
        "VSSetShader #4",
        "PSSetShader #5",
        "IASetInputLayout #6",
        "Map #7 0 WriteDiscard",
        "Unmap #7 0",
        "IASetVertexBuffers 0 #7 stride=16 offset=0",
        "IASetPrimitiveTopology 4",
        "Draw 3 0",
        "Present 1",
    };
    EXPECT_EQ(device->CallLog()->lines, expected);
    // Mapped after the log has been compared, since this Map and its Unmap would add lines.
    // WriteNoOverwrite is used because it keeps the earlier contents, which WriteDiscard does not
    // promise.
    GfxMappedSubresource again;
    ASSERT_EQ(context->Map(vertices.Get(), 0, GfxMap::WriteNoOverwrite, 0, &again), GFX_OK);
    EXPECT_EQ(std::memcmp(again.data, triangle, sizeof triangle), 0);  // the bytes stay in the null buffer
    context->Unmap(vertices.Get(), 0);
}

// A run without a display presents for as long as it plays: the record keeps only its last
// frames, each whole and in order, however many frames have gone by.
TEST(GfxNull, RecordKeepsItsLastWholeFramesWithinItsBound)
{
    RecordNullCalls recording;
    GfxRef<GfxContext> context;
    GfxRef<GfxDevice> device = CreateDevice(GfxBackend::Null, &context);
    ASSERT_TRUE(device);
    GfxCallLog* log = device->CallLog();
    ASSERT_NE(log, nullptr);
    // Lowered before the first object is created, so the bound holds for the whole run. Frames
    // average about four lines, so a thousand of them pass 64 many times over.
    log->limit = 64;
    GfxRef<GfxSwapChain> swapChain = MakeSwapChain(device.Get(), 16, 16);
    GfxRef<GfxTexture2D> back;
    swapChain->GetBuffer(0, back.Put());
    GfxRef<GfxRenderTargetView> target;
    device->CreateRenderTargetView(back.Get(), target.Put());
    const float black[4] = {0, 0, 0, 1};

    // Frames of 2 to 6 lines, then one larger than half the bound, then small ones again.
    auto drawsOf = [](int frame) { return frame == 700 ? 40 : frame % 5; };
    // Frame 700 has 40 draws and, with its clear and present, 42 lines: more than half of 64 but
    // still within it. The other frames have 0 to 4 draws, hence 2 to 6 lines.
    std::vector<std::string> lastFrame;
    for (int frame = 0; frame < 1000; ++frame) {
        context->ClearRenderTargetView(target.Get(), black);
        // The loop index is passed as the start vertex, which makes each draw line of a frame
        // different, so lost or swapped lines can be told apart.
        for (int d = 0; d < drawsOf(frame); ++d) context->Draw(3, uint32_t(d));
        swapChain->Present(0, 0);

        lastFrame = {"ClearRenderTargetView #3 0,0,0,1"};
        for (int d = 0; d < drawsOf(frame); ++d) lastFrame.push_back("Draw 3 " + std::to_string(d));
        lastFrame.push_back("Present 0");
        // Has to come before the tail comparison: with fewer lines than the frame, stepping back
        // from the end would leave the vector.
        ASSERT_GE(log->lines.size(), lastFrame.size()) << "frame " << frame;
        // The larger of the two is allowed, so a frame longer than the limit would be kept whole
        // and not cut. The longest frame here is 42 lines, so in this run the bound is always 64.
        ASSERT_LE(log->lines.size(), std::max(log->limit, lastFrame.size())) << "frame " << frame;
        // Checked after every frame and not just at the end, so a trim that cut into the newest
        // frame would be caught at the frame where it happened.
        ASSERT_TRUE(std::equal(lastFrame.begin(), lastFrame.end(), log->lines.end() - long(lastFrame.size())))
            << "frame " << frame;
        if (frame == 700) {
            EXPECT_EQ(log->lines, lastFrame) << "a frame past half the bound is kept alone";
        }
    }
    // What is kept begins with a frame, and holds more than the last one.
    EXPECT_EQ(log->lines.front(), "ClearRenderTargetView #3 0,0,0,1");
    // Rules out a log that passes the checks above by keeping just the newest frame each time. The
    // frames after 700 are small, so several of them fit within the bound again.
    EXPECT_GT(std::count(log->lines.begin(), log->lines.end(), "Present 0"), 1);
}

}  // namespace
