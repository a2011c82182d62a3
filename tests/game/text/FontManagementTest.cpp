// Work on registered fonts: default font, renaming, duplicates, scaling, character queries and
// style families.
#include <string>
#include <vector>

#include "game/scripts/text/fonts/font_record.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextGame.h"

using ksl::Value;
using texttest::g_logged;
using texttest::InFrame;
using texttest::MakeFont;

// Runs the font scripts on small synthetic fonts and reads the outcome back from the global font
// map, the default font variable and the tables of each record. Fonts are built inside InFrame,
// scripts are called through Run, and ErrorOf turns a script error into text that can be compared.
// The fixture's lookups chain: a name gives a record, a record gives a member, and the grid member
// gives one glyph property.
KSL_DECLARE_SCRIPT(lettering_font_set_default)
KSL_DECLARE_SCRIPT(lettering_font_rename)
KSL_DECLARE_SCRIPT(lettering_font_duplicate)
KSL_DECLARE_SCRIPT(lettering_font_scale)
KSL_DECLARE_SCRIPT(lettering_font_has_character)
KSL_DECLARE_SCRIPT(lettering_font_set_style_family)

namespace {

class LetteringFontManagement : public texttest::TextGame {
protected:
    // A name that is not in the map comes back undefined, which the tests use to show that an
    // entry is absent.
    Value Font(const char* name) const { return Builtin("ds_map_find_value", {Global("__lettering_font_data"), name}); }
    // The found slot is dereferenced at once, so the record must be an object that has this
    // member.
    static Value Member(const Value& record, const char* name)
    {
        return Value::Copy(*record.object()->FindMemberByName(name));
    }
    // Grid columns are glyph indices and rows are properties. Row 5 holds the width given to a
    // synthetic glyph, so it is the cell most tests watch.
    static Value Cell(const Value& record, int glyph, int property)
    {
        return Builtin("ds_grid_get", {Member(record, "__glyph_data_grid"), glyph, property});
    }
    // The fonts "a" (codes 32 to 34) and "b" (65 and 66).
    void MakeTwo()
    {
        InFrame([&](ksl::Frame& c) {
            MakeFont(c, {"a", texttest::GlyphRun(32, 34)});
            MakeFont(c, {"b", texttest::GlyphRun(65, 66)});
        });
    }
};

TEST_F(LetteringFontManagement, TheDefaultFontIsANameStartingTheLibraryFirst)
{
    // A string is accepted even when no font has that name, while a number is rejected for its
    // type.
    for (const Value& name : {Value("unregistered"), Value(5)}) {
        // As if the library had not started: the call starts it.
        Builtin("variable_struct_remove", {Value::Object(global), "__lettering_lcg"});
        // Old messages are dropped so that the first entry checked below was logged by this call.
        g_logged.clear();
        const std::string error = ksltest::ErrorOf([&] { Run(ksl_Script_lettering_font_set_default, nullptr, name); });
        // This holds for the number too, so the library starts before the argument's type is
        // checked.
        EXPECT_TRUE(bool(Builtin("variable_global_exists", {"__lettering_lcg"}))) << name.str();
        ASSERT_FALSE(g_logged.empty());
        EXPECT_EQ(g_logged[0].rfind("Lettering: Welcome", 0), 0u);
        if (name.isString()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(Global("__lettering_default_font").str(), "unregistered");
        } else {
            EXPECT_EQ(error,
                      "Lettering:\nThe default font should be defined using its name as a string.\n(Input was an "
                      "invalid datatype)\n ");
        }
    }
}

TEST_F(LetteringFontManagement, RenamingMovesTheEntryAndTheDefaultWithIt)
{
    MakeTwo();
    Builtin("variable_global_set", {"__lettering_default_font", "a"});
    // The record is kept here so that later lookups can be compared with it by identity.
    const Value a = Font("a");
    Run(ksl_Script_lettering_font_rename, nullptr, "b", "bee");
    EXPECT_EQ(Global("__lettering_default_font").str(), "a") << "another font's rename leaves the default";
    Run(ksl_Script_lettering_font_rename, nullptr, "a", "ay");
    EXPECT_EQ(Global("__lettering_default_font").str(), "ay");
    // The new name leads to the same object, so renaming moves the record and makes no copy.
    EXPECT_EQ(Font("ay").object(), a.object());
    EXPECT_TRUE(Font("a").isUndefined());
    EXPECT_EQ(Member(a, "__name").str(), "a") << "the record keeps its name";
    // Adding the new key and then deleting the old one would lose the entry when both names are
    // equal.
    Run(ksl_Script_lettering_font_rename, nullptr, "ay", "ay");
    EXPECT_EQ(Font("ay").object(), a.object()) << "a rename to its own name keeps the font";
}

TEST_F(LetteringFontManagement, ADuplicateIsIndependentOfItsSource)
{
    MakeTwo();
    // The family is set before duplicating, so the source has a bold face for the copy to inherit.
    Run(ksl_Script_lettering_font_set_style_family, nullptr, "a", "b");
    Run(ksl_Script_lettering_font_duplicate, nullptr, "a", "copy");
    const Value copy = Font("copy");
    ASSERT_TRUE(copy.isObject());
    EXPECT_EQ(Member(copy, "__name").str(), "copy");
    EXPECT_EQ(Member(copy, "__style_bold").str(), "b") << "styles come along";
    // Codes 32 to 34 give three map entries.
    EXPECT_EQ(Builtin("ds_map_size", {Member(copy, "__glyphs_map")}).i32(), 3);
    Run(ksl_Script_lettering_font_scale, nullptr, "copy", 2);
    // The width was 8, so doubling gives 16. If both records shared one grid, the source's cell
    // below would read 16 as well.
    EXPECT_EQ(Cell(copy, 1, 5).real(), 16);
    EXPECT_EQ(Cell(Font("a"), 1, 5).real(), 8) << "the source is not scaled with its copy";

    EXPECT_EQ(ksltest::ErrorOf([&] { Run(ksl_Script_lettering_font_duplicate, nullptr, "x", "new"); }),
              "Lettering:\nFont \"x\" not found\n ");
    // Here the source exists and the target name is taken, so the error names the target.
    EXPECT_EQ(ksltest::ErrorOf([&] { Run(ksl_Script_lettering_font_duplicate, nullptr, "a", "b"); }),
              "Lettering:\nFont \"b\" already exists\n ");
    EXPECT_EQ(ksltest::ErrorOf([&] { Run(ksl_Script_lettering_font_scale, nullptr, "x", 2); }),
              "Lettering:\nFont \"x\" not found\n ");
}

TEST_F(LetteringFontManagement, ScalingMultipliesTheGeometryOfEveryGlyphIndex)
{
    Value font, super;
    InFrame([&](ksl::Frame& c) {
        font = MakeFont(c, {"a", {{32, 6, 10, 7}, {65, 8, 12, 9}}});
        // A super-font's glyphs start at index 1; index 0 is never used.
        super = MakeFont(c, {"s", {{0}, {32, 6, 10, 7}, {65}, {66}}});
        // With code 0 removed, no character leads to column 0, though the grid still has that
        // column.
        ksl::ds_map_delete(c, ksl::at(super, v::__glyphs_map), 0);
        ksl::ds_map_set(c, ksl::at(super, v::__glyphs_map), 32, 1);
        ksl::ds_map_set(c, ksl::at(super, v::__glyphs_map), 65, 2);
        ksl::ds_map_set(c, ksl::at(super, v::__glyphs_map), 66, 3);
    });
    std::vector<std::string> before;
    // All 18 properties are saved as text before scaling, so that numeric and other cells can be
    // compared in the same way.
    for (int p = 0; p < 18; ++p) before.push_back(Cell(font, 1, p).str());
    Run(ksl_Script_lettering_font_scale, nullptr, "a", 2);
    for (int p = 0; p < 18; ++p) {
        // Only rows 3 to 10 may change. For code 65 the width in row 5 goes from 8 to 16, while
        // its character code must stay the same.
        const bool geometric = p >= 3 && p <= 10;
        EXPECT_EQ(Cell(font, 1, p).str(), geometric ? (Value(std::stod(before[p]) * 2)).str() : before[p]) << p;
    }
    EXPECT_EQ(Member(font, "__scale").real(), 2);
    // The space glyph was made 10 high, and 10 times 2 is 20. The other glyph's 12 would have
    // given 24.
    EXPECT_EQ(Member(font, "__height").real(), 20) << "the height follows the space glyph";
    // Scales multiply rather than replace each other: 2 times 1.5 gives 3, and the width of 8
    // becomes 24.
    Run(ksl_Script_lettering_font_scale, nullptr, "a", 1.5);
    EXPECT_EQ(Member(font, "__scale").real(), 3);
    EXPECT_EQ(Cell(font, 1, 5).real(), 24);

    Run(ksl_Script_lettering_font_scale, nullptr, "s", 2);
    // Index 1 is the space, 6 wide before scaling, and the others had the default width of 8. The
    // map has three entries but the last index is 3, so a loop from 0 that stops at the map's size
    // would leave the last glyph at 8.
    for (int index : {1, 2, 3}) EXPECT_EQ(Cell(super, index, 5).real(), index == 1 ? 12 : 16) << index;
}

TEST_F(LetteringFontManagement, HasCharacterAsksForTheFirstCharacter)
{
    MakeTwo();
    // Font "b" holds codes 65 and 66, which are "A" and "B". "C" is 67, just past the end of that
    // run.
    EXPECT_TRUE(bool(Run(ksl_Script_lettering_font_has_character, nullptr, "b", "AB")));
    EXPECT_FALSE(bool(Run(ksl_Script_lettering_font_has_character, nullptr, "b", "C")));
    EXPECT_EQ(ksltest::ErrorOf([&] { Run(ksl_Script_lettering_font_has_character, nullptr, "x", "A"); }),
              "Lettering:\nFont \"x\" not recognised\n ");
}

TEST_F(LetteringFontManagement, StyleFamiliesNameTheirFacesInEveryRegisteredMember)
{
    InFrame([&](ksl::Frame& c) {
        for (const char* name : {"r", "b", "i", "bi", "r2", "b2"}) MakeFont(c, {name, texttest::GlyphRun(32, 32)});
    });
    // Reads the four style members as text, so a face that was never set shows up as "undefined"
    // and fits in the same comparison.
    auto family = [&](const char* font) {
        std::vector<std::string> out;
        for (const char* member : {"__style_regular", "__style_bold", "__style_italic", "__style_bold_italic"})
            out.push_back(Member(Font(font), member).str());
        return out;
    };
    // Each of the four records must name the whole family, itself included, so any member can lead
    // to the others.
    Run(ksl_Script_lettering_font_set_style_family, nullptr, "r", "b", "i", "bi");
    for (const char* font : {"r", "b", "i", "bi"})
        EXPECT_EQ(family(font), (std::vector<std::string>{"r", "b", "i", "bi"})) << font;

    // The italic faces are left off the call and stay undefined in both records.
    Run(ksl_Script_lettering_font_set_style_family, nullptr, "r2", "b2");
    for (const char* font : {"r2", "b2"})
        EXPECT_EQ(family(font), (std::vector<std::string>{"r2", "b2", "undefined", "undefined"})) << font;

    // An unregistered face is still named; a number counts as no face.
    Run(ksl_Script_lettering_font_set_style_family, nullptr, "r", "ghost", 5, "bi");
    // Only "r" and "bi" are both named in this call and registered, so only these two records take
    // the new family.
    for (const char* font : {"r", "bi"})
        EXPECT_EQ(family(font), (std::vector<std::string>{"r", "ghost", "undefined", "bi"})) << font;
    // Families can therefore disagree: "i" still names "r" and "bi", although neither of them
    // names "i" any more.
    EXPECT_EQ(family("i"), (std::vector<std::string>{"r", "b", "i", "bi"})) << "left out, it keeps the first family";
    // Naming a face must not add an entry for it to the font map.
    EXPECT_TRUE(Font("ghost").isUndefined());
}

}  // namespace
