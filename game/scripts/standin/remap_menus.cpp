// Stand-ins of the rebinding pages: the keyboard and gamepad remapping pages with a layout
// doing nothing, bound only where the real ones have not bound their globals.
#include "game/scripts/standin/menu_pages.h"

STANDIN_NOTHING(remap_page_layout)
STANDIN_MENU_PAGE(create_remap_kb_menu, 20, remap_page_layout, 18)
STANDIN_MENU_PAGE(create_remap_gp_menu, 21, remap_page_layout, 18)

KSL_GLOBAL_SCRIPT(standin_remap_menus)
{
    STANDIN_BIND(remap_page_layout);
    STANDIN_BIND(create_remap_kb_menu);
    STANDIN_BIND(create_remap_gp_menu);
    return {};
}
