// The font record: registration by name, its tables, copying, height, clearing and freeing.
#include <string>
#include <vector>

#include "game/scripts/text/fonts/font_record.h"
#include "runner/Support/DS_Common.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextGame.h"

using ksl::Value;
using texttest::InFrame;
using texttest::MakeFont;

namespace {

// Checks the font record directly, through its constructor and its copy, height, clear and destroy
// methods, without the scripts that wrap them. Records are made and their methods called inside
// InFrame, and the results are read afterwards through builtins. Each record holds handles to a
// glyph grid and a character map, so many checks ask whether those tables are separate, resized,
// emptied or freed.
class LetteringFontRecord : public texttest::TextGame {
protected:
    // The record must be an object that has the member, because the lookup result is dereferenced
    // directly.
    static Value Member(const Value& record, const char* name)
    {
        return Value::Copy(*record.object()->FindMemberByName(name));
    }
    // The width is the number of glyphs and the height the number of properties per glyph, 18
    // throughout these tests. Returning both as text lets one comparison cover the pair.
    static std::vector<std::string> GridSize(const Value& record)
    {
        const Value grid = Member(record, "__glyph_data_grid");
        return {Builtin("ds_grid_width", {grid}).str(), Builtin("ds_grid_height", {grid}).str()};
    }
};

TEST_F(LetteringFontRecord, ConstructingRegistersUnderTheNameWithATruncatedGlyphCount)
{
    Value first, second, fraction, empty;
    InFrame([&](ksl::Frame& c) {
        first = __lettering_class_font(c, "a", 3, false);
        // Reusing the name "a" tests replacement, and 2.9 tests truncation: it gives 2 columns
        // where rounding would give 3.
        second = __lettering_class_font(c, "a", 2.9, true);
        // A count of zero is valid and gives a grid with no columns but still 18 rows.
        empty = __lettering_class_font(c, "none", 0, false);
    });
    const Value registered = Builtin("ds_map_find_value", {Global("__lettering_font_data"), "a"});
    EXPECT_EQ(registered.object(), second.object()) << "the second record replaces the first in the registry";
    EXPECT_EQ(GridSize(first), (std::vector<std::string>{"3", "18"})) << "the first keeps its tables";
    EXPECT_EQ(GridSize(second), (std::vector<std::string>{"2", "18"}));
    EXPECT_EQ(GridSize(empty), (std::vector<std::string>{"0", "18"}));
    // The constructor sizes the grid but adds no characters, so the map starts empty even with two
    // glyph columns.
    EXPECT_EQ(Builtin("ds_map_size", {Member(second, "__glyphs_map")}).i32(), 0);

    // Expected values are held as text so that names, numbers, booleans and undefined fit in one
    // table. False reads as "0" and true as "1".
    struct Row {
        const char* member;
        const char* text;
    };
    const Row rows[] = {{"__name", "a"},           {"__is_krutidev", "0"},         {"__msdf", "1"},
                        {"__msdf_pxrange", "undefined"}, {"__superfont", "0"},    {"__scale", "1"},
                        {"__height", "0"},         {"__style_bold_italic", "undefined"}};
    for (const Row& row : rows) EXPECT_EQ(Member(second, row.member).str(), row.text) << row.member;
}

TEST_F(LetteringFontRecord, CopyToTakesEverythingButTheNameAndTheStylesUnlessAsked)
{
    for (const bool styles : {false, true})
        for (const int targetGlyphs : {1, 5}) {
            SCOPED_TRACE(std::to_string(styles) + " " + std::to_string(targetGlyphs));
            Value source, target;
            InFrame([&](ksl::Frame& c) {
                // The values set on the source here and below differ from those of a new record,
                // such as a scale of 3 instead of 1. A member the copy skipped would therefore
                // show.
                source = MakeFont(c, {"source", {{32, 6, 10}, {65}, {66, 7}}, 16, true, 4});
                ksl::at(source, v::__superfont) = true;
                ksl::at(source, v::__scale) = 3;
                ksl::at(source, v::__is_krutidev) = true;
                ksl::at(source, v::__style_regular) = "r";
                ksl::at(source, v::__style_bold) = "b";
                ksl::at(source, v::__style_italic) = "i";
                ksl::at(source, v::__style_bold_italic) = "bi";
                // The run starts at code 90 and has targetGlyphs characters, for example 90 to 94
                // for five. None of them occur in the source.
                target = MakeFont(c, {"target", texttest::GlyphRun(90, 89 + targetGlyphs)});
                // A bold face of its own shows whether a copy without styles leaves the target's
                // value alone.
                ksl::at(target, v::__style_bold) = "mine";
                // The second call leaves the styles argument out instead of passing false, so it
                // also tests the default.
                if (styles) ksl::callMember(c, source, v::__copy_to, target, true);
                else ksl::callMember(c, source, v::__copy_to, target);
            });
            const Value targetGrid = Member(target, "__glyph_data_grid");
            EXPECT_EQ(Member(target, "__name").str(), "target");
            for (const char* member : {"__msdf", "__msdf_pxrange", "__superfont", "__scale", "__height", "__is_krutidev"})
                EXPECT_EQ(Member(target, member).str(), Member(source, member).str()) << member;
            EXPECT_EQ(Member(target, "__style_regular").str(), styles ? "r" : "undefined");
            EXPECT_EQ(Member(target, "__style_bold").str(), styles ? "b" : "mine");
            EXPECT_EQ(GridSize(target), GridSize(source));
            // The contents are copied into the target's own grid. With a shared handle, scaling or
            // destroying one font would affect the other.
            EXPECT_NE(targetGrid.real(), Member(source, "__glyph_data_grid").real()) << "the target keeps its grid";
            // Column 2 is code 66, whose width was given as 7.
            EXPECT_EQ(Builtin("ds_grid_get", {targetGrid, 2, 5}).real(), 7);
            const Value map = Member(target, "__glyphs_map");
            // Exactly the source's three codes remain, so the map was emptied before it was
            // filled.
            EXPECT_EQ(Builtin("ds_map_size", {map}).i32(), 3);
            EXPECT_EQ(Builtin("ds_map_find_value", {map, 66}).real(), 2);
            EXPECT_FALSE(bool(Builtin("ds_map_exists", {map, 90}))) << "the target's own entries are gone";
        }
}

TEST_F(LetteringFontRecord, HeightIsTheSpaceGlyphsQuadHeight)
{
    Value font, height;
    InFrame([&](ksl::Frame& c) {
        // The space comes second and the three candidate heights differ: 14 for the first glyph,
        // 11 for the space and 20 for the font. Only a lookup by character code gives 11.
        font = MakeFont(c, {"spaced", {{65, 8, 14}, {32, 5, 11}}, 20});
        height = ksl::callMember(c, font, v::__calculate_font_height);
    });
    EXPECT_EQ(height.real(), 11) << "not the font height 20";
    // The method stores the height in the record as well as returning it.
    EXPECT_EQ(Member(font, "__height").real(), 11);
}

TEST_F(LetteringFontRecord, ClearEmptiesOnlyASuperFontsMap)
{
    EXPECT_EQ(ksltest::ErrorOf([&] {
                  InFrame([&](ksl::Frame& c) {
                      // A record made this way is not a super-font until its flag is set, so
                      // clearing it must raise the error.
                      ksl::callMember(c, MakeFont(c, {"plain", texttest::GlyphRun(32, 34)}), v::__clear);
                  });
              }),
              "Lettering:\nCannot clear non-superfont fonts\n ");
    Value font;
    InFrame([&](ksl::Frame& c) {
        font = MakeFont(c, {"super", texttest::GlyphRun(32, 34), 16, true, 3});
        // The flag has to be set before the call, since __clear refuses a record without it.
        ksl::at(font, v::__superfont) = true;
        ksl::callMember(c, font, v::__clear);
    });
    EXPECT_EQ(Builtin("ds_map_size", {Member(font, "__glyphs_map")}).i32(), 0);
    EXPECT_EQ(GridSize(font), (std::vector<std::string>{"3", "18"}));
    // Row 1 holds the character code, and column 2 of a run from 32 is code 34. With the map
    // empty, no character leads to this old cell.
    EXPECT_EQ(Builtin("ds_grid_get", {Member(font, "__glyph_data_grid"), 2, 1}).real(), 34) << "cells stay";
    EXPECT_TRUE(Member(font, "__msdf").isUndefined());
    EXPECT_TRUE(Member(font, "__msdf_pxrange").isUndefined());
    // The height goes back to 0, the value a newly constructed record has.
    EXPECT_EQ(Member(font, "__height").real(), 0);
}

TEST_F(LetteringFontRecord, DestroyFreesTheGridAndTheMap)
{
    Value font;
    InFrame([&](ksl::Frame& c) {
        font = MakeFont(c, {"gone", texttest::GlyphRun(32, 33)});
        ksl::callMember(c, font, v::__destroy);
    });
    // The record's members are still read for the handles after __destroy. The kind must be passed
    // as well, because a grid and a map can have the same number.
    EXPECT_FALSE(bool(Builtin("ds_exists", {Member(font, "__glyph_data_grid"), int(DS_KIND_GRID)})));
    EXPECT_FALSE(bool(Builtin("ds_exists", {Member(font, "__glyphs_map"), int(DS_KIND_MAP)})));
}

}  // namespace
