// Inserts the ended game's score into its mode's list of the ten best (a tie goes after the
// listed equal scores) and saves the profile, whether or not the score made the list.
#include "game/data/GameStats.h"
#include "game/scripts/save/save.h"

using ksl::Value;

KSL_VAR(record_score)

namespace {
constexpr int kListLength = 10;
}  // namespace

KSL_SCRIPT(record_score)
{
    const Value mode = ksl::call(c, c.global()[v::get_game_mode_name]);
    const Value score = Value(save::Controller(v::game_stats))[stats::score];
    initialize_highscore_map(c);
    const Value scores = ksl::ds_map_find_value(c, save::Controller(v::player_data), "high_scores");
    if (!ksl::ds_map_exists(c, scores, mode)) {
        const Value fresh = ksl::ds_list_create(c);
        for (int i = 0; i < kListLength; ++i) ksl::ds_list_add(c, fresh, 0);
        ksl::ds_map_add_list(c, scores, mode, fresh);
    }
    const Value list = ksl::ds_map_find_value(c, scores, mode);
    ksl::ds_list_sort(c, list, false);
    for (int i = 0; i < kListLength; ++i) {
        if (score > ksl::ds_list_find_value(c, list, i)) {
            ksl::ds_list_insert(c, list, i, score);
            // A list read from an older save may be longer: it is cut to ten here.
            const int32_t size = ksl::ds_list_size(c, list).i32();
            for (int32_t k = 0; k < size; ++k) ksl::ds_list_delete(c, list, kListLength);
            break;
        }
    }
    save_score(c);
    return {};
}

KSL_GLOBAL_SCRIPT(record_score)
{
    c.global()[v::record_score] = c.method(ksl_Script_record_score, c.self().get());
    return {};
}
