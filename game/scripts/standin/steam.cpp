// Stand-in of the platform scripts: the leaderboard page's builder with a layout doing nothing,
// the leaderboard state object holding only what the end-of-game page reads, and a request for
// the player's own entry that only marks the download pending.
#include "game/scripts/standin/menu_pages.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(status)
KSL_VAR(selected_board)
KSL_VAR(board_display_names)
KSL_VAR(leaderboard_list)
KSL_VAR(localized)
KSL_VAR(mode_marathon)
KSL_VAR(mode_endless)
KSL_VAR(mode_intense)
KSL_VAR(mode_rush)
KSL_VAR(leaderboard_name_marathon_speedrun)

STANDIN_NOTHING(steam_leaderboards_layout)
STANDIN_MENU_PAGE(create_steam_leaderboard_menu, 14, steam_leaderboards_layout, 9)

// Not yet asked (3), or unavailable (2) without Steam; the first board; the five lasting boards'
// names.
KSL_OBJECT_EVENT(standin_steam_leaderboards_obj, Create, 0)
{
    c.self()[v::status] = Value::Int64(bool(ksl::steam_initialised(c)) ? 3 : 2);
    c.self()[v::selected_board] = 0;
    const Value texts = game::Controller(v::localized);
    Value names = ksl::array_create(c, 0);
    for (const ksl::Var* key : {&v::mode_marathon, &v::mode_endless, &v::mode_intense, &v::mode_rush,
                                &v::leaderboard_name_marathon_speedrun})
        ksl::array_push(c, names, Value(ksl::at(texts, *key)));
    c.self()[v::board_display_names] = names;
    c.self()[v::leaderboard_list] = ksl::ds_list_create(c);
}

KSL_OBJECT_EVENT(standin_steam_leaderboards_obj, CleanUp, 0) { ksl::ds_list_destroy(c, c.self()[v::leaderboard_list]); }

KSL_VAR(steam_get_my_score)
KSL_SCRIPT(standin_steam_get_my_score)
{
    ksl::at(Value(obj::steam_leaderboards_obj), v::status) = Value::Int64(0);
    return {};
}

KSL_GLOBAL_SCRIPT(standin_steam)
{
    STANDIN_BIND(steam_leaderboards_layout);
    STANDIN_BIND(create_steam_leaderboard_menu);
    STANDIN_BIND(steam_get_my_score);
    return {};
}
