#pragma once
// The menu's pages by number: the index of each page record in menu_obj's `pages`, which its
// `page` holds while the page is on show.
#include <cstdint>

namespace page {
inline constexpr int32_t warning = 0;  // the page a new menu object starts on
inline constexpr int32_t title = 1;
inline constexpr int32_t pause = 2;
inline constexpr int32_t player_select = 3;
inline constexpr int32_t new_player = 4;
inline constexpr int32_t player_delete = 5;
inline constexpr int32_t player_edit_select = 6;
inline constexpr int32_t edit_name = 7;
inline constexpr int32_t confirm_delete = 8;
inline constexpr int32_t main_menu = 9;
inline constexpr int32_t game_mode = 10;
inline constexpr int32_t music_select = 11;
inline constexpr int32_t credits = 12;
inline constexpr int32_t stats = 13;
inline constexpr int32_t leaderboard = 14;
inline constexpr int32_t settings = 15;
inline constexpr int32_t effects = 16;
inline constexpr int32_t gameplay = 17;
inline constexpr int32_t controls = 18;
inline constexpr int32_t language = 19;
inline constexpr int32_t remap_keyboard = 20;
inline constexpr int32_t remap_gamepad = 21;
inline constexpr int32_t endgame = 22;
inline constexpr int32_t color_editor_select = 23;
inline constexpr int32_t color_editor_template = 24;
inline constexpr int32_t color_editor = 25;
inline constexpr int32_t color_editor_confirm = 26;
}  // namespace page
