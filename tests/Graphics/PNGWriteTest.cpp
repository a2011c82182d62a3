// PNG files written into the save area, read back with libpng; and the colour helpers the
// drawing built-ins share with it.
#include <png.h>

#include <string>
#include <vector>

#include "runner/Graphics/Colour.h"
#include "runner/Graphics/Image_PNGWrite.h"
#include "tests/Graphics/PngFixture.h"
#include "tests/IO/SandboxFixture.h"

namespace {

// 0xAABBGGRR texels of a PNG file; empty when libpng cannot read it.

const uint8_t* Bytes(const std::vector<uint32_t>& texels) { return reinterpret_cast<const uint8_t*>(texels.data()); }

using PNGWrite = SandboxFixture;

TEST_F(PNGWrite, WritesRGBARowsTopDownInTheSaveArea)
{
    const std::vector<uint32_t> red = {0xFF0000FFu};
    ASSERT_TRUE(write_png_file("red.png", Bytes(red), 1, 1));
    int w = 0, h = 0;
    EXPECT_EQ(pngtest::DecodeFile(save + "/red.png", &w, &h), red);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);

    // Rows from the top, alpha kept as given.
    const std::vector<uint32_t> grid = {0xFF0000FFu, 0x8000FF00u, 0x00FF0000u, 0xFF123456u, 0xFFFFFFFFu, 0x7F000000u};
    ASSERT_TRUE(write_png_file("grid.png", Bytes(grid), 3, 2));
    EXPECT_EQ(pngtest::DecodeFile(save + "/grid.png", &w, &h), grid);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
}

TEST_F(PNGWrite, NamesResolveIntoTheSaveAreaOrAreRefused)
{
    const std::vector<uint32_t> red = {0xFF0000FFu};
    EXPECT_TRUE(write_png_file("shots/day1/a.png", Bytes(red), 1, 1)) << "missing folders are made";
    EXPECT_TRUE(Exists(save + "/shots/day1/a.png"));
    EXPECT_FALSE(write_png_file("../x.png", Bytes(red), 1, 1));
    EXPECT_FALSE(Exists(root + "/x.png"));
    EXPECT_FALSE(write_png_file("", Bytes(red), 1, 1));
    EXPECT_FALSE(write_png_file(nullptr, Bytes(red), 1, 1));
}

TEST_F(PNGWrite, AFailedEncodeLeavesTheEarlierFileAsItWas)
{
    const std::vector<uint32_t> red = {0xFF0000FFu};
    ASSERT_TRUE(write_png_file("keep.png", Bytes(red), 1, 1));
    const std::optional<std::string> before = Read(save + "/keep.png");
    // Sides past what the library takes fail in the header stage, before any row is read.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {2000000, 1}, {1, 2000000}, {-3, 1}}) {
        log.text.clear();
        EXPECT_FALSE(write_png_file("keep.png", Bytes(red), w, h)) << w << " x " << h;
        EXPECT_EQ(log.text, "[write_png_file] Error during writing header\n") << w << " x " << h;
        EXPECT_EQ(Read(save + "/keep.png"), before) << w << " x " << h;
    }
}

TEST(PNGColourHelpers, MergeRoundsHalvesToEvenAndAlphaClampsBeforeTruncating)
{
    EXPECT_EQ(Colour_Merge(0x0000FF, 0x00FF00, 0.5f), 0x008080u);
    EXPECT_EQ(Colour_Merge(0x0000FF, 0x00FF00, 0.0f), 0x0000FFu);
    EXPECT_EQ(Colour_Merge(0x0000FF, 0x00FF00, 1.0f), 0x00FF00u);
    EXPECT_EQ(Colour_AlphaToByte(1.5f), 255u);
    EXPECT_EQ(Colour_AlphaToByte(0.5f), 127u);
    EXPECT_EQ(Colour_WithAlpha(0x123456, 0x80), 0x80123456u);
}

}  // namespace
