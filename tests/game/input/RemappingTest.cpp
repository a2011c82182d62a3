// The remapping pages as built from the factory bindings; the clashes found among edited
// bindings within the verb groups; apply, which writes one side whole or nothing while a clash
// is marked; and the reset of the pad side.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runner/Variable/Variable_Names.h"
#include "tests/game/input/InputGame.h"

using ksl::Value;

namespace inputtest {
namespace {

constexpr int kKeyboard = 20, kGamepad = 21;

class RemappingTest : public InputGame {
protected:
    void SetUp() override
    {
        InputGame::SetUp();
        Place(obj::input_obj);
        Place(obj::menu_obj);
        notifications = &Rebind("create_notification");
    }
    Value Menu(const char* name) const { return Get(Value(obj::menu_obj), name); }
    Value Buttons(int page) const { return Value(Value(Menu("pages"))[page])[2]; }
    // A remap button's binding list replaced, as the page's edits leave it.
    void Edit(ksl::Frame& c, int page, int button, const char* json)
    {
        ksl::array_set(c, Value(Buttons(page))[button], 3, ksl::json_parse(c, json));
    }
    template <class... A>
    Value OnMenu(ksl::Frame& c, const char* name, const A&... args)
    {
        Value out;
        for (auto _ : ksl::With(c, obj::menu_obj)) out = Call(c, name, args...);
        return out;
    }
    // The conflict list's entries as "button,slot", by "|".
    std::string Conflicts(ksl::Frame& c) const
    {
        const Value list = Menu("remap_conflicts");
        std::string out;
        for (int e = 0; e < ksl::ds_list_size(c, list).i32(); ++e) {
            const Value entry = ksl::ds_list_find_value(c, list, e);
            out += (e ? "|" : "") + Value(entry[0]).str() + "," + Value(entry[1]).str();
        }
        return out;
    }
    // Each button's fields by ",", buttons by "|".
    std::string Page(int page) const
    {
        const Value buttons = Buttons(page);
        std::string out;
        for (int i = 0; i < buttons.length(); ++i) {
            const Value button = buttons[i];
            out += i ? "|" : "";
            for (int k = 0; k < button.length(); ++k) out += (k ? "," : "") + Value(button[k]).str();
        }
        return out;
    }
    gametest::Recorder* notifications = nullptr;
};

TEST_F(RemappingTest, BothPagesListTheVerbsWithTheirBindingsAndTheSideInApplyAndReset)
{
    Run(1, [&](ksl::Frame& c, int) {
        std::string json = "{";
        for (const char* key : {"settings_back", "settings_apply", "settings_apply_description", "settings_reset",
                                "settings_reset_description", "mapping_affects_all_profiles", "mapping_up",
                                "mapping_direction_description", "mapping_pause", "mapping_pause_description"})
            json += std::string(json.size() > 1 ? "," : "") + "\"" + key + "\":\"" + key + "\"";
        Set(Value(obj::game_obj), "localized", ksl::json_parse(c, json + "}"));
        OnMenu(c, "create_remap_kb_menu");
        OnMenu(c, "create_remap_gp_menu");
        const std::string head = "settings_back,0,18|settings_apply,1,function apply_remapping,";
        const std::string reset = "|settings_reset,1,function reset_remapping,";
        const std::string keys = "|mapping_up,5,0,[ 38,87,\"[plus_spr]\",\"[trash_spr]\" ]|,5,1,[ 40,83,\"[plus_spr]\",\"[trash_spr]\" ]|"
                                 ",5,2,[ 37,65,\"[plus_spr]\",\"[trash_spr]\" ]|,5,3,[ 39,68,\"[plus_spr]\",\"[trash_spr]\" ]|"
                                 ",5,11,[ 90,74,\"[plus_spr]\",\"[trash_spr]\" ]|,5,10,[ 88,75,\"[plus_spr]\",\"[trash_spr]\" ]|"
                                 ",5,4,[ 37,65,\"[plus_spr]\",\"[trash_spr]\" ]|,5,5,[ 39,68,\"[plus_spr]\",\"[trash_spr]\" ]|"
                                 ",5,6,[ 40,83,\"[plus_spr]\",\"[trash_spr]\" ]|,5,8,[ 90,74,\"[plus_spr]\",\"[trash_spr]\" ]|"
                                 ",5,7,[ 88,75,\"[plus_spr]\",\"[trash_spr]\" ]|mapping_pause,5,9,[ 27,9,\"[plus_spr]\",\"[trash_spr]\" ]";
        const std::string buttons = "|mapping_up,5,0,[ 32781,\"[plus_spr]\" ]|,5,1,[ 32782,\"[plus_spr]\" ]|"
                                    ",5,2,[ 32783,\"[plus_spr]\" ]|,5,3,[ 32784,\"[plus_spr]\" ]|,5,11,[ 32770,\"[plus_spr]\" ]|"
                                    ",5,10,[ 32769,\"[plus_spr]\" ]|,5,4,[ 32783,\"[plus_spr]\" ]|,5,5,[ 32784,\"[plus_spr]\" ]|"
                                    ",5,6,[ 32782,\"[plus_spr]\" ]|,5,8,[ 32773,32769,32772,\"[trash_spr]\" ]|"
                                    ",5,7,[ 32774,32770,32771,\"[trash_spr]\" ]|mapping_pause,5,9,[ 32778,\"[plus_spr]\" ]";
        EXPECT_EQ(Page(kKeyboard), head + "0" + reset + "0" + keys);
        EXPECT_EQ(Page(kGamepad), head + "1" + reset + "1" + buttons);
        for (int page : {kKeyboard, kGamepad}) {
            const Value record = Value(Menu("pages"))[page];
            EXPECT_EQ(Value(record[0]).str(),
                      Value(ksl::MemberRef(c.global().get(), Variable_GetSlotForName("remap_page_layout"))).str());
            EXPECT_EQ(Value(record[1]).real(), 18);
            const Value descriptions = record[3];
            EXPECT_EQ(descriptions.length(), 15);
            EXPECT_EQ(Value(descriptions[1]).str(), "settings_apply_description\nmapping_affects_all_profiles");
            EXPECT_EQ(Value(descriptions[2]).str(), "settings_reset_description\nmapping_affects_all_profiles");
            EXPECT_EQ(Value(descriptions[3]).str(), "mapping_direction_description");
        }
    });
}

TEST_F(RemappingTest, ClashesAreFoundWithinAVerbGroupEachSlotOnce)
{
    // Remap buttons by index; pause is the last, 14.
    constexpr int kUp = 3, kDown = 4, kLeft = 5, kConfirm = 8, kMoveLeft = 9, kSpinLeft = 12;
    const struct {
        const char* what;
        std::vector<std::pair<int, const char*>> edits;
        std::string conflicts;
    } cases[] = {
        {"the factory bindings", {}, ""},
        {"up and move_left on the up arrow", {{kMoveLeft, "[38,65]"}}, ""},
        {"up and down on W", {{kDown, "[40,87,\"[plus_spr]\",\"[trash_spr]\"]"}}, "3,1|4,1"},
        {"pause and spin_left", {{kSpinLeft, "[90,9]"}}, "12,1|14,1"},
        {"pause and confirm", {{kConfirm, "[88,9]"}}, "8,1|14,1"},
        {"one verb's key twice", {{kUp, "[38,38,\"[trash_spr]\"]"}}, "3,0|3,1"},
        {"three menu verbs on one key", {{kDown, "[40,87]"}, {kLeft, "[\"[plus_spr]\",87]"}}, "3,1|4,1|5,1"},
    };
    Run(1, [&](ksl::Frame& c, int) {
        EXPECT_FALSE(bool(OnMenu(c, "get_key_conflict_status", 0, 0))) << "an empty list";
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            OnMenu(c, "create_remap_kb_menu");
            for (const auto& [button, json] : k.edits) Edit(c, kKeyboard, button, json);
            OnMenu(c, "check_remapping_conflicts", false);
            EXPECT_EQ(Conflicts(c), k.conflicts);
        }
        EXPECT_TRUE(bool(OnMenu(c, "get_key_conflict_status", 5, 1)));
        EXPECT_FALSE(bool(OnMenu(c, "get_key_conflict_status", 5, 0))) << "a marker";
        EXPECT_FALSE(bool(OnMenu(c, "get_key_conflict_status", 1, 5)));
        // The gamepad flag searches page 21, whose factory bindings clash nowhere.
        OnMenu(c, "check_remapping_conflicts", true);
        EXPECT_EQ(Conflicts(c), "");
        for (const auto& [a, b, overlap] : {std::tuple{9, 4, true}, {9, 10, true}, {2, 4, false}, {12, 12, false}})
            EXPECT_EQ(bool(Call(c, "check_remap_group_overlap", a, b)), overlap) << a << " " << b;
    });
}

TEST_F(RemappingTest, ApplyWritesTheShownSideWholeOrNothingWhileAClashIsMarked)
{
    const std::string applied = "[ [ 38 ],[  ],[ 37,65 ],[ 39,68 ],[ 37,65 ],[ 39,68 ],[ 32,83 ],[ 88,75 ],[ 90,74 ],"
                                "[ 27,9 ],[ 88,75 ],[ 90,74 ],[ 123 ],[ 27 ] ]";
    Run(1, [&](ksl::Frame& c, int) {
        OnMenu(c, "create_remap_kb_menu");
        Set(Value(obj::menu_obj), "page", kKeyboard);
        Edit(c, kKeyboard, 3, "[38,\"[plus_spr]\"]");
        Edit(c, kKeyboard, 4, "[\"[plus_spr]\",40]");
        Edit(c, kKeyboard, 11, "[32,83,\"[plus_spr]\",\"[trash_spr]\"]");
        Edit(c, kKeyboard, 5, "[37,83]");  // left with down's S, which down no longer holds: no clash
        Edit(c, kKeyboard, 6, "[39,38]");  // right with up's arrow: a clash
        OnMenu(c, "check_remapping_conflicts", false);
        Value pressed = Get(Value(obj::input_obj), "pressed");
        ksl::array_set(c, pressed, 6, true);
        OnMenu(c, "apply_remapping", false);
        EXPECT_EQ(Text("key"), kFactoryKeys);
        EXPECT_FALSE(ReadText("keyboard_config.json"));
        EXPECT_TRUE(notifications->calls.empty());
        EXPECT_TRUE(bool(Value(Get(Value(obj::input_obj), "pressed"))[6]));

        Edit(c, kKeyboard, 5, "[37,65]");
        Edit(c, kKeyboard, 6, "[39,68]");
        OnMenu(c, "check_remapping_conflicts", false);
        OnMenu(c, "apply_remapping", false);
        EXPECT_EQ(Text("key"), applied);
        EXPECT_EQ(Text("gp_button"), kFactoryButtons);
        const std::string file = ReadText("keyboard_config.json").value_or("");
        EXPECT_NE(file.find("\"hard_drop\": [ 32.0, 83.0 ]"), std::string::npos) << file;
        ASSERT_EQ(notifications->calls.size(), 1u);
        EXPECT_EQ(notifications->calls[0].args.size(), 1u);
        for (const char* state : {"check", "pressed", "released", "hold"})
            EXPECT_EQ(Text(state), "[ 0,0,0,0,0,0,0,0,0,0,0,0,0,0 ]") << state;
    });
}

TEST_F(RemappingTest, AResetOfThePadRestoresItsFactoryBindingsAndRebuildsItsPage)
{
    Run(1, [&](ksl::Frame& c, int) {
        Call(c, "input_set_gamepad_button", 32775, 12, 0);
        Call(c, "input_set_gamepad_button", 32775, 0, 0);
        OnMenu(c, "create_remap_gp_menu");
        Set(Value(obj::menu_obj), "page", kGamepad);
        Edit(c, kGamepad, 3, "[32771,32771]");
        OnMenu(c, "check_remapping_conflicts", true);
        const std::string conflicts = Conflicts(c);
        Value pressed = Get(Value(obj::input_obj), "pressed");
        ksl::array_set(c, pressed, 6, true);
        OnMenu(c, "reset_remapping", true);
        EXPECT_EQ(Text("gp_button"), kFactoryButtons) << "screenshot and esc unbound";
        EXPECT_EQ(Text("key"), kFactoryKeys);
        EXPECT_EQ(Value(Value(Buttons(kGamepad))[3])[3].str(), "[ 32781,\"[plus_spr]\" ]") << "the edit dropped";
        EXPECT_EQ(Menu("page").real(), kGamepad);
        EXPECT_NE(ReadText("gamepad_config.json").value_or("").find("\"up\": [ 32781.0 ]"), std::string::npos);
        EXPECT_FALSE(ReadText("keyboard_config.json"));
        EXPECT_EQ(notifications->calls.size(), 1u);
        EXPECT_EQ(Conflicts(c), conflicts);
        EXPECT_NE(conflicts, "");
        EXPECT_TRUE(bool(Value(Get(Value(obj::input_obj), "pressed"))[6]));
    });
}

}  // namespace
}  // namespace inputtest
