// The damage helper finds the records of a writer-built file and damages each in turn; the
// runner's chunk walk refuses or survives every variant without reading outside the bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "runner/Runner/Runner_Load.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/tools/AssetGame.h"
#include "tests/tools/WrittenFile.h"
#include "tools/datawriter/Damage.h"

using namespace datawriter;

namespace {

// Builds a game file in memory, derives damaged copies from it and checks both the copies and how
// the loader takes them. The first two tests prove that the damage lands where intended, reading
// byte offsets from the variants' names; the last relies on that and feeds the variants to the
// loader one after another.
class DamageTest : public LoadLogFixture {
protected:
    LoadSandbox sandbox;
};

// Exactly one match is required, so a place listed twice fails just as a missing one does.
bool Has(const std::vector<uint32_t>& places, uint32_t at) { return std::count(places.begin(), places.end(), at) == 1; }

TEST_F(DamageTest, FindsTheRecordsAndTablesOfEveryChunk)
{
    const WrittenFile f{assetgame::Build(2, 17)};
    const std::vector<uint32_t> b = RecordBoundaries(f.bytes);
    EXPECT_TRUE(std::is_sorted(b.begin(), b.end()));
    const size_t sprt = f.Chunk("SPRT"), tpag = f.Chunk("TPAG"), room = f.Chunk("ROOM");
    for (const char* tag : {"GEN8", "TPAG", "SPRT", "FONT", "TAGS", "ROOM", "TXTR", "STRG"}) {
        // Both the chunk's tag, 8 bytes before its body, and the body itself count as boundaries.
        EXPECT_TRUE(Has(b, uint32_t(f.Chunk(tag) - 8))) << tag;
        EXPECT_TRUE(Has(b, uint32_t(f.Chunk(tag)))) << tag;
    }
    for (uint32_t i = 0; i < 2; ++i) EXPECT_TRUE(Has(b, f.Entry(sprt, i)));
    for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(Has(b, f.Entry(tpag, i)));
    // The word 88 bytes into the first room's record holds the offset of its layer table, which is
    // then read like a chunk's own table.
    const uint32_t layers = f.Word(f.Entry(room, 0) + 88);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_TRUE(Has(b, f.Entry(layers, i)));

    std::set<std::string> counts;
    for (const DamagedFile& d : InflatedCounts(f.bytes)) counts.insert(d.name);
    for (size_t at : {sprt, tpag, room, size_t(layers)}) {
        EXPECT_EQ(1u, counts.count("count-plus-" + std::to_string(at))) << at;
        EXPECT_EQ(1u, counts.count("count-huge-" + std::to_string(at))) << at;
    }
}

TEST_F(DamageTest, EachVariantChangesOnlyWhatItsNameSays)
{
    const std::vector<uint8_t> file = assetgame::Build(2, 17);
    for (const DamagedFile& d : Truncations(file)) {
        SCOPED_TRACE(d.name);
        ASSERT_LT(d.bytes.size(), file.size());
        // The size word at 4 leaves out the first 8 bytes, so a 1000-byte cut must store 992. The
        // comparison below starts at 8 because this word differs by design.
        EXPECT_EQ(d.bytes.size() - 8, WrittenFile{d.bytes}.Word(4));
        size_t differ = 0;
        for (size_t i = 8; i < d.bytes.size(); ++i) differ += d.bytes[i] != file[i];
        // A fitted cut may also change one four-byte word; other cuts must be an exact prefix.
        EXPECT_LE(differ, d.name.find("fitted") != std::string::npos ? 4u : 0u);
    }
    for (const DamagedFile& d : OffsetsPastEnd(file)) {
        SCOPED_TRACE(d.name);
        const size_t at = std::stoul(d.name.substr(std::string("past-end-").size()));
        // The file's size is the first offset outside it.
        EXPECT_EQ(file.size(), WrittenFile{d.bytes}.Word(at));
        // Putting the four original bytes back must restore the whole file, which proves that
        // nothing else was touched.
        std::vector<uint8_t> back = d.bytes;
        std::copy_n(file.begin() + long(at), 4, back.begin() + long(at));
        EXPECT_EQ(file, back);
    }
}

TEST_F(DamageTest, TheChunkWalkSurvivesEveryVariant)
{
    for (const auto& [major, bytecode] : {std::pair{2u, uint8_t(17)}, {1u, uint8_t(14)}}) {
        const std::vector<DamagedFile> variants = DamageVariants(assetgame::Build(major, bytecode));
        // Keeps the loop from passing on an empty or nearly empty list.
        EXPECT_GT(variants.size(), 300u);
        size_t refused = 0;
        for (const DamagedFile& d : variants) {
            SCOPED_TRACE(d.name);
            refused += !LoadGame_FromMemory(d.bytes.data(), d.bytes.size());
            // Runs after refused loads too, before the next variant is loaded.
            RunnerFreeGame();
        }
        // Every unfitted cut at least is refused.
        EXPECT_GE(refused, RecordBoundaries(assetgame::Build(major, bytecode)).size());
    }
}

}  // namespace
