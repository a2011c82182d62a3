// Makes sure the current profile's player_data exists and holds a "high_scores" map.
#include "game/scripts/save/save.h"

using ksl::Value;

KSL_VAR(initialize_highscore_map)

KSL_SCRIPT_DECLARED(initialize_highscore_map)
{
    for (auto _ : ksl::With(c, obj::game_obj)) {
        // The map must exist before "high_scores" is looked up in it.
        if (Value(c.self()[v::player_data]).isUndefined()) c.self()[v::player_data] = ksl::ds_map_create(c);
        const Value data = c.self()[v::player_data];
        // An existing entry is left alone, so repeated calls keep the scores. Adding it as a map
        // marks it as nested, the mark CheckSaveData tests for.
        if (!ksl::ds_map_exists(c, data, "high_scores")) ksl::ds_map_add_map(c, data, "high_scores", ksl::ds_map_create(c));
    }
    return {};
}

KSL_GLOBAL_SCRIPT(initialize_highscore_map)
{
    c.global()[v::initialize_highscore_map] = c.method(ksl_Script_initialize_highscore_map, c.self().get());
    return {};
}
