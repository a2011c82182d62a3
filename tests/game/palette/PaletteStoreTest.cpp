// The palette store in a save area of its own: the first start's default user file, which
// palettes count as built-in, dropped sections, saving and reading back, a user file mended
// from its backup, the default palette when nothing usable is left, and rgb_to_bgr.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/save/SaveGame.h"

using ksl::Value;

namespace savetest {
namespace {

// Tests put palette files in place with Builtins and WriteFile, call Start inside RunOnce to load
// them, and compare the text that Store makes of the lists in game_obj, or the bytes left on disk.
// The built-ins come first in those lists and the player's palettes follow; builtin_palette_count
// marks the border. Calling Start again within a run reads back what save_palettes wrote. The
// default text carries no closing zero byte, so comparisons with a file add it.
constexpr char kDefaultFile[] = "[0]\nname=\"\"\nauthor=\"\"\n0=000000\n1=1d2b53\n2=ffffff\n3=ffec27\n4=29adff\n5=ff004d";
// The default palette as engine colours (0xBBGGRR), as the store shows it.
constexpr char kDefaultShown[] = "/:0,532b1d,ffffff,27ecff,ffad29,4d00ff";
// Lies in the save area; the tests also use this name with ".backup" and ".invalid" added.
constexpr char kUser[] = "user_palettes.ini";

// A section of six colours k + n (k = 0 to 5), or of five when five is false.
std::string Section(const std::string& name, int n, bool five = true)
{
    // The loader ignores the number in a header, so every section can use the same one. The text
    // ends in a line end, which lets sections be joined with +.
    std::string text = "[x]\nname=" + name + "\n";
    // Leaving out key 5 is what makes a palette unusable. With n = 1 the colours are 1 to 6,
    // single digits that land in blue, so Store shows 10000 to 60000.
    for (int k = 0; k < (five ? 6 : 5); ++k) text += std::to_string(k) + "=" + std::to_string(k + n) + "\n";
    return text;
}

class PaletteStoreTest : public SaveTest {
protected:
    // Replaces the whole built-in file, so it has to be called before Start; an empty text means
    // no built-ins.
    void Builtins(const std::string& text)
    {
        WriteFile(programDir + "/data/palettes.ini", text);
    }
    // A start: the store emptied as the controller's creation does, then loaded.
    void Start(ksl::Frame& c)
    {
        // With new lists, whatever Store shows after a second Start in the same run can only have
        // come from the files.
        for (const char* list : {"palettes", "palette_names", "palette_authors"})
            Set(Value(obj::game_obj), list, ksl::CallNamed<"@@NewKSLArray@@">(c));
        Set(Value(obj::game_obj), "builtin_palette_count", 0);
        Call(c, "load_palettes");
        Set(Value(obj::game_obj), "palette_preview", 0);
    }
    // "count N" and each palette as "name/author:colours" (engine colours in hexadecimal).
    std::string Store(ksl::Frame& c)
    {
        const Value palettes = Get(Value(obj::game_obj), "palettes"), names = Get(Value(obj::game_obj), "palette_names"),
                    authors = Get(Value(obj::game_obj), "palette_authors");
        // The number is that of the built-ins, not of all palettes: two built-ins and the default
        // show as "count 2" followed by three entries.
        std::string out = "count " + Get(Value(obj::game_obj), "builtin_palette_count").str();
        for (int i = 0; i < ksl::array_length(c, palettes).i32(); ++i) {
            out += " | " + names[i].str() + "/" + authors[i].str() + ":";
            const Value colours = palettes[i];
            // Lower case throughout, so that the expected texts do not depend on the case
            // dec_to_hex uses.
            for (int k = 0; k < ksl::array_length(c, colours).i32(); ++k)
                out += (k ? "," : "") + ksl::string_lower(c, Call(c, "dec_to_hex", colours[k])).str();
        }
        // Makes the comparison fail when a palette was added or dropped without its name.
        if (ksl::array_length(c, names) != ksl::array_length(c, palettes)) out += " (lists of different lengths)";
        return out;
    }
};

TEST_F(PaletteStoreTest, AFirstStartWritesTheDefaultUserFileAndAppendsItsPalette)
{
    Builtins(Section("Sea", 1) + Section("Sky", 2));
    std::string store;
    RunOnce([&](ksl::Frame& c) {
        Start(c);
        store = Store(c);
    });
    EXPECT_EQ(ReadFile(File(kUser)), std::string(kDefaultFile) + '\0');
    EXPECT_EQ(store, "count 2 | Sea/:10000,20000,30000,40000,50000,60000 | Sky/:20000,30000,40000,50000,60000,70000 | " +
                         std::string(kDefaultShown));
}

TEST_F(PaletteStoreTest, OnlyUsableBuiltInsCountAsBuiltInWhateverTheUserFileHolds)
{
    // The incomplete palette stands between two good ones, so the count must be 2 and B must move
    // up to follow A.
    Builtins(Section("A", 1) + Section("broken", 2, false) + Section("B", 3));
    const struct {
        const char* what;
        // No value means no file at all, which brings in the default palette. That differs from a
        // file holding only a zero byte, which means the player has none.
        std::optional<std::string> user;
        // The first row ends in " | " because the default palette has an empty name.
        const char* want;
    } rows[] = {
        {"no user file: the default", std::nullopt, "count 2 | A | B | "},
        {"an empty user file", std::string(1, '\0'), "count 2 | A | B"},
        {"two user palettes", Section("U", 4) + Section("V", 5), "count 2 | A | B | U | V"},
        {"only broken user palettes", Section("W", 6, false), "count 2 | A | B"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The row before leaves a user file behind, if only the default that Start wrote.
        std::remove(File(kUser).c_str());
        if (row.user) WriteFile(File(kUser), *row.user);
        std::string names;
        RunOnce([&](ksl::Frame& c) {
            Start(c);
            names = "count " + Get(Value(obj::game_obj), "builtin_palette_count").str();
            const Value list = Get(Value(obj::game_obj), "palette_names");
            for (int i = 0; i < ksl::array_length(c, list).i32(); ++i) names += " | " + list[i].str();
        });
        EXPECT_EQ(names, row.want);
    }
}

TEST_F(PaletteStoreTest, APaletteWithoutColourFiveIsDroppedAndTheNextSaveRenumbers)
{
    Builtins(Section("Built", 9));
    // Each colour has one digit set, so a swapped byte or digit would show: 000001 comes back as
    // 10000, 000010 as 100000 and 010000 as 1.
    WriteFile(File(kUser), "[0]\nname=\"One\"\nauthor=\"Ann\"\n0=000001\n1=000010\n2=000100\n3=001000\n4=010000\n5=100000\n" +
                               Section("Two", 2, false) + "[2]\nname=Three\n0=a\n1=b\n2=c\n3=d\n4=e\n5=f\n");
    std::string store;
    RunOnce([&](ksl::Frame& c) {
        Start(c);
        store = Store(c);
        Call(c, "save_palettes");
    });
    EXPECT_EQ(store, "count 1 | Built/:90000,100000,110000,120000,130000,140000 | One/Ann:10000,100000,100,1000,1,10 | "
                     "Three/:a0000,b0000,c0000,d0000,e0000,f0000");
    // Built-ins are not saved, and Three moves from section 2 to 1 because Two was dropped.
    // Colours are padded to six digits, each section ends in an empty line and the file in a zero
    // byte.
    EXPECT_EQ(ReadFile(File(kUser)),
              std::string("[0]\nname=\"One\"\nauthor=\"Ann\"\n0=000001\n1=000010\n2=000100\n3=001000\n4=010000\n5=100000\n\n"
                          "[1]\nname=\"Three\"\nauthor=\"\"\n0=00000a\n1=00000b\n2=00000c\n3=00000d\n4=00000e\n5=00000f\n\n") +
                  '\0');
}

TEST_F(PaletteStoreTest, SavingNoPlayerPaletteWritesNothingAndTheNextStartReadsNone)
{
    Builtins(Section("Built", 1));
    std::string store;
    RunOnce([&](ksl::Frame& c) {
        Start(c);
        Call(c, "save_palettes");  // the default is the player's
        // Index 0 is the built-in and index 1 the default; it has to leave all three lists to keep
        // them in step.
        for (const char* list : {"palettes", "palette_names", "palette_authors"})
            ksl::array_delete(c, Get(Value(obj::game_obj), list), 1, 1);
        Call(c, "save_palettes");
        // The user file now exists, though it holds only a zero byte, so this start does not bring
        // the default back.
        Start(c);
        store = Store(c);
    });
    EXPECT_EQ(ReadFile(File(kUser)), std::string(1, '\0'));
    EXPECT_EQ(store, "count 1 | Built/:10000,20000,30000,40000,50000,60000");
}

TEST_F(PaletteStoreTest, NamesAndAuthorsComeBackUnchangedAfterASave)
{
    Builtins("");
    // Quotes, backslashes, a blank or tab at the end, and an empty name: the texts that quoting
    // and trimming could alter.
    const std::string names[] = {"say \"hi\"", "C:\\dir\\", "trail ", "tab\t", "a\\ ", "\"", "\\", " ", ""};
    std::string back;
    RunOnce([&](ksl::Frame& c) {
        Start(c);
        const Value palettes = Get(Value(obj::game_obj), "palettes");
        const Value colours = palettes[0];
        for (const std::string& name : names) {
            ksl::array_push(c, Get(Value(obj::game_obj), "palettes"), colours);
            ksl::array_push(c, Get(Value(obj::game_obj), "palette_names"), name);
            // The author has the awkward characters in the middle as well as at the end.
            ksl::array_push(c, Get(Value(obj::game_obj), "palette_authors"), name + "!" + name);
        }
        Call(c, "save_palettes");
        Start(c);
        const Value read = Get(Value(obj::game_obj), "palette_names"), authors = Get(Value(obj::game_obj), "palette_authors");
        // Starts at 1 because entry 0 is the default palette. The brackets keep blank and empty
        // names visible.
        for (int i = 1; i < ksl::array_length(c, read).i32(); ++i) back += "<" + read[i].str() + "|" + authors[i].str() + ">";
    });
    std::string want;
    for (const std::string& name : names) want += "<" + name + "|" + name + "!" + name + ">";
    EXPECT_EQ(back, want);
}

TEST_F(PaletteStoreTest, AUserFileLeftOnlyAsItsBackupIsReadAndNotReplaced)
{
    Builtins("");
    const std::string backup = Section("Kept", 3) + '\0';
    // Only the backup is there; the user file itself does not exist before Start.
    WriteFile(File(std::string(kUser) + ".backup"), backup);
    std::string store;
    RunOnce([&](ksl::Frame& c) {
        Start(c);
        store = Store(c);
    });
    EXPECT_EQ(store, "count 0 | Kept/:30000,40000,50000,60000,70000,80000");
    // After the start the user file holds the backup's bytes.
    EXPECT_EQ(ReadFile(File(kUser)), backup) << "no default written over it";
}

TEST_F(PaletteStoreTest, WithNothingUsableTheDefaultPaletteIsHeldOnceAndApplied)
{
    // The only section lacks colour 5 and is dropped. With no built-in either, the store falls
    // back on the default, whereas a broken user file beside good built-ins adds nothing.
    WriteFile(File(kUser), "[0]\nname=x\n0=ffffff\n");
    std::string store, colours;
    RunOnce([&](ksl::Frame& c) {
        Start(c);
        store = Store(c);
        Call(c, "swap_palette");
        Call(c, "apply_palette");
        const Value color = Get(Value(obj::game_obj), "color");
        for (int k = 0; k < 6; ++k) colours += (k ? "," : "") + ksl::string_lower(c, Call(c, "dec_to_hex", color[k])).str();
    });
    EXPECT_EQ(store, "count 0 | " + std::string(kDefaultShown));
    // The default has neither name nor author, so "/:" before the applied colours gives the same
    // form as the store's text.
    EXPECT_EQ("/:" + colours, kDefaultShown);
}

// A palette file that loses palettes to the check is said once, named where it lies (the
// built-ins in the program folder, the player's in the save area); the player's, which the next
// save rewrites whole, is copied aside first so that the dropped palettes can be mended.
TEST_F(PaletteStoreTest, PalettesLostToTheCheckAreSaidOnceAndThePlayersFileIsCopiedAside)
{
    const std::string incomplete = Section("One", 1) + Section("Two", 2, false);
    const struct {
        const char* what;
        std::string builtins, user;
        // nullptr means that no message about palettes may appear.
        const char* logged;  // the one line after the file's path, or nothing
        bool copied;         // the player's file, else the built-ins
    } cases[] = {
        {"every palette usable", Section("Built", 9), Section("One", 1), nullptr, false},
        {"a player's palette without colour five", Section("Built", 9), incomplete,
         ": 1 of its 2 palettes lack six colours; a copy kept as ", true},
        {"a built-in palette without colour five", Section("Built", 9) + Section("Short", 3, false), Section("One", 1),
         ": 1 of its 2 palettes lack six colours; they are left out", false},
        {"built-ins that are no palette file", "garbage\x01\xff[", Section("One", 1),
         ": it holds no palette; no built-in palette is offered", false},
    };
    // Replaced once for all cases, hence the clearing of its calls before each start.
    gametest::Recorder& debug = ReplaceBuiltin("show_debug_message");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // A copy left by an earlier case would otherwise pass for one made by this case.
        std::remove(File(std::string(kUser) + ".invalid").c_str());
        Builtins(row.builtins);
        WriteFile(File(kUser), row.user);
        debug.calls.clear();
        RunOnce([&](ksl::Frame& c) { Start(c); });
        std::vector<std::string> lines;
        // Other debug messages are ignored; the file names contain "palette", so a line naming
        // either file is kept.
        for (const gametest::RecordedCall& call : debug.calls)
            if (call.args.at(0).find("palette") != std::string::npos) lines.push_back(call.args.at(0));
        if (!row.logged) {
            EXPECT_TRUE(lines.empty()) << lines.front();
        } else {
            ASSERT_EQ(lines.size(), 1u);
            const std::string where = row.copied ? File(kUser) : programDir + "/data/palettes.ini";
            // Position 0 means the line begins with the file's path followed directly by the
            // expected text.
            EXPECT_EQ(lines[0].find(where + row.logged), 0u) << lines[0];
            if (row.copied) {
                EXPECT_NE(lines[0].find(File(std::string(kUser) + ".invalid")), std::string::npos) << lines[0];
            }
        }
        // The copy must hold the player's file as it was before the start, dropped palettes
        // included; in the other cases there must be no copy.
        EXPECT_EQ(ReadFile(File(std::string(kUser) + ".invalid")), row.copied ? std::optional<std::string>(row.user) : std::nullopt);
    }
}

TEST_F(PaletteStoreTest, RgbToBgrSwapsRedAndBlueAndKeepsOnlyTwentyFourBits)
{
    const struct {
        Value colour;
        // Bits above 24 are dropped, so 0x7FAB123456 counts as 0x123456 and gives 0x563412, and -1
        // gives 0xFFFFFF. The fraction goes too: 1193046.9 is 0x123456 and a remainder.
        int64_t want;
    } rows[] = {
        {Value(double(0x123456)), 0x563412}, {Value(-1), 0xFFFFFF},
        {Value::Int64(0x7FAB123456), 0x563412}, {Value(1193046.9), 0x563412},
    };
    std::vector<Value> results;
    RunOnce([&](ksl::Frame& c) {
        for (const auto& row : rows) results.push_back(Call(c, "rgb_to_bgr", row.colour));
    });
    ASSERT_EQ(results.size(), std::size(rows));
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].i64(), rows[i].want) << i;
        // The result is a 64-bit integer even when the colour came in as a real.
        EXPECT_EQ(results[i].kind(), uint32_t(KIND_INT64)) << i;
    }
}

}  // namespace
}  // namespace savetest
