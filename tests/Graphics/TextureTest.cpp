// GPU textures on the headless device: sizes and edges, the size limit, mip chains, stages and
// render-target levels, flushing, readback and multisampled targets.
#include "runner/Function/Function_Debug.h"
#include "runner/Function/Function_Flush.h"
#include "runner/Platform/Console.h"
#include "runner/Code/RValue.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Image_Codecs.h"
#include "runner/Graphics/TextureGroup.h"
#include "runner/Graphics/Texture_Log.h"
#include "runner/Graphics/Texture_PNG.h"
#include "runner/Code/ScriptError.h"
#include "tests/Graphics/PngFixture.h"
#include "tests/Graphics/TextureFixture.h"
#include "tests/TestSupport/CallBuiltin.h"

#include <numeric>

namespace {

using gfxtest::Rgba;

// A plain function keeps no state between calls, so what the hook receives goes into this global.
// It outlives a test, so a test that reads it must clear it first.
std::vector<std::pair<int, std::string>> g_Queued;
void RecordQueued(int kind, const char* text) { g_Queued.push_back({kind, text}); }

class Textures : public gfxtest::TextureDeviceTest {};

// Red carries the column and green the row, so a texel that lands in the wrong place shows up in a
// comparison. Blue 7 and alpha 255 keep every texel non-zero, which lets 0 in a readback mean "not
// written". The largest use, 20 x 10, reaches red 190 and green 180; a width above 26 or a height
// above 13 would wrap a byte and repeat values.
std::vector<uint32_t> Gradient(int w, int h)
{
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = Rgba(uint8_t(x * 10), uint8_t(y * 20), 7, 255);
    return p;
}

// Builds a raw image: four tag bytes, three 32-bit words, then filler. texelBytes is independent
// of w and h, so a caller can pass a block that is empty or one byte short for the size its header
// states.
std::vector<uint8_t> RawBlock(uint32_t w, uint32_t h, uint32_t depth, size_t texelBytes)
{
    std::vector<uint8_t> b = {'R', 'A', 'W', ' '};
    // The words go in low byte first: 16385 is 0x4001 and becomes 01 40 00 00.
    for (uint32_t v : {w, h, depth})
        for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
    b.resize(b.size() + texelBytes, 0x5A);
    return b;
}

TEST_F(Textures, FromPixelsRoundsUpAndRepeatsTheEdge)
{
    // Neither side is a power of two, so both get padding: 20 becomes 32 and 10 becomes 16.
    const std::vector<uint32_t> src = Gradient(20, 10);
    ImageInfo info;
    GPUTexture* t = Keep(CreateD3DTextureFromPixels(src.data(), 20, 10, &info));
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 16);
    EXPECT_EQ(info.bitsPerPixel, 32);
    const std::vector<uint32_t> got = Read(t, 0, 0, 32, 16);
    ASSERT_EQ(got.size(), 32u * 16);
    for (int y = 0; y < 10; ++y) {
        // The two buffers have different row lengths: 32 texels in the readback, 20 in the source.
        for (int x = 0; x < 20; ++x) ASSERT_EQ(got[y * 32 + x], src[y * 20 + x]) << x << "," << y;
        // Column 20 is the first padding column and must equal source column 19; column 21 and
        // beyond stay 0. One repeated texel is what a filter reaches when it samples across the
        // edge.
        EXPECT_EQ(got[y * 32 + 20], src[y * 20 + 19]) << "right of row " << y;
        EXPECT_EQ(got[y * 32 + 21], 0u) << "only one column repeats";
    }
    for (int x = 0; x < 20; ++x) EXPECT_EQ(got[10 * 32 + x], src[9 * 20 + x]) << "below column " << x;
    // The corner is next to both padding strips and takes the last source texel, (19, 9).
    EXPECT_EQ(got[10 * 32 + 20], src[9 * 20 + 19]);
    EXPECT_EQ(got[11 * 32 + 0], 0u);
}

TEST_F(Textures, PixelCopyChangesReachTheDevice)
{
    GPUTexture* t = FromPixels(4, 4, std::vector<uint32_t>(16, 0));
    // Makes the device texture from the zeros first. Without this the first upload would happen
    // later, from the already changed pixel copy, and the rectangle could not be told apart from
    // the rest.
    EnsureD3DTexture(t, false, -1);
    // Changes the CPU-side copy alone; the device still holds zeros until an update is asked for.
    std::fill_n(t->pixels, 16, 0xFFFFFFFFu);
    // Only the rectangle goes up, clipped to the texture.
    EXPECT_TRUE(UpdateD3DTextureRect(t, 2, 3, 5, 5));
    std::vector<uint32_t> want(16, 0);
    // The 5 x 5 rectangle at (2, 3) clips to 2 x 1, which is texels 3 * 4 + 2 = 14 and 15. The
    // other 14 stay 0 although the pixel copy is white there too.
    want[14] = want[15] = 0xFFFFFFFFu;
    EXPECT_EQ(Read(t, 0, 0, 4, 4), want);
    // A rectangle wholly outside the texture has nothing to send and still counts as success.
    EXPECT_TRUE(UpdateD3DTextureRect(t, 9, 9, 1, 1));
    // A new upload copies the source in and sends the whole pixel copy.
    const std::vector<uint32_t> src = Gradient(4, 4);
    UploadD3DTexturePixels(t, src.data(), 4, 4);
    EXPECT_EQ(Read(t, 0, 0, 4, 4), src);
    GPUTexture* target = Keep(CreateD3DTexture(4, 4, 0, kCreate_RenderTarget, kTextureFormat_RGBA8));
    EXPECT_FALSE(UpdateD3DTextureRect(target, 0, 0, 1, 1)) << "no pixel copy";
}

TEST_F(Textures, TooLargeShowsTheMessageAndGetsNoResources)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        const char* text;
    } cases[] = {
        {"raw 16385 x 1", RawBlock(16385, 1, 0, 0),
         "Attempting to create a texture of size 16385 x 1 in SetupD3DTexture, this is bigger than the maximum "
         "allowable dimension (16384)\n"},
        // The header alone claims 16 GB of texels; nothing is decoded for it.
        {"page 65535 x 65535", {'f', 'i', 'o', 'q', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x7F, 0xFF},
         "Attempting to create a texture of size 65535 x 65535 in SetupD3DTexture, this is bigger than the maximum "
         "allowable dimension (16384)\n"},
    };
    for (const Case& c : cases) {
        messages.clear();
        GPUTexture* t = FromImage(c.image);
        // Creation succeeds even for an oversized image, because the size limit is applied when
        // resources are first needed, here by setting the stage. The caller therefore holds a
        // valid record whose resources stay null.
        ASSERT_NE(t, nullptr) << c.name;
        SetD3DTexture(1, t);
        EXPECT_EQ(t->resources, nullptr) << c.name;
        EXPECT_EQ(Texture_GetStage(1), nullptr) << c.name;
        // Exactly one message: a retry inside the same call would show it twice.
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0], c.text) << c.name;
    }
}

// Sides a texture may have but more bytes than an image may take: the decoder refuses the image
// with its one line, and no texture is made at the size the header claims.
TEST_F(Textures, AnImagePastTheByteLimitGetsNoResources)
{
    // The division gives the full-width rows that fit in the byte limit at four bytes a texel; one
    // more row is the smallest height that passes it. The width sits exactly on the side limit, so
    // the side check does not fire first.
    const int wide = int(IMAGE_MAX_SIDE), high = int(IMAGE_MAX_BYTES / 4 / IMAGE_MAX_SIDE) + 1;
    // One-bit grey needs wide / 8 bytes a row, so the source stays small while its decoded form is
    // over the limit.
    const pngtest::Image zeros{wide, high, PNG_COLOR_TYPE_GRAY, 1, std::vector<uint8_t>(size_t(wide / 8) * high), {}, {}};
    struct Case {
        const char* format;
        std::vector<uint8_t> image;
    } cases[] = {
        {"PNG", pngtest::Encode(zeros)},
        {"Texture page", {'f', 'i', 'o', 'q', uint8_t(wide), uint8_t(wide >> 8), uint8_t(high), uint8_t(high >> 8), 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        GPUTexture* t = FromImage(c.image);
        ASSERT_NE(t, nullptr);
        // Cleared after the texture is made, so that the comparison below covers what the first
        // use logs and nothing earlier.
        log.text.clear();
        SetD3DTexture(1, t);
        EXPECT_EQ(t->resources, nullptr);
        EXPECT_EQ(log.text, std::string(c.format) + " image of " + std::to_string(wide) + " x " + std::to_string(high) +
                                " refused: more than " + std::to_string(IMAGE_MAX_BYTES) + " bytes decoded\n");
    }
}

TEST_F(Textures, ImageHeadersGiveSizeFormatAndScaling)
{
    // The sides 3 and 2 differ, so a swapped width and height would be noticed.
    const std::vector<uint8_t> png = pngtest::EncodeTexels(3, 2, std::vector<uint32_t>(6, 0xFF0000FF));
    // One row per header kind. The raw blocks carry exactly the texels they state: 5 * 3 * 4 = 60
    // bytes at 32 bits and 5 * 3 * 2 = 30 at 16. The last row cuts the PNG after 12 bytes, before
    // its size fields, and expects a 1 x 1 texture and a log line instead of a null result.
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool scaled;
        int w, h, bits;
        uint32_t format, flags;
        const char* log;
    } cases[] = {
        {"raw 32-bit", RawBlock(5, 3, 0, 60), true, 5, 3, 32, kTextureFormat_RGBA8, 0, ""},
        {"raw 16-bit", RawBlock(5, 3, 1, 30), true, 5, 3, 16, kTextureFormat_B5G6R5, 0, ""},
        {"png scaled", png, true, 3, 2, 32, kTextureFormat_RGBA8, 0, ""},
        {"png not scaled", png, false, 3, 2, 32, kTextureFormat_RGBA8, kTexture_NotScalable, ""},
        {"page", {'2', 'z', 'o', 'q', 9, 0, 4, 0, 0, 0, 0, 0}, false, 9, 4, 32, kTextureFormat_RGBA8,
         kTexture_NotScalable, ""},
        {"png header unreadable", std::vector<uint8_t>(png.begin(), png.begin() + 12), true, 1, 1, 32,
         kTextureFormat_RGBA8, 0, "an error occured\n"},
    };
    for (const Case& c : cases) {
        log.text.clear();
        ImageInfo info;
        // The image is handed over in a MemoryManager block of its own, not in the vector's
        // storage, which the case table still owns.
        auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(c.data.size(), __FILE__, __LINE__, false));
        std::memcpy(copy, c.data.data(), c.data.size());
        GPUTexture* t = Keep(CreateD3DTextureFromImage(copy, uint32_t(c.data.size()), &info, c.scaled));
        ASSERT_NE(t, nullptr) << c.name;
        // An image keeps the size in its header: 5 x 3 stays 5 x 3, unlike pixels passed to
        // CreateD3DTextureFromPixels, which round up.
        EXPECT_EQ(info.width, c.w) << c.name;
        EXPECT_EQ(info.height, c.h) << c.name;
        EXPECT_EQ(info.bitsPerPixel, c.bits) << c.name;
        EXPECT_EQ(info.format, c.format) << c.name;
        EXPECT_EQ(t->flags, c.flags) << c.name;
        EXPECT_EQ(log.text, c.log) << c.name;
    }
    // An unknown tag gives null rather than an empty texture. The array is on the stack, so a
    // refused image must be left to the caller and not freed; the info pointer may be null here.
    const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a'};
    EXPECT_EQ(CreateD3DTextureFromImage(gif, sizeof gif, nullptr, true), nullptr);
}

TEST_F(Textures, ImagesDecodeAtFirstUse)
{
    // Sixteen different bytes, so an exchanged channel or texel cannot go unnoticed.
    const std::vector<uint32_t> texels = {Rgba(1, 2, 3, 4), Rgba(5, 6, 7, 8), Rgba(9, 10, 11, 12), Rgba(13, 14, 15, 16)};
    std::vector<uint8_t> raw = RawBlock(2, 2, 0, 0);
    for (uint32_t t : texels)
        for (int k = 0; k < 4; ++k) raw.push_back(uint8_t(t >> (8 * k)));
    const std::vector<uint8_t> png = pngtest::EncodeTexels(2, 2, texels);
    for (const auto& image : {raw, png}) {
        GPUTexture* t = FromImage(image);
        EXPECT_EQ(Read(t, 0, 0, 2, 2), texels);
    }
    // A block shorter than its header says gets a texture of that size and no texels.
    GPUTexture* shortRaw = FromImage(RawBlock(2, 2, 0, 15));
    // The header needs 2 * 2 * 4 = 16 bytes and 15 are there. Even the three complete texels are
    // not used; the whole texture reads as 0.
    EXPECT_EQ(Read(shortRaw, 0, 0, 2, 2), std::vector<uint32_t>(4, 0));
}

TEST_F(Textures, MipModeFollowsTheStage)
{
    GPUTexture* t = FromPixels(8, 4, Gradient(8, 4));
    GPUState_SetSamplerState(2, GPU_SS_MIPENABLE, 2);
    SetD3DTexture(2, t);
    ASSERT_NE(t->resources, nullptr);
    // In mode 2 a texture without the mipmap mark gets its base level alone.
    EXPECT_EQ(t->resources->desc.mipLevels, 1u);
    GPUState_SetSamplerState(2, GPU_SS_MIPENABLE, 1);
    // Emptying the stage makes the next call a real change of texture, so it looks at the new
    // sampler mode and replaces the one-level resources built above.
    SetD3DTexture(2, nullptr);
    SetD3DTexture(2, t);
    ASSERT_NE(t->resources, nullptr);
    // The full chain of an 8 x 4 texture is 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    EXPECT_EQ(t->resources->desc.mipLevels, 4u);
    EXPECT_TRUE(t->resources->flags & kResources_HasMips);
    // A marked texture gets its chain in mode 2; the limit caps it.
    GPUTexture* marked = Keep(CreateD3DTexture(8, 8, 1, kCreate_Mipmapped, kTextureFormat_RGBA8));
    GPUState_SetSamplerState(3, GPU_SS_MIPENABLE, 2);
    SetD3DTexture(3, marked);
    ASSERT_NE(marked->resources, nullptr);
    // An uncapped 8 x 8 chain would have four levels; the limit of 1 given at creation leaves the
    // base and one more.
    EXPECT_EQ(marked->resources->desc.mipLevels, 2u);
}

TEST_F(Textures, OneWideChainAveragesVerticalPairs)
{
    // With a width of 1 there is no right-hand neighbour, so a plain 2 x 2 average would read
    // outside the row. The odd sums show which way halves round.
    GPUTexture* t = FromPixels(1, 4, {Rgba(0, 100, 1, 255), Rgba(10, 51, 2, 255), Rgba(20, 0, 3, 0), Rgba(31, 3, 4, 9)});
    EnsureD3DTexture(t, false, 1);
    ASSERT_NE(t->resources, nullptr);
    // The height halves while the width stays at 1: 1 x 4, 1 x 2, 1 x 1.
    ASSERT_EQ(t->resources->desc.mipLevels, 3u);
    GfxContext* ctx = GR_D3D_Context.Get();
    const std::vector<uint8_t> l1 = gfxtest::ReadBytes(GR_D3D_Device.Get(), ctx, t->resources->texture.Get(), 1);
    const std::vector<uint8_t> l2 = gfxtest::ReadBytes(GR_D3D_Device.Get(), ctx, t->resources->texture.Get(), 2);
    // Averages round down. The first pair gives green (100 + 51) / 2 = 75 and the second gives red
    // (20 + 31) / 2 = 25.
    EXPECT_EQ(l1, (std::vector<uint8_t>{5, 75, 1, 255, 25, 1, 3, 4}));
    // The two texels of level 1 averaged again: (5 + 25) / 2 = 15, (75 + 1) / 2 = 38, (1 + 3) / 2
    // = 2 and (255 + 4) / 2 = 129.
    EXPECT_EQ(l2, (std::vector<uint8_t>{15, 38, 2, 129}));
}

TEST_F(Textures, TargetLevelsNestEightDeep)
{
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(PushRenderTargets()) << i;
    EXPECT_FALSE(PushRenderTargets());
    // The refused ninth push must not move the level, or the pops would no longer match the
    // pushes.
    EXPECT_EQ(Texture_CurrentTargetLevel(), 8);
    // Two pops more than there were pushes; the extra ones leave the level at 0 instead of taking
    // it below.
    for (int i = 0; i < 10; ++i) PopRenderTargets();
    EXPECT_EQ(Texture_CurrentTargetLevel(), 0);
    EXPECT_FALSE(SetRenderTarget(4, Texture_Screen()));
}

TEST_F(Textures, ATargetAboveLevelZeroIsNotBoundAsATexture)
{
    GPUTexture* surface = Keep(CreateD3DTexture(8, 8, 0, kCreate_RenderTarget | kCreate_Depth, kTextureFormat_RGBA8));
    GPUTexture* other = FromPixels(2, 2, Gradient(2, 2));
    SetD3DTexture(0, other);
    ASSERT_TRUE(PushRenderTargets());
    ASSERT_TRUE(SetRenderTarget(1, surface));
    SetD3DTexture(0, surface);
    // The refused call keeps the earlier texture on the stage rather than emptying it.
    EXPECT_EQ(Texture_GetStage(0), other);
    EXPECT_EQ(log.text, "Trying to set texture that is also bound as surface - bailing...\n");
    log.text.clear();
    // This surface was created with a depth buffer. Once it is target 0 the depth line is the one
    // logged, although the same texture was set as target 1 before.
    ASSERT_TRUE(SetRenderTarget(0, surface));
    SetD3DTexture(0, surface);
    EXPECT_EQ(log.text, "Trying to set texture that is also bound as depth buffer - bailing...\n");
    PopRenderTargets();
    // At level 0 the check is not made.
    log.text.clear();
    SetD3DTexture(0, Texture_Screen());
    EXPECT_EQ(Texture_GetStage(0), Texture_Screen());
    EXPECT_EQ(log.text, "");
}

TEST_F(Textures, ReadbackClipsToTheTexture)
{
    GPUTexture* t = FromPixels(4, 4, Gradient(4, 4));
    // The reference comes from a full readback, so the checks below concern clipping alone.
    const std::vector<uint32_t> all = Read(t, 0, 0, 4, 4);
    // One texel above and to the left of the texture: that row and column stay 0.
    const std::vector<uint32_t> got = Read(t, -1, -1, 3, 3);
    ASSERT_EQ(got.size(), 9u);
    // Position (1, 1) of the result is texel (0, 0). The next result row starts at texel 4, since
    // the texture is four wide.
    EXPECT_EQ(got, (std::vector<uint32_t>{0, 0, 0, 0, all[0], all[1], 0, all[4], all[5]}));
    // Column 4 is the first past the right edge, and columns -3 to -1 end just before the left
    // one. Without overlap the result is null, not a block of zeros.
    EXPECT_EQ(GetD3DTexturePixels(t, 4, 0, 2, 2), nullptr);
    EXPECT_EQ(GetD3DTexturePixels(t, -3, 0, 3, 2), nullptr);
    EXPECT_EQ(Read(t, 3, 3, 2, 1), (std::vector<uint32_t>{all[15], 0}));
}

TEST_F(Textures, TextureFlushKeepsOnlyMarkedTexturesAndRebuildsFromThePixelCopy)
{
    GPUTexture* t = FromPixels(4, 4, Gradient(4, 4));
    // Reading also creates the device resources, so the flush has something to drop.
    const std::vector<uint32_t> before = Read(t, 0, 0, 4, 4);
    ASSERT_NE(t->resources, nullptr);
    GPUTexture* screen = Texture_Screen();
    // Kept to compare the pointer afterwards: the screen must hold the same resources, not rebuilt
    // ones.
    D3DTextureResources* screenResources = screen->resources;
    // Starts at -1 so that the 0 checked below has to come from the built-in.
    RValue result = RValue_Real(-1);
    g_Queued.clear();
    Debug_SetQueueEventHook(RecordQueued);
    Console_SetNewFormatGame(true);
    // Leaves the flush rows alone in the function table; the table is emptied again after the
    // call.
    Function_Clear();
    Flush_AddRows();
    CallBuiltinByName("draw_texture_flush", &result, nullptr, nullptr, 0, nullptr);
    Function_Clear();
    // The console format and the hook are global, so both are put back before the checks.
    Console_SetNewFormatGame(false);
    Debug_SetQueueEventHook(nullptr);
    EXPECT_EQ(result.val, 0);
    EXPECT_EQ(g_Queued, (std::vector<std::pair<int, std::string>>{{4, "Flushed all textures"}}));
    EXPECT_EQ(t->resources, nullptr);
    EXPECT_EQ(Texture_White()->resources, nullptr);
    EXPECT_EQ(screen->resources, screenResources);
    // The flush dropped the device side but not the record or its pixel copy, so this read can
    // create the resources again with the same texels.
    EXPECT_EQ(Read(t, 0, 0, 4, 4), before);
}

TEST_F(Textures, MultisampledTargetIsResolvedBeforeReadback)
{
    // Must be set before the surface gets its resources, since the sample count is part of them.
    g_MultisampleLevel = 4;
    GPUTexture* surface = Keep(CreateD3DTexture(8, 8, 0, kCreate_RenderTarget, kTextureFormat_RGBA8));
    ASSERT_TRUE(PushRenderTargets());
    ASSERT_TRUE(SetRenderTarget(0, surface));
    ASSERT_NE(surface->resources, nullptr);
    // Stops the test if the target is single-sampled; the resolve would otherwise be skipped and
    // the colour check would prove nothing.
    ASSERT_TRUE(surface->resources->flags & kResources_Multisampled);
    Graphics_SetViewport(0, 0, 8, 8);
    Graphics_Clear(Rgba(10, 200, 30, 255), 1.0f, 0, 1);
    PopRenderTargets();
    EXPECT_EQ(Read(surface, 0, 0, 8, 8), std::vector<uint32_t>(64, Rgba(10, 200, 30, 255)));
    // The readback resolved the samples and cleared this mark, so a second read need not resolve
    // again.
    EXPECT_FALSE(surface->resources->flags & kResources_MultisampleNewer);
}

TEST_F(Textures, FreeingABoundTextureEmptiesItsStage)
{
    // Not passed to Keep, because the test frees both textures itself.
    GPUTexture* t = CreateD3DTextureFromPixels(Gradient(2, 2).data(), 2, 2, nullptr);
    GPUTexture* u = CreateD3DTextureFromPixels(Gradient(2, 2).data(), 2, 2, nullptr);
    SetD3DTexture(5, t);
    SetD3DTexture(6, u);
    ASSERT_EQ(Texture_GetStage(5), t);
    ASSERT_EQ(Texture_GetStage(6), u);
    FreeD3DTexture(t);
    EXPECT_EQ(Texture_GetStage(5), nullptr);
    // The device may be gone already (shutdown); the stage must not keep the freed record.
    GfxRef<GfxDevice> device = GR_D3D_Device;
    // These references keep the device and context alive while the globals are null.
    GfxRef<GfxContext> context = GR_D3D_Context;
    GR_D3D_Device = nullptr;
    GR_D3D_Context = nullptr;
    FreeD3DTexture(u);
    // Put back before the check, so that the fixture's teardown finds the device again.
    GR_D3D_Device = device;
    GR_D3D_Context = context;
    EXPECT_EQ(Texture_GetStage(6), nullptr);
}

TEST_F(Textures, FreeingTheCurrentTargetIsRefused)
{
    GPUTexture* surface = CreateD3DTexture(8, 8, 0, kCreate_RenderTarget, kTextureFormat_RGBA8);
    ASSERT_TRUE(PushRenderTargets());
    ASSERT_TRUE(SetRenderTarget(0, surface));
    try {
        FreeD3DTexture(surface);
        // Reached when the free returns normally, which would leave the current target pointing at
        // a freed record.
        ADD_FAILURE() << "no error";
    } catch (const QBKSLException& e) {
        EXPECT_STREQ(QBKSLException_Message(e),
                     "Cannot free this surface - call surface_reset_target before calling surface_free\n");
    }
    // The refusal comes before anything is undone: the surface is still bound and can be freed
    // once the pop has released it.
    EXPECT_EQ(Texture_GetRenderTarget(0), surface);
    PopRenderTargets();
    FreeD3DTexture(surface);
    // Compares the address alone; the record is gone and must not be read.
    EXPECT_NE(Texture_First(), surface);
}

TEST_F(Textures, DebugLinesFollowTheLevel)
{
    // Level 0 logs nothing, level 1 logs pages that belong to a group, and level 2 adds pages
    // without one. Texture ID -1 stays silent even at level 2.
    struct Case {
        int level, textureId;
        const char* want;
    } cases[] = {
        {0, 3, ""},
        {1, 3, ""},  // pages outside any group only from level 2
        {2, -1, ""},
        {2, 3, "Texture unpacked - Group: None, Texture ID: 3, Width: 4, Height 4\n"
               "Texture flushed - Group: None, Texture ID: 3, Width: 4, Height 4\n"},
        {1, 7, "Texture unpacked - Group: \"tg_ui\", Texture ID: 7, Width: 4, Height 4\n"
               "Texture flushed - Group: \"tg_ui\", Texture ID: 7, Width: 4, Height 4\n"},
        {0, 7, ""},
    };
    TextureGroup ui;
    ui.name = "tg_ui";
    // Page 7 is in the group and page 3 is not, which is what separates the rows above.
    ui.textures = {7};
    TextureGroup_SetAll({ui});
    for (const Case& c : cases) {
        GPUTexture* t = FromPixels(4, 4, Gradient(4, 4));
        // Set before the resources are made, because the log lines take the ID from the record at
        // that moment.
        t->textureId = c.textureId;
        Texture_SetDebugLevel(c.level);
        log.text.clear();
        EnsureD3DTexture(t, false, -1);
        FlushD3DTexture(t);
        EXPECT_EQ(log.text, c.want) << c.level << " " << c.textureId;
    }
    Texture_SetDebugLevel(0);
    TextureGroup_Clear();
    // A null texture is accepted here, at level 0.
    Texture_LogUnpacked(nullptr);
}

}  // namespace
