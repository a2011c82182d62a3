#pragma once
// What the profile and statistics-page tests share: the controller, the input object (which the
// menu object's first page reads) and the menu object placed,
// the controller's start-up steps the profile scripts rely on, and the menu and palette
// neighbours rebound to recording stubs.
#include <string>

#include "tests/game/save/SaveGame.h"

KSL_DECLARE_SCRIPT(profiletest_nothing)
// The statistics page object's rows.
KSL_VAR(stat)

namespace savetest {

class ProfileTest : public SaveTest {
protected:
    void SetUp() override
    {
        SaveTest::SetUp();
        // The menu object's remapping pages copy the input object's bindings.
        Place(obj::input_obj);
        Place(obj::menu_obj);
        // The main menu, which profile actions show, draws game sprites the small file lacks.
        for (const char* drawer : {"draw_menu_diamond", "draw_main_menu_list", "draw_menu_btn_prompt"}) Rebind(drawer);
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
        for (auto _ : ksl::With(c, obj::game_obj)) Call(c, "add_unlock_entries");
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
    // data/localization/en_us.csv beside the data file, each text its own key, for the keys the
    // statistics page and the mode names show.
    void WriteEnglish()
    {
        static const char* const kKeys[] = {
            "stats_scores", "stats_stats", "stats_total", "stats_games_played", "stats_marathons_completed",
            "stats_intense_marathons_completed", "stats_impossible_marathons_completed", "stats_fastest_marathon",
            "stats_fastest_intense_marathon", "stats_fastest_impossible_marathon", "stats_longest_endless",
            "stats_total_combos", "stats_longest_combo", "stats_biggest_clear", "stats_highest_clear_score",
            "stats_points_scored", "stats_blocks_cleared", "stats_perfect_clears", "stats_drops", "stats_time_played",
            "mode_marathon", "mode_endless", "mode_rush", "mode_intense", "mode_relaxed", "mode_impossible"};
        std::string bytes = "\xEF\xBB\xBFlanguage_id,en_us\r\n";
        for (const char* key : kKeys) bytes += std::string(key) + "," + key + "\r\n";
        WriteFile(programDir + "/data/localization/en_us.csv", bytes);
    }
    // As the controller's Create goes on: the languages, `localized` and the mode names.
    void Localize(ksl::Frame& c)
    {
        const ksl::Value game(obj::game_obj);
        Call(c, "init_localization", ksl::Value(Get(game, "user_settings"))[19]);
        Set(game, "localized", Call(c, "get_localized_struct"));
        ksl::call(c, Get(game, "UpdateGameModeNames"));
    }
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
