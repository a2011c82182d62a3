// Stand-in of the remapping pages' page script: a layout doing nothing, bound only where the
// real one has not bound its global.
#include "game/scripts/standin/menu_pages.h"

STANDIN_NOTHING(remap_page_layout)

KSL_GLOBAL_SCRIPT(standin_remap_menus)
{
    STANDIN_BIND(remap_page_layout);
    return {};
}
