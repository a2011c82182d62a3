// The best score of a mode in a profile's data (the current profile's and mode by default);
// -1 when the data holds no list for the mode.
#include "game/scripts/save/save.h"

using ksl::Value;

KSL_VAR(get_highscore)

// (mode, data)
KSL_SCRIPT_DECLARED(get_highscore)
{
    const Value mode = c.argc() >= 1 ? c.arg(0) : Value(save::Controller(v::game_mode));
    // The current profile's map is made sure of whatever data is asked about.
    initialize_highscore_map(c);
    const Value data = c.argc() >= 2 ? c.arg(1) : Value(save::Controller(v::player_data));
    const Value name = Value(save::Controller(v::game_mode_save_names))[mode.i32()];
    const Value scores = ksl::ds_map_find_value(c, data, "high_scores");
    if (scores.isUndefined()) return -1;
    const Value list = ksl::ds_map_find_value(c, scores, name);
    if (list.isUndefined()) return -1;
    return ksl::ds_list_find_value(c, list, 0);
}

KSL_GLOBAL_SCRIPT(get_highscore)
{
    c.global()[v::get_highscore] = c.method(ksl_Script_get_highscore, c.self().get());
    return {};
}
