// Stand-ins of the settings and profile scripts: save_settings, which the language setting
// calls; load_players, an empty profile list.
#include "game/scripts/standin/standin.h"

KSL_VAR(save_settings)
KSL_VAR(load_players)

KSL_SCRIPT(standin_save_settings)
{
    VM_Error("not implemented: %s", "save_settings");
    return {};
}

KSL_SCRIPT(standin_load_players) { return ksl::ds_map_create(c); }

KSL_GLOBAL_SCRIPT(standin_save)
{
    standin::BindUnlessBound(c, "load_players", v::load_players, ksl_Script_standin_load_players);
    standin::BindUnlessBound(c, "save_settings", v::save_settings, ksl_Script_standin_save_settings);
    return {};
}
