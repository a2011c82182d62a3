// The shipped built-in palettes, read by the game's own reader: eight whole palettes with
// names and authors, and block colours that stay apart from the background, the grid and each
// other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "game/scripts/palette/palette_ini.h"

namespace {

// The least difference of one channel that tells two colours apart on the board.
constexpr int64_t kMinChannelDistance = 64;

int64_t ChannelDistance(int64_t a, int64_t b)
{
    int64_t most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)));
    return most;
}

TEST(BuiltinPalettes, EightWholePalettesWithBlockColoursApart)
{
    const char* tests = std::getenv("PRISMVALE_TEST_DATA");
    std::ifstream in(std::string(tests ? tests : "tests") + "/../game/data/folder/palettes.ini", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const palette::PaletteIni read = palette::ReadPaletteIni(text);
    ASSERT_EQ(read.palettes.size(), 8u);
    std::set<std::string> names;
    for (size_t p = 0; p < read.palettes.size(); ++p) {
        SCOPED_TRACE(read.names[p]);
        EXPECT_FALSE(read.names[p].empty());
        EXPECT_FALSE(read.authors[p].empty());
        names.insert(read.names[p]);
        const std::vector<int64_t>& colours = read.palettes[p];
        ASSERT_EQ(colours.size(), 6u);
        for (size_t k = 2; k < 6; ++k)
            for (size_t other = 0; other < k; ++other)
                EXPECT_GE(ChannelDistance(colours[k], colours[other]), kMinChannelDistance)
                    << "colour " << k << " against colour " << other;
    }
    EXPECT_EQ(names.size(), 8u) << "names differ";
}

}  // namespace
