// Stand-in of the music select page: its builder with a layout doing nothing, bound only where
// the real one has not bound its global.
#include "game/scripts/standin/menu_pages.h"

STANDIN_NOTHING(music_select_page_layout)
STANDIN_MENU_PAGE(create_music_select_menu, 11, music_select_page_layout, 10)

KSL_GLOBAL_SCRIPT(standin_music_select)
{
    STANDIN_BIND(music_select_page_layout);
    STANDIN_BIND(create_music_select_menu);
    return {};
}
