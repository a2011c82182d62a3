// Stand-in of the platform scripts: the commit hook called after every write of the game's
// files and the console-account hook, both doing nothing on this platform; the leaderboard
// page's builder with a layout doing nothing.
#include "game/scripts/standin/menu_pages.h"

KSL_VAR(nintendo_save)
KSL_VAR(init_nintendo)

KSL_SCRIPT(standin_nintendo_save) { return {}; }
KSL_SCRIPT(standin_init_nintendo) { return {}; }

STANDIN_NOTHING(steam_leaderboards_layout)
STANDIN_MENU_PAGE(create_steam_leaderboard_menu, 14, steam_leaderboards_layout, 9)

KSL_GLOBAL_SCRIPT(standin_steam)
{
    c.global()[v::nintendo_save] = c.method(ksl_Script_standin_nintendo_save, c.self().get());
    standin::BindUnlessBound(c, "init_nintendo", v::init_nintendo, ksl_Script_standin_init_nintendo);
    STANDIN_BIND(steam_leaderboards_layout);
    STANDIN_BIND(create_steam_leaderboard_menu);
    return {};
}
