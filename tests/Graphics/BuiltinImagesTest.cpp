// The built-in image table: a block of the runner's own images, its bounds checks, textures
// made from its entries and the rule that texture code never frees the block's bytes.
#include "runner/Graphics/BuiltinImages.h"
#include "runner/Graphics/Texture_GPU.h"
#include "tests/Graphics/DisplayFixture.h"
#include "tests/Graphics/PngFixture.h"

#include <cstring>

namespace {

std::vector<uint8_t> Png(int width, int height)
{
    pngtest::Image image;
    image.width = width;
    image.height = height;
    image.rows.assign(size_t(width * height * 4), 0x80);
    return pngtest::Encode(image);
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }

// count, then (size, offset) per image, then the images.
std::vector<uint8_t> Block(const std::vector<std::vector<uint8_t>>& images)
{
    std::vector<uint8_t> out(4 + images.size() * 8);
    PutU32(out, 0, uint32_t(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        PutU32(out, 4 + i * 8, uint32_t(images[i].size()));
        PutU32(out, 8 + i * 8, uint32_t(out.size()));
        out.insert(out.end(), images[i].begin(), images[i].end());
    }
    return out;
}

class BuiltinImages : public DisplayDevice {
protected:
    void TearDown() override
    {
        BuiltinImages_Register(nullptr, 0);
        DisplayDevice::TearDown();
    }
};

TEST_F(BuiltinImages, EntriesBecomeTexturesThatBorrowTheBlock)
{
    ASSERT_TRUE(Start(GfxBackend::Null));
    std::vector<uint8_t> block = Block({Png(2, 2), Png(8, 4)});
    ASSERT_TRUE(BuiltinImages_Register(block.data(), block.size()));
    EXPECT_EQ(BuiltinImages_Count(), 2);
    GPUTexture* t = CreateBuiltinD3DTexture(1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 8);
    EXPECT_EQ(t->height, 4);
    EXPECT_TRUE(BuiltinImages_Contains(t->source));
    EXPECT_TRUE(BuiltinImages_Contains(block.data() + block.size() - 1));
    EXPECT_FALSE(BuiltinImages_Contains(block.data() + block.size()));
    // Freeing the texture must leave the block alone (the memory manager never owned it).
    FreeD3DTexture(t);
    EXPECT_EQ(block[block.size() - 1], Block({Png(2, 2), Png(8, 4)}).back());

    // A texture may outlive its block's registration (another block took its place): freeing
    // it still leaves the bytes alone.
    GPUTexture* kept = CreateBuiltinD3DTexture(0);
    std::vector<uint8_t> other = Block({Png(1, 1)});
    ASSERT_TRUE(BuiltinImages_Register(other.data(), other.size()));
    FreeD3DTexture(kept);
    EXPECT_EQ(block, Block({Png(2, 2), Png(8, 4)}));
    ASSERT_TRUE(BuiltinImages_Register(block.data(), block.size()));

    for (int index : {-1, 2, 15}) {
        GPUTexture* empty = CreateBuiltinD3DTexture(index);
        ASSERT_NE(empty, nullptr) << index;
        EXPECT_EQ(empty->width, 1) << index;
        EXPECT_EQ(empty->height, 1) << index;
        FreeD3DTexture(empty);
    }
}

TEST_F(BuiltinImages, ABlockThatDoesNotHoldItsTableIsRefused)
{
    std::vector<uint8_t> good = Block({Png(2, 2)});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> manyEntries = good, offsetPast = good, sizePast = good;
    PutU32(manyEntries, 0, 1000);
    PutU32(offsetPast, 8, uint32_t(good.size()));
    PutU32(sizePast, 4, uint32_t(good.size()));
    const Case cases[] = {
        {"shorter than the count", {1, 0}},
        {"more entries than bytes", manyEntries},
        {"an image starting past the end", offsetPast},
        {"an image running past the end", sizePast},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(BuiltinImages_Register(good.data(), good.size()));
        EXPECT_FALSE(BuiltinImages_Register(c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_EQ(BuiltinImages_Count(), 0) << c.name;
        EXPECT_FALSE(BuiltinImages_Contains(good.data() + 12)) << c.name << ": nothing of the old block is kept";
    }
}

}  // namespace
