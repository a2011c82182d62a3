// get_localized_struct: every text the screens show, in the selected language, as one struct
// with a member per key (game_obj keeps it as `localized`). Keys a language file holds beyond
// this list stay reachable through get_localization only.
#include "game/scripts/util/localization.h"

using ksl::Value;

KSL_STRUCT(localized_texts)

namespace {
const char* const kKeys[] = {
    "language_name", "photosensitivity_warning_title", "photosensitivity_warning_text", "prompt_back",
    "prompt_ok", "prompt_press", "mainmenu_start", "menu_settings", "mainmenu_scores_stats",
    "mainmenu_leaderboards", "menu_select_profile", "menu_credits", "menu_discord", "menu_quit_game",
    "menu_new_player", "menu_edit_name", "menu_cancel", "menu_delete_profile", "pausemenu_resume",
    "pausemenu_restart", "pausemenu_end", "mode_marathon", "mode_endless", "mode_rush", "mode_intense",
    "mode_relaxed", "mode_impossible", "endmenu_change_track", "endmenu_back_to_menu", "board_cleared",
    "board_score", "board_time", "board_level", "board_combo", "board_perfect_clear", "endgame_finish",
    "endgame_gameover", "newplayer_enter_name", "newplayer_too_similar", "gamemode_my_high_score",
    "gamemode_desc_marathon", "gamemode_desc_endless", "gamemode_desc_rush", "gamemode_desc_intense",
    "gamemode_desc_relaxed", "gamemode_desc_impossible", "notification_impossible_unlock",
    "notification_controls_updated", "notification_leaderboard_updated", "leaderboard_name_marathon_speedrun",
    "leaderboard_name_impossible_speedrun", "leaderboard_filter_top_scores", "leaderboard_filter_my_score",
    "leaderboard_filter_friends", "steam_loading", "steam_connection_failed", "endgame_score",
    "endgame_high_score", "endgame_leaderboard", "stats_scores", "stats_stats", "stats_total",
    "stats_games_played", "stats_marathons_completed", "stats_intense_marathons_completed",
    "stats_impossible_marathons_completed", "stats_fastest_marathon", "stats_fastest_intense_marathon",
    "stats_fastest_impossible_marathon", "stats_longest_endless", "stats_total_combos", "stats_longest_combo",
    "stats_biggest_clear", "stats_highest_clear_score", "stats_points_scored", "stats_blocks_cleared",
    "stats_perfect_clears", "stats_drops", "stats_time_played", "credits_developed_by", "credits_music_by",
    "credits_porting", "credits_special_thanks", "credits_patreon_1", "credits_patreon_2",
    "credits_secret_beta_testers", "credits_fonts", "credits_cool_scripts", "credits_cls2",
    "credits_thank_you", "settings_colors", "settings_colors_description", "settings_gameplay",
    "settings_gameplay_description", "settings_controls", "settings_controls_description", "settings_effects",
    "settings_effects_description", "settings_fullscreen", "settings_fullscreen_description",
    "settings_volume", "settings_volume_description", "settings_soundtest", "settings_soundtest_description",
    "settings_shake", "settings_shake_description", "settings_bloom", "settings_bloom_description",
    "settings_ripple", "settings_ripple_description", "settings_particles", "settings_particles_description",
    "settings_flashing", "settings_flashing_description", "settings_drop_preview",
    "settings_drop_preview_description", "settings_next_block", "settings_next_block_description",
    "settings_upper_left", "settings_upper_right", "settings_lower_left", "settings_lower_right",
    "settings_precise_timer", "settings_precise_timer_description", "settings_move_speed",
    "settings_move_speed_description", "settings_precise", "settings_leisurely", "settings_sticky",
    "settings_standard", "settings_slick", "settings_reckless", "settings_kb_move_delay",
    "settings_kb_move_delay_description", "settings_gp_move_delay", "settings_gp_move_delay_description",
    "settings_move_delay", "settings_move_delay_description", "settings_gamepad_rumble",
    "settings_rumble_description", "settings_rumble_extended_description", "settings_map_keyboard",
    "settings_map_keyboard_description", "settings_map_gamepad", "settings_map_gamepad_description",
    "settings_back", "settings_back_description", "settings_apply", "settings_apply_description",
    "settings_reset", "settings_reset_description", "settings_off", "settings_on", "mapping_up",
    "mapping_down", "mapping_left", "mapping_right", "mapping_direction_description", "mapping_back_cancel",
    "mapping_ok_confirm", "mapping_move_left", "mapping_move_left_description", "mapping_move_right",
    "mapping_move_right_description", "mapping_drop", "mapping_drop_description", "mapping_spin_left",
    "mapping_spin_left_description", "mapping_spin_right", "mapping_spin_right_description", "mapping_pause",
    "mapping_pause_description", "mapping_screenshot", "mapping_screenshot_description",
    "mapping_affects_all_profiles", "mapping_press_button_to_remap", "settings_language",
    "settings_language_description", "keyboard_up", "keyboard_down", "keyboard_left", "keyboard_right",
    "keyboard_enter", "keyboard_esc", "keyboard_space", "keyboard_shift", "keyboard_ctrl", "keyboard_alt",
    "keyboard_bkspc", "keyboard_tab", "keyboard_home", "keyboard_end", "keyboard_delete", "keyboard_ins",
    "keyboard_pgup", "keyboard_pgdn", "keyboard_pause", "keyboard_prtsc", "keyboard_mult", "keyboard_div",
    "keyboard_add", "keyboard_sub", "keyboard_dec", "keyboard_caps", "settings_palette_by",
    "settings_board_zoom", "settings_board_zoom_description", "settings_board_zoom_handheld",
    "settings_resolve_conflicts", "settings_rotate_screen", "settings_rotate_screen_description",
    "settings_language_choose", "menu_color_editor", "color_editor_new", "color_editor_select",
    "color_editor_template", "color_editor_hue", "color_editor_saturation", "color_editor_value",
    "color_editor_red", "color_editor_green", "color_editor_blue", "color_editor_swap", "color_editor_copy",
    "color_editor_save", "color_editor_save_confirmation", "color_editor_save_notification",
    "color_editor_save_copy", "color_editor_copy_notification", "color_editor_close",
    "color_editor_close_confirmation", "color_editor_delete", "color_editor_delete_confirmation",
    "color_editor_delete_notification", "color_editor_share", "color_editor_import",
    "color_editor_default_name", "tutorial_match", "tutorial_you_got_this", "new_mode_unlocked_notification",
    "settings_tutorial", "settings_tutorial_description", "gamemode_locked", "settings_bg_shapes",
    "settings_bg_shapes_description", "settings_board_colors", "settings_board_colors_description",
    "notification_track_unlocked", "track_locked"
};
}  // namespace

KSL_SCRIPT_DECLARED(get_localized_struct)
{
    const Value texts = localized_texts(c);
    for (const char* key : kKeys) ksl::variable_struct_set(c, texts, key, get_localization(c, key));
    return texts;
}
