// The binding files: what saving writes, and what each kind of file the player may leave behind
// does to the keyboard and gamepad tables.
#include <optional>
#include <string>

#include "tests/game/input/InputGame.h"

namespace inputtest {
namespace {

using BindingFilesTest = InputGame;

const std::string kNoKeys = "[ [  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ] ]";

TEST_F(BindingFilesTest, SavedTablesHaveAMemberPerVerbAndReadBackSlotForSlot)
{
    std::optional<std::string> keyboard, gamepad;
    std::string keys, buttons;
    Run(1, [&](ksl::Frame& c, int) {
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::input_obj);
        Call(c, "input_clear_verb", 12);  // an empty list is saved as an empty array
        Call(c, "save_control_bindings");
        Call(c, "save_control_bindings", true);
        keyboard = ReadText("keyboard_config.json");
        gamepad = ReadText("gamepad_config.json");
        const ksl::Value map = ksl::json_decode(c, keyboard.value_or(""));
        const ksl::Value pads = ksl::json_decode(c, gamepad.value_or(""));
        EXPECT_EQ(ksl::ds_map_size(c, map).real(), 14);
        EXPECT_EQ(ksl::ds_map_size(c, pads).real(), 12) << "the pad's table ends at verb 11";
        ksl::instance_destroy(c, obj::input_obj);
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::input_obj);
        keys = Text("key");
        buttons = Text("gp_button");
    });
    ASSERT_TRUE(keyboard.has_value());
    EXPECT_NE(keyboard->find("\"hard_drop\": [ 40.0, 83.0 ]"), std::string::npos) << *keyboard;
    EXPECT_NE(keyboard->find("\"screenshot\": [ ]"), std::string::npos) << *keyboard;
    EXPECT_EQ(keys, "[ [ 38,87 ],[ 40,83 ],[ 37,65 ],[ 39,68 ],[ 37,65 ],[ 39,68 ],[ 40,83 ],[ 88,75 ],[ 90,74 ],"
                    "[ 27,9 ],[ 88,75 ],[ 90,74 ],[  ],[ 27 ] ]");
    EXPECT_EQ(buttons, kFactoryButtons);
}

TEST_F(BindingFilesTest, AFileReplacesEveryVerbOfItsHalf)
{
    const std::string allPadVerbs =
        R"({"up":[1],"down":[2],"left":[3],"right":[4],"move_left":[5],"move_right":[6],"hard_drop":[7],)"
        R"("spin_right":[8],"spin_left":[9],"pause":[10],"confirm":[11],"cancel":[12],"screenshot":[13],"esc":[14]})";
    const struct {
        const char* what;
        const char* file;
        std::string bytes;
        std::string keys, buttons;
    } cases[] = {
        {"one verb named", "keyboard_config.json", R"({"confirm": [13]})",
         "[ [  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[ 13 ],[  ],[  ],[  ] ]", kFactoryButtons},
        {"all fourteen verbs on the pad", "gamepad_config.json", allPadVerbs, kFactoryKeys,
         "[ [ 1 ],[ 2 ],[ 3 ],[ 4 ],[ 5 ],[ 6 ],[ 7 ],[ 8 ],[ 9 ],[ 10 ],[ 11 ],[ 12 ] ]"},
        {"empty", "keyboard_config.json", "", kNoKeys, kFactoryButtons},
        {"a plain word", "keyboard_config.json", "bindings", kNoKeys, kFactoryButtons},
        {"an object without verbs", "keyboard_config.json", R"({"default": 3})", kNoKeys, kFactoryButtons},
        // Text with quotes that is no object cannot be decoded at all: the factory half stays.
        {"cut short, with quotes", "keyboard_config.json", R"({"up": [38, "do)", kFactoryKeys, kFactoryButtons},
        {"an empty text: nothing decoded", "keyboard_config.json", std::string(1, '\0'), kFactoryKeys,
         kFactoryButtons},
        {"a number for a verb", "keyboard_config.json", R"({"up": 38, "down": [40]})",
         "[ [  ],[ 40 ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ] ]", kFactoryButtons},
        {"only the backup of an interrupted save", "keyboard_config.json.backup", R"({"pause": [80, 19]})",
         "[ [  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[  ],[ 80,19 ],[  ],[  ],[  ],[  ] ]", kFactoryButtons},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        for (const char* name : {"keyboard_config.json", "gamepad_config.json", "keyboard_config.json.backup"})
            std::remove(File(name).c_str());
        WriteFile(row.file, row.bytes);
        std::string keys, buttons;
        Run(1, [&](ksl::Frame& c, int) {
            ksl::instance_create_layer(c, 0, 0, "Instances", obj::input_obj);
            keys = Text("key");
            buttons = Text("gp_button");
        });
        EXPECT_EQ(keys, row.keys);
        EXPECT_EQ(buttons, row.buttons);
    }
}

}  // namespace
}  // namespace inputtest
