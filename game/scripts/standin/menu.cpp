// Stand-ins of the menu screens: the builders of the warning, title, pause, main menu and
// credits pages with layouts doing nothing; each bound only where the
// real one has not bound its global.
#include "game/data/Resources.h"
#include "game/scripts/standin/menu_pages.h"

KSL_VAR(page_scroll)

STANDIN_NOTHING(warning_page_layout)
STANDIN_NOTHING(title_page_layout)
STANDIN_NOTHING(pause_page_layout)
STANDIN_NOTHING(mainmenu_page_layout)
STANDIN_NOTHING(credits_page_layout)

STANDIN_MENU_PAGE(create_warning_menu, 0, warning_page_layout, -4)
STANDIN_MENU_PAGE(create_title_menu, 1, title_page_layout, -4)
STANDIN_MENU_PAGE(create_pause_menu, 2, pause_page_layout, -4)
STANDIN_MENU_PAGE(create_main_menu, 9, mainmenu_page_layout, 1)

KSL_VAR(create_credits_menu)
KSL_SCRIPT(standin_create_credits_menu)
{
    standin::MenuPage(c, 12, v::credits_page_layout, 9);
    ksl::at(ksl::Value(obj::menu_obj), v::page_scroll) = 0;
    return {};
}

KSL_GLOBAL_SCRIPT(standin_menu)
{
    STANDIN_BIND(warning_page_layout);
    STANDIN_BIND(title_page_layout);
    STANDIN_BIND(pause_page_layout);
    STANDIN_BIND(mainmenu_page_layout);
    STANDIN_BIND(credits_page_layout);
    STANDIN_BIND(create_warning_menu);
    STANDIN_BIND(create_title_menu);
    STANDIN_BIND(create_pause_menu);
    STANDIN_BIND(create_main_menu);
    STANDIN_BIND(create_credits_menu);
    return {};
}
