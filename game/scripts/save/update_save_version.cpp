// Upgrades player_data of older saves: version 0 (no "v") gets "combos" 0 and a recomputed
// "cleared", and is saved as version 1.
#include "game/scripts/save/save.h"

using ksl::Value;

KSL_VAR(update_save_version)

KSL_SCRIPT_DECLARED(update_save_version)
{
    const Value data = save::Controller(v::player_data);
    if (ksl::ds_map_find_value(c, data, "v").isUndefined()) ksl::ds_map_set(c, data, "v", 0);
    if (ksl::ds_map_find_value(c, data, "v") == Value(0)) {
        recalculate_clear_total(c);
        ksl::ds_map_set(c, data, "combos", 0);
        save_score(c);
    }
    return {};
}

KSL_GLOBAL_SCRIPT(update_save_version)
{
    c.global()[v::update_save_version] = c.method(ksl_Script_update_save_version, c.self().get());
    return {};
}
