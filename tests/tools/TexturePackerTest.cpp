// Frames packed onto PNG pages come back exactly: every rectangle inside its page, none
// overlapping, each entry's pixels at its crop offsets giving the source frame. Masks put the
// leftmost pixel in bit 7 of each row's first byte.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tools/datawriter/Image.h"
#include "tools/datawriter/TexturePacker.h"

using namespace datawriter;

namespace {

// A w x h frame whose opaque pixels lie in [x0, x1) x [y0, y1), each of its own colour.
Image Frame(int32_t w, int32_t h, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t seed)
{
    Image f(w, h);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) f.Set(x, y, (seed * 2654435761u + uint32_t(y * w + x) * 40503u) | 0x10u);
    return f;
}

// The frame rebuilt from its page: the entry's pixels at its crop offsets in a clear full frame.
Image Rebuild(const Image& page, const TexturePageEntryDesc& e)
{
    Image full(e.fullWidth, e.fullHeight);
    for (int32_t y = 0; y < e.cropHeight; ++y)
        for (int32_t x = 0; x < e.cropWidth; ++x)
            std::copy_n(page.At(e.x + x, e.y + y), 4, full.At(e.xOffset + x, e.yOffset + y));
    return full;
}

TEST(TexturePackerTest, PagesDecodeAndGiveBackEveryFrame)
{
    std::vector<Image> frames;
    // Trimmed on every side, untrimmed, a single pixel, wholly clear, and enough to need pages.
    frames.push_back(Frame(40, 30, 5, 7, 33, 21, 1));
    frames.push_back(Frame(24, 24, 0, 0, 24, 24, 2));
    frames.push_back(Frame(9, 9, 8, 0, 9, 1, 3));
    frames.push_back(Image(12, 5));
    for (uint32_t i = 0; i < 12; ++i) frames.push_back(Frame(30 + int32_t(i), 20, 0, 1, 30 + int32_t(i), 19, 10 + i));

    for (bool trim : {true, false}) {
        SCOPED_TRACE(trim ? "trimmed" : "whole");
        PackOptions options;
        options.pageWidth = 96;
        options.pageHeight = 64;
        options.gap = 2;
        options.trim = trim;
        const PackedPages packed = PackFrames(frames, options);
        ASSERT_GE(packed.pages.size(), 2u);
        const std::vector<TexturePageDesc> encoded = EncodePages(packed);
        std::vector<Image> pages;
        for (const TexturePageDesc& p : encoded) pages.push_back(DecodePng(p.image));
        ASSERT_EQ(packed.pages, pages);

        ASSERT_EQ(frames.size(), packed.entries.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            const TexturePageEntryDesc& e = packed.entries[i];
            ASSERT_LT(size_t(e.page), pages.size());
            const Image& page = pages[size_t(e.page)];
            EXPECT_GE(e.x, 0);
            EXPECT_GE(e.y, 0);
            EXPECT_LE(e.x + e.width, page.width);
            EXPECT_LE(e.y + e.height, page.height);
            EXPECT_EQ(e.width, e.cropWidth);
            EXPECT_EQ(e.height, e.cropHeight);
            EXPECT_EQ(frames[i], Rebuild(page, e));
            for (size_t j = 0; j < i; ++j) {
                const TexturePageEntryDesc& o = packed.entries[j];
                const bool apart = o.page != e.page || o.x + o.width <= e.x || e.x + e.width <= o.x ||
                                   o.y + o.height <= e.y || e.y + e.height <= o.y;
                EXPECT_TRUE(apart) << "overlaps frame " << j;
            }
        }
        if (trim) {
            EXPECT_EQ(5, packed.entries[0].xOffset);
            EXPECT_EQ(7, packed.entries[0].yOffset);
            EXPECT_EQ(28, packed.entries[0].cropWidth);
            EXPECT_EQ(14, packed.entries[0].cropHeight);
            EXPECT_EQ(1, packed.entries[3].cropWidth);
        }
    }
}

TEST(TexturePackerTest, RefusesFramesNoPageHolds)
{
    PackOptions options;
    options.pageWidth = 32;
    options.pageHeight = 32;
    options.gap = 1;
    EXPECT_THROW(PackFrames({Frame(31, 4, 0, 0, 31, 4, 1)}, options), std::invalid_argument);
    EXPECT_THROW(PackFrames({Image()}, options), std::invalid_argument);
    EXPECT_NO_THROW(PackFrames({Frame(30, 30, 0, 0, 30, 30, 1)}, options));
}

TEST(TexturePackerTest, DecodeRefusesWhatIsNotAPng)
{
    std::vector<uint8_t> png = EncodePng(Frame(4, 4, 0, 0, 4, 4, 1));
    EXPECT_THROW(DecodePng({'n', 'o', 'p', 'e'}), std::runtime_error);
    png.resize(png.size() / 2);
    EXPECT_THROW(DecodePng(png), std::runtime_error);
}

TEST(TexturePackerTest, MaskRowsStartWithTheLeftmostPixelInBit7)
{
    const struct {
        int32_t width;
        size_t rowBytes;
    } widths[] = {{1, 1}, {8, 1}, {9, 2}, {17, 3}};
    for (const auto& c : widths) {
        SCOPED_TRACE(c.width);
        Image f(c.width, 2);
        f.Set(0, 0, 0xFF);
        f.Set(c.width - 1, 1, 0x01);
        const std::vector<uint8_t> mask = PackMask(f);
        ASSERT_EQ(c.rowBytes * 2, mask.size());
        EXPECT_EQ(0x80, mask[0] & 0x80);
        const size_t last = size_t(c.width - 1);
        EXPECT_EQ(0x80 >> (last % 8), mask[c.rowBytes + last / 8]);
        if (c.width > 1) {
            EXPECT_EQ(0x80, mask[0]);
        }
    }
    // The tolerance: alpha at or below it is empty.
    Image faint(3, 1);
    faint.Set(0, 0, 0x10);
    faint.Set(1, 0, 0x11);
    EXPECT_EQ(std::vector<uint8_t>{0x40}, PackMask(faint, 0x10));
}

}  // namespace
