// "cleared" as the sum of the per-mode "cleared_<mode>" entries.
#include "game/scripts/save/save.h"

using ksl::Value;

// Looks up each name of game_mode_save_names in player_data and overwrites the stored total in
// memory; nothing is written to disk here.
KSL_VAR(recalculate_clear_total)

KSL_SCRIPT_DECLARED(recalculate_clear_total)
{
    const Value data = save::Controller(v::player_data);
    const Value names = save::Controller(v::game_mode_save_names);
    Value total = 0;
    for (int i = 0; i < names.length(); ++i) {
        const Value count = ksl::ds_map_find_value(c, data, "cleared_" + names[i]);
        // A mode without an entry adds nothing, so 5, missing and 7 give 12.
        if (!count.isUndefined()) total += count;
    }
    ksl::ds_map_set(c, data, "cleared", total);
    return {};
}

KSL_GLOBAL_SCRIPT(recalculate_clear_total)
{
    c.global()[v::recalculate_clear_total] = c.method(ksl_Script_recalculate_clear_total, c.self().get());
    return {};
}
