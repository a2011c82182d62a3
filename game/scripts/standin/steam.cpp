// Stand-in of the platform scripts: the commit hook called after every write of the game's
// files and the console-account hook, both doing nothing on this platform; steam_obj, whose
// Create registers its two "game_end" listeners (leaderboard and achievements), empty here; the
// leaderboard page's builder with a layout doing nothing.
#include "game/scripts/standin/menu_pages.h"
#include "runner/Object/Instance.h"

KSL_VAR(nintendo_save)
KSL_VAR(init_nintendo)
KSL_VAR(add_listener)

KSL_SCRIPT(standin_nintendo_save) { return {}; }
KSL_SCRIPT(standin_init_nintendo) { return {}; }
KSL_SCRIPT(standin_steam_game_end_leaderboard) { return {}; }
KSL_SCRIPT(standin_steam_game_end_achievements) { return {}; }

KSL_OBJECT_EVENT(standin_steam_obj, Create, 0)
{
    const ksl::Value self = c.selfInstance()->id;
    for (const ksl::CodeDef* listener : {&ksl_code_standin_steam_game_end_leaderboard, &ksl_code_standin_steam_game_end_achievements})
        ksl::call(c, c.global()[v::add_listener], "game_end", self, listener->functionId());
}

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
