// Stand-in of the profile scripts: load_players, an empty profile list.
#include "game/scripts/standin/standin.h"

KSL_VAR(load_players)

KSL_SCRIPT(standin_load_players) { return ksl::ds_map_create(c); }

KSL_GLOBAL_SCRIPT(standin_save)
{
    standin::BindUnlessBound(c, "load_players", v::load_players, ksl_Script_standin_load_players);
    return {};
}
