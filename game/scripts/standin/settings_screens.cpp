// Stand-ins of the settings screens: their page builders with layouts doing nothing; the
// settings builder builds pages 15 to 19 and calls the remapping builders.
#include "game/scripts/standin/menu_pages.h"

KSL_VAR(create_remap_kb_menu)
KSL_VAR(create_remap_gp_menu)

STANDIN_NOTHING(settings_page_layout)
STANDIN_NOTHING(language_page_layout)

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

KSL_GLOBAL_SCRIPT(standin_settings_screens)
{
    STANDIN_BIND(settings_page_layout);
    STANDIN_BIND(language_page_layout);
    STANDIN_BIND(create_settings_effects_menu);
    STANDIN_BIND(create_settings_gameplay_menu);
    STANDIN_BIND(create_settings_controls_menu);
    STANDIN_BIND(create_settings_language_menu);
    STANDIN_BIND(create_settings_menu);
    return {};
}
