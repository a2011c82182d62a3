// prismvale-datatool's listing of skeletal bodies: version, text lengths and page sizes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "runner/Sprite/SkeletonSprite.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/Skeleton/SkeletalSpriteFixture.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/tools/SkeletalRecords.h"
#include "tests/tools/TempDir.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/SkeletalBodyWriter.h"
#include "tools/datawriter/SpriteWriter.h"

namespace {

using namespace datawriter;

// Checks how the data tool lists skeletal sprites and how it builds them from a project. The first
// test writes two bodies straight through the chunk writers, one of version 1 with a single page
// and one of version 3 with two, and compares the printed lengths and page sizes. The page bytes
// are far too short to be images, so the listing must report stored sizes without decoding them.
// The second test builds a project from JSON, atlas and page files, then hands the body in the
// built file to the runner's own reader.
TEST(DataToolSkeletalTest, ListsTheBodysVersionTextLengthsAndPages)
{
    DataWriter w;
    WriteGen8(w, GameHeaderDesc{});
    WriteSprt(w,
              skeletalrecords::Pair(SkeletalBody(1, "{}", "ab", {{16, 8, {1, 2, 3}}}),
                                    SkeletalBody(3, "{\"a\":1}", "", {{4, 4, {1}}, {8, 2, {1, 2}}})),
              true);
    TempDir dir;
    dir.Write("skeletal.win", w.Finish());
    const ChildResult listed = RunProgram(PRISMVALE_DATATOOL, {"list", dir.Path("skeletal.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    for (const char* line : {"      version 1, JSON 2 bytes, atlas 2 bytes, page 16x8 of 3 bytes\n",
                             "      version 3, JSON 7 bytes, atlas 0 bytes, 2 pages\n      page 0: 4x4, 1 bytes\n"
                             "      page 1: 8x2, 2 bytes\n"})
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << listed.out;
}

// Names the skeleton's files relative to the project and checks the result twice, in the tool's
// listing and through the reader.
TEST(DataToolSkeletalTest, AProjectSpriteTakesItsSkeletalBodyFromItsFiles)
{
    TempDir dir;
    dir.Write("hero.json", std::string(skeletaltest::kJson));
    dir.Write("hero.atlas", std::string(skeletaltest::kAtlas));
    dir.Write("page.png", skeletaltest::WhitePng(32, 32));
    dir.Write("game.json", std::string(R"({
  "header": {"major": 2},
  "sprites": [{"name": "spr_hero", "origin": [3, 4],
               "skeleton": {"json": "hero.json", "atlas": "hero.atlas", "pages": ["page.png"]}}]
})"));
    const ChildResult built = RunProgram(PRISMVALE_DATATOOL, {"build", dir.Path("game.json"), dir.Path("game.win")});
    ASSERT_EQ(0, built.exitCode) << built.err;
    const ChildResult listed = RunProgram(PRISMVALE_DATATOOL, {"list", dir.Path("game.win")});
    // The page's byte count follows in the listing but is left out, because it depends on the PNG
    // encoding.
    EXPECT_NE(listed.out.find("      page 0: 32x32, "), std::string::npos) << listed.out;

    std::ifstream in(dir.Path("game.win"), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string damage;
    // An offset of 0 means that the chunk was not found. The word 12 bytes further on, past the
    // tag, the length and the sprite count, is the first sprite's offset from the start of the
    // file.
    const size_t at = FindChunk(bytes, "SPRT");
    ASSERT_NE(at, 0u);
    // The body after the record's fixed part and extended fields of a newer-format file.
    const uint32_t record = WordAt(bytes, at + 12);
    // The start and the remaining length must be moved by the same body offset, or the reader
    // could run past the end of the buffer. The length reaches to the end of the file, not just of
    // the body.
    auto sprite = SkeletonSprite_ReadBody(bytes.data() + record + SpriteBodyOffset(true, 3),
                                          bytes.size() - record - SpriteBodyOffset(true, 3), "spr_hero", &damage);
    ASSERT_NE(sprite, nullptr) << damage;
    // A body can be read and still hold a skeleton that is not usable, so validity is checked
    // apart from the null test.
    EXPECT_TRUE(sprite->IsValid()) << sprite->error;
    EXPECT_EQ(sprite->GetPageCount(), 1);
}

}  // namespace
