// The tile word built-ins: index, empty and the three transform bits read and set, the bits
// they keep, signed answers, flags from above a half, and the count errors of the family.
#include "tests/Room/LayerElementTestUtil.h"

namespace layerelementtest {
namespace {

using TileWordBuiltins = LayerElementGame;

// Reads the 32 bits as two's complement: 0x80000000 becomes -2147483648. A word with bit 31 clear
// keeps its value, so rows without that bit are written plainly.
constexpr double Signed(uint32_t word) { return double(int32_t(word)); }

// The index is the low 19 bits, mask 0x7FFFF. Setting it clears those bits and puts in the
// argument without cutting it to 19 bits: 0x30000005 loses its 5, and 0x80001 then gives
// 0x30080001.
TEST_F(TileWordBuiltins, WordsAreReadAndAnsweredAsSigned32BitIntegers)
{
    const struct {
        const char* name;
        // A word with bit 31 set may arrive unsigned or as its negative twin. 0x80000001 is
        // 2147483649 or -2147483647, and setting rotate must answer -1073741823 for both.
        std::vector<double> args;
        double want;
        const char* what;
    } cases[] = {
        {"tile_set_index", {0x30000005, 0x80001}, 0x30080001, "an index past 19 bits reaches bit 19"},
        {"tile_set_index", {0x3FF80005, 7}, 0x3FF80007, "flags and bits 19-27 kept"},
        {"tile_set_empty", {0x3FF80123}, 0x3FF80000, "flags and bits 19-27 kept"},
        {"tile_set_empty", {double(0x80000001u)}, Signed(0x80000000u), "bit 31 kept, answered negative"},
        {"tile_set_flip", {0, 0.5}, 0, "a half is false"},
        {"tile_set_flip", {0x20000001, 0.5}, 1, "and clears the bit"},
        {"tile_set_flip", {1, 0.6}, 0x20000001, "above a half is true"},
        {"tile_set_mirror", {1, 1}, 0x10000001, "bit 28"},
        {"tile_set_mirror", {0x10000001, 0}, 1, "cleared"},
        {"tile_set_rotate", {1, 1}, 0x40000001, "bit 30"},
        {"tile_set_rotate", {Signed(0x80000001u), 1}, Signed(0xC0000001u), "a negative word"},
        {"tile_set_rotate", {double(0x80000001u), 1}, Signed(0xC0000001u), "the same word unsigned"},
        {"tile_get_index", {double(0xF0000007u)}, 7, "the low 19 bits"},
        {"tile_get_empty", {0x7FF80000}, 1, "flags alone are empty"},
        {"tile_get_empty", {0x80000}, 1, "bit 19 is no index bit"},
        {"tile_get_empty", {1}, 0, "tile 1"},
        {"tile_get_flip", {0x20000000}, 1, "bit 29"},
        {"tile_get_flip", {0x50000000}, 0, "the other two"},
        {"tile_get_mirror", {0x10000000}, 1, "bit 28"},
        {"tile_get_rotate", {Signed(0xC0000000u)}, 1, "bit 30 of a negative word"},
    };
    for (const auto& c : cases) {
        std::vector<ksl::Value> args;
        for (double a : c.args) args.emplace_back(a);
        // Comparing doubles exactly is sound here, because a double holds each 32-bit integer
        // without rounding.
        EXPECT_EQ(Real(c.name, args), c.want) << c.name << ": " << c.what;
    }
}

TEST_F(TileWordBuiltins, WrongCountsRaiseTheFamilysTexts)
{
    const struct {
        const char* name;
        // The right number of arguments, not the number passed: tile_set_empty has 1 here and is
        // called with two, then with none.
        int count;
        const char* error;
    } cases[] = {
        {"tile_set_empty", 1, "tile_set_empty() - wrong number of arguments"},
        {"tile_set_index", 2, "tile_set_index() - wrong number of arguments"},
        {"tile_set_flip", 2, "tile_set_flip() - wrong number of arguments"},
        {"tile_set_mirror", 2, "tile_set_mirror() - wrong number of arguments"},
        {"tile_set_rotate", 2, "tile_set_rotate() - wrong number of arguments"},
        // The getters name themselves after the tilemap family.
        {"tile_get_empty", 1, "tilemap_tile_get_empty() - wrong number of arguments"},
        {"tile_get_index", 1, "tilemap_tile_get_index() - wrong number of arguments"},
        {"tile_get_flip", 1, "tilemap_tile_get_flip() - wrong number of arguments"},
        {"tile_get_mirror", 1, "tilemap_tile_get_mirror() - wrong number of arguments"},
        {"tile_get_rotate", 1, "tilemap_tile_get_rotate() - wrong number of arguments"},
    };
    for (const auto& c : cases) {
        // Each argument is the number 1, which serves as a word, an index or a flag, so only the
        // count can be at fault.
        EXPECT_EQ(Error(c.name, std::vector<ksl::Value>(size_t(c.count + 1), ksl::Value(1.0))), c.error) << c.name;
        EXPECT_EQ(Error(c.name, {}), c.error) << c.name << " with none";
    }
}

}  // namespace
}  // namespace layerelementtest
