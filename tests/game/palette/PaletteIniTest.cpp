// The palette INI reader over files: sections, keys, quoted and unquoted values, escapes,
// comments, line ends and colour texts, as read by ini_palette_load.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/game/save/SaveGame.h"

using ksl::Value;

// Every row of the table is written to a file of its own, all files are loaded in one run, and
// Shown turns each result into a single line that is compared with the row's expected text. The
// three names declared here are the members of the loader's result, parallel lists with one entry
// per palette. Failures are reported only after the run, with the row's description.
KSL_VAR(palettes)
KSL_VAR(names)
KSL_VAR(authors)

namespace savetest {
namespace {

using PaletteIniTest = SaveTest;

// The lists as "name/author:colours" per palette, " | " between palettes, colours as the
// engine's numbers (0xBBGGRR) in hexadecimal; "undefined" for no result.
std::string Shown(ksl::Frame& c, const Value& read)
{
    // Keeps a file that could not be read apart from one that holds no palettes, which gives an
    // empty string.
    if (read.isUndefined()) return "undefined";
    const Value palettes = ksl::at(read, v::palettes), names = ksl::at(read, v::names),
                authors = ksl::at(read, v::authors);
    const int count = ksl::array_length(c, palettes).i32();
    // Checked before the loop, which uses one index for all three lists.
    if (ksl::array_length(c, names).i32() != count || ksl::array_length(c, authors).i32() != count)
        return "lists of different lengths";
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += (i ? " | " : "") + names[i].str() + "/" + authors[i].str() + ":";
        const Value colours = palettes[i];
        for (int k = 0; k < ksl::array_length(c, colours).i32(); ++k) {
            char hex[24];
            // The digits are not padded, so 0x00ff00 shows as ff00. The longest text is a comma,
            // 16 digits and the closing zero, 18 bytes, which fits the buffer.
            std::snprintf(hex, sizeof hex, "%s%llx", k ? "," : "", static_cast<unsigned long long>(colours[k].i64()));
            out += hex;
        }
    }
    return out;
}

TEST_F(PaletteIniTest, ReadsSectionsKeysAndValuesByTheByte)
{
    const struct {
        const char* what;
        // A std::string with an explicit length where needed, because some rows contain a zero
        // byte that would cut a plain literal short.
        std::string bytes;
        // Files give red first and the result gives blue first, so ff004d becomes 4d00ff. Of too
        // many digits the last six count: ff004dd is read as f004dd and shows as dd04f0. Too few
        // are filled with zeros on the left: ff004 is 0ff004, turned round 04f00f, shown as 4f00f.
        // Slots below the highest key given are 0, so key 5 alone yields five zeros before its
        // colour.
        std::string want;
    } rows[] = {
        {"only a zero byte", std::string("\0[0]\nname=after", 15), ""},
        {"only text before the first header", "name=x\n0=ffffff\n", ""},
        {"headers in file order, numbers unused", "[7]\nname=a\n[3]\nname=b", "a/: | b/:"},
        {"empty brackets start a palette", "[]\nname=x", "x/:"},
        {"a header without ] takes the rest", "[0]\nname=a\n[1\nname=b\n0=ffffff", "a/:"},
        {"keys before the first header, other cases, 05 and 6 ignored",
         "name=pre\n0=ffffff\n[0]\nName=x\nNAME=y\n05=ffffff\n6=ffffff", "/:"},
        {"blanks around key, = and value", "[0]\n  name =  Dusk Sky  \n", "Dusk Sky/:"},
        {"quoted blanks before stay, after go", "[0]\nname=\"  Dusk  \"", "  Dusk/:"},
        {"escaped final space stays", "[0]\nname=\"Dusk\\ \"", "Dusk /:"},
        {"; ends a quoted value", "[0]\nname=\"a;b\"\nauthor=c", "a/c:"},
        {"escaped quotes kept", "[0]\nname=\"say \\\"hi\\\"\"", "say \"hi\"/:"},
        {"unquoted backslashes", "[0]\nname=C:\\\\x\nauthor=a\\b", "C:\\x/ab:"},
        {"unclosed quote ends at the line end", "[0]\nname=\"Dusk\nauthor=b", "Dusk/b:"},
        {"two quotes", "[0]\nname=\"\"\nauthor=x", "/x:"},
        {"only blanks, LF", "[0]\nname=   \nauthor=x", "/x:"},
        {"only blanks, CR LF", "[0]\r\nname=   \r\nauthor=x\r\n", "/x:"},
        {"blanks and a comment", "[0]\nname=  ; note\nauthor=x", "/x:"},
        {"key= at the very end stores nothing", "[0]\nauthor=a\nauthor=", "/a:"},
        {"a line without = joins the next key", "[0]\nname=a\njunk\nauthor=b", "a/:"},
        {"a line starting with = is ignored", "[0]\n=x\nname=a", "a/:"},
        {"a byte after a closing quote starts a key", "[0]\nname=\"a\" junk\nauthor=b\n0=ffffff", "a/:ffffff"},
        {"key 5 alone", "[0]\n5=ffffff", "/:0,0,0,0,0,ffffff"},
        {"keys 0 to 4", "[0]\n0=1\n1=2\n2=3\n3=4\n4=5", "/:10000,20000,30000,40000,50000"},
        {"colour texts", "[0]\n0=gg0000\n1=1ff004d\n2=ff004d\n3=#FF004D\n4=fff", "/:0,4d00ff,4d00ff,4d00ff,ff0f00"},
        {"a byte-order mark", "\xEF\xBB\xBF[0]\nname=x", "x/:"},
        {"UTF-8 names byte for byte", "[0]\nname=Grüße 色\nauthor=\"Ünal\"", "Grüße 色/Ünal:"},
        {"a later key wins", "[0]\nname=a\nname=b", "b/:"},
        {"a section without name or author after one with both",
         "[0]\nname=a\nauthor=b\n[1]\n0=ffffff\n[2]\nauthor=c", "a/b: | /:ffffff | /c:"},
        {"colours as written, with LF, CR LF and no line end", "[0]\n0=ff004d\n1=FF004D\r\n2=1d2b53",
         "/:4d00ff,4d00ff,532b1d"},
        {"colour texts other than six digits and a line end",
         "[0]\n0=ff004\n1=ff004dd\n2=ff0 4d\n3=ff004d;x\n4=ff\"04d\n5=ff004d ",
         "/:4f00f,dd04f0,4d00ff,4d00ff,4d00ff,4d00ff"},
        {"a key run on past a comment takes a colour line", "[0]\njunk ;c\n0=ffffff\n1=00ff00", "/:0,ff00"},
        {"an empty colour value", "[0]\n2=\n", "/:0,0,0"},
        {"a zero byte ends the text", std::string("[0]\n0=ff\0ffff\n1=ffffff", 23), "/:ff0000"},
        {"long comment, key and value lines",
         "[0]\n; " + std::string(300, 'x') + "\n" + std::string(300, 'k') + "=v\nname=\"" + std::string(300, 'n') +
             " \"\n0=ffffff",
         std::string(300, 'n') + "/:ffffff"},
    };
    // Files are named by row index, so that shown[i] below belongs to rows[i].
    for (size_t i = 0; i < std::size(rows); ++i) WriteFile(File("case" + std::to_string(i) + ".ini"), rows[i].bytes);
    WriteFile(File("empty.ini"), "");
    std::vector<std::string> shown;
    std::string empty, missing;
    RunOnce([&](ksl::Frame& c) {
        for (size_t i = 0; i < std::size(rows); ++i)
            shown.push_back(Shown(c, Call(c, "ini_palette_load", Path(c, "case" + std::to_string(i) + ".ini"))));
        empty = Shown(c, Call(c, "ini_palette_load", Path(c, "empty.ini")));
        missing = Shown(c, Call(c, "ini_palette_load", Path(c, "missing.ini")));
    });
    // Stops here if the run ended early, since the loop below indexes shown by row.
    ASSERT_EQ(shown.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(shown[i], rows[i].want) << rows[i].what;
    // An existing file of zero bytes is a valid result with no palettes, while a missing file
    // gives undefined.
    EXPECT_EQ(empty, "") << "a file of zero bytes";
    EXPECT_EQ(missing, "undefined");
}

}  // namespace
}  // namespace savetest
