// Adds to a total of player_data; true when the entry existed, false when it was created.
#include "game/scripts/save/save.h"

using ksl::Value;

KSL_VAR(increment_stat)

// (key, amount)
KSL_SCRIPT(increment_stat)
{
    const Value key = c.arg(0), amount = c.arg(1);
    const Value data = save::Controller(v::player_data);
    const Value current = ksl::ds_map_find_value(c, data, key);
    if (current.isUndefined()) {
        ksl::ds_map_set(c, data, key, amount);
        return false;
    }
    ksl::ds_map_set(c, data, key, current + amount);
    return true;
}

KSL_GLOBAL_SCRIPT(increment_stat)
{
    c.global()[v::increment_stat] = c.method(ksl_Script_increment_stat, c.self().get());
    return {};
}
