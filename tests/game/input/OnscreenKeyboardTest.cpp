// The on-screen keyboard's state as its Create leaves it, for the name-entry page.
#include <string>

#include "tests/game/input/InputGame.h"

using ksl::Value;

namespace inputtest {
namespace {

using OnscreenKeyboardTest = InputGame;

// The keys of one layout, rows separated by "|".
std::string Keys(ksl::Frame& c, const Value& layout)
{
    std::string out;
    for (int r = 0; r < ksl::array_length(c, layout).i32(); ++r) {
        const Value row = layout[r];
        if (r > 0) out += "|";
        for (int k = 0; k < ksl::array_length(c, row).i32(); ++k) out += (k ? " " : "") + row[k].str();
    }
    return out;
}

TEST_F(OnscreenKeyboardTest, CreateGivesBothLayoutsAndNoTextYet)
{
    const std::string lower =
        "1 2 3 4 5 6 7 8 9 0 - = [delete_icon_spr]|a b c d e f g h i j ; '|"
        "k l m n o p q r s t , . [caps_off_icon_spr]|u v w x y z   / [ok_icon_spr]";
    const std::string upper =
        "! @ # $ % ^ & * ( ) _ + [delete_icon_spr]|A B C D E F G H I J : \"|"
        "K L M N O P Q R S T < > [caps_on_icon_spr]|U V W X Y Z   ? [ok_icon_spr]";
    Run(1, [&](ksl::Frame& c, int) {
        // Made from the hook's event, as the name-entry page makes it.
        const Value keyboard = ksl::instance_create_layer(c, 0, 0, "Instances", obj::onscreen_keyboard_obj);
        EXPECT_EQ(Get(keyboard, "error_t").str(), "0");
        EXPECT_EQ(Get(keyboard, "error_t_len").str(), "120");
        EXPECT_EQ(Get(keyboard, "error_message").str(), "");
        EXPECT_EQ(Get(keyboard, "str").str(), "");
        EXPECT_EQ(Get(keyboard, "caps").str(), "0");
        Value lowercase = Get(keyboard, "kb_lowercase_array");
        const Value uppercase = Get(keyboard, "kb_uppercase_array");
        EXPECT_EQ(Keys(c, lowercase), lower);
        EXPECT_EQ(Keys(c, uppercase), upper);
        EXPECT_EQ(Value(lowercase[3])[6].str(), " ");

        // No row shared between the layouts.
        for (int r = 0; r < 4; ++r) {
            Value row = lowercase[r];
            row[0] = "written";
            lowercase[r] = row;
        }
        Set(keyboard, "kb_lowercase_array", lowercase);
        EXPECT_EQ(Keys(c, Get(keyboard, "kb_uppercase_array")), upper);
    });
}

}  // namespace
}  // namespace inputtest
