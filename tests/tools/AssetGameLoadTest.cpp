// The writer's asset chunks go through the runner's chunk walk: no unknown chunk, no failed
// offset check, for a newer-format file and an older one.
#include <gtest/gtest.h>

#include "runner/Runner/Runner_Load.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/tools/AssetGame.h"

namespace {

class AssetGameLoadTest : public LoadLogFixture {
protected:
    LoadSandbox sandbox;
};

TEST_F(AssetGameLoadTest, EveryAssetChunkLoads)
{
    const struct {
        uint32_t major;
        uint8_t bytecode;
    } cases[] = {{2, 17}, {1, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytecode);
        const std::vector<uint8_t> bytes = assetgame::Build(c.major, c.bytecode);
        EXPECT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << g_LoadFatal << log.text;
        EXPECT_EQ(std::string::npos, log.text.find("unknown Chunk"));
        EXPECT_EQ("", g_LoadFatal);
        EXPECT_EQ(5u, LoadGame_TexturePageEntryCount());
        EXPECT_EQ(2u, LoadGame_TexturePages().size());
        RunnerFreeGame();
    }
}

}  // namespace
