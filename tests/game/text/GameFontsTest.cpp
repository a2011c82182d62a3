// The game's own fonts end to end: the start-up registers every font of the game's assets before
// the first room, and the controller's Create makes its sprite fonts and super-fonts through the
// library's globals.
#include <algorithm>
#include <string>
#include <vector>

#include "game/scripts/text/fonts/font_record.h"
#include "tests/game/game/ControllerGame.h"
#include "tests/game/text/FontAssets.h"

using ksl::Value;

// Two observations share one run. The test object's Create stores the names of the fonts known at
// that moment in s_registered, and the frame callback later inspects what the controller has
// added: the scripts bound to globals, the default font and two super-fonts. The stored names are
// compared last, after the run.
KSL_DECLARE_SCRIPT(__lettering_font_add_sprite)
KSL_DECLARE_SCRIPT(__lettering_font_add_sprite_ext)
KSL_DECLARE_SCRIPT(lettering_super_create)
KSL_DECLARE_SCRIPT(lettering_super_glyph_copy_all)
KSL_DECLARE_SCRIPT(lettering_font_set_default)

namespace {
// The fonts registered when the first room's first object was created.
std::string s_registered;
}  // namespace

KSL_OBJECT_EVENT(gamefontstest_obj, Create, 0)
{
    // The keys are sorted because a map promises no order and the test compares the whole list as
    // one string.
    const Value names = ksl::ds_map_keys_to_array(c, c.global()[v::__lettering_font_data], ksl::array_create(c, 0));
    ksl::array_sort(c, names, true);
    s_registered = names.str();
}

namespace {

class LetteringGameFonts : public gametest::ControllerGame {
protected:
    // The qualified call goes straight to GameHarness, so the controller is prepared here
    // explicitly. The assets flag is set in the same place and therefore already holds when a test
    // calls Run.
    void SetUp() override
    {
        GameHarness::SetUp();
        PrepareController();
        gameAssets = true;
    }
};

// The codes of the font's glyph map.
std::vector<Value> Codes(ksl::Frame& c, const char* font)
{
    // The keys are character codes; the values, not needed here, are the glyphs' indices in the
    // data grid.
    const Value keys =
        ksl::ds_map_keys_to_array(c, ksl::at(texttest::FontRecord(c, font), v::__glyphs_map), ksl::array_create(c, 0));
    std::vector<Value> codes;
    for (int i = 0; i < keys.length(); ++i) codes.push_back(keys[i]);
    return codes;
}

TEST_F(LetteringGameFonts, StartUpRegistersTheProjectFontsAndCreateBuildsTheSuperFonts)
{
    // Without this, a Create that never ran could pass on names left by an earlier run.
    s_registered.clear();
    // Placed ahead of the controller: the names must be taken before the controller's Create adds
    // its sprite fonts and super-fonts.
    Place(AddObject("gamefontstest_obj"));
    PlaceController();
    // Each super-font is paired with the one source that differs; the other three sources are the
    // same for both.
    const struct {
        const char* super;
        const char* first;
    } supers[] = {{"superfont_0", "font0"}, {"superfont_small", "font1"}};
    Run(1, [&](ksl::Frame& c, int) {
        const struct {
            const char* global;
            ScriptRoutine routine;
        } bound[] = {{"__lettering_font_add_sprite", ksl_Script___lettering_font_add_sprite},
                     {"__lettering_font_add_sprite_ext", ksl_Script___lettering_font_add_sprite_ext},
                     {"lettering_super_create", ksl_Script_lettering_super_create},
                     {"lettering_super_glyph_copy_all", ksl_Script_lettering_super_glyph_copy_all},
                     {"lettering_font_set_default", ksl_Script_lettering_font_set_default}};
        // Compares the method stored in the global with one made here from the routine, by script
        // index, so two separate method values still match if they run the same script.
        for (const auto& row : bound)
            EXPECT_EQ(ksl::method_get_index(c, ksl::variable_global_get(c, row.global)).str(),
                      ksl::method_get_index(c, c.method(row.routine)).str())
                << row.global;

        EXPECT_EQ(Value(c.global()[v::__lettering_default_font]).str(), "superfont_0");
        // Codes both super-fonts must hold: the 86 from 0x3041 to 0x3096 and four kanji.
        std::vector<Value> common;
        for (int code = 0x3041; code <= 0x3096; ++code) common.push_back(code);
        for (const char* kanji : {"痫", "昵", "暱", "桿"}) common.push_back(ksl::ord(c, kanji));
        for (const auto& row : supers) {
            const Value record = texttest::FontRecord(c, row.super);
            const Value map = ksl::at(record, v::__glyphs_map), grid = ksl::at(record, v::__glyph_data_grid);
            // Taken from the live source font instead of a fixed list, so the check follows the
            // asset if its glyphs change.
            std::vector<Value> codes = Codes(c, row.first);
            codes.insert(codes.end(), common.begin(), common.end());
            for (const Value& code : codes)
                EXPECT_TRUE(bool(ksl::ds_map_exists(c, map, code))) << row.super << " " << code.str();
            // Every glyph a line of the tallest source.
            double tallest = 0;
            // With source heights of 16, 20, 12 and 18, for example, tallest ends at 20, and both
            // the record and each checked glyph must say 20.
            for (const char* source : {row.first, "zelvokana_spr", "special_kanji_spr", "lanapixel"})
                tallest = std::max(tallest, ksl::at(texttest::FontRecord(c, source), v::__height).real());
            EXPECT_EQ(ksl::at(record, v::__height).real(), tallest) << row.super;
            // The map turns a code into the glyph's index, and the grid is read at that index. A
            // code missing from the map has already been reported by the loop above.
            for (const Value& code : codes)
                EXPECT_EQ(ksl::ds_grid_get(c, grid, ksl::ds_map_find_value(c, map, code), glyph::font_height).real(),
                          tallest)
                    << row.super << " " << code.str();
        }
    });
    // No super-font or sprite font is in the list, which shows that the snapshot came before the
    // controller's work.
    EXPECT_EQ(s_registered, "[ \"font0\",\"font1\",\"lanapixel\",\"leaderboard_font\",\"menu_font\" ]");
}

}  // namespace
