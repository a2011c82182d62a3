// What prompts show for bindings: key names, icon tags by the family in use, and the slot-0
// binding of a verb.
#include <string>

#include "tests/game/input/InputGame.h"

using ksl::Value;

namespace inputtest {
namespace {

class KeyNamesTest : public InputGame {
protected:
    void SetUp() override
    {
        InputGame::SetUp();
        Place(obj::input_obj);
    }
    // Replaces the whole localized struct with one holding only keyboard_esc. The text goes into
    // the JSON as it is, so a quote or backslash in it would have to be escaped by the caller.
    void Localize(ksl::Frame& c, const char* escape) const
    {
        Set(Value(obj::game_obj), "localized",
            ksl::json_parse(c, std::string(R"({"keyboard_esc": ")") + escape + R"("})"));
    }
};

TEST_F(KeyNamesTest, NamesAndIconsOfBindings)
{
    // For a pad button, mode and joyconSingle pick the icon table, and the number less 32769 picks
    // the entry: 32769 is entry 0, while 32785 gives 16, for which the table has nothing. A key
    // without a name, such as 145, comes back as its number. The verb functions look at slot 0
    // alone: verb 8 starts with 32773, entry 4, and verb 12 has no row in the pad's table, so its
    // answer is empty.
    const struct {
        const char* function;
        double arg;
        int mode;
        bool joyconSingle;
        std::string want;
    } cases[] = {
        {"get_key_string", 90, 0, false, "z"},
        {"get_key_string", 48, 0, false, "0"},
        {"get_key_string", 50, 0, false, "2"},
        {"get_key_string", 88, 0, false, "x"},
        {"get_key_string", 123, 0, false, "F12"},
        {"get_key_string", 112, 0, false, "F1"},
        {"get_key_string", 96, 0, false, "Num0"},
        {"get_key_string", 105, 0, false, "Num9"},
        {"get_key_string", 219, 0, false, "[["},
        {"get_key_string", 221, 0, false, "]"},
        {"get_key_string", 192, 0, false, "`"},
        {"get_key_string", 187, 0, false, "="},
        {"get_key_string", -1, 0, false, "_"},
        {"get_key_string", 145, 0, false, "145"},
        {"get_key_string", 32769, 0, false, "[bspr_a]"},
        {"get_key_string", 32769, 1, false, "[bspr_a]"},
        {"get_key_string", 32769, 2, false, "[bspr_x]"},
        {"get_key_string", 32769, 3, false, "[bspr_b]"},
        {"get_key_string", 32769, 3, true, "[bspr_dots_down]"},
        {"get_gamepad_icon_string", 32785, 1, false, "undefined"},
        {"get_gamepad_icon_from_num", 16, 1, false, "16"},
        {"get_verb_key_string", 10, 0, false, "x"},
        {"get_verb_gamepad_icon_string", 8, 1, false, "[bspr_lb]"},
        {"get_verb_gamepad_icon_string", 10, 1, false, "[bspr_a]"},
        {"get_verb_gamepad_icon_string", 10, 2, false, "[bspr_x]"},
        {"get_verb_gamepad_icon_string", 12, 1, false, ""},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& row : cases) {
            // Both are set for each row, and no step runs between rows, so neither a leftover
            // value nor the object's own update decides the family.
            SetInput("mode", row.mode);
            SetInput("joycon_single", row.joyconSingle);
            EXPECT_EQ(Call(c, row.function, row.arg).str(), row.want)
                << row.function << "(" << row.arg << ") in mode " << row.mode;
        }
        // Has to follow the table, whose rows still need the first key of verb 10.
        Call(c, "input_clear_verb", 10);
        EXPECT_EQ(Call(c, "get_verb_key_string", 10).str(), "") << "an empty list";
    });
}

TEST_F(KeyNamesTest, EscapeIsNamedInTheLanguageOfTheMoment)
{
    // Both languages are tried in one frame: a name kept from Create or from the first call would
    // fail the second check.
    Run(1, [&](ksl::Frame& c, int) {
        Localize(c, "Esc");
        EXPECT_EQ(Call(c, "get_key_string", 27).str(), "Esc");
        Localize(c, "Échap");
        EXPECT_EQ(Call(c, "get_key_string", 27).str(), "Échap");
    });
}

}  // namespace
}  // namespace inputtest
