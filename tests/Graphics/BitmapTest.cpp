// Main-memory images: CBitmap32's operations, TBitmap conversions and the decoders.
#include "runner/Graphics/Bitmap32.h"
#include "runner/Graphics/Image_Codecs.h"
#include "runner/Graphics/Texture_PNG.h"
#include "runner/Graphics/Texture_PageFormat.h"
#include "tests/Graphics/ImageFixtures.h"
#include "tests/Graphics/PngFixture.h"
#include "tests/TestSupport/CaptureConsole.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the image code on tiny pictures made in memory, comparing 32-bit texels whose top byte is
// alpha. Rgb24 feeds the CBitmap32 conversions with 24-bit bitmaps, copying the low three bytes of
// each colour and stepping rows by the pitch that Lock reports. Compressed input comes from the
// fixture encoders, and JpegOfSize alters one such file to claim another size. Decoders report
// width and height through pointers and answer empty or null on failure. The size-limit test also
// swaps the global release log to read the messages.
std::unique_ptr<TBitmap> Rgb24(int w, int h, const std::vector<uint32_t>& colours)
{
    auto b = std::make_unique<TBitmap>();
    b->SetFormat(BITMAP_FORMAT_24);
    b->SetWidth(w);
    b->SetHeight(h);
    uint8_t* row = nullptr;
    int pitch = 0;
    uint8_t* first = b->Lock(0, &row, &pitch);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(first + size_t(y) * pitch + x * 3, &colours[size_t(y) * w + x], 3);
    return b;
}

TEST(Bitmap32, SizesBelowOneBecomeOneAndTheColourIsOpaque)
{
    // Width and height are raised to 1 separately, for zero as well as for a negative size.
    const CBitmap32 b(0, -5, 0x0000FF);
    ASSERT_EQ(b.GetWidth(), 1);
    ASSERT_EQ(b.GetHeight(), 1);
    // The colour's low byte ends up in bits 16 to 23 and alpha is filled in: 0x0000FF becomes
    // 0xFFFF0000.
    EXPECT_EQ(b.GetPixels()[0], 0xFFFF0000u);
}

TEST(Bitmap32, OpaqueBoundsOfATransparentImageAreInverted)
{
    // Twelve texels for 4 x 3, white but with alpha 0, so the bounds must come from alpha and not
    // from colour.
    const std::vector<uint32_t> clear(12, 0x00FFFFFF);
    const BitmapBounds b = CBitmap32(4, 3, clear.data()).GetOpaqueBounds();
    // With nothing opaque, left and top stay at the last column and row (3 and 2) and right and
    // bottom at 0. Left greater than right therefore means "no opaque pixel".
    EXPECT_EQ(b.left, 3);
    EXPECT_EQ(b.top, 2);
    EXPECT_EQ(b.right, 0);
    EXPECT_EQ(b.bottom, 0);
    // A default bitmap has no pixels, and its bounds are zeros instead of inverted.
    const BitmapBounds none = CBitmap32().GetOpaqueBounds();
    EXPECT_EQ(none.left + none.top + none.right + none.bottom, 0);
}

TEST(Bitmap32, BackgroundRemovalClearsTheKeyAndBorrowsANeighboursColour)
{
    constexpr uint32_t K = 0x00FF00FF, A = 0x00112233, B = 0x00445566;
    // The key is the first pixel of the last row.
    const auto t = Rgb24(3, 2, {K, A, K, K, B, B});
    // The flags after the bitmap are background removal, smoothing, and keeping the alpha already
    // stored in the source.
    const CBitmap32 b(t.get(), true, false, false);
    ASSERT_TRUE(b.IsValid());
    const uint32_t* p = b.GetPixels();
    // Key pixels get alpha 0 and a neighbour's colour. Pixel 2 touches A on its left and B below
    // and takes A; pixel 3 has the key above it and takes B from its right. Pixels that are not
    // the key keep their colour and become opaque.
    const uint32_t want[6] = {A, 0xFF000000u | A, A, B, 0xFF000000u | B, 0xFF000000u | B};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p[i], want[i]) << i;
    // Without removal the same bitmap is opaque throughout.
    const CBitmap32 opaque(t.get(), false, false, false);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(opaque.GetPixels()[i] >> 24, 255u) << i;
}

TEST(Bitmap32, SmoothingTakes32OfAlphaPerTransparentNeighbour)
{
    constexpr uint32_t K = 0x000000FF, A = 0x00808080;
    // With one row, the first pixel is also the first of the last row, so K is the key.
    const auto t = Rgb24(3, 1, {K, A, A});
    const CBitmap32 b(t.get(), true, true, false);
    EXPECT_EQ(b.GetPixels()[0] >> 24, 0u);
    // One transparent neighbour, so 255 - 32 = 223. The last pixel touches just this partly faded
    // one, which does not count as transparent, and stays at 255.
    EXPECT_EQ(b.GetPixels()[1] >> 24, 255u - 32);
    EXPECT_EQ(b.GetPixels()[2] >> 24, 255u);
}

TEST(Bitmap32, ResizeRegionAndMask)
{
    const uint32_t pixels[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
    CBitmap32 b(2, 2, pixels);
    // Asking for the present size returns null and leaves the pixels as they were, so null here
    // does not mean failure.
    EXPECT_EQ(b.Resize(2, 2), nullptr);
    EXPECT_EQ(b.GetPixels()[3], 0xFF000004u);
    ASSERT_NE(b.Resize(4, 1), nullptr);
    // Resizing picks the nearest source pixel without blending: columns 0 to 3 read source columns
    // 0, 0, 1, 1, and the single row reads source row 0.
    const uint32_t wide[4] = {0xFF000001, 0xFF000001, 0xFF000002, 0xFF000002};
    EXPECT_EQ(std::memcmp(b.GetPixels(), wide, sizeof wide), 0);

    // Columns 3 and 4 are wanted but the image ends at 3. A region that does not fit is refused,
    // not clipped.
    EXPECT_FALSE(CBitmap32::FromRegion(b, 3, 0, 2, 1).IsValid());
    // Starts at 2 with width 2, ending exactly at the image's width of 4, which is still accepted.
    const CBitmap32 part = CBitmap32::FromRegion(b, 2, 0, 2, 1);
    ASSERT_TRUE(part.IsValid());
    EXPECT_EQ(part.GetPixels()[0], 0xFF000002u);

    // Both mask pixels have alpha 0xFF, so the 0x30 expected below can come only from the mask's
    // colour.
    const uint32_t mask[2] = {0xFF303030, 0xFFFFFFFF};
    b.ApplyAlphaMask(CBitmap32(2, 1, mask));
    EXPECT_EQ(b.GetPixels()[0] >> 24, 0x30u);
    EXPECT_EQ(b.GetPixels()[1] >> 24, 0xFFu);
    EXPECT_EQ(b.GetPixels()[2] >> 24, 0xFFu);  // past the mask
}

TEST(Bitmap32, LoaderFramesRoundTripThroughTBitmap)
{
    // Half, zero and full alpha. The middle texel also has a colour, which must survive although
    // it is invisible.
    const uint32_t pixels[3] = {0x80000001, 0x00000002, 0xFF000003};
    const auto loader = BitmapLoader::FromPixels(pixels, 3, 1);
    EXPECT_EQ(loader->GetFrameCount(), 1);
    // Loader pixels form a single frame, so index 1 is already out of range and gives null.
    EXPECT_EQ(loader->GetFrame(1), nullptr);
    const std::unique_ptr<TBitmap> frame = loader->GetFrame(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetWidth(), 3);
    // Keeping alpha makes the round trip exact; the whole texels are compared, not just their
    // colours.
    const CBitmap32 kept(frame.get(), false, false, true);
    ASSERT_TRUE(kept.IsValid());
    EXPECT_EQ(std::memcmp(kept.GetPixels(), pixels, sizeof pixels), 0);
    // Formats other than 24 and 32 bits give an invalid bitmap.
    TBitmap eight;
    eight.SetFormat(3);
    eight.SetWidth(2);
    eight.SetHeight(2);
    eight.Lock(0, nullptr, nullptr);
    EXPECT_FALSE(CBitmap32(&eight, false, false, false).IsValid());
    // The path that keeps alpha has to refuse the format as well.
    EXPECT_FALSE(CBitmap32(&eight, false, false, true).IsValid());
}

TEST(ImageCodecs, GifTransparencyFollowsBitZeroOfTheControlBlock)
{
    const std::vector<uint8_t> indices = {1, 2, 3, 0};
    struct Case {
        // The control value given to the fixture; of the three, just 1 leads to a transparent
        // first pixel.
        int control;
        uint32_t firstAlpha;
    } cases[] = {{-1, 255}, {0, 255}, {1, 0}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = imagetest::Gif(2, 2, 2, 2, indices, c.control);
        int w = 0, h = 0;
        const std::vector<uint32_t> p = ReadGIF(file.data(), file.size(), &w, &h);
        ASSERT_EQ(p.size(), 4u) << c.control;
        EXPECT_EQ(w, 2);
        // A transparent pixel keeps its palette colour and loses only its alpha.
        EXPECT_EQ(p[0] & 0xFFFFFF, 0x0000FFu);
        EXPECT_EQ(p[0] >> 24, c.firstAlpha) << c.control;
        // Indices 2 and 3 stay opaque in all three cases, so transparency applies to one index and
        // not to the whole image.
        EXPECT_EQ(p[1], 0xFF00FF00u);
        EXPECT_EQ(p[2], 0xFFFF0000u);
    }
}

TEST(ImageCodecs, InterlacedGifRowsLandInTheirPlaces)
{
    // Rows in display order, one pixel each. An interlaced file stores them as 0, 8, 4, 2, 6, 1,
    // 3, 5, 7, 9, so a decoder ignoring this would put row 8's value 2 at row 1, where 1 is
    // expected.
    const std::vector<uint8_t> rows = {0, 1, 2, 3, 1, 2, 3, 0, 2, 3};
    const std::vector<uint8_t> file = imagetest::Gif(1, 10, 1, 10, rows, -1, true);
    int w = 0, h = 0;
    const std::vector<uint32_t> p = ReadGIF(file.data(), file.size(), &w, &h);
    ASSERT_EQ(p.size(), 10u);
    const uint32_t colours[4] = {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    for (size_t y = 0; y < 10; ++y) EXPECT_EQ(p[y], colours[rows[y]]) << y;
}

TEST(ImageCodecs, GifRasterLargerThanTheScreenIsClipped)
{
    std::vector<uint8_t> indices(16, 2);
    // The screen is 2 x 1 and the raster 4 x 4, so just the first two of its 16 pixels have a
    // place in the result.
    const std::vector<uint8_t> file = imagetest::Gif(2, 1, 4, 4, indices, -1);
    int w = 0, h = 0;
    const std::vector<uint32_t> p = ReadGIF(file.data(), file.size(), &w, &h);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1], 0xFF00FF00u);
    // Cuts the file to nothing, to the six-byte signature, and to half its length.
    for (size_t cut : {size_t(0), size_t(6), file.size() / 2}) {
        EXPECT_TRUE(ReadGIF(file.data(), cut, &w, &h).empty()) << cut;
        // The successful read above left 2 here, so 0 shows that a failed read resets the size.
        EXPECT_EQ(w, 0);
    }
}

TEST(ImageCodecs, GreyJpegDecodesToOpaqueGreyAndDamageAnswersNothing)
{
    const std::vector<uint8_t> file = imagetest::GreyJpeg(8, 4, 0x80);
    int w = 0, h = 0;
    const std::vector<uint32_t> p = ReadJPEG(file.data(), file.size(), &w, &h);
    ASSERT_EQ(p.size(), 32u);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    for (uint32_t texel : p) {
        EXPECT_EQ(texel >> 24, 255u);
        // Red, green and blue must be equal for the pixel to be grey; the order of the channels
        // does not matter here.
        EXPECT_EQ(texel & 0xFF, (texel >> 8) & 0xFF);
        EXPECT_EQ(texel & 0xFF, (texel >> 16) & 0xFF);
        // JPEG is lossy, so the level may differ slightly from the one encoded.
        EXPECT_NEAR(int(texel & 0xFF), 0x80, 2);
    }
    // Begins with a valid start marker, so the decoder gets past the first two bytes before it
    // meets the damage.
    const uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3};
    EXPECT_TRUE(ReadJPEG(junk, sizeof junk, &w, &h).empty());
    EXPECT_TRUE(ReadJPEG(file.data(), 20, &w, &h).empty());
    EXPECT_EQ(w, 0);
}

// Changes only the size in the frame header; the compressed data still describes 8 x 8 pixels. The
// result suits checks made before decoding. Sides must fit in 16 bits, as larger ones lose their
// upper bits.
std::vector<uint8_t> JpegOfSize(int w, int h)
{
    std::vector<uint8_t> jpeg = imagetest::GreyJpeg(8, 8, 0x80);
    // The frame header: marker, length, precision, height, width (big-endian).
    for (size_t at = 0; at + 9 < jpeg.size(); ++at) {
        // 0xFF 0xC0 marks the baseline frame header. The size starts 5 bytes in, after marker (2),
        // length (2) and precision (1), and the loop bound keeps the four bytes written within the
        // file.
        if (jpeg[at] != 0xFF || jpeg[at + 1] != 0xC0) continue;
        const uint8_t sides[4] = {uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w)};
        std::memcpy(&jpeg[at + 5], sides, 4);
        break;
    }
    return jpeg;
}

TEST(ImageCodecs, EveryDecoderRefusesAnImagePastTheByteLimitFromTheHeader)
{
    // The widest side and one row more than the decoded bytes allow: a few bytes of header each.
    const int wide = int(IMAGE_MAX_SIDE), high = int(IMAGE_MAX_BYTES / 4 / IMAGE_MAX_SIDE) + 1;
    // One bit per pixel needs wide / 8 bytes a row, keeping the source far smaller than the
    // decoded image would be.
    const pngtest::Image zeros{wide, high, PNG_COLOR_TYPE_GRAY, 1, std::vector<uint8_t>(size_t(wide / 8) * high), {}, {}};
    const std::vector<uint8_t> png = pngtest::Encode(zeros);
    const std::vector<uint8_t> page = {'f', 'i', 'o', 'q', uint8_t(wide), uint8_t(wide >> 8), uint8_t(high),
                                       uint8_t(high >> 8), 0, 0, 0, 0};
    using Reads = bool (*)(const std::vector<uint8_t>&);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Reads reads;
        int lines;  // the refusal's lines: the header alone says nothing
    };
    // Static, because a lambda that captures nothing can still reach them, and only such lambdas
    // convert to the plain function pointer in Case.
    static int w, h;
    const Case cases[] = {
        {"PNG header", png, [](const auto& b) { return PNG_ReadHeader(b.data(), b.size(), &w, &h); }, 0},
        {"PNG", png,
         [](const auto& b) {
             // The result is reduced to a yes or no before ReleasePNG, so the pointer is not used
             // after the release.
             const bool read = DecodePNG(b.data(), b.size(), &w, &h, false) != nullptr;
             ReleasePNG();
             return read;
         },
         1},
        {"Texture page", page, [](const auto& b) { return DecodePage(b.data(), b.size(), &w, &h) != nullptr; }, 1},
        {"GIF", imagetest::Gif(wide, high, 1, 1, {0}, -1),
         [](const auto& b) { return !ReadGIF(b.data(), b.size(), &w, &h).empty(); }, 1},
        {"JPEG", JpegOfSize(wide, high), [](const auto& b) { return !ReadJPEG(b.data(), b.size(), &w, &h).empty(); },
         1},
    };
    CaptureConsole console;
    tagIConsole* saved = g_ReleaseLog;
    g_ReleaseLog = &console;
    ASSERT_FALSE(png.empty());
    // The case's name is put in front of this text, so the names in the table must match the words
    // that the decoders log.
    const std::string refusal = std::string(" image of ") + std::to_string(wide) + " x " + std::to_string(high) +
                                " refused: more than " + std::to_string(IMAGE_MAX_BYTES) + " bytes decoded\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has to be judged on its own output, without the lines of the one before.
        console.text.clear();
        EXPECT_FALSE(c.reads(c.bytes));
        // An exact comparison: a second message, or one from the header-only case, would fail too.
        EXPECT_EQ(console.text, c.lines ? c.name + refusal : "");
    }
    // The largest square that fits still reads.
    const pngtest::Image square{4096, 4096, PNG_COLOR_TYPE_GRAY, 1, std::vector<uint8_t>(size_t(4096 / 8) * 4096), {}, {}};
    const std::vector<uint8_t> fits = pngtest::Encode(square);
    EXPECT_TRUE(PNG_ReadHeader(fits.data(), fits.size(), &w, &h));
    // The widest side within the limit still reads.
    const std::vector<uint8_t> row = pngtest::EncodeTexels(wide, 1, std::vector<uint32_t>(size_t(wide)));
    EXPECT_TRUE(PNG_ReadHeader(row.data(), row.size(), &w, &h));
    EXPECT_EQ(w, wide);
    // The capturing console is a local object, so the log must stop pointing at it before the test
    // ends.
    g_ReleaseLog = saved;
}

}  // namespace
