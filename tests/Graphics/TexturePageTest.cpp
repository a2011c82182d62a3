// The page table, page-entry drawing, the entry registry and the texture and user-primitive
// built-ins, on the null device.
#include "runner/Function/Function_Graphics.h"
#include "runner/Graphics/Bitmap32.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/TexturePage_Draw.h"
#include "runner/Graphics/Texture_PNG.h"
#include "tests/Function/BuiltinTestUtil.h"
#include "tests/Graphics/DrawCapture.h"

#include <algorithm>
#include <cmath>

namespace {

using gfxtest::DrawnCall;
using gfxtest::DrawnVertex;

// A 16 × 16 page; entries are made on it by the tests.
class TexturePages : public gfxtest::DrawCaptureTest {
protected:
    void SetUp() override
    {
        DrawCaptureTest::SetUp();
        Draw_SetColour(0xFFFFFF);
        Draw_SetAlpha(1);
        // Corner numbering is a global switch that changes vertex colours, so it is turned off
        // before and after each test.
        Draw_SetCornerIds(false);
        page = MakePage(16, 16);
    }
    void TearDown() override
    {
        // Batched quads still refer to the pages' textures, so they are flushed before the pages
        // are freed, and both happen before the base takes the device down.
        VertexBuilder_Flush();
        Draw_SetCornerIds(false);
        TexturePage_FreeAll();
        DrawCaptureTest::TearDown();
    }

    // The last argument is a size in bytes, four per texel: 1024 for the 16 × 16 page. Returns the
    // new page's id.
    static int MakePage(int w, int h)
    {
        const std::vector<uint32_t> pixels(size_t(w) * h, 0xFFFFFFFFu);
        return TexturePage_CreateFromData(w, h, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
    }

    // The crop sits at (4, 4) on the page, and the offset says where it lies inside the full 16 ×
    // 16 image. With the default crop of 8, u runs from 4 / 16 to 12 / 16.
    TexturePageEntry Entry(int16_t xOffset, int16_t yOffset, int16_t crop = 8) const
    {
        return TexturePageEntry{4, 4, crop, crop, xOffset, yOffset, crop, crop, 16, 16, int16_t(page)};
    }

    // Takes the draws made since Drawn was last called and expects two triangles in one call. On a
    // mismatch it records the failure and still returns six vertices, so callers can index the
    // result without running off its end.
    std::vector<DrawnVertex> OneQuad()
    {
        const std::vector<DrawnCall> calls = Drawn();
        if (calls.size() != 1 || calls[0].vertices.size() != 6) {
            ADD_FAILURE() << "expected one quad, got " << calls.size() << " calls";
            return std::vector<DrawnVertex>(6);
        }
        return calls[0].vertices;
    }

    int page = -1;
};

TEST_F(TexturePages, AFreedSlotIsReusedWithoutGrowth)
{
    std::vector<int> ids = {page};
    for (int i = 0; i < 4; ++i) ids.push_back(MakePage(2, 2));
    // The fixture's page is id 0, so these four follow it as 1 to 4.
    ASSERT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4}));
    // The freed slot 3 is the one handed out next, so the table still counts five slots
    // afterwards. Ids held past a free can therefore come to name a different page.
    TexturePage_Free(3);
    EXPECT_FALSE(TexturePage_Exists(3));
    EXPECT_EQ(TexturePage_GetGPUTexture(3), nullptr);
    EXPECT_EQ(MakePage(2, 2), 3);
    EXPECT_EQ(TexturePage_AllocatedCount(), 5);
    // 5 is the first id past the table's end and -1 the one before its start.
    for (int bad : {-1, 5, 1000}) EXPECT_FALSE(TexturePage_Exists(bad)) << bad;
}

TEST_F(TexturePages, UVSizeIsTheImagesShareOfItsTexture)
{
    // A 3 × 5 image on a texture of its own size answers 1; an unknown id answers 1 too.
    const int id = MakePage(3, 5);
    // The share times the texture's width must give back the image's width, which holds whether or
    // not the texture is larger than its image.
    EXPECT_DOUBLE_EQ(TexturePage_GetUVWidth(id) * TexturePage_GetGPUTexture(id)->width, 3.0);
    EXPECT_DOUBLE_EQ(TexturePage_GetUVHeight(id) * TexturePage_GetGPUTexture(id)->height, 5.0);
    EXPECT_DOUBLE_EQ(TexturePage_GetUVWidth(99), 1.0);
}

TEST_F(TexturePages, EntryPlacementAtOriginScaleAndAngle)
{
    // The crop's corner is the position plus (offset - origin) × scale. With origin (3, 2) they
    // cancel and it lands on 50, 60. With origin 0 and scale 2 it lands on 50 + 3 × 2 = 56 and 60
    // + 2 × 2 = 64. The simple draw has no origin, giving 53 and 62.
    TexturePageEntry e = Entry(3, 2);
    struct Case {
        const char* what;
        // Each lambda captures nothing, so it converts to a plain function pointer and the draw
        // calls fit one table despite their different parameters.
        bool (*draw)(TexturePageEntry*);
        float left, top;  // of the first vertex
        bool rotated;
    };
    const Case cases[] = {
        {"origin at the offset", [](TexturePageEntry* e) { return TexturePageEntry_DrawExt(e, 3, 2, 50, 60, 1, 1, 0, 0xFFFFFF, 1); }, 50, 60, false},
        {"origin 0, scale 2", [](TexturePageEntry* e) { return TexturePageEntry_DrawExt(e, 0, 0, 50, 60, 2, 2, 0, 0xFFFFFF, 1); }, 56, 64, false},
        {"ext ignores 0.0005", [](TexturePageEntry* e) { return TexturePageEntry_DrawExt(e, 3, 2, 50, 60, 1, 1, 0.0005f, 0xFFFFFF, 1); }, 50, 60, false},
        {"general turns by 0.0005", [](TexturePageEntry* e) { return TexturePageEntry_DrawGeneral(e, 3, 2, 8, 8, 50, 60, 1, 1, 0.0005f, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1); }, 50, 60, true},
        {"simple", [](TexturePageEntry* e) { return TexturePageEntry_DrawSimple(e, 50, 60); }, 53, 62, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.draw(&e)) << c.what;
        const std::vector<DrawnVertex> q = OneQuad();
        EXPECT_FLOAT_EQ(q[0].x, c.left) << c.what;
        EXPECT_FLOAT_EQ(q[0].y, c.top) << c.what;
        // Unrotated, the top edge is level.
        EXPECT_EQ(q[1].y == q[0].y, !c.rotated) << c.what;
        EXPECT_FLOAT_EQ(q[0].u, 4.0f / 16) << c.what;
    }
}

TEST_F(TexturePages, PartBeforeTheCropStartsAtTheOffset)
{
    TexturePageEntry e = Entry(4, 0);
    // The part covers image columns 0 to 8, but the crop begins at column 4. The first four are
    // skipped and the draw moves right by 4 × 2 = 8, leaving four columns that take 8 units on
    // screen.
    ASSERT_TRUE(TexturePageEntry_DrawPart(&e, 0, 0, 8, 8, 100, 100, 2, 2, 0, 0xFFFFFF, 1));
    const std::vector<DrawnVertex> q = OneQuad();
    EXPECT_FLOAT_EQ(q[0].x, 108);          // x + 4 × xscale
    EXPECT_FLOAT_EQ(q[1].x - q[0].x, 8);   // 4 texels at scale 2
    EXPECT_FLOAT_EQ(q[0].u, 4.0f / 16);    // page x + 0
    EXPECT_FLOAT_EQ(q[1].u, 8.0f / 16);

    // A part wholly outside the crop draws nothing.
    EXPECT_FALSE(TexturePageEntry_DrawPart(&e, 0, 0, 4, 8, 100, 100, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_TRUE(Drawn().empty());
}

// Drawing writes to the entry: a crop width of 0 is raised to 1 and stays so. An entry shared
// between callers changes for all of them at its first draw.
TEST_F(TexturePages, ZeroCropIsDrawnAndKeptAsOne)
{
    TexturePageEntry e = Entry(0, 0);
    e.cropWidth = 0;
    ASSERT_TRUE(TexturePageEntry_DrawExt(&e, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1));
    const std::vector<DrawnVertex> q = OneQuad();
    EXPECT_FLOAT_EQ(q[1].x - q[0].x, 1);
    EXPECT_EQ(e.cropWidth, 1);
}

// An entry naming an unknown page, a null entry and an unknown page id each return false and leave
// the batch empty, so callers need no check of their own.
TEST_F(TexturePages, NothingIsDrawnWithoutALivePage)
{
    TexturePageEntry e = Entry(0, 0);
    e.texture = 42;
    EXPECT_FALSE(TexturePageEntry_DrawExt(&e, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(TexturePageEntry_DrawExt(nullptr, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(TexturePage_DrawSimple(42, 0, 0));
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(TexturePages, TilesCoverTheRegionFromBeforeItsEdge)
{
    // 16-texel tiles from x = 5 over 0..40: columns at -11, 5, 21 and 37, one row.
    ASSERT_TRUE(TexturePage_DrawTiled(page, 0, 0, 5, 0, 1, 1, true, false, 0, 0, 40, 16, 0xFFFFFF, 1));
    std::vector<float> columns;
    // Each tile a fan of four corners, two triangles; the tiles join one batch.
    for (const DrawnCall& call : Drawn())
        for (size_t at = 0; at < call.vertices.size(); at += 6) columns.push_back(call.vertices[at].x);
    EXPECT_EQ(columns, (std::vector<float>{-11, 5, 21, 37}));
    // At scale 0.01 a 16-texel tile would be 0.16 wide; such a tiny step is refused instead of
    // drawing hundreds of tiles.
    EXPECT_FALSE(TexturePage_DrawTiled(page, 0, 0, 5, 0, 0.01f, 1, true, false, 0, 0, 40, 16, 0xFFFFFF, 1));

    // An entry tiles over the visible area: 0..64 across in steps of its full width.
    const ViewArea saved = GR_ViewArea;
    Graphics_SetView2D(0, 0, 64, 32, 0);
    TexturePageEntry e = Entry(2, 0);
    const bool tiled = TexturePageEntry_DrawTiled(&e, 0, 0, 5, 0, 1, 1, true, false, 0xFFFFFF, 1);
    Graphics_SetView2D(saved.x, saved.y, saved.width, saved.height, saved.angle);
    ASSERT_TRUE(tiled);
    const std::vector<DrawnCall> calls = Drawn();
    ASSERT_EQ(calls.size(), 1u);
    // 36 vertices are six tiles. In steps of 16 from -11 only five start before the visible edge
    // at 64, so one column more than needed is drawn.
    ASSERT_EQ(calls[0].vertices.size(), 36u);
    // Tile positions are those of the full image; the entry's offset of 2 then moves the visible
    // crop inside each tile.
    EXPECT_FLOAT_EQ(calls[0].vertices[0].x, -11 + 2);
    EXPECT_FLOAT_EQ(calls[0].vertices[6].x, 5 + 2);
    // Neither flag: drawn once, as placed.
    ASSERT_TRUE(TexturePageEntry_DrawTiled(&e, 0, 0, 5, 0, 1, 1, false, false, 0xFFFFFF, 1));
    EXPECT_FLOAT_EQ(OneQuad()[0].x, 7);
}

// With the switch on, each corner's number from 0 to 3 replaces the lowest bits of red and blue.
// The two draws use white, whose low bits are set, and 0x808080, whose low bits are clear, so the
// bits have to be both cleared and set.
TEST_F(TexturePages, CornerIdsNumberTheCornersInRedAndBlueLowBits)
{
    TexturePageEntry e = Entry(0, 0);
    Draw_SetCornerIds(true);
    ASSERT_TRUE(TexturePageEntry_DrawGeneral(&e, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1));
    ASSERT_TRUE(TexturePageEntry_DrawExt(&e, 0, 0, 0, 0, 1, 1, 0, 0x808080, 1));
    const std::vector<DrawnCall> calls = Drawn();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].vertices.size(), 12u);
    // Quads list top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
    const int order[6] = {0, 1, 2, 2, 3, 0};
    for (int quad = 0; quad < 2; ++quad)
        for (int i = 0; i < 6; ++i) {
            const uint32_t c = calls[0].vertices[size_t(quad * 6 + i)].colour;
            // Bit 0 of the number is red's lowest bit, at colour bit 0, and bit 1 is blue's, at
            // colour bit 16. Corner 2 thus has red's bit clear and blue's set.
            const int corner = int(c & 1) | int((c >> 16) & 1) << 1;
            EXPECT_EQ(corner, order[i]) << "quad " << quad << " vertex " << i;
        }
}

TEST_F(TexturePages, BitmapsBecomePagesAndTBitmaps)
{
    std::vector<uint32_t> clear(12, 0x00FFFFFFu);
    const CBitmap32 transparent(4, 3, clear.data());
    const BitmapBounds b = transparent.GetOpaqueBounds();
    // With no opaque texel the box comes back inverted, from the last column and row (3, 2) to (0,
    // 0). Callers can tell it is empty because left is greater than right.
    EXPECT_EQ((std::vector<float>{b.left, b.top, b.right, b.bottom}), (std::vector<float>{3, 2, 0, 0}));
    // Index 6 in rows of four is row 1, column 2. The box is inclusive, so a single texel has
    // equal left and right, and an alpha of 0x80 is enough to count.
    clear[6] = 0x80000000u;  // (2, 1)
    const BitmapBounds one = CBitmap32(4, 3, clear.data()).GetOpaqueBounds();
    EXPECT_EQ((std::vector<float>{one.left, one.top, one.right, one.bottom}), (std::vector<float>{2, 1, 2, 1}));

    // A width of 0 is raised to 1. The colour has red in its low byte, while the bitmap stores red
    // at bits 16 to 23, so 0x0000FF becomes 0xFFFF0000 with full alpha.
    const CBitmap32 red(0, -5, 0x0000FF);
    EXPECT_EQ(red.GetWidth(), 1);
    EXPECT_EQ(red.GetPixels()[0], 0xFFFF0000u);
    const std::unique_ptr<TBitmap> t = transparent.ToTBitmap();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetFormat(), 7);
    // The pitch is in bytes: four texels of four bytes. Three such rows make the 48 bytes compared
    // next.
    EXPECT_EQ(t->GetPitch(), 16);
    EXPECT_EQ(0, std::memcmp(t->Bits(), transparent.GetPixels(), 48));
    // A bitmap without pixels converts to null, so the result needs a check before use.
    EXPECT_EQ(CBitmap32().ToTBitmap(), nullptr);

    const int id = TexturePage_CreateFromBitmap(&transparent);
    ASSERT_TRUE(TexturePage_Exists(id));
    EXPECT_EQ(TexturePage_Get(id)->width, 4);
    EXPECT_EQ(TexturePage_CreateFromBitmap(nullptr), -1);
}

class TextureBuiltins : public BuiltinFixture {
protected:
    void SetUp() override
    {
        BuiltinFixture::SetUp();
        InitGraphicFunctions();
        gfxtest::InstallDevice(GfxBackend::Null);
        Draw_SetColour(0xFFFFFF);
        Draw_SetAlpha(1);
        const std::vector<uint32_t> pixels(64, 0xFFFFFFFFu);
        page = TexturePage_CreateFromData(8, 8, reinterpret_cast<const uint8_t*>(pixels.data()), 256);
        // On the 8 × 8 page the crop starts at (2, 4) and is 4 × 2; it belongs to an image of 8 ×
        // 4, lying at (1, 1) inside it. Most of the numbers differ so that swapped fields show.
        entry = TexturePageEntry{2, 4, 4, 2, 1, 1, 4, 2, 8, 4, int16_t(page)};
    }
    void TearDown() override
    {
        // The registry must not keep the address of an entry that dies with the fixture. This also
        // runs after tests that never registered it, or that have already removed it.
        TextureEntry_Unregister(&entry);
        VertexBuilder_Flush();
        TexturePage_FreeAll();
        Texture_SetGlobalScale(1);
        gfxtest::ResetGraphicsState();
        BuiltinFixture::TearDown();
    }

    // A result that is no array gives an empty list, so the comparison fails plainly instead of
    // reading through a wrong kind of value.
    std::vector<double> Numbers(Value v)
    {
        std::vector<double> out;
        if (KindOf(v) != KIND_ARRAY || !v.v.pArray) return out;
        for (int32_t i = 0; i < v.v.pArray->length; ++i) out.push_back(RValue_ToReal(&v.v.pArray->items[i]));
        return out;
    }

    // Hands the entry over as a pointer value, the form in which a built-in receives a texture
    // that is no page id.
    Value EntryValue() { return Value(RValue_Ptr(&entry)); }

    int page = -1;
    TexturePageEntry entry{};
};

// A registered entry yields left 2 / 8, top 4 / 8, right (2 + 4) / 8 and bottom (4 + 2) / 8, then
// its offset (1, 1) and the crop's share of the full image, 4 / 8 and 2 / 4. A page id, an unknown
// number and an unregistered pointer all yield the whole-texture fallback.
TEST_F(TextureBuiltins, UVsOfRegisteredEntriesOnly)
{
    const std::vector<double> fallback = {0, 0, 1, 1, 0, 0, 1, 1};
    EXPECT_EQ(Numbers(Call("texture_get_uvs", {N(page)})), fallback);
    EXPECT_EQ(Numbers(Call("texture_get_uvs", {EntryValue()})), fallback);
    EXPECT_EQ(Numbers(Call("texture_get_uvs", {N(5000000)})), fallback);
    TextureEntry_Register(&entry);
    EXPECT_EQ(Numbers(Call("texture_get_uvs", {EntryValue()})),
              (std::vector<double>{2.0 / 8, 4.0 / 8, 6.0 / 8, 6.0 / 8, 1, 1, 4.0 / 8, 2.0 / 4}));
    TextureEntry_Unregister(&entry);
    EXPECT_EQ(Numbers(Call("texture_get_uvs", {EntryValue()})), fallback);
}

TEST_F(TextureBuiltins, GlobalScaleTakesPowersOfTwoOnly)
{
    for (int ok : {1, 2, 8}) EXPECT_EQ(Error("texture_global_scale", {N(ok)}), "") << ok;
    EXPECT_EQ(Texture_GetGlobalScale(), 8);
    // 0 is the value to watch: the usual n & (n - 1) test for a power of two accepts it, so it has
    // to be refused separately.
    for (int bad : {3, 0, -2})
        EXPECT_EQ(Error("texture_global_scale", {N(bad)}),
                  "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)")
            << bad;
}

// -1 means no texture and is accepted, while other numbers must name an existing page. A pointer
// counts only while it is registered: the same entry is refused before and again after, although
// the object itself is still there.
TEST_F(TextureBuiltins, PrimitiveTextureMustBeAPageOrALiveEntry)
{
    const std::string illegal = "Illegal texture supplied.";
    EXPECT_EQ(Error("draw_primitive_begin_texture", {N(4), N(5)}), illegal);
    EXPECT_EQ(Error("draw_primitive_begin_texture", {N(4), N(5000000)}), illegal);
    EXPECT_EQ(Error("draw_primitive_begin_texture", {N(4), EntryValue()}), illegal);
    EXPECT_EQ(Error("draw_primitive_begin_texture", {N(4), N(page)}), "");
    EXPECT_EQ(Error("draw_primitive_begin_texture", {N(4), N(-1)}), "");
    TextureEntry_Register(&entry);
    EXPECT_EQ(Error("draw_primitive_begin_texture", {N(4), EntryValue()}), "");
    TextureEntry_Unregister(&entry);
    EXPECT_EQ(Error("draw_primitive_begin_texture", {N(4), EntryValue()}), illegal);
}

TEST_F(TextureBuiltins, MissingArgumentsReadAsUndefined)
{
    // Five arguments are passed, so the sixth reads as undefined. The message counts arguments
    // from 1, which makes it argument 6 and not 5.
    EXPECT_EQ(Error("draw_roundrect_ext", {N(0), N(0), N(10), N(10), N(4)}),
              "draw_roundrect_ext argument 6 incorrect type (undefined) expecting a Number (QBGF)");
    EXPECT_EQ(Error("draw_roundrect_ext", {N(0), N(0), N(10), N(10), N(4), N(4), N(0)}), "");
}

TEST_F(TextureBuiltins, StateBuiltinsRoundTrip)
{
    Call("draw_set_colour", {N(0x123456)});
    // An alpha of 2 is out of range and reads back as 1, so it is clamped rather than refused.
    Call("draw_set_alpha", {N(2)});
    EXPECT_EQ(Real("draw_get_colour"), 0x123456);
    EXPECT_EQ(Real("draw_get_alpha"), 1);
    // 63 is lowered to 60, the multiple of 4 below it.
    Call("draw_set_circle_precision", {N(63)});
    EXPECT_EQ(Real("draw_get_circle_precision"), 60);
    // The precision is global, so its starting value is put back for later tests.
    Draw_InitCirclePrecision();
}

class UserPrimitive : public gfxtest::DrawCaptureTest {
protected:
    void SetUp() override
    {
        DrawCaptureTest::SetUp();
        Draw_SetColour(0xFFFFFF);
        Draw_SetAlpha(1);
    }
    void TearDown() override
    {
        // Vertices still in the batch may use a page's texture, so they go out before the pages
        // do.
        VertexBuilder_Flush();
        TexturePage_FreeAll();
        DrawCaptureTest::TearDown();
    }
};

TEST_F(UserPrimitive, CountsDecideWhatIsSubmitted)
{
    struct Case {
        int kind, vertices;
        size_t drawn;
    };
    // A list of 2 is no triangle; a store keeps at most 1001 vertices.
    const Case cases[] = {{4, 2, 0}, {4, 3, 3}, {1, 1002, 1001}, {3, 1, 0}, {7, 5, 0}};
    for (const Case& c : cases) {
        // A texture argument is either a small number or an entry's address in the same pointer;
        // -1 cast this way means no texture.
        Draw_PrimitiveBegin(c.kind, reinterpret_cast<const void*>(intptr_t(-1)));
        for (int i = 0; i < c.vertices; ++i) Draw_Vertex(float(i), 0);
        Draw_PrimitiveEnd();
        size_t drawn = 0;
        // Summed over all calls, so the result does not depend on how the vertices are split into
        // draws.
        for (const DrawnCall& call : Drawn()) drawn += call.vertices.size();
        EXPECT_EQ(drawn, c.drawn) << c.kind << " " << c.vertices;
    }
}

// Without a texture the vertices go untextured, as the other primitives do; a shader of the
// game's reads the texture coordinates, so under one they keep them.
TEST_F(UserPrimitive, AnUntexturedOneKeepsItsCoordinatesOnlyForAShaderOfTheGame)
{
    CShader shader;
    struct Reset {
        // Clears the global shader pointer even when an assertion ends the test early. Declared
        // after the shader, this object is destroyed first, so the pointer never outlives what it
        // points to.
        ~Reset() { Shader_SetPending(nullptr); }
    } reset;
    for (const bool underShader : {false, true}) {
        SCOPED_TRACE(underShader);
        Shader_SetPending(underShader ? &shader : nullptr);
        Draw_PrimitiveBegin(3, reinterpret_cast<const void*>(intptr_t(-1)));
        Draw_Vertex(1, 2);
        Draw_VertexTextureColour(5, 6, 0.25f, 0.75f, 0x0000FF, 0.5f);
        Draw_PrimitiveEnd();
        VertexBuilder_Flush();
        ASSERT_EQ(capture.Draws().size(), 1u);
        // Three position floats and a four-byte colour make 16 bytes; two texture coordinates add
        // 8 more for 24.
        EXPECT_EQ(capture.Draws()[0].stride, underShader ? 24u : 16u);
        const std::vector<DrawnCall> calls = Drawn();
        ASSERT_EQ(calls[0].vertices.size(), 2u);
        const DrawnVertex& second = calls[0].vertices[1];
        EXPECT_FLOAT_EQ(calls[0].vertices[0].x, 1.0f);
        EXPECT_FLOAT_EQ(calls[0].vertices[0].y, 2.0f);
        // Draw_Vertex takes no colour, so it uses the current one: white at full alpha from SetUp.
        EXPECT_EQ(calls[0].vertices[0].colour, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(second.x, 5.0f);
        EXPECT_FLOAT_EQ(second.y, 6.0f);
        // Half alpha is 127.5 and is cut to 0x7F, not rounded up to 0x80.
        EXPECT_EQ(second.colour, 0x7F0000FFu);
        // The 16-byte form has no room for coordinates, so v is compared only under the shader.
        if (underShader) {
            EXPECT_FLOAT_EQ(second.v, 0.75f);
        }
    }
}

TEST_F(UserPrimitive, EntryCoordinatesMapOntoTheCroppedImage)
{
    const std::vector<uint32_t> pixels(64, 0xFFFFFFFFu);
    const int page = TexturePage_CreateFromData(8, 8, reinterpret_cast<const uint8_t*>(pixels.data()), 256);
    // A crop of 4 × 2 at (2, 4) with no offset and a full size equal to the crop, so the
    // coordinates 0 to 1 span exactly the crop.
    TexturePageEntry entry{2, 4, 4, 2, 0, 0, 4, 2, 4, 2, int16_t(page)};
    // Registered only around the primitive, as a live entry must be; it is a local, so it has to
    // be removed before the test returns.
    TextureEntry_Register(&entry);
    Draw_PrimitiveBegin(4, &entry);
    Draw_VertexTexture(0, 0, 0, 0);
    Draw_VertexTexture(1, 0, 1, 0);
    Draw_VertexTextureColour(1, 1, 1, 1, 0x0000FF, 0.5f);
    Draw_PrimitiveEnd();
    TextureEntry_Unregister(&entry);
    const std::vector<DrawnCall> calls = Drawn();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].vertices.size(), 3u);
    // A coordinate of 0 maps to the crop's start, 2 / 8 and 4 / 8. A coordinate of 1 maps to its
    // end, (2 + 4) / 8 and (4 + 2) / 8, and not to the edge of the page.
    EXPECT_FLOAT_EQ(calls[0].vertices[0].u, 2.0f / 8);
    EXPECT_FLOAT_EQ(calls[0].vertices[0].v, 4.0f / 8);
    EXPECT_FLOAT_EQ(calls[0].vertices[2].u, 6.0f / 8);
    EXPECT_FLOAT_EQ(calls[0].vertices[2].v, 6.0f / 8);
    EXPECT_EQ(calls[0].vertices[2].colour, 0x7F0000FFu);
    // Positions are stored without the primitive offset.
    EXPECT_FLOAT_EQ(calls[0].vertices[1].x, 1.0f);
}

}  // namespace
