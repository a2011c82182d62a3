// The input object as its Create leaves it: verbs, state arrays, icon tables and the factory
// bindings, which write slots without clearing anything.
#include <string>

#include "tests/game/input/InputGame.h"

namespace inputtest {
namespace {

using InputObjectTest = InputGame;

// Made in the frame's hook, so that no Begin Step has run on it yet.
TEST_F(InputObjectTest, CreateSetsEveryVerbUpAndTheFactoryBindings)
{
    ASSERT_EQ(Run(1, [&](ksl::Frame& c, int) {
        // The instance itself is not kept: Number, Text and Verb look variables up through
        // obj::input_obj, so they read the one made here.
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::input_obj);
    EXPECT_EQ(Number("mode"), 0);
    EXPECT_EQ(Number("gamepad_type"), 0);
    EXPECT_EQ(Number("gamepad_num"), -1);
    EXPECT_EQ(Text("gamepad_lost"), "0");
    EXPECT_EQ(Text("joycon_single"), "0");
    EXPECT_EQ(Verb("verb_str", 6), "hard_drop");
    EXPECT_EQ(Text("verb_str"), "[ \"up\",\"down\",\"left\",\"right\",\"move_left\",\"move_right\",\"hard_drop\","
                                "\"spin_right\",\"spin_left\",\"pause\",\"confirm\",\"cancel\",\"screenshot\",\"esc\" ]");
    // One zero for each of the fourteen names in verb_str. Comparing the printed text checks the
    // length too, so an array one entry short or long fails even if its values are all 0.
    const std::string allUp = "[ 0,0,0,0,0,0,0,0,0,0,0,0,0,0 ]";
    for (const char* state : {"key_check", "key_pressed", "key_released", "gp_check", "gp_check_prev", "gp_pressed",
                              "gp_released", "check", "pressed", "released", "hold"})
        EXPECT_EQ(Text(state), allUp) << state;

    // An icon's index is the button's number less 32769: index 2 here is button 32771, and index
    // 15 below is 32784, the one bound to right.
    EXPECT_EQ(Verb("xbox_icon", 2), "[bspr_x]");
    EXPECT_EQ(Verb("playstation_icon", 0), "[bspr_x]") << "the same tag, another button";
    EXPECT_EQ(Verb("nintendo_icon", 0), "[bspr_b]");
    EXPECT_EQ(Verb("nintendo_icon", 1), "[bspr_a]");
    EXPECT_EQ(Verb("nintendo_icon", 3), "[bspr_x]");
    EXPECT_EQ(Verb("nintendo_single_icon", 15), "[bspr_padr]");

    EXPECT_EQ(Verb("key", 1), "[ 40,83 ]");
    EXPECT_EQ(Verb("key", 6), "[ 40,83 ]") << "the same keys for a menu direction and a tetrad action";
    EXPECT_EQ(Verb("gp_button", 8), "[ 32773,32769,32772 ]");
    // Fourteen rows of keys but only twelve of buttons: screenshot and esc have no pad binding.
    EXPECT_EQ(Text("key"), kFactoryKeys);
    EXPECT_EQ(Text("gp_button"), kFactoryButtons);
    }), 0);
}

TEST_F(InputObjectTest, KeyDefaultsWriteTheirSlotsAndKeepTheOthers)
{
    Place(obj::input_obj);
    std::string pause, buttons;
    ASSERT_EQ(Run(1, [&](ksl::Frame& c, int) {
        // The arguments are key, verb and slot. Verb 9 goes from [27,9] to [27,9,112], then to
        // [0,9,112]; the defaults rewrite slots 0 and 1 and leave slot 2, which a reset that
        // emptied the list first would lose.
        Call(c, "input_set_key", 112, 9, 2);
        Call(c, "input_set_key", 0, 9, 0);
        Call(c, "input_set_key_defaults");
        pause = Verb("key", 9);
        buttons = Text("gp_button");
    }), 0);
    EXPECT_EQ(pause, "[ 27,9,112 ]");
    EXPECT_EQ(buttons, kFactoryButtons) << "the pad's table untouched";
}

}  // namespace
}  // namespace inputtest
