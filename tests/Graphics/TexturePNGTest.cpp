// PNG pages: colour forms, errors, the cached decoder state and down-scaling.
#include "runner/Graphics/Texture_PNG.h"

#include "tests/Graphics/PngFixture.h"
#include "tests/TestSupport/CaptureConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Red is the lowest byte: Rgba(1, 2, 3, 4) is 0x04030201. Alpha is widened before its shift
// because 255 << 24 does not fit a signed int.
uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return r | g << 8 | b << 16 | uint32_t(a) << 24; }

// Redirects the release log for one scope. The member initialiser stores the old console before
// the constructor body replaces it, so the destructor can put it back even when an assertion
// leaves the scope early.
struct LogCapture {
    CaptureConsole console;
    tagIConsole* saved = g_ReleaseLog;
    LogCapture() { g_ReleaseLog = &console; }
    ~LogCapture() { g_ReleaseLog = saved; }
};

class PNGDecode : public ::testing::Test {
protected:
    // The decoder's held image and the scale outlive a test, so both are reset here; a scale left
    // at 4 would shrink pages decoded later with scaling allowed.
    void TearDown() override
    {
        ReleasePNG();
        Texture_SetGlobalScale(1);
    }

    // The texels belong to the decoder's held state, so they are copied before ReleasePNG. The
    // release also makes the next call decode its own data. A failed decode gives an empty vector.
    std::vector<uint32_t> Decode(const std::vector<uint8_t>& png, int* w, int* h, bool allowScaling = false)
    {
        uint32_t* texels = DecodePNG(png.data(), png.size(), w, h, allowScaling);
        std::vector<uint32_t> out;
        if (texels) out.assign(texels, texels + size_t(*w) * *h);
        ReleasePNG();
        return out;
    }
};

struct FormCase {
    const char* name;
    pngtest::Image image;
    std::vector<uint32_t> want;
};

TEST_F(PNGDecode, ColourFormsBecomeRgba)
{
    using pngtest::Image;
    // The one-bit row 0xA0 is 1010 0000 in binary; its first three bits 1, 0, 1 become white,
    // black, white. In the transparent palette the alpha list {128} covers index 0 alone, so index
    // 1 stays opaque, and the pixels {1, 0} list the second colour first.
    const FormCase cases[] = {
        {"rgba", Image{2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}},
         {Rgba(1, 2, 3, 4), Rgba(5, 6, 7, 8)}},
        {"rgb gets opaque alpha", Image{2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, {}, {}},
         {Rgba(1, 2, 3, 255), Rgba(4, 5, 6, 255)}},
        {"grey", Image{2, 1, PNG_COLOR_TYPE_GRAY, 8, {9, 200}, {}, {}},
         {Rgba(9, 9, 9, 255), Rgba(200, 200, 200, 255)}},
        {"grey with alpha", Image{1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {50, 60}, {}, {}}, {Rgba(50, 50, 50, 60)}},
        {"one-bit grey", Image{3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}, {}, {}},
         {Rgba(255, 255, 255, 255), Rgba(0, 0, 0, 255), Rgba(255, 255, 255, 255)}},
        {"palette without transparency", Image{2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{10, 20, 30}, {40, 50, 60}}, {}},
         {Rgba(40, 50, 60, 255), Rgba(10, 20, 30, 255)}},
        {"palette with transparency", Image{2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{10, 20, 30}, {40, 50, 60}}, {128}},
         {Rgba(40, 50, 60, 255), Rgba(10, 20, 30, 128)}},
        {"sixteen-bit channels keep their high byte",
         Image{1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, {}, {}},
         {Rgba(0x12, 0x56, 0x9A, 0xDE)}},
    };
    for (const FormCase& c : cases) {
        const std::vector<uint8_t> png = pngtest::Encode(c.image);
        // An encoder failure stops here, so it is not mistaken for a decoder fault.
        ASSERT_FALSE(png.empty()) << c.name;
        int w = 0, h = 0;
        EXPECT_EQ(Decode(png, &w, &h), c.want) << c.name;
        EXPECT_EQ(w, c.image.width) << c.name;
        EXPECT_EQ(h, c.image.height) << c.name;
    }
}

TEST_F(PNGDecode, BadDataIsLoggedAndGivesNothing)
{
    // A PNG has 8 signature bytes and then 25 for the header chunk, 33 in all. Cutting at 40
    // leaves a whole header and part of the next chunk; cutting at 20 ends inside the header. Both
    // pass the signature check, so they log just the general error.
    const std::vector<uint8_t> good = pngtest::EncodeTexels(2, 2, {1, 2, 3, 4});
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        const char* log;
    } cases[] = {
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "Not a PNG\nReadPNG :: a PNG error occured\n"},
        {"too short for a signature", {0x89, 'P', 'N', 'G'}, "Not a PNG\nReadPNG :: a PNG error occured\n"},
        {"cut after the header", std::vector<uint8_t>(good.begin(), good.begin() + 40),
         "ReadPNG :: a PNG error occured\n"},
        {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 20),
         "ReadPNG :: a PNG error occured\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        int w = 0, h = 0;
        EXPECT_EQ(DecodePNG(c.data.data(), c.data.size(), &w, &h, false), nullptr) << c.name;
        // The sizes went in as 0, so -1 shows that the failed call wrote them.
        EXPECT_EQ(w, -1) << c.name;
        EXPECT_EQ(h, -1) << c.name;
        EXPECT_EQ(log.console.text, c.log) << c.name;
        // A failed decode holds no state: the next one reads its own data.
        int w2 = 0, h2 = 0;
        EXPECT_NE(DecodePNG(good.data(), good.size(), &w2, &h2, false), nullptr) << c.name;
        EXPECT_EQ(w2, 2);
        // Without this release the good image would stay held and answer for the next bad case.
        ReleasePNG();
    }
}

// While an image is held, DecodePNG ignores the data it is given: the second call still returns
// the first image and its width of 1. Callers therefore have to release between two images.
TEST_F(PNGDecode, HeldStateAnswersUntilReleased)
{
    const std::vector<uint8_t> first = pngtest::EncodeTexels(1, 1, {Rgba(1, 1, 1, 1)});
    const std::vector<uint8_t> second = pngtest::EncodeTexels(2, 1, {Rgba(2, 2, 2, 2), Rgba(3, 3, 3, 3)});
    int w = 0, h = 0;
    DecodePNG(first.data(), first.size(), &w, &h, false);
    uint32_t* texels = DecodePNG(second.data(), second.size(), &w, &h, false);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(texels[0], Rgba(1, 1, 1, 1));
    ReleasePNG();
    texels = DecodePNG(second.data(), second.size(), &w, &h, false);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(texels[1], Rgba(3, 3, 3, 3));
}

TEST_F(PNGDecode, HeaderGivesTheSize)
{
    const std::vector<uint8_t> png = pngtest::EncodeTexels(3, 5, std::vector<uint32_t>(15));
    int w = 0, h = 0;
    EXPECT_TRUE(PNG_ReadHeader(png.data(), png.size(), &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 5);
    LogCapture log;
    // Twenty bytes hold a good signature but not the whole header, so this fails without a log
    // line. The next call starts one byte late and breaks the signature, which accounts for the
    // single line expected.
    EXPECT_FALSE(PNG_ReadHeader(png.data(), 20, &w, &h));
    EXPECT_FALSE(PNG_ReadHeader(png.data() + 1, png.size() - 1, &w, &h));
    EXPECT_EQ(log.console.text, "Not a PNG\n");
}

// Each halving uses up a factor of two of the scale and stops once either side is 1. At scale 4,
// 1024 × 512 goes to 512 × 256 and then 256 × 128. At scale 8, 4 × 16 goes to 2 × 8 and 1 × 4 and
// stops there with a factor of two unused. 2 × 1 cannot start, and 3 × 3 drops its odd row and
// column to give 1 × 1.
TEST_F(PNGDecode, ScalingHalvesWhileScaleAndSidesAllow)
{
    struct Case {
        int scale, width, height;
        bool allow;
        int wantW, wantH;
    } cases[] = {
        {4, 1024, 512, true, 256, 128}, {4, 2, 1, true, 2, 1},  {4, 1024, 512, false, 1024, 512},
        {1, 64, 64, true, 64, 64},      {8, 4, 16, true, 1, 4}, {2, 3, 3, true, 1, 1},
    };
    for (const Case& c : cases) {
        Texture_SetGlobalScale(c.scale);
        const std::vector<uint8_t> png =
            pngtest::EncodeTexels(c.width, c.height, std::vector<uint32_t>(size_t(c.width) * c.height, 0x80402010));
        int w = 0, h = 0;
        std::vector<uint32_t> got = Decode(png, &w, &h, c.allow);
        EXPECT_EQ(w, c.wantW) << c.width << "x" << c.height << " at " << c.scale;
        EXPECT_EQ(h, c.wantH) << c.width << "x" << c.height << " at " << c.scale;
        // Averaging equal texels gives the same texel, so this checks size and channel order
        // without depending on rounding.
        EXPECT_EQ(got, std::vector<uint32_t>(size_t(c.wantW) * c.wantH, 0x80402010));
    }
}

TEST_F(PNGDecode, ScalingAveragesEachTwoByTwoBlockRoundingDown)
{
    Texture_SetGlobalScale(2);
    // 4 × 2: left block averages 0, 1, 2, 4 per channel; right block 10, 11, 20, 40.
    const std::vector<uint8_t> png = pngtest::EncodeTexels(
        4, 2,
        {Rgba(0, 0, 0, 0), Rgba(1, 3, 0, 255), Rgba(10, 10, 10, 10), Rgba(11, 11, 11, 11), Rgba(2, 0, 0, 0),
         Rgba(4, 0, 0, 255), Rgba(20, 20, 20, 20), Rgba(40, 40, 40, 40)});
    int w = 0, h = 0;
    std::vector<uint32_t> got = Decode(png, &w, &h, true);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    // Left block: red is (0 + 1 + 2 + 4) / 4 = 1, green 3 / 4 = 0 and alpha 510 / 4 = 127. Right
    // block: 81 / 4 = 20 in every channel. Rounding to nearest would give 2, 1, 128 here for the
    // left one.
    EXPECT_EQ(got, (std::vector<uint32_t>{Rgba(1, 0, 0, 127), Rgba(20, 20, 20, 20)}));
}

}  // namespace
