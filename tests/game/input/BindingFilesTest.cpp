// The binding files: what saving writes, and what each kind of file the player may leave behind
// does to the keyboard and gamepad tables.
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/scripts/input/binding_file.h"
#include "tests/game/input/InputGame.h"

namespace inputtest {
namespace {

using BindingFilesTest = InputGame;

// Checks the binding files in both directions: saved tables are read back by a newly made input
// object, and hand-written files are put in place before such an object is created. Creating the
// object is what loads the files, so a file has to exist by then and its effect is read from the
// key and gp_button tables as printed text. The second test also records the debug messages, to
// check the log line a damaged file causes, and looks for the copy set aside.
const std::string kNoKeys = "[ [  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ] ]";

TEST_F(BindingFilesTest, SavedTablesHaveAMemberPerVerbAndReadBackSlotForSlot)
{
    // Declared outside the run, since the texts are checked after the game has ended.
    std::optional<std::string> keyboard, gamepad;
    std::string keys, buttons;
    Run(1, [&](ksl::Frame& c, int) {
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::input_obj);
        Call(c, "input_clear_verb", 12);  // an empty list is saved as an empty array
        Call(c, "save_control_bindings");
        // The argument true selects the gamepad's file; without it the keyboard's is written.
        Call(c, "save_control_bindings", true);
        keyboard = ReadText("keyboard_config.json");
        gamepad = ReadText("gamepad_config.json");
        const ksl::Value map = ksl::json_decode(c, keyboard.value_or(""));
        const ksl::Value pads = ksl::json_decode(c, gamepad.value_or(""));
        // The cleared verb 12 counts too: it is saved as a member with an empty array, not
        // dropped.
        EXPECT_EQ(ksl::ds_map_size(c, map).real(), 14);
        EXPECT_EQ(ksl::ds_map_size(c, pads).real(), 12) << "the pad's table ends at verb 11";
        // Only a new object reads the files; the old one would show the tables it already held.
        ksl::instance_destroy(c, obj::input_obj);
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::input_obj);
        keys = Text("key");
        buttons = Text("gp_button");
    });
    // Has to come before the text is dereferenced below, and stands outside the lambda because a
    // failed ASSERT there would leave only the lambda.
    ASSERT_TRUE(keyboard.has_value());
    // Codes are written as reals, hence 40.0 where the table prints 40.
    EXPECT_NE(keyboard->find("\"hard_drop\": [ 40.0, 83.0 ]"), std::string::npos) << *keyboard;
    EXPECT_NE(keyboard->find("\"screenshot\": [ ]"), std::string::npos) << *keyboard;
    // Verb 12 comes back empty instead of with its default 123, so a saved empty list counts as a
    // binding.
    EXPECT_EQ(keys, "[ [ 38,87 ],[ 40,83 ],[ 37,65 ],[ 39,68 ],[ 37,65 ],[ 39,68 ],[ 40,83 ],[ 88,75 ],[ 90,74 ],"
                    "[ 27,9 ],[ 88,75 ],[ 90,74 ],[  ],[ 27 ] ]");
    EXPECT_EQ(buttons, kFactoryButtons);
}

// The factory keyboard table with some verbs' lists replaced, as script printing shows it.
std::string FactoryKeysWith(std::initializer_list<std::pair<int, const char*>> changed)
{
    // One entry per verb, in verb order; a number in the argument is an index into this list.
    std::vector<std::string> verbs = {"38,87", "40,83", "37,65", "39,68", "37,65", "39,68", "40,83",
                                      "88,75", "90,74", "27,9",  "88,75", "90,74", "123",   "27"};
    for (const auto& [verb, list] : changed) verbs[size_t(verb)] = list;
    std::string out = "[ ";
    // Replacing verb 1 with an empty text gives "[  ]" with two spaces, the way an empty list is
    // printed.
    for (size_t i = 0; i < verbs.size(); ++i) out += std::string(i ? "," : "") + "[ " + verbs[i] + " ]";
    return out + " ]";
}

// A file replaces every verb of its half that it binds with codes the checks take; every other
// verb keeps its factory bindings, so no file leaves the player without a way to the menus. A
// file that binds nothing usable at all is kept aside as ".invalid"; either kind of damage is
// one log line naming the file.
TEST_F(BindingFilesTest, AFileReplacesTheVerbsItBindsAndTheOthersKeepTheirDefaults)
{
    // Gives each verb one code, 32769 plus its number. The file also names verbs past 11, but the
    // pad's table ends there, so the expected text stops at 32780.
    std::string allPadVerbs = "{";
    for (int verb = 0; verb < input::kVerbCount; ++verb)
        allPadVerbs += std::string(verb ? "," : "") + "\"" + input::kVerbNames[verb] + "\":[" + std::to_string(32769 + verb) + "]";
    allPadVerbs += "}";
    // Brackets are balanced, which leaves the depth of 1200 as the only thing wrong with it.
    const std::string deep = std::string(1200, '[') + std::string(1200, ']');
    const struct {
        const char* what;
        const char* file;
        // A std::string rather than a C string, so that a row can hold a single NUL byte.
        std::string bytes;
        // One bad code rejects its verb's whole list: "up" with 38 and 300 keeps the factory
        // 38,87. An empty list is accepted, so "down" in the same file ends up without keys.
        std::string keys, buttons;
        const char* logged;  // what the one log line says, or nothing
        // True only where nothing in the file could be used. A file with one good verb stays in
        // place even when another verb is logged as bad.
        bool setAside;
    } cases[] = {
        {"one verb named", "keyboard_config.json", R"({"confirm": [13]})", FactoryKeysWith({{10, "13"}}), kFactoryButtons,
         nullptr, false},
        {"the pad's verbs", "gamepad_config.json", allPadVerbs, kFactoryKeys,
         "[ [ 32769 ],[ 32770 ],[ 32771 ],[ 32772 ],[ 32773 ],[ 32774 ],[ 32775 ],[ 32776 ],[ 32777 ],[ 32778 ],"
         "[ 32779 ],[ 32780 ] ]",
         nullptr, false},
        {"only the backup of an interrupted save", "keyboard_config.json.backup", R"({"pause": [80, 19]})",
         FactoryKeysWith({{9, "80,19"}}), kFactoryButtons, nullptr, false},
        {"a number for a verb", "keyboard_config.json", R"({"up": 38, "down": [40]})", FactoryKeysWith({{1, "40"}}),
         kFactoryButtons, "keyboard_config.json: verb \"up\": its keys are no list; 13 verbs keep their default bindings", false},
        {"a key code that is a string", "keyboard_config.json", R"({"up": ["x"], "down": [40]})",
         FactoryKeysWith({{1, "40"}}), kFactoryButtons,
         "keyboard_config.json: verb \"up\": key code \"x\" is not a code from 0 to 255", false},
        {"a key code out of range", "keyboard_config.json", R"({"up": [38, 300], "down": []})", FactoryKeysWith({{1, ""}}),
         kFactoryButtons, "key code 300 is not a code from 0 to 255", false},
        {"keyboard codes on the pad", "gamepad_config.json", R"({"confirm": [88], "cancel": [32769]})", kFactoryKeys,
         "[ [ 32781 ],[ 32782 ],[ 32783 ],[ 32784 ],[ 32783 ],[ 32784 ],[ 32782 ],[ 32774,32770,32771 ],"
         "[ 32773,32769,32772 ],[ 32778 ],[ 32769 ],[ 32769 ] ]",
         "gamepad_config.json: verb \"confirm\": button 88 is not a code from 32769 to 32784", false},
        {"an empty object", "keyboard_config.json", "{}", kFactoryKeys, kFactoryButtons,
         "keyboard_config.json: it binds no verb; kept as", true},
        {"an object without verbs", "keyboard_config.json", R"({"default": 3})", kFactoryKeys, kFactoryButtons,
         "it binds no verb", true},
        {"an array", "gamepad_config.json", "[1,2,3]", kFactoryKeys, kFactoryButtons,
         "gamepad_config.json: it is no JSON object; kept as", true},
        {"nested past the depth limit", "keyboard_config.json", deep, kFactoryKeys, kFactoryButtons,
         "keyboard_config.json: it nests deeper than 1000 levels", true},
        {"empty", "keyboard_config.json", "", kFactoryKeys, kFactoryButtons, "it is empty", true},
        {"an empty text", "keyboard_config.json", std::string(1, '\0'), kFactoryKeys, kFactoryButtons, "it is empty", true},
        {"a plain word", "keyboard_config.json", "bindings", kFactoryKeys, kFactoryButtons, "it is not JSON", true},
        {"cut short, with quotes", "keyboard_config.json", R"({"up": [38, "do)", kFactoryKeys, kFactoryButtons,
         "it is not JSON", true},
    };
    // Replaced once for all rows, so its calls are emptied before each run.
    gametest::Recorder& debug = ReplaceBuiltin("show_debug_message");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // Leftovers would change the result: a backup is read when the file itself is missing, and
        // an old .invalid copy would look like one this row had caused.
        for (const char* name : {"keyboard_config.json", "gamepad_config.json", "keyboard_config.json.backup",
                                 "keyboard_config.json.invalid", "gamepad_config.json.invalid"})
            std::remove(File(name).c_str());
        WriteFile(row.file, row.bytes);
        debug.calls.clear();
        std::string keys, buttons;
        Run(1, [&](ksl::Frame& c, int) {
            ksl::instance_create_layer(c, 0, 0, "Instances", obj::input_obj);
            keys = Text("key");
            buttons = Text("gp_button");
        });
        EXPECT_EQ(keys, row.keys);
        EXPECT_EQ(buttons, row.buttons);
        std::vector<std::string> lines;
        // Other messages may pass through the same builtin; only those naming a binding file
        // count.
        for (const gametest::RecordedCall& call : debug.calls)
            if (call.args.at(0).find("_config.json") != std::string::npos) lines.push_back(call.args.at(0));
        if (!row.logged) {
            // The message after << is evaluated only when the check fails, and then there is a
            // first line to show.
            EXPECT_TRUE(lines.empty()) << lines.front();
        } else {
            // Exactly one line even when several verbs keep their defaults; the index below relies
            // on it.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(row.logged), std::string::npos) << lines[0];
        }
        // The copy is named after the main file, also for the row that writes only the backup.
        // Without ".backup" in the name, find gives npos and the whole name is kept.
        const std::string file = std::string(row.file).substr(0, std::string(row.file).find(".backup"));
        const std::optional<std::string> aside = ReadText(file + ".invalid");
        EXPECT_EQ(aside.has_value(), row.setAside);
        // The bytes must be kept unchanged, an empty file included; for the row with the NUL byte
        // only the copy's existence is checked.
        if (aside && row.bytes.find('\0') == std::string::npos) {
            EXPECT_EQ(*aside, row.bytes);
        }
    }
}

}  // namespace
}  // namespace inputtest
