#pragma once
// What the profile and statistics-page tests share: the controller and the menu object placed,
// the controller's start-up steps the profile scripts rely on, and the menu and palette
// neighbours rebound to recording stubs.
#include <string>

#include "tests/game/save/SaveGame.h"

KSL_DECLARE_SCRIPT(profiletest_nothing)

namespace savetest {

class ProfileTest : public SaveTest {
protected:
    void SetUp() override
    {
        SaveTest::SetUp();
        Place(obj::menu_obj);
    }
    // As the controller's Create does: the profile list, the settings, the unlockable entries;
    // the neighbours do nothing (check_impossible answers undefined: locked).
    void StartUp(ksl::Frame& c)
    {
        for (const char* name : {"refresh_profile_menus", "create_main_menu", "create_game_mode_menu",
                                 "create_settings_menu", "swap_palette", "apply_palette", "check_impossible",
                                 "enable_impossible", "create_notification"})
            ksl::MemberRef(c.global().get(), Variable_GetSlotForName(name)) = c.method(ksl_Script_profiletest_nothing);
        Set(ksl::Value(obj::game_obj), "profile_map", Call(c, "load_players"));
        Call(c, "load_settings");
        for (auto _ : ksl::With(c, obj::game_obj)) Call(c, "standin_game_obj_add_scaffolding");
    }
    // The global function called on the menu object, as the menu pages call it.
    template <class... A>
    ksl::Value OnMenu(ksl::Frame& c, const char* name, const A&... args)
    {
        ksl::Value out;
        for (auto _ : ksl::With(c, obj::menu_obj)) out = Call(c, name, args...);
        return out;
    }
    // The profile names of the list in memory, as "a,b".
    std::string Players(ksl::Frame& c) { return Names(c, Get(ksl::Value(obj::game_obj), "profile_map")); }
    // The "player_list" of a profile-list map, as "a,b".
    static std::string Names(ksl::Frame& c, const ksl::Value& map)
    {
        const ksl::Value list = ksl::ds_map_find_value(c, map, "player_list");
        std::string out;
        for (int i = 0; i < ksl::ds_list_size(c, list).i32(); ++i)
            out += (i ? "," : "") + ksl::ds_list_find_value(c, list, i).str();
        return out;
    }
};

}  // namespace savetest
