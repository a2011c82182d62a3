// The game controller without its start-up, for tests of the scripts that only read and write
// its variables: no profile, empty data, the 23 settings all 0 but rumble (13) on, mode 0 and its
// save names, a game's counters, the impossible mode locked, an unlock registry without entries
// (every mode locked) and the method UpdateGameModeNames;
// the standard screen size, every frame's delta_t (1/60 s while the harness clock stands still), level 0, a grey
// palette (colour i is 0x111111 times i + 1) and both particle systems on their layers; for the
// end-of-game card, the screen area, the version, the save names as mode names, no previous best
// and the card's two titles; for the board's drawing, its four HUD titles and a queue of the four
// block kinds in order; the button prompts' words; the profile pages' texts and the toggles' words; the
// game-mode cards' and end page's labels, the board and filter names; no palettes.
#include <utility>

#include "game/data/Resources.h"
#include "game/ksl/ksl.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(current_player)
KSL_VAR(player_data)
KSL_VAR(user_settings)
KSL_VAR(game_mode)
KSL_VAR(game_mode_save_names)
KSL_VAR(game_stats)
KSL_VAR(impossible)
KSL_VAR(UpdateGameModeNames)
KSL_VAR(delta_t)
KSL_VAR(level)
KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(color)
KSL_VAR(foreground_partsys)
KSL_VAR(background_partsys)
KSL_DECLARE_SCRIPT(UpdateGameModeNames)
KSL_VAR(screen_area)
KSL_VAR(surf_ping)
KSL_VAR(surf_pong)
KSL_VAR(bloom_intensity)
KSL_VAR(bloom_actual)
KSL_VAR(game_version)
KSL_VAR(game_mode_names)
KSL_VAR(previous_highscore)
KSL_VAR(turn_scored)
KSL_VAR(localized)
KSL_VAR(endgame_finish)
KSL_VAR(endgame_gameover)
KSL_VAR(block_queue)
KSL_VAR(board_cleared)
KSL_VAR(board_score)
KSL_VAR(board_time)
KSL_VAR(board_level)
KSL_VAR(prompt_back)
KSL_VAR(prompt_ok)
KSL_VAR(prompt_press)
KSL_VAR(menu_new_player)
KSL_VAR(menu_edit_name)
KSL_VAR(menu_cancel)
KSL_VAR(menu_delete_profile)
KSL_VAR(newplayer_enter_name)
KSL_VAR(newplayer_too_similar)
KSL_VAR(settings_off)
KSL_VAR(settings_on)
KSL_VAR(palettes)
KSL_VAR(palette_names)
KSL_VAR(builtin_palette_count)
KSL_VAR(mode_marathon)
KSL_VAR(mode_endless)
KSL_VAR(mode_rush)
KSL_VAR(mode_intense)
KSL_VAR(mode_relaxed)
KSL_VAR(mode_impossible)
KSL_VAR(gamemode_desc_marathon)
KSL_VAR(gamemode_desc_endless)
KSL_VAR(gamemode_desc_rush)
KSL_VAR(gamemode_desc_intense)
KSL_VAR(gamemode_desc_relaxed)
KSL_VAR(gamemode_desc_impossible)
KSL_VAR(gamemode_locked)
KSL_VAR(pausemenu_restart)
KSL_VAR(menu_settings)
KSL_VAR(endmenu_change_track)
KSL_VAR(endmenu_back_to_menu)
KSL_VAR(leaderboard_name_marathon_speedrun)
KSL_VAR(leaderboard_name_impossible_speedrun)
KSL_VAR(leaderboard_filter_top_scores)
KSL_VAR(leaderboard_filter_my_score)
KSL_VAR(leaderboard_filter_friends)
KSL_STRUCT(light_titles, v::endgame_finish, v::endgame_gameover, v::board_cleared, v::board_score, v::board_time,
           v::board_level, v::prompt_back, v::prompt_ok, v::prompt_press, v::menu_new_player, v::menu_edit_name,
           v::menu_cancel, v::menu_delete_profile, v::newplayer_enter_name, v::newplayer_too_similar, v::settings_off,
           v::settings_on)
KSL_DECLARE_CONSTRUCTOR(ScreenArea)
KSL_DECLARE_CONSTRUCTOR(ScaffoldManager)
KSL_VAR(scaffolding)

KSL_OBJECT_EVENT(light_game_obj, Create, 0)
{
    constexpr const char* kSaveNames[] = {"marathon", "endless", "intense", "relaxed", "rush", "impossible"};
    constexpr int kGameStatCount = 8;
    c.self()[v::current_player] = Value();
    c.self()[v::player_data] = ksl::ds_map_create(c);
    constexpr int kRumbleSetting = 13;
    Value settings = ksl::array_create(c, 23, 0);
    settings[kRumbleSetting] = true;
    c.self()[v::user_settings] = settings;
    c.self()[v::game_mode] = 0;
    Value names = ksl::CallNamed<"@@NewKSLArray@@">(c);
    for (int i = 0; i < int(std::size(kSaveNames)); ++i) names[i] = kSaveNames[i];
    c.self()[v::game_mode_save_names] = names;
    c.self()[v::game_stats] = ksl::array_create(c, kGameStatCount, 0);
    c.self()[v::impossible] = false;
    c.self()[v::scaffolding] = ScaffoldManager(c);
    c.self()[v::UpdateGameModeNames] = c.method(ksl_Script_UpdateGameModeNames, c.self().get());
    c.self()[v::delta_t] = 1 / 60.0;
    c.self()[v::level] = 0;
    c.self()[v::width] = 320;
    c.self()[v::height] = 180;
    Value palette = ksl::CallNamed<"@@NewKSLArray@@">(c);
    for (int i = 0; i < 6; ++i) palette[i] = 0x111111 * (i + 1);
    c.self()[v::color] = palette;
    c.self()[v::palettes] = ksl::CallNamed<"@@NewKSLArray@@">(c);
    c.self()[v::palette_names] = ksl::CallNamed<"@@NewKSLArray@@">(c);
    c.self()[v::builtin_palette_count] = 0;
    c.self()[v::foreground_partsys] = ksl::part_system_create_layer(c, "ForegroundParticles", true);
    c.self()[v::background_partsys] = ksl::part_system_create_layer(c, "BackgroundParticles", true);
    c.self()[v::screen_area] = ScreenArea(c);
    c.self()[v::game_version] = "1.4.0.0s";
    c.self()[v::game_mode_names] = names;
    c.self()[v::previous_highscore] = -1;
    c.self()[v::turn_scored] = 0;
    const Value queue = ksl::ds_list_create(c);
    for (int kind = 1; kind <= 4; ++kind) ksl::ds_list_add(c, queue, kind);
    c.self()[v::block_queue] = queue;
    const Value texts =
        light_titles(c, "Finished", "Game over", "Cleared", "Score", "Time", "Level", "Back", "OK", "Press", "New player",
                     "Edit name", "Cancel", "Delete profile", "Enter a name", "Too similar", "Off", "On");
    const std::pair<const ksl::Var*, const char*> pageTexts[] = {
        {&v::mode_marathon, "Marathon"},
        {&v::mode_endless, "Endless"},
        {&v::mode_rush, "Rush"},
        {&v::mode_intense, "Intense"},
        {&v::mode_relaxed, "Relaxed"},
        {&v::mode_impossible, "Impossible"},
        {&v::gamemode_desc_marathon, "Reach level 15"},
        {&v::gamemode_desc_endless, "Play on"},
        {&v::gamemode_desc_rush, "Two minutes"},
        {&v::gamemode_desc_intense, "Start fast"},
        {&v::gamemode_desc_relaxed, "No hurry"},
        {&v::gamemode_desc_impossible, "Good luck"},
        {&v::gamemode_locked, "Locked"},
        {&v::pausemenu_restart, "Restart"},
        {&v::menu_settings, "Settings"},
        {&v::endmenu_change_track, "Change track"},
        {&v::endmenu_back_to_menu, "Back to menu"},
        {&v::leaderboard_name_marathon_speedrun, "Marathon speedrun"},
        {&v::leaderboard_name_impossible_speedrun, "Impossible speedrun"},
        {&v::leaderboard_filter_top_scores, "Top scores"},
        {&v::leaderboard_filter_my_score, "Around me"},
        {&v::leaderboard_filter_friends, "Friends"},
    };
    for (const auto& [key, text] : pageTexts) ksl::at(texts, *key) = Value(text);
    c.self()[v::localized] = texts;
}

// A harness whose clock stands still keeps the nominal 1/60 s, so timed scripts still move.
KSL_OBJECT_EVENT(light_game_obj, Step, 1)
{
    const double micros = game::BuiltinVariable(c, "delta_time").real();
    c.self()[v::delta_t] = micros > 0 ? micros / 1000000 : 1 / 60.0;
}

// The bloom without its shaders, for tests whose small file carries none: the flash level that
// clears raise, its smoothed strength, and no work surfaces for a window adaptation to free.
KSL_OBJECT_EVENT(light_bloom_obj, Create, 0)
{
    c.self()[v::surf_ping] = -1;
    c.self()[v::surf_pong] = -1;
    c.self()[v::bloom_intensity] = 0.15;
    c.self()[v::bloom_actual] = 0.15;
}
