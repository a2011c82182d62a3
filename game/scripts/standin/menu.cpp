// Stand-ins of the menu screens: the builders of the game-mode and end-of-game pages with layouts
// doing nothing; each bound only where the real one has not bound its global.
#include "game/data/Resources.h"
#include "game/scripts/standin/menu_pages.h"

STANDIN_NOTHING(game_mode_page_layout)
STANDIN_NOTHING(endgame_page_layout)

STANDIN_MENU_PAGE(create_game_mode_menu, 10, game_mode_page_layout, 9)
STANDIN_MENU_PAGE(create_endgame_menu, 22, endgame_page_layout, -4)

KSL_GLOBAL_SCRIPT(standin_menu)
{
    STANDIN_BIND(game_mode_page_layout);
    STANDIN_BIND(endgame_page_layout);
    STANDIN_BIND(create_game_mode_menu);
    STANDIN_BIND(create_endgame_menu);
    return {};
}
