/*
 * Checks atlas parsing, atlases assembled by hand and the errors for malformed text. Texture hooks
 * record page creation and disposal in two global lists, which lets the tests compare the order
 * and number of the calls. The fixture empties the lists and installs the hooks before each test,
 * then removes the hooks, since they are set for the whole library and not for one atlas. An atlas
 * made by hand also feeds an attachment loader, to show that regions reach attachments.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/Skeleton/SkeletonFixture.h"

namespace {

using namespace skeleton_test;

// Globals, because the hooks are plain functions whose arguments offer no place for a pointer to
// the test.
std::vector<std::string> g_created, g_disposed;

// Records the full path, directory included, whereas RecordDispose records the bare page name. The
// two lists therefore differ by the "sprites/" prefix in the parsing test.
void RecordCreate(spAtlasPage* page, const char* path)
{
    g_created.push_back(path);
    page->rendererObject = page; // stands for a texture
}
void RecordDispose(spAtlasPage* page) { g_disposed.push_back(page->name.c_str()); }

struct SkeletonAtlasTest : ::testing::Test {
    void SetUp() override
    {
        // The lists outlive a test, so leftovers from an earlier one would break the comparisons.
        g_created.clear();
        g_disposed.clear();
        spAtlas_setTextureHooks(RecordCreate, RecordDispose);
    }
    void TearDown() override { spAtlas_setTextureHooks(nullptr, nullptr); }
};

TEST_F(SkeletonAtlasTest, PagesAndRegionsParseWithTheirHooksRunOncePerPage)
{
    // The length leaves out the literal's terminating zero.
    spAtlas* atlas = spAtlas_create(kAtlas, int(sizeof kAtlas - 1), "sprites/", nullptr);
    ASSERT_NE(atlas, nullptr) << spLastError_get();
    EXPECT_EQ(g_created, (std::vector<std::string>{"sprites/page1.png", "sprites/page2.png"}));
    ASSERT_NE(atlas->pages, nullptr);
    ASSERT_NE(atlas->pages->next, nullptr);
    EXPECT_EQ(atlas->pages->next->next, nullptr);
    EXPECT_EQ(atlas->pages->width, 64);
    EXPECT_EQ(atlas->pages->next->height, 32);
    // The value stored by the create hook has to survive the rest of the parse.
    EXPECT_EQ(atlas->pages->rendererObject, atlas->pages);

    // Sizes are those of the upright image, and u, v, u2, v2 are the packed corners divided by the
    // page size.
    struct Row {
        const char* name;
        int page, x, y, width, height, originalWidth, originalHeight;
        float offsetX, offsetY;
        bool rotate;
        int index;
        float u, v, u2, v2;
    };
    // For "body", 20 by 10 turned takes 10 by 20 on the 64 page: u2 = (2 + 10) / 64 and v2 = (2 +
    // 20) / 64. "arm" isn't turned, so its u2 is (30 + 16) / 64. "body-alt" lies on the second
    // page and divides by 32.
    const Row rows[] = {
        // Packed turned: the packed area is height by width.
        {"body", 0, 2, 2, 20, 10, 24, 16, 1, 2, true, -1, 2 / 64.f, 2 / 64.f, 12 / 64.f, 22 / 64.f},
        {"arm", 0, 30, 2, 16, 16, 16, 16, 0, 0, false, -1, 30 / 64.f, 2 / 64.f, 46 / 64.f, 18 / 64.f},
        {"body-alt", 1, 4, 6, 8, 10, 12, 14, 2, 3, true, 3, 4 / 32.f, 6 / 32.f, 14 / 32.f, 14 / 32.f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        spAtlasRegion* region = spAtlas_findRegion(atlas, row.name);
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->page, row.page == 0 ? atlas->pages : atlas->pages->next);
        EXPECT_EQ(region->x, row.x);
        EXPECT_EQ(region->y, row.y);
        EXPECT_EQ(region->width, row.width);
        EXPECT_EQ(region->height, row.height);
        EXPECT_EQ(region->originalWidth, row.originalWidth);
        EXPECT_EQ(region->originalHeight, row.originalHeight);
        EXPECT_EQ(region->offsetX, row.offsetX);
        EXPECT_EQ(region->offsetY, row.offsetY);
        EXPECT_EQ(region->rotate, row.rotate);
        EXPECT_EQ(region->index, row.index);
        EXPECT_FLOAT_EQ(region->u, row.u);
        EXPECT_FLOAT_EQ(region->v, row.v);
        EXPECT_FLOAT_EQ(region->u2, row.u2);
        EXPECT_FLOAT_EQ(region->v2, row.v2);
    }
    EXPECT_STREQ(atlas->regions->name.c_str(), "body"); // the order of the text
    EXPECT_EQ(spAtlas_findRegion(atlas, "missing"), nullptr);

    // Lookups and failed lookups release nothing; textures go only when the atlas does, in page
    // order.
    EXPECT_TRUE(g_disposed.empty());
    spAtlas_dispose(atlas);
    EXPECT_EQ(g_disposed, (std::vector<std::string>{"page1.png", "page2.png"}));
}

TEST_F(SkeletonAtlasTest, AOnePageOneRegionAtlasIsMadeInCode)
{
    spAtlas* atlas = spNew<spAtlas>();
    // Creating the page also links it into the atlas, as the check on atlas->pages shows. The
    // region gets no such help and is attached by hand further down.
    spAtlasPage* page = spAtlasPage_create(atlas, "spr_hat");
    page->width = 128, page->height = 64;
    spAtlasRegion* region = spAtlasRegion_create();
    region->name = "hat";
    region->page = page;
    // These agree with the sizes below: a quarter of 128 is 32 wide, and the whole height is 64.
    region->u = 0.25f, region->v = 0, region->u2 = 0.5f, region->v2 = 1;
    region->width = region->originalWidth = 32;
    region->height = region->originalHeight = 64;
    atlas->regions = region;
    EXPECT_EQ(atlas->pages, page);
    EXPECT_TRUE(g_created.empty()); // pages made in code get their texture from the caller

    spAttachmentLoader* loader = spAtlasAttachmentLoader_create(atlas);
    spAttachment* attachment = spAttachmentLoader_createAttachment(loader, nullptr, SP_ATTACHMENT_REGION, "hat", "hat");
    ASSERT_NE(attachment, nullptr);
    auto* hat = static_cast<spRegionAttachment*>(attachment);
    // The attachment refers to the region itself, so the atlas has to outlive it; the disposal
    // order at the end keeps to that.
    EXPECT_EQ(hat->rendererObject, region);
    EXPECT_FLOAT_EQ(hat->uvs[2], 0.25f); // top-left corner
    EXPECT_FLOAT_EQ(hat->uvs[3], 0.0f);
    // An unknown region yields no attachment, and the loader's error names what was asked for.
    EXPECT_EQ(spAttachmentLoader_createAttachment(loader, nullptr, SP_ATTACHMENT_REGION, "cap", "cap"), nullptr);
    EXPECT_NE(loader->error.find("cap"), spString::npos);
    spAttachment_dispose(attachment);
    spAttachmentLoader_dispose(loader);
    spAtlas_dispose(atlas);
    // The dispose hook runs for a page made by hand too, although the create hook did not.
    EXPECT_EQ(g_disposed, std::vector<std::string>{"spr_hat"});
}

TEST_F(SkeletonAtlasTest, MalformedTextFailsWithTheLineInTheLastError)
{
    // Lines count from 1. A number that is too large is reported in the same way as one that isn't
    // a number, and a wrong count of values has its own message.
    const struct {
        const char* text;
        const char* error;
    } rows[] = {
        {"size: 4,4\n", "line 1: value before a page name"},
        {"p.png\nsize: 4\n", "line 2: wrong number of values"},
        {"p.png\nsize: 4,x\n", "line 2: bad number"},
        {"p.png\nsize: 99999999,4\n", "line 2: bad number"},
        {"p.png\nsize: -4,4\n", "line 2: negative page size"},
        {"p.png\nr\n  rotate: 45\n", "line 3: rotation must be 0 or 90"},
        {"p.png\nr\n  bounds: 1,2,3\n", "line 3: wrong number of values"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(spAtlas_create(row.text, int(std::strlen(row.text)), "", nullptr), nullptr);
        // Searches for the text within the message, so the message may say more around it.
        EXPECT_NE(std::string(spLastError_get()).find(row.error), std::string::npos) << spLastError_get();
    }
    // A page whose text failed part way is disposed with the atlas; no texture outlives it.
    EXPECT_EQ(g_created.size(), g_disposed.size());
}

} // namespace
