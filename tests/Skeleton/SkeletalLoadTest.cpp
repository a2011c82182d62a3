// Skeletal bodies read from the data file and skeletal sprites added from JSON files: pages in
// order, the failed-skeleton report, damaged lengths, and page names kept inside the folder.
#include <gtest/gtest.h>

#include <string>

#include "runner/Graphics/TextureGroup.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Sprite/Sprite_Runtime.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/Skeleton/SkeletalSpriteFixture.h"
#include "tests/Sprite/SpriteRuntimeFixture.h"
#include "tests/tools/SkeletalRecords.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/SpriteWriter.h"

namespace {

using namespace datawriter;
using skeletaltest::Body;
using skeletaltest::kAtlas;
using skeletaltest::kJson;

// The empty line between the two parts ends the first page's regions; without it page2.png would
// be read as one more region of page.png.
const std::string kTwoPageAtlas =
    std::string(kAtlas) + "\npage2.png\nsize: 32,32\nextra\n  xy: 0, 0\n  size: 4, 4\n";

// Bodies are handed straight to the reader, with no game loaded. Whatever it reports lands in the
// capture log, so a test can compare the exact text.
class SkeletalBodies : public gfxtest::NullTextureDeviceTest {
protected:
    void SetUp() override
    {
        NullTextureDeviceTest::SetUp();
        saved = g_ReleaseLog;
        g_ReleaseLog = &log;
        Sprite_Init();
    }
    // The log pointer goes back to the saved console because log is a member and dies with the
    // fixture. Texture pages are freed before the base class takes its device down.
    void TearDown() override
    {
        Sprite_Init();
        TexturePage_FreeAll();
        g_ReleaseLog = saved;
        NullTextureDeviceTest::TearDown();
    }
    CaptureConsole log;
    tagIConsole* saved = nullptr;
};

// Version 1 is tried with a single page and version 3 with two. Textures are made in page order,
// so the second page's index must be the higher one.
TEST_F(SkeletalBodies, EachVersionMakesOnePageTexturePerPageInOrder)
{
    const struct {
        int32_t version;
        int pages;
    } cases[] = {{1, 1}, {3, 2}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> body = Body(c.version, kJson, c.pages == 2 ? kTwoPageAtlas : kAtlas, c.pages);
        std::string damage;
        auto s = SkeletonSprite_ReadBody(body.data(), body.size(), "spr", &damage);
        ASSERT_NE(s, nullptr) << damage;
        ASSERT_TRUE(s->IsValid()) << s->error;
        ASSERT_EQ(s->GetPageCount(), c.pages) << c.version;
        EXPECT_GE(s->GetPageTexture(0), 0);
        if (c.pages == 2) { EXPECT_GT(s->GetPageTexture(1), s->GetPageTexture(0)); }
        // Page 9 is past the end in both cases; such an index answers with the first page's
        // texture rather than -1.
        EXPECT_EQ(s->GetPageTexture(9), s->GetPageTexture(0));
        EXPECT_NE(TexturePage_Get(s->GetPageTexture(0)), nullptr);
    }
    EXPECT_EQ(log.text, "");
}

// Damage gives a null result and a message in the out string, unlike a skeleton that merely fails
// to load, which comes back as an object that is not valid.
TEST_F(SkeletalBodies, LengthsBeyondTheBodyAreDamage)
{
    const std::vector<uint8_t> good = Body(3);
    // In a version 3 body the JSON length is at byte 8, the atlas length at 12 and the page count
    // at 16. The values try a length far past the end, a negative one, and 3 pages where the body
    // holds 1.
    const struct {
        const char* what;
        size_t at;
        int32_t value;
    } cases[] = {{"JSON length", 8, 1 << 30}, {"atlas length", 12, -1}, {"page count", 16, 3}};
    for (const auto& c : cases) {
        std::vector<uint8_t> body = good;
        std::memcpy(body.data() + c.at, &c.value, 4);
        std::string damage;
        EXPECT_EQ(SkeletonSprite_ReadBody(body.data(), body.size(), "spr", &damage), nullptr) << c.what;
        EXPECT_FALSE(damage.empty()) << c.what;
    }
    std::vector<uint8_t> v1 = Body(1);
    // The page image ends a version 1 body, so dropping the last byte shortens the image while
    // every length before it stays as written.
    v1.resize(v1.size() - 1);
    std::string damage;
    EXPECT_EQ(SkeletonSprite_ReadBody(v1.data(), v1.size(), "spr", &damage), nullptr) << "page image cut short";
}

TEST_F(SkeletalBodies, ASkeletonThatDoesNotLoadIsReportedAndKept)
{
    const std::string bang(77, '!');
    // The first atlas has no arm region, which the arm slot's attachment in kJson needs. The
    // second body is nothing but its little-endian version word, so the version has to be judged
    // before any later field is read.
    const struct {
        const char* what;
        std::vector<uint8_t> body;
        const char* reason;
    } cases[] = {
        {"a region the atlas lacks", Body(3, kJson, "page.png\nsize: 32,32\nbody\n  xy: 0, 0\n  size: 16, 16\n"),
         "region not found"},
        {"version 4", std::vector<uint8_t>{4, 0, 0, 0}, "unsupported skeletal body version"},
    };
    for (const auto& c : cases) {
        log.text.clear();
        std::string damage;
        auto s = SkeletonSprite_ReadBody(c.body.data(), c.body.size(), "spr_bad", &damage);
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_FALSE(s->IsValid()) << c.what;
        const std::string head = bang + "\n" + bang + "\nSpine Error Detected: spr_bad - ";
        // Searching backwards from position 0 can match only at the start, so nothing may be
        // logged before the two rows of marks. Stopping here on a mismatch also keeps the substr
        // below in range, as head alone is longer than the 2 * 78 = 156 characters it takes from
        // the end.
        ASSERT_EQ(log.text.rfind(head, 0), 0u) << c.what << ": " << log.text;
        EXPECT_NE(log.text.find(c.reason), std::string::npos) << c.what;
        EXPECT_EQ(log.text.substr(log.text.size() - 2 * (bang.size() + 1)), bang + "\n" + bang + "\n") << c.what;
    }
}

class SkeletalFiles : public spritetest::SpriteRuntimeTest {};

TEST_F(SkeletalFiles, SpriteAddOfAJsonFileInTheSaveAreaMakesASkeletalSprite)
{
    // The size less one leaves out the terminating null of the literal, which is not part of the
    // file.
    Write(save + "/hero/hero.json", std::vector<uint8_t>(kJson, kJson + sizeof kJson - 1));
    Write(save + "/hero/hero.atlas", std::vector<uint8_t>(kAtlas, kAtlas + sizeof kAtlas - 1));
    Write(save + "/hero/page.png", skeletaltest::WhitePng(32, 32));
    const int32_t index = Add("hero/hero.json");
    ASSERT_GE(index, 0);
    const CSprite* s = Sprite_Get(index);
    EXPECT_EQ(s->kind, SPRITE_KIND_SKELETON);
    EXPECT_EQ(s->frameCount, SPRITE_SKELETON_FRAMES);
    ASSERT_TRUE(s->skeleton && s->skeleton->IsValid());
    EXPECT_GE(s->skeleton->GetPageTexture(0), 0) << "the page beside the atlas";
    // Skeletal sprites make their atlas pages resident and answer -1 as every skeletal sprite does.
    EXPECT_EQ(Call("sprite_prefetch", {index}).real(), -1);
    EXPECT_EQ(Call("sprite_flush", {index}).real(), -1);
}

// The image does exist one folder up, at save/x.png, so -1 shows that the name is refused and not
// that the file is missing. Both regions are in the atlas, so the sprite is still added, only
// without a page texture.
TEST_F(SkeletalFiles, APageNamedOutsideTheFolderGetsNoTexture)
{
    const std::string atlas = std::string("../x.png\nsize: 32,32\nbody\n  xy: 0, 0\n  size: 16, 16\n") +
                              "arm\n  xy: 16, 0\n  size: 8, 8\n";
    Write(save + "/hero/hero.json", std::vector<uint8_t>(kJson, kJson + sizeof kJson - 1));
    Write(save + "/hero/hero.atlas", std::vector<uint8_t>(atlas.begin(), atlas.end()));
    Write(save + "/x.png", skeletaltest::WhitePng(32, 32));
    const int32_t index = Add("hero/hero.json");
    ASSERT_GE(index, 0);
    EXPECT_EQ(Sprite_Get(index)->skeleton->GetPageTexture(0), -1);
}

class SkeletalDataFile : public LoadLogFixture {};

TEST_F(SkeletalDataFile, SkeletalRecordsLoadAndDamagedOnesFailTheLoad)
{
    // The second record's body is the last thing in the chunk; the texture group chunk follows.
    std::vector<uint8_t> cut = Body(3, kJson, kTwoPageAtlas, 2);
    // Forty bytes reach past the three length words, which end at byte 20, but cannot hold the
    // JSON text that they announce.
    cut.resize(40);
    std::vector<uint8_t> overrun = Body(1);
    // Eight more bytes in the page's length word carry the image beyond the body. The bytes there
    // exist, since the next chunk follows, so only a check against the end of the sprite chunk can
    // catch it.
    SetWordAt(overrun, 16, WordAt(overrun, 16) + 8);
    const struct {
        const char* what;
        std::vector<uint8_t> last;
        bool loads;
    } cases[] = {
        {"whole", Body(3, kJson, kTwoPageAtlas, 2), true},
        {"cut short", cut, false},
        {"a page running past its chunk into the next", overrun, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataWriter w;
        WriteGen8(w, GameHeaderDesc{});
        WriteSprt(w, skeletalrecords::Pair(Body(1), c.last), true);
        // The group names sprite 1 alone, so after loading it should list that sprite's two pages,
        // in page order, and not the page of sprite 0.
        WriteTgin(w, {{"Default", {}, {}, {1}, {}, {}}});
        const std::vector<uint8_t> bytes = w.Finish();
        const bool loaded = LoadGame_FromMemory(bytes.data(), bytes.size());
        EXPECT_EQ(loaded, c.loads) << g_LoadFatal;
        if (c.loads) {
            for (int32_t i : {0, 1}) {
                ASSERT_NE(Sprite_Get(i), nullptr);
                EXPECT_EQ(Sprite_Get(i)->frameCount, SPRITE_SKELETON_FRAMES);
                EXPECT_TRUE(Sprite_Get(i)->skeleton && Sprite_Get(i)->skeleton->IsValid()) << i;
            }
            const CSkeletonSprite* k = Sprite_Get(1)->skeleton.get();
            ASSERT_EQ(k->GetPageCount(), 2);
            EXPECT_NE(k->GetPageTexture(0), k->GetPageTexture(1));
            const TextureGroup* group = TextureGroup_Find("Default");
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->textures, (std::vector<int32_t>{k->GetPageTexture(0), k->GetPageTexture(1)}))
                << "the group lists the atlas pages of its skeletal sprites";
        }
        // Runs after failed loads too, so that no case starts with sprites or textures left by the
        // one before.
        RunnerFreeGame();
    }
}

}  // namespace
