#pragma once
// The game library's routines the benchmarks call by their code names. Declared here rather than
// in each file: a benchmark file compiles inside a namespace of its own in a unit
// (tests/TestBatches.cmake), where a declaration would name another function.
#include "runner/Code/RValue.h"

class CInstance;

#define GAMEBENCH_GLOBAL_SCRIPT(name) \
    RValue* ksl_GlobalScript_##name(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
#define GAMEBENCH_SCRIPT(name) \
    RValue* ksl_Script_##name(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
#define GAMEBENCH_EVENT(name) void ksl_Object_##name(CInstance* self, CInstance* other);

// The global scripts the menu benchmarks run before building menus, in this order.
#define GAMEBENCH_MENU_GLOBALS(X)                                                                   \
    X(get_set_setting) X(menu_builders) X(execute_button_script) X(standard_list_page_layout)        \
    X(create_game_mode_menu) X(game_mode_page_layout) X(create_endgame_menu) X(settings_page_layouts) X(steam_leaderboards) \
    X(music_select_page) X(remapping) X(remap_page_layout) X(profile_menus) X(delete_player_page_layout) X(name_entry) \
    X(stats_page) X(escape_markup) X(settings_menus) X(localization_scripts) X(input_edits) X(input_set_defaults) \
    X(warning_menu) X(title_menu) X(main_menu) X(pause_menu) X(credits_menu) X(color_editor_menus) X(scaffolding_scripts) \
    X(color_editor_select_layout) X(color_editor_layout) X(color_editor_confirm_layout) X(color_editor_actions)
GAMEBENCH_MENU_GLOBALS(GAMEBENCH_GLOBAL_SCRIPT)
GAMEBENCH_GLOBAL_SCRIPT(particle_type_globals)

GAMEBENCH_SCRIPT(standard_list_page_layout)
GAMEBENCH_SCRIPT(create_menu_page)
GAMEBENCH_SCRIPT(add_button_script)
GAMEBENCH_SCRIPT(input_set_defaults)

GAMEBENCH_EVENT(board_obj_Create_0)
GAMEBENCH_EVENT(board_obj_Step_0)
GAMEBENCH_EVENT(board_obj_Draw_0)
GAMEBENCH_EVENT(audio_obj_Create_0)
GAMEBENCH_EVENT(menu_obj_Create_0)
GAMEBENCH_EVENT(menu_obj_CleanUp_0)
GAMEBENCH_EVENT(block_clear_particle_obj_Create_0)
GAMEBENCH_EVENT(background_particle_obj_Create_0)
