// One statistic of the current profile as display text: a count, or a time when asked; a
// missing count reads "0" and a missing time "".
#include "game/scripts/save/save.h"

using ksl::Value;

KSL_VAR(get_stat_string)

// (key, is_time = false)
KSL_SCRIPT_DECLARED(get_stat_string)
{
    const Value key = c.arg(0);
    const Value data = save::Controller(v::player_data);
    const bool isTime = c.argc() > 1 && static_cast<bool>(c.arg(1));
    const bool present = static_cast<bool>(ksl::ds_map_exists(c, data, key));
    if (isTime) return present ? ksl::call(c, c.global()[v::format_time_string], ksl::ds_map_find_value(c, data, key)) : Value("");
    return present ? ksl::call(c, c.global()[v::format_number_string], ksl::ds_map_find_value(c, data, key)) : Value("0");
}

KSL_GLOBAL_SCRIPT(get_stat_string)
{
    c.global()[v::get_stat_string] = c.method(ksl_Script_get_stat_string, c.self().get());
    return {};
}
