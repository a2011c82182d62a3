// Surface texels on the headless device: reads, bitmaps, copies, and the buffer and GIF reads.
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Function/Function_Gif.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Image_Codecs.h"
#include "runner/Graphics/TBitmap.h"
#include "runner/Support/Support_Buffer.h"
#include "tests/Function/MiscTestUtil.h"
#include "tests/Graphics/SurfaceFixture.h"

#include <cstring>

namespace {

using SurfacePixels = gfxtest::SurfaceTest;

// Checks that texels survive each way in and out of a surface: single reads, drawing, bitmaps,
// copies, buffers and GIF frames. Each test fills small surfaces with one flat colour, runs one
// operation, then samples a texel inside the affected area and often one just outside it. Texels
// are packed as 0xAABBGGRR, so red sits in the lowest byte.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000;

TEST_F(SurfacePixels, GetPixelReadsTheTexelOrZeroOutside)
{
    const int32_t id = Filled(4, 4, kRed);
    // The extended read returns all 32 bits, 0xFF0000FF or 4278190335; the plain read drops alpha
    // and leaves 0x0000FF, which is 255.
    EXPECT_EQ(Call("surface_getpixel_ext", {double(id), 1, 1}), 4278190335.0);
    EXPECT_EQ(Call("surface_getpixel", {double(id), 1, 1}), 255);
    // On a surface 4 wide and high, valid positions are 0 to 3, so -1 and 4 are the nearest misses
    // on either side.
    for (double at : {-1.0, 4.0, 100.0}) {
        EXPECT_EQ(Call("surface_getpixel", {double(id), at, 0}), 0) << at;
        EXPECT_EQ(Call("surface_getpixel_ext", {double(id), 0, at}), 0) << at;
    }
}

TEST_F(SurfacePixels, DrawingIntoATargetLandsInTheSurface)
{
    const int32_t id = Filled(8, 8, 0);
    ASSERT_TRUE(Surface_SetTarget(id));
    Draw_SetColour(0x00FF00);
    Draw_SetAlpha(1);
    Draw_Rectangle(0, 0, 3, 3, false);
    ASSERT_TRUE(Surface_ResetTarget());
    // Colour 0x00FF00 at alpha 1 is stored as 0xFF00FF00; (6, 6) lies outside the rectangle and
    // keeps the zero fill.
    EXPECT_EQ(Call("surface_getpixel_ext", {double(id), 1, 1}), double(kGreen));
    EXPECT_EQ(Call("surface_getpixel_ext", {double(id), 6, 6}), 0);
}

TEST_F(SurfacePixels, CopyToBitmapOutsideTheSurfaceLogsAndPlacesTheInsidePart)
{
    const int32_t id = Filled(2, 2, kRed);
    // The region starts two texels before the surface, so surface texel (0, 0) lands at (2, 2) in
    // the bitmap and the uncovered texels stay 0.
    const std::unique_ptr<TBitmap> b = Surface_CopyToBitmap(id, -2, -2, 4, 4);
    ASSERT_TRUE(b);
    EXPECT_NE(log.text.find("Trying to grab data from outside surface bounds: x = -2, y = -2, w = 4, h = 4\n"),
              std::string::npos);
    EXPECT_EQ(b->GetWidth(), 4);
    EXPECT_EQ(b->GetHeight(), 4);
    EXPECT_EQ(b->GetFormat(), BITMAP_FORMAT_32);
    const auto* texels = reinterpret_cast<const uint32_t*>(b->Bits());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(texels[y * 4 + x], x >= 2 && y >= 2 ? kRed : 0u) << x << "," << y;
    // Emptied so that the next check sees only what the fully inside copy logs, which is nothing.
    log.text.clear();
    EXPECT_TRUE(Surface_CopyToBitmap(id, 0, 0, 2, 2));
    EXPECT_EQ(log.text, "");
    // An unknown id and an enormous region both give a null bitmap.
    EXPECT_FALSE(Surface_CopyToBitmap(id + 100, 0, 0, 2, 2));
    EXPECT_FALSE(Surface_CopyToBitmap(id, 0, 0, 100000, 100000));
}

TEST_F(SurfacePixels, CopiesBetweenAndWithinSurfaces)
{
    const int32_t from = Filled(4, 4, kBlue);
    const int32_t to = Filled(8, 8, kRed);
    Call("surface_copy", {double(to), 4, 4, double(from)});
    // The 4 by 4 source covers 4 to 7 on both axes, so (5, 5) turns blue and (3, 3) stays red.
    EXPECT_EQ(Call("surface_getpixel_ext", {double(to), 5, 5}), double(kBlue));
    EXPECT_EQ(Call("surface_getpixel_ext", {double(to), 3, 3}), double(kRed));
    // Within one surface: the blue corner copied to the top left.
    Call("surface_copy_part", {double(to), 0, 0, double(to), 4, 4, 2, 2});
    // The 2 by 2 part ends at (1, 1), so (2, 2) is the first texel on the diagonal left untouched.
    EXPECT_EQ(Call("surface_getpixel_ext", {double(to), 1, 1}), double(kBlue));
    EXPECT_EQ(Call("surface_getpixel_ext", {double(to), 2, 2}), double(kRed));
    // A part reaching far past the surface copies what lies inside it.
    Call("surface_copy_part", {double(to), 6, 0, double(to), 4, 4, 100000, 100000});
    // Only columns 6 and 7 remain to the right of the destination, so (7, 0) is written and (5, 0)
    // is not.
    EXPECT_EQ(Call("surface_getpixel_ext", {double(to), 7, 0}), double(kBlue));
    EXPECT_EQ(Call("surface_getpixel_ext", {double(to), 5, 0}), double(kRed));
    // The copies leave no target entry behind, so the caller's target stack stays balanced.
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(Raised("surface_copy", {double(to), 0, 0, double(to + 100)}), "Trying to use non-existing surface.");
}

TEST_F(SurfacePixels, BufferGetAndSetSurfaceCarryTheTexels)
{
    const int32_t id = Filled(2, 2, kRed);
    // Four texels of 4 bytes written from offset 4 end at byte 20, which fits in the 32.
    const int32_t buffer = Buffer_Create(32, 0, 1);
    ASSERT_GE(buffer, 0);
    Call("buffer_get_surface", {double(buffer), double(id), 4});
    IBuffer* b = Buffer_Get(buffer);
    uint32_t words[5];
    std::memcpy(words, b->Data(), sizeof words);
    // The word before the offset must be left alone; the texels follow in words 1 to 4.
    EXPECT_EQ(words[0], 0u);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(words[i], kRed) << i;
    // Word 1 is texel (0, 0), so word 2 is (1, 0), the one read back below.
    words[2] = kGreen;
    std::memcpy(b->Data(), words, sizeof words);
    Call("buffer_set_surface", {double(buffer), double(id), 4});
    EXPECT_EQ(Call("surface_getpixel_ext", {double(id), 1, 0}), double(kGreen));
    EXPECT_EQ(Raised("buffer_get_surface", {double(buffer), double(id + 100), 0}), "surface does not exist " + std::to_string(id + 100));
    Buffer_FreeAll();
}

TEST_F(SurfacePixels, GifAddSurfaceReadsTheSurface)
{
    const int32_t id = Filled(3, 2, kRed);
    // The fixture adds only surface rows to the function table, so the other built-ins have to be
    // registered before they are called.
    const MiscGroupRegistered misc;
    const double gif = NumberOfValue(CallBuiltin("gif_open", {Real(3), Real(2)}));
    // Quality 0: the fixed palette, which small frames may use.
    EXPECT_EQ(NumberOfValue(CallBuiltin("gif_add_surface", {Real(gif), Real(id), Real(0), Real(0), Real(0), Real(0)})), 0);
    const double buffer = NumberOfValue(CallBuiltin("gif_save_buffer", {Real(gif)}));
    const IBuffer* b = Buffer_Get(int32_t(buffer));
    ASSERT_TRUE(b);
    int w = 0, h = 0;
    const std::vector<uint32_t> texels = ReadGIF(b->Data(), size_t(b->UsedSize()), &w, &h);
    // A 3 by 2 frame decodes to 6 texels. In 0xFF1F0FEF the low byte EF is red 239, then 0F is
    // green 15 and 1F is blue 31.
    ASSERT_EQ(texels.size(), 6u);
    // Red is the fixed palette's (239, 15, 31).
    for (uint32_t t : texels) EXPECT_EQ(t, 0xFF1F0FEFu) << std::hex << t;
    // A missing surface is reported here by a negative result.
    EXPECT_LT(NumberOfValue(CallBuiltin("gif_add_surface", {Real(gif), Real(id + 100), Real(0)})), 0);
    Gif_FreeAll();
    Buffer_FreeAll();
}

}  // namespace
