// Keeps a record of player_data; true when an existing record was beaten. A first value is
// stored but is no record, and neither is an equal one.
#include "game/scripts/save/save.h"

using ksl::Value;

KSL_VAR(update_stat)

// (key, value, higher is better = true)
KSL_SCRIPT(update_stat)
{
    const Value key = c.arg(0), value = c.arg(1);
    const bool higherIsBetter = c.argc() > 2 ? static_cast<bool>(c.arg(2)) : true;
    const Value data = save::Controller(v::player_data);
    const Value current = ksl::ds_map_find_value(c, data, key);
    if (current.isUndefined()) {
        ksl::ds_map_set(c, data, key, value);
        return false;
    }
    if (higherIsBetter ? value > current : value < current) {
        ksl::ds_map_set(c, data, key, value);
        return true;
    }
    return false;
}

KSL_GLOBAL_SCRIPT(update_stat)
{
    c.global()[v::update_stat] = c.method(ksl_Script_update_stat, c.self().get());
    return {};
}
