// Super-fonts: made empty, filled with glyphs copied from other fonts, their kind fixed by the
// first source, emptied and refilled.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/scripts/text/fonts/font_record.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextGame.h"

using ksl::Value;
using texttest::g_logged;
using texttest::InFrame;
using texttest::MakeFont;

// Builds super-fonts by running the library's scripts and reads the results back from the
// registered font records. A record pairs a map from character code to glyph index with a grid
// that has one column of properties per index, and the tests follow both: a copied code new to the
// target gets a new column and a map entry pointing at it. MakeLatin supplies sources whose glyph
// widths tell which glyph a copied cell came from. A super-font has to be created before it can be
// a copy target, and the recorded log is cleared just before the calls whose warnings are
// compared.
KSL_DECLARE_SCRIPT(lettering_super_create)
KSL_DECLARE_SCRIPT(lettering_super_glyph_copy)
KSL_DECLARE_SCRIPT(lettering_super_glyph_copy_all)
KSL_DECLARE_SCRIPT(lettering_super_glyph_delete)
KSL_DECLARE_SCRIPT(lettering_super_clear)
KSL_DECLARE_SCRIPT(__lettering_glyph_duplicate)

namespace {

// The readers take a font's name and look its record up anew on each call, so what they return is
// the state after the last script run.
class LetteringSuperFont : public texttest::TextGame {
protected:
    Value Font(const char* name) const { return Builtin("ds_map_find_value", {Global("__lettering_font_data"), name}); }
    // The name must be a member the record has, because the lookup result is dereferenced at once.
    // A member holding undefined is fine and comes back as undefined, as __msdf does before the
    // first copy.
    Value Member(const char* font, const char* name) const
    {
        return Value::Copy(*Font(font).object()->FindMemberByName(name));
    }
    // Grid columns are glyph indices and rows are properties, in the order MakeFont fills them:
    // the tests read rows 5 (glyph width), 7 (font height) and 11 (texture).
    Value Cell(const char* font, int glyph, int property) const
    {
        return Builtin("ds_grid_get", {Member(font, "__glyph_data_grid"), glyph, property});
    }
    // In a super-font this is also the index the next new glyph gets. It counts columns, not
    // mapped codes, so column 0 and the columns of deleted glyphs are included.
    int Width(const char* font) const { return Builtin("ds_grid_width", {Member(font, "__glyph_data_grid")}).i32(); }
    // Code to glyph index of the font, in code order, as "code:index".
    std::vector<std::string> Glyphs(const char* font) const
    {
        const Value map = Member(font, "__glyphs_map");
        std::vector<std::pair<double, std::string>> entries;
        for (Value key = Builtin("ds_map_find_first", {map}); !key.isUndefined();
             key = Builtin("ds_map_find_next", {map, key}))
            entries.push_back({key.real(), key.str() + ":" + Builtin("ds_map_find_value", {map, key}).str()});
        // A ds_map is not walked in key order, so the entries are sorted by the numeric code,
        // which also puts 100 after 99 where sorting the text would not.
        std::sort(entries.begin(), entries.end());
        std::vector<std::string> out;
        for (const auto& entry : entries) out.push_back(entry.second);
        return out;
    }
    // "latin": codes 65 to 70 at indices 0 to 5, each glyph's width its index + 1.
    void MakeLatin(const char* name = "latin", double height = 16)
    {
        // MakeFont calls a constructor and built-ins, so it needs a script frame.
        InFrame([&](ksl::Frame& c) {
            std::vector<texttest::SyntheticGlyph> glyphs;
            for (int i = 0; i < 6; ++i) glyphs.push_back({65 + i, double(i + 1)});
            MakeFont(c, {name, glyphs, height});
        });
        // None of the six codes is a space, so MakeFont does not measure the height and it is set
        // by hand for copy-all to read.
        Builtin("variable_struct_set", {Font(name), "__height", height});
    }
    // Width, every cell and the map of a font, as text.
    std::vector<std::string> Contents(const char* font) const
    {
        std::vector<std::string> out = Glyphs(font);
        // Covers columns that no code points to as well, so column 0 is compared along with the
        // glyphs.
        for (int index = 0; index < Width(font); ++index)
            for (int p = 0; p < 18; ++p) out.push_back(Cell(font, index, p).str());
        return out;
    }
    static std::string Error(const std::function<void()>& call) { return ksltest::ErrorOf(call); }
};

TEST_F(LetteringSuperFont, ANewSuperFontIsEmpty)
{
    Run(ksl_Script_lettering_super_create, nullptr, "super");
    // Column 0 exists though no code leads to it, which is why the first copied glyph gets index
    // 1.
    EXPECT_EQ(Width("super"), 1);
    EXPECT_TRUE(Glyphs("super").empty());
    EXPECT_EQ(Member("super", "__superfont").str(), "1");
    // Undefined means the kind is still open, unlike false, which marks a standard font.
    EXPECT_TRUE(Member("super", "__msdf").isUndefined());
    EXPECT_TRUE(Member("super", "__msdf_pxrange").isUndefined());
    EXPECT_EQ(Member("super", "__height").real(), 0);
}

TEST_F(LetteringSuperFont, ItemsCopyTheirCodesInOrderIntoNewIndices)
{
    MakeLatin();
    Run(ksl_Script_lettering_super_create, nullptr, "super");
    Value range = Builtin("array_create", {2});
    range[0] = 68;
    range[1] = 70;
    // Three forms of item in one call: a string stands for each of its characters, a number for
    // one code, and a two-element array for an inclusive range, so 68 and 70 bring 69 along.
    Run(ksl_Script_lettering_super_glyph_copy, nullptr, "super", "latin", false, "AB", 67, range);
    EXPECT_EQ(Glyphs("super"), (std::vector<std::string>{"65:1", "66:2", "67:3", "68:4", "69:5", "70:6"}));
    EXPECT_EQ(Width("super"), 7);
    for (int index = 1; index <= 6; ++index) {
        // A source glyph at index i has width i + 1 and lands at index i + 1, so its width equals
        // its new index: code 67 has index 2 and width 3 in the source and index 3 here.
        EXPECT_EQ(Cell("super", index, 5).real(), index) << "every property comes along";
        EXPECT_EQ(Cell("super", index, 11).real(), texttest::FakeTexture(0));
    }

    // A range whose first code is above its last holds no codes, so it adds nothing and raises no
    // error.
    Value backwards = Builtin("array_create", {2});
    backwards[0] = 70;
    backwards[1] = 68;
    Run(ksl_Script_lettering_super_create, nullptr, "nothing");
    Run(ksl_Script_lettering_super_glyph_copy, nullptr, "nothing", "latin", false, backwards, "",
        Value::Object(NewStruct()), Value());
    EXPECT_TRUE(Glyphs("nothing").empty());
    EXPECT_EQ(Width("nothing"), 1);
    EXPECT_EQ(Member("nothing", "__msdf").str(), "0") << "the check and the kind still happen";
}

TEST_F(LetteringSuperFont, ACodeTwiceIsSkippedOrCopiedAgainInPlace)
{
    MakeLatin();
    for (const bool overwrite : {false, true}) {
        // Creating the name again replaces the font with an empty one, so the second pass starts
        // at index 1 too.
        Run(ksl_Script_lettering_super_create, nullptr, "super");
        Run(ksl_Script_lettering_super_glyph_copy, nullptr, "super", "latin", false, "A");
        // Marks the copied width with 99, where the source has 1, to tell a skipped glyph from one
        // copied again.
        Builtin("ds_grid_set", {Member("super", "__glyph_data_grid"), 1, 5, 99});
        Run(ksl_Script_lettering_super_glyph_copy, nullptr, "super", "latin", overwrite, "AA");
        // With or without overwrite the code keeps index 1 and no column is added, even though A
        // comes twice in the one call.
        EXPECT_EQ(Glyphs("super"), (std::vector<std::string>{"65:1"}));
        EXPECT_EQ(Width("super"), 2);
        EXPECT_EQ(Cell("super", 1, 5).real(), overwrite ? 1 : 99) << overwrite;
    }
}

TEST_F(LetteringSuperFont, ACodeTheSourceLacksIsTracedOnce)
{
    MakeLatin();
    Run(ksl_Script_lettering_super_create, nullptr, "super");
    g_logged.clear();
    // The missing Z is reported and passed over, and the A after it is still copied.
    Run(ksl_Script_lettering_super_glyph_copy, nullptr, "super", "latin", false, "ZA");
    EXPECT_EQ(g_logged, (std::vector<std::string>{"Lettering: Warning! Glyph 90.0000 (Z) not found in source font"}));
    EXPECT_EQ(Glyphs("super"), (std::vector<std::string>{"65:1"}));
}

TEST_F(LetteringSuperFont, CopyAllKeepsTheTallestHeightWhileRangedCopiesDoNot)
{
    const double heights[] = {12, 20, 16};
    const char* names[] = {"h12", "h20", "h16"};
    for (int i = 0; i < 3; ++i) MakeLatin(names[i], heights[i]);
    Run(ksl_Script_lettering_super_create, nullptr, "all");
    Run(ksl_Script_lettering_super_create, nullptr, "ranged");
    for (const char* name : names) {
        // Without overwrite only the first font supplies glyphs. The other two find all six codes
        // present, so their passes show what a copy does to the heights alone.
        Run(ksl_Script_lettering_super_glyph_copy_all, nullptr, "all", name, false);
        Run(ksl_Script_lettering_super_glyph_copy, nullptr, "ranged", name, false, "ABCDEF");
    }
    EXPECT_EQ(Member("all", "__height").real(), 20);
    EXPECT_EQ(Member("ranged", "__height").real(), 0);
    EXPECT_EQ(Width("all"), 7);
    for (int index = 0; index < 7; ++index) {
        // The sources come as 12, 20, 16: copy-all goes up to 20, stays there, and writes 20 into
        // row 7 of every column, column 0 included.
        EXPECT_EQ(Cell("all", index, 7).real(), 20) << index;
        // The ranged copy writes the last source's 16 into the same row though it took no glyph
        // from that font, while the font's own height stays 0.
        EXPECT_EQ(Cell("ranged", index, 7).real(), 16) << index;
    }
}

TEST_F(LetteringSuperFont, TheFirstSourceFixesTheKind)
{
    InFrame([&](ksl::Frame& c) {
        MakeFont(c, {"standard", texttest::GlyphRun(65, 66)});
        MakeFont(c, {"msdf4", texttest::GlyphRun(65, 66), 16, true, 4});
        MakeFont(c, {"msdf4b", texttest::GlyphRun(67, 68), 16, true, 4.000001});
        MakeFont(c, {"msdf6", texttest::GlyphRun(69, 70), 16, true, 6});
    });
    for (const char* name : {"s", "m", "empty"}) Run(ksl_Script_lettering_super_create, nullptr, name);
    // The first copy records the source's kind in the target, and the later ones are checked
    // against it.
    Run(ksl_Script_lettering_super_glyph_copy_all, nullptr, "s", "standard", false);
    EXPECT_EQ(Error([&] { Run(ksl_Script_lettering_super_glyph_copy_all, nullptr, "s", "msdf4", false); }),
              "Lettering:\nCannot mix standard/sprite fonts with MSDF fonts (target is not an MSDF font)\n ");
    Run(ksl_Script_lettering_super_glyph_copy_all, nullptr, "m", "msdf4", false);
    EXPECT_EQ(Error([&] { Run(ksl_Script_lettering_super_glyph_copy_all, nullptr, "m", "standard", false); }),
              "Lettering:\nCannot mix standard/sprite fonts with MSDF fonts (source is not an MSDF font)\n ");
    EXPECT_EQ(Error([&] { Run(ksl_Script_lettering_super_glyph_copy_all, nullptr, "m", "msdf6", false); }),
              "Lettering:\nMSDF font pxrange must match (target = 4 vs. source = 6)\n ");
    EXPECT_EQ(Error([&] { Run(ksl_Script_lettering_super_glyph_copy_all, nullptr, "m", "msdf4b", false); }), "")
        << "ranges equal within the epsilon";
    // A super-font without glyphs has no kind yet, so it cannot serve as a source.
    EXPECT_EQ(Error([&] { Run(ksl_Script_lettering_super_glyph_copy_all, nullptr, "s", "empty", false); }),
              "Lettering:\nCannot determine if the source font is an MSDF font. Please add glyphs to it\n ");
    EXPECT_EQ(Error([&] { Run(ksl_Script_lettering_super_glyph_copy, nullptr, "x", "s", false); }),
              "Lettering:\nFont \"x\" not found\n ");
    EXPECT_EQ(Error([&] { Run(ksl_Script_lettering_super_glyph_copy_all, nullptr, "s", "y", false); }),
              "Lettering:\nFont \"y\" not found\n ");
}

TEST_F(LetteringSuperFont, DeletedAndClearedGlyphsComeBackAtNewIndices)
{
    MakeLatin();
    Run(ksl_Script_lettering_super_create, nullptr, "super");
    Run(ksl_Script_lettering_super_glyph_copy, nullptr, "super", "latin", false, "ABC");
    Run(ksl_Script_lettering_super_glyph_delete, nullptr, "super", "B");
    // Deleting takes the code out of the map but leaves its column, so B returns at the next new
    // column, 4, and not at its old 2.
    EXPECT_EQ(Glyphs("super"), (std::vector<std::string>{"65:1", "67:3"}));
    Run(ksl_Script_lettering_super_glyph_copy, nullptr, "super", "latin", false, "B");
    EXPECT_EQ(Glyphs("super"), (std::vector<std::string>{"65:1", "66:4", "67:3"}));

    Run(ksl_Script_lettering_super_clear, nullptr, "super");
    EXPECT_TRUE(Glyphs("super").empty());
    EXPECT_TRUE(Member("super", "__msdf").isUndefined());
    // Clearing forgets the codes and the kind but keeps the columns: one from the start, three for
    // ABC and one for the second B make five, so A comes back at 5.
    EXPECT_EQ(Width("super"), 5);
    Run(ksl_Script_lettering_super_glyph_copy, nullptr, "super", "latin", false, "A");
    EXPECT_EQ(Glyphs("super"), (std::vector<std::string>{"65:5"}));
    EXPECT_EQ(Error([&] { Run(ksl_Script_lettering_super_clear, nullptr, "latin"); }),
              "Lettering:\nCannot clear non-superfont fonts\n ");
}

TEST_F(LetteringSuperFont, ACopyCallEndsAsItsGlyphsCopiedOneByOneWould)
{
    MakeLatin();
    // Codes the source lacks, codes met twice and a glyph the target has already.
    const std::vector<int> codes = {90, 65, 66, 65, 66, 67, 68, 90};
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        for (const char* name : {"batch", "single"}) {
            Run(ksl_Script_lettering_super_create, nullptr, name);
            // Code 67 will later meet this glyph, already at index 1 with a marked width: 99 stays
            // without overwrite, and 3 returns with it.
            Run(ksl_Script_lettering_super_glyph_copy, nullptr, name, "latin", false, "C");
            Builtin("ds_grid_set", {Member(name, "__glyph_data_grid"), 1, 5, 99});
        }
        g_logged.clear();
        // These items spell out the same sequence as codes. The order matters, since the log and
        // the new indices both follow it.
        Run(ksl_Script_lettering_super_glyph_copy, nullptr, "batch", "latin", overwrite, "ZABAB", 67, 68, 90);
        const std::vector<std::string> batchLog = g_logged;
        g_logged.clear();
        // This script takes maps and grids in place of font names, and one code per call.
        for (int code : codes)
            Run(ksl_Script___lettering_glyph_duplicate, nullptr, Member("latin", "__glyphs_map"),
                Member("latin", "__glyph_data_grid"), Member("single", "__glyphs_map"),
                Member("single", "__glyph_data_grid"), code, overwrite);
        EXPECT_EQ(batchLog, g_logged);
        // Code 90 stands at both ends of the list and is reported each time it is met.
        EXPECT_EQ(g_logged.size(), 2u);
        // The copy call also rewrites every font height, as the glyph copies do not.
        Builtin("ds_grid_set_region", {Member("single", "__glyph_data_grid"), 0, 7, Width("single") - 1, 7, 16});
        EXPECT_EQ(Contents("batch"), Contents("single"));
    }
}

}  // namespace
