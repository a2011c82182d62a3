// Retired font functions stop with what to use instead, whatever they are given.
#include "tests/game/text/TextGame.h"

// Calls six retired entry points directly through their routine symbols and compares the whole
// error text with the message each one must give. A table pairs routine and message, and one loop
// runs each row twice: once with no arguments and once with three of mixed types. A routine that
// read its arguments before stopping could raise some other error, so the second pass checks that
// the message does not depend on them.
KSL_DECLARE_SCRIPT(lettering_font_bake_outline)
KSL_DECLARE_SCRIPT(lettering_font_combine)
KSL_DECLARE_SCRIPT(lettering_font_add_from_sprite)
KSL_DECLARE_SCRIPT(lettering_font_add_all)
KSL_DECLARE_SCRIPT(lettering_font_add_msdf)
KSL_DECLARE_SCRIPT(lettering_font_add)

namespace {

using LetteringRetiredFonts = texttest::TextGame;

TEST_F(LetteringRetiredFonts, EachStopsWithItsOwnMessage)
{
    struct Row {
        ScriptRoutine routine;
        const char* message;
    };
    const Row rows[] = {
        {ksl_Script_lettering_font_bake_outline,
         "This function has been deprecated\nPlease use lettering_font_bake_outline_4dir() or "
         "lettering_font_bake_outline_8dir()"},
        {ksl_Script_lettering_font_combine,
         "lettering_font_combine() has been removed. Please use the font collaging functions instead:\n"
         "lettering_super_create()\nlettering_super_copy_all()\netc."},
        {ksl_Script_lettering_font_add_from_sprite,
         "lettering_font_add_from_sprite() has been fully deprecated\nPlease use CL's native font_add_sprite_ext()\n"
         "Space width can be customised with lettering_glyph_set() if required"},
        {ksl_Script_lettering_font_add_all,
         "lettering_font_add_all() has been fully deprecated - all standard fonts are automatically loaded on boot\n"
         "Additionally, you can delete all .qb files from Included Files"},
        {ksl_Script_lettering_font_add_msdf,
         "lettering_font_add_msdf() has been fully deprecated\nPlease tag MSDF sprites with \"lettering msdf\" and "
         "rename your source JSON files to match the sprite's name"},
        {ksl_Script_lettering_font_add,
         "lettering_font_add() has been fully deprecated - all standard fonts are automatically loaded on boot\n"
         "Additionally, you can delete all .qb files from Included Files"},
    };
    // The table holds only the part of the text that differs; the heading line before it and the
    // newline and single space after it are shared by all rows, and the comparison is exact, so
    // both belong in the expected string.
    for (const Row& row : rows) {
        const std::string raised = std::string("Lettering:\n") + row.message + "\n ";
        EXPECT_EQ(ksltest::ErrorOf([&] { Run(row.routine, nullptr); }), raised);
        // The mix of number, string, number must give the same text as no arguments at all.
        EXPECT_EQ(ksltest::ErrorOf([&] { Run(row.routine, nullptr, 1, "two", 3); }), raised);
    }
}

}  // namespace
