// Decoding of the engine's own page forms.
#include "runner/Graphics/Texture_PageFormat.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Texels hold red in the lowest byte and alpha in the highest; alpha is widened first so that its
// shift stays unsigned.
uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return r | g << 8 | b << 16 | uint32_t(a) << 24; }

// Puts the 12-byte header before the ops: magic, then width, height and the size word, each low
// byte first. A width of 300 is stored as 0x2C, 0x01.
std::vector<uint8_t> Fioq(uint16_t w, uint16_t h, std::vector<uint8_t> ops, uint32_t sizeWord = 0)
{
    const uint8_t header[12] = {'f', 'i', 'o', 'q', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                                uint8_t(sizeWord), uint8_t(sizeWord >> 8), uint8_t(sizeWord >> 16),
                                uint8_t(sizeWord >> 24)};
    ops.insert(ops.begin(), header, header + 12);
    return ops;
}

// The outer header is only 8 bytes, magic and size; the rest is a bzip2 stream of a whole inner
// page with its own header. The two sizes are given separately so that tests can make them
// disagree.
std::vector<uint8_t> Bzoq(uint16_t w, uint16_t h, const std::vector<uint8_t>& inner)
{
    std::vector<uint8_t> page = {'2', 'z', 'o', 'q', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
    // bzip2 can enlarge small or dense input, by up to about one percent and 600 bytes, so the
    // buffer leaves room for that. The call then sets n to the packed length.
    std::vector<char> packed(inner.size() * 2 + 600);
    unsigned int n = unsigned(packed.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &n,
                                       const_cast<char*>(reinterpret_cast<const char*>(inner.data())),
                                       unsigned(inner.size()), 9, 0, 0),
              BZ_OK);
    page.insert(page.end(), packed.begin(), packed.begin() + n);
    return page;
}

std::vector<uint32_t> Decode(const std::vector<uint8_t>& page, int* w = nullptr, int* h = nullptr)
{
    // No page has a size of -7, so a size that the decoder failed to write is noticed.
    int width = -7, height = -7;
    auto texels = DecodePage(page.data(), page.size(), &width, &height);
    if (w) *w = width;
    if (h) *h = height;
    if (!texels) return {};
    return std::vector<uint32_t>(texels.get(), texels.get() + size_t(width) * height);
}

struct OpCase {
    const char* name;
    std::vector<uint8_t> ops;
    std::vector<uint32_t> first;  // the leading texels expected; the rest of the 8 × 8 page
    uint32_t rest;                // expected everywhere after them
};

class PageOps : public ::testing::TestWithParam<OpCase> {};

// Every case decodes as an 8 × 8 page, so all 64 texels are checked. A rest of 0 also shows that
// texels no op reached are left cleared.
TEST_P(PageOps, EmitTheExpectedTexels)
{
    const OpCase& c = GetParam();
    std::vector<uint32_t> got = Decode(Fioq(8, 8, c.ops));
    ASSERT_EQ(got.size(), 64u);
    for (size_t i = 0; i < got.size(); ++i) {
        const uint32_t want = i < c.first.size() ? c.first[i] : c.rest;
        ASSERT_EQ(got[i], want) << "texel " << i;
    }
}

// The decoder's current texel before the first op: opaque black. Runs repeat it and the difference
// ops add to it.
const uint32_t kStart = Rgba(0, 0, 0, 255);

// The leading bits choose the op. 0xAA is 10 10 10 10: three two-bit signed differences of -2,
// wrapping 0 to 254. 0x5F is 010 and 31, a run of 31 + 1 = 32; 0x61 0xFF is 011 and 511, a run of
// 511 + 33 = 544 clipped to 64. The low four bits of 0xF9 are 1001, so red and alpha follow. In
// IndexThenRun the first texel hashes to (9 ^ 255) & 63 = 0x36, the slot the third op reads back.
INSTANTIATE_TEST_SUITE_P(
    Table, PageOps,
    ::testing::Values(
        // R and A replaced; stored at (0x10 ^ 0x20) & 63 = 0x30, which the index op then reads.
        OpCase{"ColourRedAlpha", {0xF9, 0x10, 0x20, 0x30}, {Rgba(0x10, 0, 0, 0x20), Rgba(0x10, 0, 0, 0x20)}, 0},
        OpCase{"ColourAllFourInOrder", {0xFF, 1, 2, 3, 4}, {Rgba(1, 2, 3, 4)}, 0},
        OpCase{"SmallZeroKeepsTexel", {0x80}, {kStart}, 0},
        OpCase{"SmallMinusTwoWraps", {0xAA}, {Rgba(254, 254, 254, 255)}, 0},
        OpCase{"SmallPlusOne", {0x95}, {Rgba(1, 1, 1, 255)}, 0},
        // red -16, green +7, blue -8
        OpCase{"Medium", {0xD0, 0x78}, {Rgba(240, 7, 248, 255)}, 0},
        // red +15, green -16, blue +1, alpha -1: bits 19..15, 14..10, 9..5, 4..0
        OpCase{"Large", {0xE7, 0xC0, 0x3F}, {Rgba(15, 240, 1, 254)}, 0},
        OpCase{"ShortRunOfOne", {0x40}, {kStart}, 0},
        OpCase{"ShortRunOfThirtyTwo", {0x5F}, std::vector<uint32_t>(32, kStart), 0},
        OpCase{"LongRunOfThirtyThree", {0x60, 0x00}, std::vector<uint32_t>(33, kStart), 0},
        // A run longer than the page stops at its last texel.
        OpCase{"LongRunClippedToPage", {0x61, 0xFF}, {}, kStart},
        OpCase{"IndexBeforeAnyColourIsTransparentBlack", {0x05, 0x40}, {0, 0}, 0},
        // The index op makes its texel current, so the run repeats it.
        OpCase{"IndexThenRun", {0xF8, 9, 0xFF, 0, 0, 0, 0, 0x36, 0x40}, {Rgba(9, 0, 0, 255), Rgba(0, 0, 0, 0),
                                                                           Rgba(9, 0, 0, 255), Rgba(9, 0, 0, 255)}, 0},
        // Ops cut short by the end of the data emit nothing more.
        OpCase{"TruncatedColour", {0x80, 0xFF, 1, 2}, {kStart}, 0},
        OpCase{"TruncatedLongRun", {0x80, 0x60}, {kStart}, 0},
        OpCase{"TruncatedLarge", {0x80, 0xE0, 0}, {kStart}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The op 0x41 is a run of two, enough for the 2 × 1 page, whatever the header's last word claims.
TEST(PageDecode, SizeWordIsNotRead)
{
    for (uint32_t word : {0u, 12345u, 0xFFFFFFFFu}) {
        int w = 0, h = 0;
        std::vector<uint32_t> got = Decode(Fioq(2, 1, {0x41}, word), &w, &h);
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 1);
        EXPECT_EQ(got, std::vector<uint32_t>(2, kStart)) << word;
    }
}

// The last two cases unpack correctly but hold something unusable: a second packed page, which is
// not unpacked again, and an inner page of zero width, refused although its outer header says 1 ×
// 1.
TEST(PageDecode, RefusesWhatIsNotAPage)
{
    const std::vector<uint8_t> good = Fioq(1, 1, {0x80});
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"wrong magic", {'f', 'i', 'o', 'x', 1, 0, 1, 0, 0, 0, 0, 0, 0x80}},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
        {"zero width", Fioq(0, 1, {0x80})},
        {"zero height", Fioq(1, 0, {0x80})},
        {"broken bzip2", {'2', 'z', 'o', 'q', 1, 0, 1, 0, 'B', 'Z', 'h', '9', 1, 2, 3, 4}},
        {"bzip2 of no fioq page", Bzoq(1, 1, {'2', 'z', 'o', 'q', 1, 0, 1, 0, 0, 0, 0, 0})},
        {"bzip2 of a zero-sized page", Bzoq(1, 1, Fioq(0, 1, {}))},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(DecodePage(c.data.data(), c.data.size(), &w, &h), nullptr) << c.name;
    }
}

// Magic, width and height take eight bytes, so the size can be had before the rest of the header
// is there. Seven bytes lack the height's high byte. The width of 300 needs both of its bytes to
// come out right.
TEST(PageDecode, HeaderOnlyNeedsEightBytes)
{
    const std::vector<uint8_t> page = Fioq(300, 2, {});
    int w = 0, h = 0;
    EXPECT_TRUE(Page_ReadHeader(page.data(), 8, &w, &h));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 2);
    EXPECT_FALSE(Page_ReadHeader(page.data(), 7, &w, &h));
}

TEST(PageDecode, BzipPageUnpacksToTheSameTexels)
{
    // 0xF8 7 sets red alone and emits one texel, and 0x44 repeats it five times: six texels,
    // exactly 3 × 2.
    const std::vector<uint8_t> inner = Fioq(3, 2, {0xF8, 7, 0x44});
    int w = 0, h = 0;
    std::vector<uint32_t> got = Decode(Bzoq(3, 2, inner), &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(got, Decode(inner));
    EXPECT_EQ(got, std::vector<uint32_t>(6, Rgba(7, 0, 0, 255)));
}

// The texel buffer comes from the outer header, so an inner page claiming more is cut to it.
TEST(PageDecode, BzipPageNeverYieldsMoreThanItsOuterSize)
{
    // The ops emit 1 + (4095 + 33) = 4129 texels, enough to fill the inner 64 × 64, while the
    // outer header allows only four.
    const std::vector<uint8_t> inner = Fioq(64, 64, {0x80, 0x6F, 0xFF});
    int w = 0, h = 0;
    // The packed bytes are destroyed when the lambda returns, so the texels read below cannot
    // depend on them.
    auto texels = [&] {
        const std::vector<uint8_t> page = Bzoq(2, 2, inner);
        return DecodePage(page.data(), page.size(), &w, &h);
    }();
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(texels[i], kStart);
}

}  // namespace
