// Images through the link on the headless device: a page and a surface read back by id, and the
// paused state's list of both. The file sorts after the suites that fork a game: once the device
// is loaded, a forked child's exit waits for the device's worker threads, which it does not have.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runner/Graphics/Surface.h"
#include "runner/Graphics/TexturePage.h"
#include "tests/Debug/DebugClient.h"
#include "tests/Graphics/TextureFixture.h"

namespace debugtest {
namespace {

// Creates real texture pages and surfaces on the fixture's device, then asks for them over the
// debug connection and checks the reply word by word. One test fetches contents by id, including
// ids that do not exist. The other pauses the runner and walks the state reply to its lists of
// pages and surfaces. Every id a test stores in the two vectors is freed in TearDown, after the
// session is gone.
constexpr uint32_t kPause = 3, kState = 11, kImages = 18;

class DebugLinkImagesTest : public gfxtest::TextureDeviceTest {
protected:
    void SetUp() override
    {
        // The device comes up before the link, and TearDown undoes the two in reverse order.
        TextureDeviceTest::SetUp();
        session = std::make_unique<LinkSession>();
    }
    void TearDown() override
    {
        session.reset();
        for (int32_t s : surfaces) Surface_Free(s, true);
        for (int p : pages) TexturePage_Free(p);
        TextureDeviceTest::TearDown();
    }
    Client& client() { return *session->client; }

    std::unique_ptr<LinkSession> session;
    std::vector<int> pages;
    std::vector<int32_t> surfaces;
};

TEST_F(DebugLinkImagesTest, PagesAndSurfacesReadBackRowsTopToBottom)
{
    // Each texel is different and the two rows use different bytes, so a flipped row order or
    // swapped channels would fail the comparison.
    const std::vector<uint32_t> texels = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004,
                                          0xFF000100, 0xFF000200, 0xFF000300, 0xFF000400};
    const int page = TexturePage_CreateFromData(4, 2, reinterpret_cast<const uint8_t*>(texels.data()), 32);
    ASSERT_GE(page, 0);
    pages.push_back(page);
    const int32_t surface = Surface_Create(3, 2, -1);
    ASSERT_GE(surface, 0);
    surfaces.push_back(surface);

    // Each request is an id and a word choosing its table: 1 for a page, 0 for a surface. 9999 is
    // asked for both ways.
    Reply r = client().Ask(kImages, Args().S32(4).U32(uint32_t(page)).U32(1).U32(uint32_t(surface)).U32(0)
                                        .U32(9999).U32(1).U32(9999).U32(0));
    ASSERT_EQ(4u, r.U32());
    EXPECT_EQ(page, r.S32());
    EXPECT_EQ(-1, r.S32());
    EXPECT_EQ(4u, r.U32());
    EXPECT_EQ(2u, r.U32());
    ASSERT_EQ(32u, r.U32());
    std::vector<uint32_t> got;
    for (int i = 0; i < 8; ++i) got.push_back(r.U32());
    EXPECT_EQ(texels, got);

    EXPECT_EQ(Surface_GetTexture(surface), r.S32());
    EXPECT_EQ(surface, r.S32());
    EXPECT_EQ(3u, r.U32());
    EXPECT_EQ(2u, r.U32());
    ASSERT_EQ(24u, r.U32());
    // Nothing was drawn to the surface, so only its length counts: 3 * 2 texels of 4 bytes are 24.
    r.Skip(24);
    // A missing page, then a missing surface.
    EXPECT_EQ(-1, r.S32());
    EXPECT_EQ(-1, r.S32());
    EXPECT_EQ(0u, r.Left());
}

TEST_F(DebugLinkImagesTest, PausedStateListsPagesInUseAndSurfacesWithTheirPages)
{
    const uint32_t white = 0xFFFFFFFF;
    const int page = TexturePage_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&white), 4);
    pages.push_back(page);
    const int32_t surface = Surface_Create(2, 2, -1);
    surfaces.push_back(surface);
    client().Send(Request(kPause));
    // The lists are part of the paused reply only, so the pause must have taken effect before the
    // state is asked for.
    ASSERT_TRUE(client().PumpUntil([] { return Debug_IsPaused(); }));

    Reply r = client().Ask(kState, Args().S32(4));
    ASSERT_EQ(1u, r.U32());
    r.Skip(4 + 8 + 8);
    EXPECT_EQ(0u, r.U32());  // globals
    r.String();
    r.Skip(6 * 4);
    EXPECT_EQ(0u, r.U32());  // room instances
    EXPECT_EQ(0u, r.U32());  // graphics words
    const uint32_t pageCount = r.U32(), surfaceCount = r.U32();
    std::vector<int32_t> listed;
    for (uint32_t i = 0; i < pageCount; ++i) listed.push_back(r.S32());
    // Pages from elsewhere may be listed too, so the test looks for its own rather than comparing
    // the whole list.
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), page));
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), Surface_GetTexture(surface)));
    bool found = false;
    for (uint32_t i = 0; i < surfaceCount; ++i) {
        const int32_t id = r.S32(), itsPage = r.S32();
        if (id == surface) found = itsPage == Surface_GetTexture(surface);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(Surface_Count(), int32_t(surfaceCount));
    EXPECT_EQ("", r.String());
    EXPECT_EQ(0u, r.Left());
}

}  // namespace
}  // namespace debugtest
