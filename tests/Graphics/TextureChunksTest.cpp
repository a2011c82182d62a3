// Texture pages, texture groups and embedded images from writer-built data files through the
// runner's loader, with the texture module's hooks installed as start-up installs them.
#include "runner/Graphics/TextureGroup.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Runner/Runner_Load.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/tools/AssetGame.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace datawriter;

// The page id is the last of an entry's eleven 16-bit fields, so ten fields of two bytes put it at
// byte 20. memcpy is used because the entry lies inside raw file bytes, where nothing promises
// alignment for an int16_t.
int16_t PageOf(const uint8_t* entry)
{
    int16_t page;
    std::memcpy(&page, entry + 20, 2);
    return page;
}

class TextureChunks : public LoadLogFixture {
protected:
    void SetUp() override
    {
        LoadLogFixture::SetUp();
        // Both hooks must be in place before Load: they turn the file's page records into live
        // texture pages with ids.
        LoadGame_SetTexturePageHooks({TexturePage_CreateForLoad, TexturePage_FinishLoad});
        // TextureEntry_IsValid is then answered for entries of the loaded file through these two
        // accessors, by count and index.
        TextureEntry_SetLoadedSource(LoadGame_TexturePageEntryCount, LoadGame_TexturePageEntry);
    }
    void TearDown() override
    {
        // Pages read their images from the data file: they go first.
        TexturePage_FreeAll();
        LoadGame_SetTexturePageHooks(TexturePageHooks{});
        LoadLogFixture::TearDown();
        TextureEntry_SetLoadedSource(nullptr, nullptr);
    }
    // The bytes are copied into the member because loaded pages borrow their image data from it.
    // After a load that succeeded, free the pages before calling this again, or the assignment
    // replaces the storage under them.
    bool Load(const std::vector<uint8_t>& bytes)
    {
        file = bytes;
        return LoadGame_FromMemory(file.data(), file.size());
    }

    // A file of one 4 × 4 page, its entry, and the group and image chunks given.
    static std::vector<uint8_t> Small(uint32_t mipLevels, uint32_t tginVersion, uint32_t embiVersion, int tginCopies = 1)
    {
        DataWriter w;
        GameHeaderDesc header;
        header.major = 2;
        WriteGen8(w, header);
        PackOptions options;
        options.pageWidth = options.pageHeight = 8;
        const PackedPages packed = PackFrames({assetgame::Disk(4, 0xFFFFFFFFu)}, options);
        // The entries are written before the image chunk because WriteEmbi needs the position that
        // WriteTpag returns for the entry.
        const std::vector<uint32_t> entries = WriteTpag(w, packed.entries);
        // With tginCopies at 2 the same chunk is written twice, which the repeated-chunk test
        // needs.
        for (int i = 0; i < tginCopies; ++i) WriteTgin(w, {{"Default", {0}, {}, {}, {}, {}}}, tginVersion);
        WriteEmbi(w, {{"pt_shape_pixel", entries[0]}}, embiVersion);
        std::vector<TexturePageDesc> pages = EncodePages(packed);
        pages[0].mipLevels = mipLevels;
        WriteTxtr(w, pages, true);
        return w.Finish();
    }

    LoadSandbox sandbox;
    std::vector<uint8_t> file;
};

TEST_F(TextureChunks, PagesGroupsAndImagesOfTheAssetGame)
{
    // Both rounds share one fixture, so each has to end by freeing its pages and game, or the id 0
    // asserted next would already be taken.
    for (uint32_t major : {2u, 1u}) {
        SCOPED_TRACE(major);
        // A page made before the load: the file's pages get ids 1 and 2.
        const uint32_t white = 0xFFFFFFFFu;
        ASSERT_EQ(TexturePage_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&white), 4), 0);
        ASSERT_TRUE(Load(assetgame::Build(major, major > 1 ? 17 : 14))) << g_LoadFatal << log.text;
        const std::vector<TexturePageRecord>& pages = LoadGame_TexturePages();
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[0].textureId, 1);
        EXPECT_EQ(pages[1].textureId, 2);
        for (const TexturePageRecord& p : pages) {
            ASSERT_TRUE(TexturePage_Exists(p.textureId));
            // The flag marks a texture that reads its source from the file buffer instead of
            // owning it.
            EXPECT_TRUE(TexturePage_GetGPUTexture(p.textureId)->flags & kTexture_BorrowedSource);
            EXPECT_EQ(TexturePage_Get(p.textureId)->width, 40);
        }
        for (uint32_t i = 0; i < LoadGame_TexturePageEntryCount(); ++i) {
            const uint8_t* e = LoadGame_TexturePageEntry(i);
            EXPECT_TRUE(TexturePage_Exists(PageOf(e))) << i;
            EXPECT_TRUE(TextureEntry_IsValid(e)) << i;
            // Two bytes into a real entry is still inside the table but is no entry's start, so
            // only exact starts may pass.
            EXPECT_FALSE(TextureEntry_IsValid(e + 2)) << i;
        }

        const TextureGroup* group = TextureGroup_Find("Default");
        ASSERT_NE(group, nullptr);
        // The group holds runtime page ids, equal to the textureId values above. Id 0 belongs to
        // the page made by hand, so zero-based file positions left as they were would show up here
        // as 0 and 1.
        EXPECT_EQ(group->textures, (std::vector<int32_t>{1, 2}));
        EXPECT_EQ(group->sprites, (std::vector<int32_t>{0, 1}));
        EXPECT_EQ(TextureGroup_FindByTexture(2), group);
        // Names are matched with their case, and a null name finds nothing rather than being
        // compared.
        EXPECT_EQ(TextureGroup_Find("default"), nullptr);
        EXPECT_EQ(TextureGroup_Find(nullptr), nullptr);

        // With true, a part of the name is enough: "disk" finds "pt_shape_disk". With false, the
        // whole name has to match.
        const EmbeddedImage* disk = EmbeddedImage_Find("disk", true);
        ASSERT_NE(disk, nullptr);
        EXPECT_STREQ(disk->name, "pt_shape_disk");
        EXPECT_TRUE(TextureEntry_IsValid(disk->entry));
        EXPECT_EQ(EmbeddedImage_Find("disk", false), nullptr);
        EXPECT_EQ(EmbeddedImage_Find("pt_shape_disk", false), disk);

        // The pages go first, while the file they borrow from is still loaded. Freeing the game
        // then empties the group and image lists, as the two lookups after it check.
        TexturePage_FreeAll();
        RunnerFreeGame();
        EXPECT_EQ(TextureGroup_Find("Default"), nullptr);
        EXPECT_EQ(EmbeddedImage_Find("pt_shape_disk", false), nullptr);
    }
}

// The page's level count arrives as mipLimit, and any count but 0 also sets the mipmap flag: 3
// gives the flag and a limit of 3, 0 gives neither.
TEST_F(TextureChunks, MipLevelsMarkThePageForMipmaps)
{
    for (uint32_t levels : {0u, 3u}) {
        ASSERT_TRUE(Load(Small(levels, 1, 1))) << g_LoadFatal << log.text;
        const GPUTexture* t = TexturePage_GetGPUTexture(LoadGame_TexturePages().at(0).textureId);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ((t->flags & kTexture_Mipmapped) != 0, levels != 0) << levels;
        EXPECT_EQ(t->mipLimit, int(levels));
        TexturePage_FreeAll();
        RunnerFreeGame();
    }
}

// Version 2 of the group and image chunks is passed over without failing the load: both lookups
// come back empty, yet the one page is still there.
TEST_F(TextureChunks, UnknownVersionsAreSkippedAndTheLoadGoesOn)
{
    ASSERT_TRUE(Load(Small(0, 2, 2))) << g_LoadFatal << log.text;
    EXPECT_TRUE(TextureGroup_All().empty());
    EXPECT_EQ(EmbeddedImage_Find("pt_shape_pixel", false), nullptr);
    EXPECT_EQ(LoadGame_TexturePages().size(), 1u);
}

TEST_F(TextureChunks, DamagedOrRepeatedGroupChunksFailTheLoad)
{
    EXPECT_FALSE(Load(Small(0, 1, 1, 2)));
    EXPECT_NE(log.text.find("a second TGIN chunk"), std::string::npos) << log.text;
    // Cleared so that the next search cannot be satisfied by a message from the load before.
    log.text.clear();

    std::vector<uint8_t> bytes = Small(0, 1, 1);
    const size_t tgin = FindChunk(bytes, "TGIN");
    // 0x40000000 is the 1073741824 of the message. Times four bytes it is 2^32, which wraps to 0
    // in 32 bits, so a size check done in that width would let it through.
    SetWordAt(bytes, tgin + 12, 0x40000000u);  // group count
    EXPECT_FALSE(Load(bytes));
    EXPECT_NE(log.text.find("TGIN chunk: 1073741824 groups do not fit"), std::string::npos) << log.text;

    log.text.clear();
    bytes = Small(0, 1, 1);
    const size_t embi = FindChunk(bytes, "EMBI");
    // The offset itself is inside the file, but only four bytes follow it and an entry takes 22,
    // so checking the start alone would not catch it.
    SetWordAt(bytes, embi + 20, uint32_t(bytes.size() - 4));  // the image's entry
    EXPECT_FALSE(Load(bytes));
    EXPECT_NE(log.text.find("EMBI chunk: image 0 lies outside"), std::string::npos) << log.text;
}

}  // namespace
