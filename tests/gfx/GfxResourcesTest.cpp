// Textures, buffers and samplers on the headless backend: uploads, copies and read-back in every
// format the engine uses, mip levels, multisample resolve, dynamic vertex buffers at offsets, and
// constant buffers of both stages.
#include "tests/gfx/GfxTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace gfxtest;

namespace {

// The attribute names are in_ followed by the semantic names in DrawTextured's element list, so
// the two have to change together.
const char* kTexturedVertexSource =
    "#version 330 core\n"
    "in vec3 in_POSITION;\n"
    "in vec2 in_TEXCOORD;\n"
    "out vec2 v_uv;\n"
    "void main() { gl_Position = vec4(in_POSITION, 1.0); v_uv = in_TEXCOORD; }\n";

// GLSL 3.30 has no binding qualifier in its core, hence the extension. Binding 0 corresponds to
// slot 0, where DrawTextured sets the view and the sampler.
const char* kTexturedPixelSource =
    "#version 330 core\n"
    "#extension GL_ARB_shading_language_420pack : require\n"
    "layout(binding = 0) uniform sampler2D tex;\n"
    "in vec2 v_uv;\n"
    "out vec4 o_color;\n"
    "void main() { o_color = texture(tex, v_uv); }\n";

// Five floats, 20 bytes: the position at 0 and the texture coordinate at 3 * 4 = 12, the offset
// given in DrawTextured's element list.
struct TexturedVertex {
    float x, y, z, u, v;
};

// Base for the resource tests: a headless device and context, with helpers that make textures and
// samplers and draw a texture over a target. The usual order is Begin, then a draw, then a
// read-back of the target. Each test gets its own fixture object and so its own device.
class GfxResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = CreateDevice(GfxBackend::Headless, &context);
        ASSERT_TRUE(device);
        noCulling = NoCulling(device.Get());
        noDepth = NoDepth(device.Get());
    }

    // Makes a texture and fills it when texels is not null; pitch is the distance in bytes from
    // one row of texels to the next. With null texels the pitch is ignored and the contents have
    // to come from a clear, a copy or a resolve.
    GfxRef<GfxTexture2D> Texture(uint32_t w, uint32_t h, GfxFormat format, const void* texels, uint32_t pitch,
                                 uint32_t bind = GFX_BIND_SHADER_RESOURCE)
    {
        GfxTexture2DDesc d;
        d.width = w;
        d.height = h;
        d.format = format;
        d.bindFlags = bind;
        GfxSubresourceData data;
        data.sysMem = texels;
        data.sysMemPitch = pitch;
        GfxRef<GfxTexture2D> t;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one. A failure is recorded and the caller goes on.
        EXPECT_EQ(device->CreateTexture2D(&d, texels ? &data : nullptr, t.Put()), GFX_OK);
        return t;
    }

    // Binds the target, clears its colour to opaque black and sets the noCulling and noDepth
    // states. It has to come before DrawTextured, which sets neither a target nor these states.
    void Begin(const Target& t)
    {
        const float black[4] = {0, 0, 0, 1};
        BindTarget(context.Get(), t);
        context->ClearRenderTargetView(t.view.Get(), black);
        context->RSSetState(noCulling.Get());
        context->OMSetDepthStencilState(noDepth.Get(), 0);
    }

    // Draws the texture over the whole target with texture coordinates (0, 0)-(uvMax, uvMax).
    void DrawTextured(GfxTexture2D* texture, GfxSamplerState* sampler, float uvMax)
    {
        // Shaders, layout, view and vertex buffer are made anew for each call, so calls share
        // nothing but the state left on the context.
        const std::vector<uint8_t> vsCode = GfxGlslContainer_Make(kTexturedVertexSource);
        const std::vector<uint8_t> psCode = GfxGlslContainer_Make(kTexturedPixelSource);
        GfxRef<GfxVertexShader> vs;
        GfxRef<GfxPixelShader> ps;
        GfxRef<GfxInputLayout> layout;
        // A failed ASSERT here leaves only this helper. The test body carries on and then usually
        // fails at its pixel checks as well.
        ASSERT_EQ(device->CreateVertexShader(vsCode.data(), vsCode.size(), vs.Put()), GFX_OK);
        ASSERT_EQ(device->CreatePixelShader(psCode.data(), psCode.size(), ps.Put()), GFX_OK);
        const GfxInputElementDesc elements[] = {{"POSITION", 0, GfxFormat::RGB32_Float, 0, 0},
                                                {"TEXCOORD", 0, GfxFormat::RG32_Float, 0, 12}};
        ASSERT_EQ(device->CreateInputLayout(elements, 2, vsCode.data(), vsCode.size(), layout.Put()), GFX_OK);
        GfxRef<GfxShaderResourceView> view;
        ASSERT_EQ(device->CreateShaderResourceView(texture, view.Put()), GFX_OK);
        // Texture coordinate (0, 0) sits at the top left corner and v grows downwards, so row 0 of
        // the texture is drawn at row 0 of the target. A uvMax above 1 runs past the texture's
        // edge and brings the address mode into play.
        const TexturedVertex quad[6] = {{-1, 1, 0, 0, 0},         {1, 1, 0, uvMax, 0},    {-1, -1, 0, 0, uvMax},
                                        {-1, -1, 0, 0, uvMax}, {1, 1, 0, uvMax, 0}, {1, -1, 0, uvMax, uvMax}};
        GfxBufferDesc bd;
        bd.byteWidth = sizeof quad;
        bd.bindFlags = GFX_BIND_VERTEX_BUFFER;
        GfxSubresourceData data;
        data.sysMem = quad;
        GfxRef<GfxBuffer> buffer;
        ASSERT_EQ(device->CreateBuffer(&bd, &data, buffer.Put()), GFX_OK);
        context->VSSetShader(vs.Get());
        context->PSSetShader(ps.Get());
        context->IASetInputLayout(layout.Get());
        GfxBuffer* buffers[] = {buffer.Get()};
        const uint32_t stride = sizeof(TexturedVertex), offset = 0;
        context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
        context->IASetPrimitiveTopology(GfxTopology::TriangleList);
        GfxShaderResourceView* views[] = {view.Get()};
        context->PSSetShaderResources(0, 1, views);
        context->PSSetSamplers(0, 1, &sampler);
        context->Draw(6, 0);
    }

    // The default range 0 to 1000 leaves the mip level free; equal minLOD and maxLOD pin sampling
    // to that one level.
    GfxRef<GfxSamplerState> Sampler(GfxFilter filter, GfxAddress address, float minLOD = 0, float maxLOD = 1000)
    {
        GfxSamplerDesc d;
        d.filter = filter;
        d.addressU = d.addressV = d.addressW = address;
        d.minLOD = minLOD;
        d.maxLOD = maxLOD;
        GfxRef<GfxSamplerState> s;
        EXPECT_EQ(device->CreateSamplerState(&d, s.Put()), GFX_OK);
        return s;
    }

    GfxRef<GfxDevice> device;
    GfxRef<GfxContext> context;
    GfxRef<GfxRasterizerState> noCulling;
    GfxRef<GfxDepthStencilState> noDepth;
};

// Gives each texel of the 8 x 4 textures its own colour, so a shifted row or column shows up.
// Pattern(3, 2) is red 30, green 40. The channels are cut to a byte, so x may go up to 25 and y up
// to 12 before values wrap.
uint32_t Pattern(uint32_t x, uint32_t y)
{
    return Rgba(uint8_t(10 * x), uint8_t(20 * y), 7, 255);
}

TEST_F(GfxResources, UpdatesAndCopiesLandWhereAsked)
{
    // Rows 40 bytes apart for 32 bytes of texels: the pitch is honoured.
    std::vector<uint32_t> source(10 * 4, 0xDEADBEEFu);
    // Fills 8 of the 10 texels in each row and leaves the filler in the other two. If the rows
    // were read as if tightly packed, texel 0 of row 1 would come from index 8, which is filler.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) source[y * 10 + x] = Pattern(x, y);
    GfxRef<GfxTexture2D> a = Texture(8, 4, GfxFormat::RGBA8_UNorm, source.data(), 40);
    const std::vector<uint32_t> zeros(8 * 4, 0);
    GfxRef<GfxTexture2D> b = Texture(8, 4, GfxFormat::RGBA8_UNorm, zeros.data(), 32);

    const uint32_t patch = 0xFF00FFFFu;
    const std::vector<uint32_t> patchTexels(3 * 2, patch);
    // Left, top, front, then right, bottom, back, with the far sides excluded: columns 2 to 4 of
    // rows 1 and 2. That is 3 x 2 texels, and the source pitch below is 3 * 4 = 12 bytes.
    const GfxBox box{2, 1, 0, 5, 3, 1};
    context->UpdateSubresource(a.Get(), 0, &box, patchTexels.data(), 12, 0);
    // The region runs past the destination's corner and is cut to what fits.
    const GfxBox copyBox{0, 0, 0, 4, 4, 1};
    // Destination 6,2 leaves room for 8 - 6 = 2 columns and 4 - 2 = 2 rows of the 4 x 4 region.
    // Texel 7,3 of b thus gets texel 1,1 of a. The patch starts at column 2 of a, so none of it
    // arrives in b.
    context->CopySubresourceRegion(b.Get(), 0, 6, 2, 0, a.Get(), 0, &copyBox);
    // A staging texture's bytes reach a GPU texture through a copy as well.
    GfxTexture2DDesc sd;
    sd.width = sd.height = 2;
    sd.format = GfxFormat::RGBA8_UNorm;
    sd.usage = GfxUsage::Staging;
    sd.cpuAccessFlags = GFX_CPU_ACCESS_WRITE;
    GfxRef<GfxTexture2D> staging;
    ASSERT_EQ(device->CreateTexture2D(&sd, nullptr, staging.Put()), GFX_OK);
    GfxMappedSubresource mapped;
    ASSERT_EQ(context->Map(staging.Get(), 0, GfxMap::Write, 0, &mapped), GFX_OK);
    // The mapped rows may be further apart than the 8 bytes of two texels, so each row is found
    // through rowPitch, divided by 4 to count texels.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            static_cast<uint32_t*>(mapped.data)[y * mapped.rowPitch / 4 + x] = Rgba(1, 2, 3, uint8_t(x + 2 * y));
    // The mapping ends before the copy, which has to see the finished bytes.
    context->Unmap(staging.Get(), 0);
    context->CopySubresourceRegion(b.Get(), 0, 0, 0, 0, staging.Get(), 0, nullptr);

    const std::vector<uint32_t> ra = ReadBack(device.Get(), context.Get(), a.Get());
    const std::vector<uint32_t> rb = ReadBack(device.Get(), context.Get(), b.Get());
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            // The same half-open limits as box above.
            const bool patched = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(ra[y * 8 + x], patched ? patch : Pattern(x, y)) << "a " << x << "," << y;
            // Texels that neither copy touches must still be zero. The two written corners do not
            // overlap, so the order of the two tests below does not matter.
            uint32_t expectB = 0;
            if (x >= 6 && y >= 2) expectB = Pattern(x - 6, y - 2);
            if (x < 2 && y < 2) expectB = Rgba(1, 2, 3, uint8_t(x + 2 * y));
            EXPECT_EQ(rb[y * 8 + x], expectB) << "b " << x << "," << y;
        }
}

// One format with a clear colour, given as red, green, blue, alpha, and the bytes expected in
// memory, lowest address first.
struct FormatCase {
    const char* name;
    GfxFormat format;
    float clear[4];
    std::vector<uint8_t> cleared;   // one texel after the clear
    std::vector<uint8_t> uploaded;  // two texels, uploaded and read back unchanged
};

// Channel order and packing of every texture format: clears show where each channel lands.
TEST_F(GfxResources, EveryFormatClearsUploadsAndReadsBackInItsLayout)
{
    // Values of more than one byte are little-endian. Red in B5G6R5 is 31 << 11 = 0xF800, stored
    // as 00 F8, and blue is 0x001F, stored as 1F 00. Half-float 0.5 is 0x3800 and 32-bit 0.25 is
    // 0x3E800000. In BGRA8 red is the third byte.
    const FormatCase cases[] = {
        {"RGBA8", GfxFormat::RGBA8_UNorm, {1, 0, 0, 1}, {255, 0, 0, 255}, {1, 2, 3, 4, 250, 251, 252, 253}},
        {"BGRA8", GfxFormat::BGRA8_UNorm, {1, 0, 0, 1}, {0, 0, 255, 255}, {1, 2, 3, 4, 250, 251, 252, 253}},
        {"B5G6R5 red", GfxFormat::B5G6R5_UNorm, {1, 0, 0, 1}, {0x00, 0xF8}, {0x1F, 0x00, 0xE0, 0x07}},
        {"B5G6R5 blue", GfxFormat::B5G6R5_UNorm, {0, 0, 1, 1}, {0x1F, 0x00}, {0x34, 0x12, 0xCD, 0xAB}},
        {"R16 float", GfxFormat::R16_Float, {0.5f, 0, 0, 1}, {0x00, 0x38}, {0x00, 0x3C, 0x00, 0xC0}},
        {"R32 float", GfxFormat::R32_Float, {0.25f, 0, 0, 1}, {0x00, 0x00, 0x80, 0x3E}, {0, 0, 0xC0, 0x3F, 0, 0, 0x20, 0xC1}},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        GfxRef<GfxTexture2D> target =
            Texture(1, 1, c.format, nullptr, 0, GFX_BIND_RENDER_TARGET | GFX_BIND_SHADER_RESOURCE);
        GfxRef<GfxRenderTargetView> view;
        ASSERT_EQ(device->CreateRenderTargetView(target.Get(), view.Put()), GFX_OK);
        // The clear takes the view itself, so the target need not be bound.
        context->ClearRenderTargetView(view.Get(), c.clear);
        EXPECT_EQ(ReadBytes(device.Get(), context.Get(), target.Get()), c.cleared);
        // With a single row, the pitch is simply the size of the data: 8 bytes for two RGBA8
        // texels, 4 for two B5G6R5 texels.
        GfxRef<GfxTexture2D> uploaded = Texture(2, 1, c.format, c.uploaded.data(), uint32_t(c.uploaded.size()));
        EXPECT_EQ(ReadBytes(device.Get(), context.Get(), uploaded.Get()), c.uploaded);
    }
}

TEST_F(GfxResources, MipLevelsAreSubresourcesAndSamplersChooseAmongThem)
{
    GfxTexture2DDesc d;
    d.width = d.height = 4;
    d.mipLevels = 3;
    d.format = GfxFormat::RGBA8_UNorm;
    d.bindFlags = GFX_BIND_SHADER_RESOURCE;
    // Each level has one flat colour of its own, so a pixel drawn from the texture tells which
    // level was sampled.
    const uint32_t values[3] = {Rgba(10, 0, 0), Rgba(20, 0, 0), Rgba(30, 0, 0)};
    std::vector<uint32_t> levels[3];
    GfxSubresourceData data[3];
    for (uint32_t l = 0; l < 3; ++l) {
        // The sides are 4, 2 and 1, which makes the pitches below 16, 8 and 4 bytes. The entries
        // in data point into levels, so those vectors have to stay alive until the texture is
        // made.
        const uint32_t side = 4 >> l;
        levels[l].assign(side * side, values[l]);
        data[l].sysMem = levels[l].data();
        data[l].sysMemPitch = side * 4;
    }
    GfxRef<GfxTexture2D> texture;
    ASSERT_EQ(device->CreateTexture2D(&d, data, texture.Put()), GFX_OK);
    for (uint32_t l = 0; l < 3; ++l) {
        const std::vector<uint8_t> bytes = ReadBytes(device.Get(), context.Get(), texture.Get(), l);
        // Each level has a quarter of the texels of the one before: 16, 4 and 1, or 64, 16 and 4
        // bytes.
        ASSERT_EQ(bytes.size(), size_t(16 >> (2 * l)) * 4);
        EXPECT_EQ(bytes[0], 10 * (l + 1)) << "level " << l;
    }
    Target target = MakeTarget(device.Get(), 4, 4);
    for (uint32_t l = 0; l < 3; ++l) {
        Begin(target);
        // A 4 x 4 texture drawn over 4 x 4 pixels would sample level 0 by itself. Pinning both
        // limits to l is what brings in levels 1 and 2.
        GfxRef<GfxSamplerState> s = Sampler(GfxFilter::MinMagMipPoint, GfxAddress::Clamp, float(l), float(l));
        DrawTextured(texture.Get(), s.Get(), 1);
        EXPECT_EQ(ReadBack(device.Get(), context.Get(), target.texture.Get())[5], values[l]) << "level " << l;
    }
}

TEST_F(GfxResources, SamplersFilterAndAddressAsDescribed)
{
    const uint32_t red = Rgba(255, 0, 0), green = Rgba(0, 255, 0), blue = Rgba(0, 0, 255), white = Rgba(255, 255, 255);
    // Row 0 is red and green, row 1 blue and white, at 8 bytes a row.
    const uint32_t texels[4] = {red, green, blue, white};
    GfxRef<GfxTexture2D> texture = Texture(2, 2, GfxFormat::RGBA8_UNorm, texels, 8);
    // A pixel of the target and the colour expected there.
    struct Probe {
        uint32_t x, y, color;
    };
    struct Case {
        const char* name;
        GfxFilter filter;
        GfxAddress address;
        std::vector<Probe> probes;
    };
    // Texture coordinates run 0..2 over the 8 x 8 target: two pixels per texel.
    const Case cases[] = {
        {"point wrap", GfxFilter::MinMagMipPoint, GfxAddress::Wrap,
         {{0, 0, red}, {2, 0, green}, {4, 0, red}, {0, 2, blue}, {6, 6, white}, {5, 5, red}}},
        {"point clamp", GfxFilter::MinMagMipPoint, GfxAddress::Clamp,
         {{0, 0, red}, {4, 0, green}, {0, 4, blue}, {5, 5, white}, {7, 7, white}}},
        {"linear clamp", GfxFilter::MinMagMipLinear, GfxAddress::Clamp, {{1, 0, Rgba(191, 64, 0)}}},
    };
    Target target = MakeTarget(device.Get(), 8, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Begin(target);
        GfxRef<GfxSamplerState> s = Sampler(c.filter, c.address);
        DrawTextured(texture.Get(), s.Get(), 2);
        const std::vector<uint32_t> pixels = ReadBack(device.Get(), context.Get(), target.texture.Get());
        // Channels are compared one at a time with a tolerance of 1, since the filter's fractions
        // may round either way: 191.25 and 63.75 in the linear case.
        for (const Probe& p : c.probes)
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_NEAR(int(pixels[p.y * 8 + p.x] >> (8 * ch) & 0xFF), int(p.color >> (8 * ch) & 0xFF), 1)
                    << p.x << "," << p.y << " channel " << ch;
    }
    // Blue and alpha stored as B, G, R, A bytes sample as blue.
    const uint8_t bgra[4] = {255, 0, 0, 255};
    GfxRef<GfxTexture2D> bgraTexture = Texture(1, 1, GfxFormat::BGRA8_UNorm, bgra, 4);
    Begin(target);
    GfxRef<GfxSamplerState> s = Sampler(GfxFilter::MinMagMipPoint, GfxAddress::Clamp);
    DrawTextured(bgraTexture.Get(), s.Get(), 1);
    // Taking the same four bytes in RGBA order would give red here instead.
    EXPECT_EQ(ReadBack(device.Get(), context.Get(), target.texture.Get())[0], blue);
}

TEST_F(GfxResources, ResolveAveragesTheSamplesOfAMultisampledTarget)
{
    uint32_t levels = 0;
    ASSERT_EQ(device->CheckMultisampleQualityLevels(GfxFormat::RGBA8_UNorm, 4, &levels), GFX_OK);
    // Exactly one quality level is expected for four samples; 0 would mean that this combination
    // is not supported.
    ASSERT_EQ(levels, 1u);
    // The last two arguments ask for no depth buffer and four samples per pixel.
    Target ms = MakeTarget(device.Get(), 8, 8, false, 4);
    GfxRef<GfxTexture2D> resolved = Texture(8, 8, GfxFormat::RGBA8_UNorm, nullptr, 0);
    Begin(ms);
    ColorProgram program(device.Get());
    program.Bind(context.Get());
    const uint32_t white = 0xFFFFFFFFu;
    // The lower left half of the target again, with its edge running through the diagonal pixels.
    Draw(device.Get(), context.Get(), {{-1, 1, 0, white}, {1, -1, 0, white}, {-1, -1, 0, white}});
    // The average over each pixel's samples goes to a single-sampled texture, which is the one
    // read back.
    context->ResolveSubresource(resolved.Get(), 0, ms.texture.Get(), 0, GfxFormat::RGBA8_UNorm);
    const std::vector<uint32_t> pixels = ReadBack(device.Get(), context.Get(), resolved.Get());
    // Pixel 1,6 lies wholly inside the triangle and pixel 6,1 wholly outside, so averaging must
    // leave their colours unchanged.
    EXPECT_EQ(pixels[6 * 8 + 1], white);
    EXPECT_EQ(pixels[1 * 8 + 6], 0xFF000000u);
    int partial = 0;
    // An edge pixel with two of its four samples covered averages to about 128. How many are
    // covered depends on where the samples lie, so the test asks for at least one in-between value
    // rather than exact ones.
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t red = pixels[i * 8 + i] & 0xFF;
        partial += red > 0 && red < 255;
    }
    EXPECT_GT(partial, 0) << "edge pixels mix covered and uncovered samples";
}

// The engine fills one dynamic buffer at growing offsets, discarding at the start of a frame.
TEST_F(GfxResources, DynamicBufferDrawsFromEveryOffset)
{
    GfxBufferDesc bd;
    bd.byteWidth = 512;
    bd.usage = GfxUsage::Dynamic;
    bd.bindFlags = GFX_BIND_VERTEX_BUFFER;
    bd.cpuAccessFlags = GFX_CPU_ACCESS_WRITE;
    GfxRef<GfxBuffer> ring;
    ASSERT_EQ(device->CreateBuffer(&bd, nullptr, ring.Put()), GFX_OK);
    // One quad to append: its byte offset in the buffer, how the buffer is mapped for it, its
    // clip-space x range and colour, and the target column where it is checked.
    struct Batch {
        uint32_t offset;
        GfxMap map;
        float x0, x1;
        uint32_t color;
        uint32_t column;
    };
    // A quad is six vertices, 96 bytes, so the batches take bytes 0 to 95, 96 to 191 and 200 to
    // 295 of the 512. The first discards the old contents; the others promise to leave alone what
    // earlier draws use. On screen they fill columns 0-1, 3-4 and 6-7.
    const Batch batches[] = {
        {0, GfxMap::WriteDiscard, -1, -0.5f, 0xFF0000FFu, 0},
        {96, GfxMap::WriteNoOverwrite, -0.25f, 0.25f, 0xFF00FF00u, 3},
        {200, GfxMap::WriteNoOverwrite, 0.5f, 1, 0xFFFF0000u, 7},  // not a whole number of vertices
    };
    Target target = MakeTarget(device.Get(), 8, 8);
    Begin(target);
    ColorProgram program(device.Get());
    program.Bind(context.Get());
    context->IASetPrimitiveTopology(GfxTopology::TriangleList);
    for (const Batch& p : batches) {
        GfxMappedSubresource mapped;
        ASSERT_EQ(context->Map(ring.Get(), 0, p.map, 0, &mapped), GFX_OK);
        const std::vector<Vertex> quad = Quad(p.x0, -1, p.x1, 1, 0, p.color);
        // The mapped pointer is the start of the buffer in either mode, so the batch's offset is
        // added by hand, and the same offset is given to IASetVertexBuffers below.
        std::memcpy(static_cast<uint8_t*>(mapped.data) + p.offset, quad.data(), quad.size() * sizeof(Vertex));
        context->Unmap(ring.Get(), 0);
        GfxBuffer* buffers[] = {ring.Get()};
        const uint32_t stride = sizeof(Vertex);
        context->IASetVertexBuffers(0, 1, buffers, &stride, &p.offset);
        context->Draw(6, 0);
    }
    // Vertices 6..11 once more, through the start vertex rather than the offset.
    GfxBuffer* buffers[] = {ring.Get()};
    // With the buffer bound at offset 0, start vertex 6 reads from byte 6 * 16 = 96, where the
    // white quad is written.
    const uint32_t stride = sizeof(Vertex), zero = 0;
    context->IASetVertexBuffers(0, 1, buffers, &stride, &zero);
    GfxMappedSubresource mapped;
    ASSERT_EQ(context->Map(ring.Get(), 0, GfxMap::WriteNoOverwrite, 0, &mapped), GFX_OK);
    // Clip-space y from 0.5 to 1 fills rows 0 and 1 alone, so the second batch's green must still
    // be there at row 5.
    const std::vector<Vertex> quad = Quad(-0.25f, 0.5f, 0.25f, 1, 0, 0xFFFFFFFFu);
    std::memcpy(static_cast<uint8_t*>(mapped.data) + 96, quad.data(), quad.size() * sizeof(Vertex));
    context->Unmap(ring.Get(), 0);
    context->Draw(6, 6);

    const std::vector<uint32_t> pixels = ReadBack(device.Get(), context.Get(), target.texture.Get());
    for (const Batch& p : batches) EXPECT_EQ(pixels[5 * 8 + p.column], p.color) << "column " << p.column;
    EXPECT_EQ(pixels[0 * 8 + 3], 0xFFFFFFFFu);
    // Column 5 lies in the gap between the second and third quads and has to keep the clear
    // colour.
    EXPECT_EQ(pixels[5 * 8 + 5], 0xFF000000u);
}

TEST_F(GfxResources, ConstantBuffersReachBothStagesAndFollowUpdates)
{
    // The vertex stage's slot 2 is read at binding 2, while the pixel stage's slot 1 is read at
    // binding 15. OpenGL has one set of uniform buffer bindings for all stages, so the stages need
    // separate numbers to keep their buffers apart.
    const char* vsSource =
        "#version 330 core\n"
        "#extension GL_ARB_shading_language_420pack : require\n"
        "layout(std140, binding = 2) uniform Shift { vec4 shift; };\n"
        "in vec3 in_POSITION;\n"
        "void main() { gl_Position = vec4(in_POSITION + shift.xyz, 1.0); }\n";
    const char* psSource =
        "#version 330 core\n"
        "#extension GL_ARB_shading_language_420pack : require\n"
        "layout(std140, binding = 15) uniform Tint { vec4 tint; };\n"
        "out vec4 o_color;\n"
        "void main() { o_color = tint; }\n";
    ColorProgram program(device.Get(), vsSource, psSource);
    // Makes a buffer of 16 bytes, one vec4. Taking the array by reference to exactly four floats
    // stops a shorter one from being passed.
    auto constants = [&](const float (&v)[4]) {
        GfxBufferDesc d;
        d.byteWidth = 16;
        d.bindFlags = GFX_BIND_CONSTANT_BUFFER;
        GfxSubresourceData data;
        data.sysMem = v;
        GfxRef<GfxBuffer> b;
        EXPECT_EQ(device->CreateBuffer(&d, &data, b.Put()), GFX_OK);
        return b;
    };
    // Adding 1 to clip-space x moves the quad from -1..0 to 0..1, the right half of the target;
    // the zero shift leaves it on the left.
    const float right[4] = {1, 0, 0, 0}, none[4] = {0, 0, 0, 0};
    const float green[4] = {0, 1, 0, 1}, red[4] = {1, 0, 0, 1};
    GfxRef<GfxBuffer> shift = constants(right), tint = constants(green);
    Target target = MakeTarget(device.Get(), 8, 8);
    Begin(target);
    program.Bind(context.Get());
    GfxBuffer* vsBuffers[] = {shift.Get()};
    GfxBuffer* psBuffers[] = {tint.Get()};
    context->VSSetConstantBuffers(2, 1, vsBuffers);
    context->PSSetConstantBuffers(1, 1, psBuffers);
    // The vertex colour is 0 because neither shader reads it; the colour comes from the tint
    // buffer.
    const std::vector<Vertex> leftHalf = Quad(-1, -1, 0, 1, 0, 0);
    Draw(device.Get(), context.Get(), leftHalf);
    // The buffers stay bound and are not set again, so the second draw has to pick up the new
    // contents by itself. No box means that the whole buffer is replaced.
    context->UpdateSubresource(shift.Get(), 0, nullptr, none, 0, 0);
    context->UpdateSubresource(tint.Get(), 0, nullptr, red, 0, 0);
    Draw(device.Get(), context.Get(), leftHalf);
    const std::vector<uint32_t> pixels = ReadBack(device.Get(), context.Get(), target.texture.Get());
    // The second draw is red on the left, and the first must have kept its old values, green on
    // the right. Had the updates reached the first draw, both would have landed on the left and
    // pixel 6,4 would be black.
    EXPECT_EQ(pixels[4 * 8 + 1], 0xFF0000FFu);
    EXPECT_EQ(pixels[4 * 8 + 6], 0xFF00FF00u);
}

}  // namespace
