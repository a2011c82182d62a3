// The tables the library builds in code: markup vocabulary, Unicode classes and forms, named
// colours, and the red-blue exchange.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/game/text/TextGame.h"
#include "tests/game/util/GameEntries.h"

using ksl::Value;

namespace {

// Checks the lookup tables the text library has ready once it has started, by reading chosen keys,
// sizes and value kinds through the ds_map built-ins. Some tables are globals of their own and are
// read with Global; the character tables are members of one glyph data struct and are reached
// through Table. Find gives undefined for an absent key, and several rows rely on that to state
// that an entry must not exist. The last two tests run scripts themselves: one fills a colour map
// put in place beforehand, the other converts colour values directly.
class LetteringTables : public texttest::TextGame {
protected:
    static Value Find(const Value& map, const Value& key) { return Builtin("ds_map_find_value", {map, key}); }
    static bool Has(const Value& map, const Value& key) { return bool(Builtin("ds_map_exists", {map, key})); }
    static int Size(const Value& map) { return Builtin("ds_map_size", {map}).i32(); }
    Value Table(const char* member) const
    {
        // The member has to exist in the struct, since the lookup result is dereferenced at once.
        return Value::Copy(*Global("__lettering_glyph_data").object()->FindMemberByName(member));
    }
};

TEST_F(LetteringTables, CommandTagsAndEffectsAreExactKeys)
{
    const Value tags = Global("__lettering_command_tag_lookup_accelerator");
    EXPECT_EQ(Size(tags), 44);
    std::vector<int> codes;
    for (Value key = Builtin("ds_map_find_first", {tags}); !key.isUndefined();
         key = Builtin("ds_map_find_next", {tags, key}))
        codes.push_back(Find(tags, key).i32());
    // Sorted first because std::unique removes only equal neighbours. The 44 tags come down to 30
    // codes, as several spellings can lead to one command.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    std::vector<int> expected;
    for (int code = 0; code <= 31; ++code)
        if (code != 5 && code != 9) expected.push_back(code);
    EXPECT_EQ(codes, expected) << "30 codes: none for 5 or 9";

    struct Row {
        const char* tag;
        Value command;  // undefined: no command
        Value effect;
        Value closing;
    };
    const Value none;
    const Row rows[] = {
        {"", 0, none, none},         {"/", 0, none, none},        {"nbsp", 21, none, none},
        {"&nbsp", 21, none, none},   {"nbsp;", 21, none, none},   {"&nbsp;", 21, none, none},
        {"r", 24, none, none},       {"/b", 24, none, none},      {"/i", 24, none, none},
        {"/bi", 24, none, none},     {"zwsp", 31, none, none},    {"scaleStack", 8, none, none},
        // Both a command and an effect; the parser asks the command map first.
        {"cycle", 22, 7, none},      {"/cycle", 23, none, 7},     {"CYCLE", none, 7, none},
        {"/CYCLE", none, none, 7},   {"Cycle", none, none, none}, {"wave", none, 1, none},
        {"/SLANT", none, none, 10},  {"BLINK", none, 9, none},    {"/Wave", none, none, none},
    };
    // The effect maps know a name in lower and in upper case but not in mixed case: cycle and
    // CYCLE are found, Cycle is not.
    const Value effects = Global("__lettering_effects");
    const Value closing = Global("__lettering_effects_slash");
    EXPECT_EQ(Size(effects), 20);
    EXPECT_EQ(Size(closing), 20);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        // Compared as text, so that undefined matches undefined and an integer matches a real of
        // the same value. Each tag is looked up in all three maps, so an unwanted entry fails as
        // well as a missing one.
        EXPECT_EQ(Find(tags, row.tag).str(), row.command.str());
        EXPECT_EQ(Find(effects, row.tag).str(), row.effect.str());
        EXPECT_EQ(Find(closing, row.tag).str(), row.closing.str());
    }
}

TEST_F(LetteringTables, BidirectionalClassesCoverTheirRangesAndNothingElse)
{
    const Value bidi = Table("__bidi_map");
    struct Row {
        int code;
        Value bidi;  // undefined: no entry, so left to right
    };
    const Value none;
    // Several codes sit at the edges of a range: 0xFB4F has no entry and 0xFB50 has one, 0xFDFF
    // has one and 0xFE6F has none. Others are exceptions within a range: 0x0600 and 0x06FF are
    // class 5, while between them 0x060C is 1 and 0x066B is 4.
    const Row rows[] = {
        {'A', none},   {'1', none},   {'+', none},    {'#', none},   {'!', 1},      {'\t', 1},
        {'\n', 2},     {' ', 0},      {-1, 1},        {-2, 1},       {0x202A, 0},   {0x2069, 0},
        {0xA0, 1},     {0x05D0, 4},   {0x0627, 5},    {0x060C, 1},   {0x066B, 4},   {0x066C, 4},
        {0x0600, 5},   {0x06FF, 5},   {0xFB4F, none}, {0xFB50, 5},   {0xFDFF, 5},   {0xFE6F, none},
        {0xFE70, 5},   {0xFEFF, 5},   {0x4E00, none},
    };
    for (const Row& row : rows) EXPECT_EQ(Find(bidi, row.code).str(), row.bidi.str()) << std::hex << row.code;
    const Value arabic = Find(bidi, 0x0627);
    // The text comparison above cannot tell an integer from a real, so the kind is checked on its
    // own.
    EXPECT_EQ(RValue_GetKind(&arabic.v), KIND_INT64);
    EXPECT_EQ(Find(Table("__mirror_map"), '<').i32(), '>');
    // One pair is asked from its opening side and the other from its closing side, as the map has
    // to serve both directions.
    EXPECT_EQ(Find(Table("__mirror_map"), '}').i32(), '{');
}

TEST_F(LetteringTables, ArabicFormsAndJoining)
{
    const char* forms[] = {"__arabic_isolated_map", "__arabic_final_map", "__arabic_initial_map",
                           "__arabic_medial_map"};
    struct Row {
        int code;
        int isolated, final, initial, medial;
        int joinsPrevious, joinsNext;
    };
    // A letter that joins only to the previous one has no initial or medial shape of its own, so
    // those columns repeat the isolated and final ones: 0x0627 gives 0xFE8D, 0xFE8E, 0xFE8D,
    // 0xFE8E. The key 0xFEF8 is itself a final form and still leads back to 0xFEF7 as its isolated
    // form.
    const Row rows[] = {
        {0x0622, 0xFE81, 0xFE82, 0xFE81, 0xFE82, 1, 0},  // alef with madda: right-joining
        {0x0626, 0xFE89, 0xFE8A, 0xFE8B, 0xFE8C, 1, 1},
        {0x0627, 0xFE8D, 0xFE8E, 0xFE8D, 0xFE8E, 1, 0},  // alef
        {0x0644, 0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0, 1, 1},  // lam
        {0x064A, 0xFEF1, 0xFEF2, 0xFEF3, 0xFEF4, 1, 1},  // the last letter
        {0xFEF5, 0xFEF5, 0xFEF6, 0xFEF5, 0xFEF6, 1, 0},  // lam-alef ligatures, both codes keys
        {0xFEF8, 0xFEF7, 0xFEF8, 0xFEF7, 0xFEF8, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        // Must follow the order of forms, since one index reads both.
        const int expected[] = {row.isolated, row.final, row.initial, row.medial};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Find(Table(forms[i]), row.code).i32(), expected[i]) << forms[i];
        EXPECT_EQ(Find(Table("__arabic_join_prev_map"), row.code).i32(), row.joinsPrevious);
        EXPECT_EQ(Find(Table("__arabic_join_next_map"), row.code).i32(), row.joinsNext);
    }
    for (const char* map : {"__arabic_isolated_map", "__arabic_final_map", "__arabic_initial_map",
                            "__arabic_medial_map", "__arabic_join_prev_map", "__arabic_join_next_map"}) {
        // The six maps have the same size, so a letter added to one has to be added to the others.
        EXPECT_EQ(Size(Table(map)), 43) << map;
        for (int code : {0x0621, 0x0640, 0x064B}) EXPECT_FALSE(Has(Table(map), code)) << map << " " << code;
    }
}

TEST_F(LetteringTables, ThaiClassesAreSets)
{
    struct Row {
        const char* set;
        std::vector<int> members;
        int size;
    };
    const Row rows[] = {
        {"__thai_base_map", {0x0E01, 0x0E0E, 0x0E2F, 0x0E30, 0x0E40, 0x0E41}, 50},
        {"__thai_base_descender_map", {0x0E0E, 0x0E0F}, 2},
        {"__thai_base_ascender_map", {0x0E1B, 0x0E1D, 0x0E1F, 0x0E2C}, 4},
        {"__thai_top_map", {0x0E48, 0x0E4C}, 5},
        {"__thai_lower_map", {0x0E38, 0x0E3A}, 3},
        {"__thai_upper_map", {0x0E31, 0x0E34, 0x0E37, 0x0E47, 0x0E4D}, 7},
    };
    for (const Row& row : rows) {
        const Value set = Table(row.set);
        // The listed members are samples; the size catches a code missing or added elsewhere in
        // the set.
        EXPECT_EQ(Size(set), row.size) << row.set;
        for (int code : row.members) EXPECT_EQ(Find(set, code).str(), "1") << row.set << " " << std::hex << code;
    }
}

TEST_F(LetteringTables, NamedColours)
{
    const Value colours = Global("__lettering_colours");
    EXPECT_EQ(Size(colours), 26);
    struct Row {
        const char* name;
        int64_t bgr;
    };
    // Blue is in the high byte and red in the low one: c_yellow is 65535, or 0x00FFFF, with full
    // green and red and no blue. c_coquelicot is 14591, or 0x0038FF, which is what the exchange
    // makes of 0xFF3800.
    const Row rows[] = {
        {"c_aqua", 16776960},     {"c_black", 0},          {"c_orange", 4235519},   {"c_yellow", 65535},
        {"c_silver", 12632256},   {"c_coquelicot", 14591}, {"c_smaragdine", 7718992}, {"c_xanadu", 7898739},
        {"c_amaranth", 5254117},
    };
    for (const Row& row : rows) EXPECT_EQ(Find(colours, row.name).i64(), row.bgr) << row.name;
    // The library's own four, made by the red-blue exchange, are 64-bit integers; the rest reals.
    std::vector<std::string> wide;
    for (Value key = Builtin("ds_map_find_first", {colours}); !key.isUndefined();
         key = Builtin("ds_map_find_next", {colours, key})) {
        const Value value = Find(colours, key);
        if (RValue_GetKind(&value.v) == KIND_NUMBER) continue;
        EXPECT_EQ(RValue_GetKind(&value.v), KIND_INT64) << key.str();
        wide.push_back(key.str());
    }
    std::sort(wide.begin(), wide.end());
    EXPECT_EQ(wide, (std::vector<std::string>{"c_amaranth", "c_coquelicot", "c_smaragdine", "c_xanadu"}));
    // A colour is found only under its exact name, with the prefix and in lower case.
    for (const char* absent : {"C_AQUA", "aqua", "c_orangE"}) EXPECT_FALSE(Has(colours, absent)) << absent;
}

TEST_F(LetteringTables, AMapMadeBeforeTheColourConfigurationKeepsItsOtherEntries)
{
    const Value earlier = Builtin("ds_map_create", {});
    Builtin("ds_map_set", {earlier, "c_mine", 7});
    Builtin("ds_map_set", {earlier, "c_red", 1});
    // The library made its own map at start-up; replacing it in the global before the script runs
    // gives the script an existing map to find.
    Builtin("variable_global_set", {"__lettering_colours", earlier});
    Run(ksl_GlobalScript___lettering_config_colours, reinterpret_cast<CInstance*>(global));
    // Both values are map ids, so equality shows that the script filled this map and did not put a
    // new one in its place.
    EXPECT_EQ(Global("__lettering_colours").real(), earlier.real());
    // The 26 named colours and c_mine. c_red was a key already, so it adds nothing to the count
    // and its 1 is replaced by 255.
    EXPECT_EQ(Size(earlier), 27);
    EXPECT_EQ(Find(earlier, "c_mine").real(), 7);
    EXPECT_EQ(Find(earlier, "c_red").real(), 255);
}

TEST_F(LetteringTables, RgbToBgrSwapsTheLowestAndThirdBytesOfThirtyTwoBits)
{
    struct Row {
        Value given;
        int64_t swapped;
    };
    // The low 32 bits count, taken as unsigned. In 0x12345678 the bytes 34 and 78 change places
    // while 12 and 56 stay. 255.9 loses its fraction and 255 becomes 0xFF0000, -1 comes out as
    // 4294967295 and not as a negative number, and the bit above the 32 is dropped.
    const Row rows[] = {
        {0xFF3800, 0x0038FF},
        {0x0038FF, 0xFF3800},
        {Value::Int64(0x12345678), 0x12785634},
        {255.9, 0xFF0000},
        {-1, 0xFFFFFFFF},
        {Value::Int64((int64_t(1) << 32) + 255), 0xFF0000},
    };
    for (const Row& row : rows) {
        const Value swapped = Run(ksl_Script_lettering_rgb_to_bgr, nullptr, row.given);
        EXPECT_EQ(RValue_GetKind(&swapped.v), KIND_INT64);
        EXPECT_EQ(swapped.i64(), row.swapped) << row.given.str();
    }
}

}  // namespace
