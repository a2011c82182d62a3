// The page encoders against the engine's page decoder: every image comes back texel for texel.
#include "runner/Graphics/Texture_PageFormat.h"
#include "tools/datawriter/PageEncoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The encoders get only a pointer and two sides, so texels must hold exactly width * height
// values, row by row; a shorter vector would be read past its end.
struct Image {
    const char* name;
    int width, height;
    std::vector<uint32_t> texels;
};

std::vector<Image> Images()
{
    // The fixed seed gives the same images on every run. The palette draws from it before the
    // noise, so a new draw in between changes the noise too.
    std::mt19937 random(5);
    std::vector<Image> images;
    images.push_back({"one opaque black texel (a run from the start)", 1, 1, {0xFF000000u}});
    images.push_back({"transparent black (the index's starting entries)", 3, 1, {0, 0, 0xFF000000u}});
    images.push_back({"solid, longer than the longest run", 128, 128, std::vector<uint32_t>(128 * 128, 0xFF336699u)});
    Image gradient{"gradient (small and medium differences)", 64, 16, {}};
    // No channel spills into the next: the largest values are 63 * 3 = 189, 15 * 5 = 75 and 63 +
    // 15 = 78. Within a row the steps are 3, 0 and 1.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) gradient.texels.push_back(0xFF000000u | uint32_t(x * 3) | uint32_t(y * 5) << 8 | uint32_t(x + y) << 16);
    images.push_back(gradient);
    Image alpha{"alpha steps (large differences)", 32, 8, {}};
    // Alpha changes at every texel, and 200 - i / 3 stays between 115 and 200, so the shift never
    // sees a negative number.
    for (int i = 0; i < 256; ++i) alpha.texels.push_back(uint32_t(i) << 24 | uint32_t(i / 2) | uint32_t(200 - i / 3) << 8);
    images.push_back(alpha);
    Image palette{"few colours repeated (index ops)", 16, 16, {}};
    const uint32_t colours[] = {0xFF0000FFu, 0xFF00FF00u, 0x80FF0000u, 0x00000000u, 0xFFFFFFFFu};
    for (int i = 0; i < 256; ++i) palette.texels.push_back(colours[random() % 5]);
    images.push_back(palette);
    Image noise{"noise (colour ops)", 9, 7, {}};
    for (int i = 0; i < 63; ++i) noise.texels.push_back(uint32_t(random()));
    images.push_back(noise);
    return images;
}

std::vector<uint32_t> Decoded(const std::vector<uint8_t>& page, int* w, int* h)
{
    auto texels = DecodePage(page.data(), page.size(), w, h);
    // A refused page becomes an empty vector. Every test image has at least one texel, so the
    // comparison fails cleanly instead of reading through null.
    if (!texels) return {};
    return std::vector<uint32_t>(texels.get(), texels.get() + size_t(*w) * *h);
}

TEST(PageEncoder, FioqAndBzipPagesDecodeToTheirImages)
{
    for (const Image& img : Images()) {
        for (const bool packed : {false, true}) {
            const std::vector<uint8_t> page = packed ? PageEncoder_2zoq(img.texels.data(), img.width, img.height)
                                                     : PageEncoder_Fioq(img.texels.data(), img.width, img.height);
            const std::string what = std::string(img.name) + (packed ? " 2zoq" : " fioq");
            if (packed && page.empty()) {
                // Only an image whose op stream outgrows its unpacked limit is refused.
                EXPECT_GT(PageEncoder_Fioq(img.texels.data(), img.width, img.height).size(),
                          size_t(img.width) * img.height * 4 + 12)
                    << what;
                continue;
            }
            // Cleared for each page, so sizes left from an earlier decode cannot pass the checks;
            // the decode must come before them.
            int w = 0, h = 0;
            EXPECT_EQ(Decoded(page, &w, &h), img.texels) << what;
            EXPECT_EQ(w, img.width) << what;
            EXPECT_EQ(h, img.height) << what;
        }
    }
}

TEST(PageEncoder, SizeWordCountsTheOpStream)
{
    const std::vector<uint32_t> texels(4, 0xFF102030u);
    const std::vector<uint8_t> page = PageEncoder_Fioq(texels.data(), 2, 2);
    // The word sits at bytes 8 to 11 and the ops start at 12, hence the subtraction.
    uint32_t word = 0;
    std::memcpy(&word, page.data() + 8, 4);
    EXPECT_EQ(word, page.size() - 12);
}

TEST(PageEncoder, RawBlockHoldsTheTexelsAfterItsHeader)
{
    const std::vector<uint32_t> texels = {1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> raw = PageEncoder_Raw(texels.data(), 3, 2);
    ASSERT_EQ(raw.size(), 16u + 24);
    const uint8_t header[16] = {'R', 'A', 'W', ' ', 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(raw.data(), header, 16), 0);
    EXPECT_EQ(std::memcmp(raw.data() + 16, texels.data(), 24), 0);
}

TEST(PageEncoder, RefusesSidesThePageCannotHold)
{
    const uint32_t texel = 0;
    // Only one texel lies behind the pointer, so the 65536 x 1 case also needs the refusal to come
    // before the texels are read.
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {65536, 1}, {-1, 1}}) {
        EXPECT_TRUE(PageEncoder_Fioq(&texel, w, h).empty()) << w << "x" << h;
        EXPECT_TRUE(PageEncoder_2zoq(&texel, w, h).empty()) << w << "x" << h;
    }
}

}  // namespace
