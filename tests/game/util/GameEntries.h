#pragma once
// The game library's routines tests and benchmarks call by their code names. Declared here rather
// than in each file: a test or benchmark file compiles inside a namespace of its own in a unit
// (tests/TestBatches.cmake), where a declaration would name another function.
#include "runner/Code/RValue.h"

class CInstance;

#define GAME_ENTRY_GLOBAL_SCRIPT(name) \
    RValue* ksl_GlobalScript_##name(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
#define GAME_ENTRY_SCRIPT(name) \
    RValue* ksl_Script_##name(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
#define GAME_ENTRY_EVENT(name) void ksl_Object_##name(CInstance* self, CInstance* other);

// The global scripts the menu benchmarks run before building menus, in this order.
#define GAME_ENTRY_MENU_GLOBALS(X)                                                                  \
    X(get_set_setting) X(menu_builders) X(execute_button_script) X(standard_list_page_layout)        \
    X(create_game_mode_menu) X(game_mode_page_layout) X(create_endgame_menu) X(settings_page_layouts) X(steam_leaderboards) \
    X(music_select_page) X(remapping) X(remap_page_layout) X(profile_menus) X(delete_player_page_layout) X(name_entry) \
    X(stats_page) X(escape_markup) X(settings_menus) X(localization_scripts) X(input_edits) X(input_set_defaults) \
    X(warning_menu) X(title_menu) X(main_menu) X(pause_menu) X(credits_menu) X(color_editor_menus) X(scaffolding_scripts) \
    X(color_editor_select_layout) X(color_editor_layout) X(color_editor_confirm_layout) X(color_editor_actions)
GAME_ENTRY_MENU_GLOBALS(GAME_ENTRY_GLOBAL_SCRIPT)
GAME_ENTRY_GLOBAL_SCRIPT(particle_type_globals)
GAME_ENTRY_GLOBAL_SCRIPT(__lettering_config_colours)

GAME_ENTRY_SCRIPT(standard_list_page_layout)
GAME_ENTRY_SCRIPT(create_menu_page)
GAME_ENTRY_SCRIPT(add_button_script)
GAME_ENTRY_SCRIPT(input_set_defaults)

GAME_ENTRY_EVENT(game_obj_Create_0)
GAME_ENTRY_EVENT(game_obj_Step_0)
GAME_ENTRY_EVENT(game_obj_Draw_75)
GAME_ENTRY_EVENT(game_obj_Draw_77)
GAME_ENTRY_EVENT(notification_obj_Step_0)
GAME_ENTRY_EVENT(board_obj_Create_0)
GAME_ENTRY_EVENT(board_obj_Step_0)
GAME_ENTRY_EVENT(board_obj_Draw_0)
GAME_ENTRY_EVENT(audio_obj_Create_0)
GAME_ENTRY_EVENT(menu_obj_Create_0)
GAME_ENTRY_EVENT(menu_obj_CleanUp_0)
GAME_ENTRY_EVENT(block_clear_particle_obj_Create_0)
GAME_ENTRY_EVENT(background_particle_obj_Create_0)
