// Stand-in of the platform scripts: the leaderboard page's builder with a layout doing nothing.
#include "game/scripts/standin/menu_pages.h"

STANDIN_NOTHING(steam_leaderboards_layout)
STANDIN_MENU_PAGE(create_steam_leaderboard_menu, 14, steam_leaderboards_layout, 9)

KSL_GLOBAL_SCRIPT(standin_steam)
{
    STANDIN_BIND(steam_leaderboards_layout);
    STANDIN_BIND(create_steam_leaderboard_menu);
    return {};
}
