// Stand-ins of the settings and profile screens: their page builders with layouts doing
// nothing (the player select and confirm-delete pages are standard lists); the settings builder
// builds pages 15 to 19 and calls the remapping builders; refresh_profile_menus rebuilds the
// profile pages 3, 5, 6 and 8.
#include "game/scripts/standin/menu_pages.h"

KSL_VAR(standard_list_page_layout)
KSL_VAR(create_remap_kb_menu)
KSL_VAR(create_remap_gp_menu)

STANDIN_NOTHING(new_player_page_layout)
STANDIN_NOTHING(delete_player_page_layout)
STANDIN_NOTHING(edit_player_page_layout)
STANDIN_NOTHING(stats_page_layout)
STANDIN_NOTHING(settings_page_layout)
STANDIN_NOTHING(language_page_layout)

STANDIN_MENU_PAGE(create_player_select_menu, 3, standard_list_page_layout, 9)
STANDIN_MENU_PAGE(create_new_player_menu, 4, new_player_page_layout, 3)
STANDIN_MENU_PAGE(create_player_delete_menu, 5, delete_player_page_layout, 3)
STANDIN_MENU_PAGE(create_player_edit_select_menu, 6, delete_player_page_layout, 3)
STANDIN_MENU_PAGE(create_edit_name_menu, 7, edit_player_page_layout, 6)
STANDIN_MENU_PAGE(create_confirm_delete_menu, 8, standard_list_page_layout, 5)
STANDIN_MENU_PAGE(create_stats_menu, 13, stats_page_layout, 9)
STANDIN_MENU_PAGE(create_settings_effects_menu, 16, settings_page_layout, 15)
STANDIN_MENU_PAGE(create_settings_gameplay_menu, 17, settings_page_layout, 15)
STANDIN_MENU_PAGE(create_settings_controls_menu, 18, settings_page_layout, 15)
STANDIN_MENU_PAGE(create_settings_language_menu, 19, language_page_layout, 15)

KSL_VAR(create_settings_menu)
KSL_SCRIPT(standin_create_settings_menu)
{
    standin::MenuPage(c, 15, v::settings_page_layout, 9);
    for (const ksl::Var* builder : {&v::create_settings_effects_menu, &v::create_settings_gameplay_menu,
                                    &v::create_settings_controls_menu, &v::create_settings_language_menu,
                                    &v::create_remap_kb_menu, &v::create_remap_gp_menu})
        ksl::call(c, c.global()[*builder]);
    return {};
}

KSL_VAR(refresh_profile_menus)
KSL_SCRIPT(standin_refresh_profile_menus)
{
    for (const ksl::Var* builder : {&v::create_player_select_menu, &v::create_player_delete_menu,
                                    &v::create_player_edit_select_menu, &v::create_confirm_delete_menu})
        ksl::call(c, c.global()[*builder]);
    return {};
}

KSL_GLOBAL_SCRIPT(standin_settings_screens)
{
    STANDIN_BIND(new_player_page_layout);
    STANDIN_BIND(delete_player_page_layout);
    STANDIN_BIND(edit_player_page_layout);
    STANDIN_BIND(stats_page_layout);
    STANDIN_BIND(settings_page_layout);
    STANDIN_BIND(language_page_layout);
    STANDIN_BIND(create_player_select_menu);
    STANDIN_BIND(create_new_player_menu);
    STANDIN_BIND(create_player_delete_menu);
    STANDIN_BIND(create_player_edit_select_menu);
    STANDIN_BIND(create_edit_name_menu);
    STANDIN_BIND(create_confirm_delete_menu);
    STANDIN_BIND(create_stats_menu);
    STANDIN_BIND(create_settings_effects_menu);
    STANDIN_BIND(create_settings_gameplay_menu);
    STANDIN_BIND(create_settings_controls_menu);
    STANDIN_BIND(create_settings_language_menu);
    STANDIN_BIND(create_settings_menu);
    STANDIN_BIND(refresh_profile_menus);
    return {};
}
