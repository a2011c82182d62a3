// steam_obj joins the game to Steam: at its creation whether Steam's features are on, the
// re-send of pending scores, a reset of statistics and achievements in debug mode, and its ten
// listeners; its Steam results: upload outcomes (a notification for an improved entry, a failed
// value into the pending file) and the rows of the download the leaderboard page asked for.
#include <string>

#include "game/ksl/Objects.h"
#include "game/scripts/steam/steam.h"

using ksl::Value;

KSL_VAR(status)
KSL_VAR(leaderboard_list)
KSL_VAR(notification_leaderboard_updated)

namespace {
// Event and listener, in registration order: achievement checks before the leaderboard
// listeners of the same event.
struct Listener {
    const char* event;
    const ksl::Var* script;
};
const Listener kListeners[] = {
    {"finish_marathon", &v::achievement_check_finish_marathon},
    {"game_end", &v::achievement_check_time},
    {"combo", &v::achievement_check_combo},
    {"scored", &v::achievement_check_scored},
    {"board_full", &v::achievement_check_boardlock},
    {"perfect_clear", &v::achievement_check_perfect_clear},
    {"finish_marathon", &v::leaderboard_check_finish_marathon},
    {"endless_end", &v::leaderboard_check_finish_endless},
    {"rush_end", &v::leaderboard_check_finish_rush},
    {"game_end", &v::leaderboard_check_game_end},
};

void UploadOutcome(ksl::Frame& c, const Value& result)
{
    const Value name = ksl::ds_map_find_value(c, result, "lb_name");
    if (bool(ksl::ds_map_find_value(c, result, "updated"))) {
        const Value localized = game::Controller(v::localized);
        steamgame::CallGlobal(c, v::create_notification,
                              name + " " + Value(ksl::at(localized, v::notification_leaderboard_updated)));
    }
    if (ksl::ds_map_find_value(c, result, "success") == Value(0))
        steam_save_offline_score(c, name, ksl::ds_map_find_value(c, result, "score"));
}

// The rows [rank, name, score text] of the download the page waits for.
void DownloadRows(ksl::Frame& c, const Value& result)
{
    const Value wanted = c.self()[v::score_get];
    if (wanted.isUndefined() || !(ksl::ds_map_find_value(c, result, "id") == wanted)) return;
    if (!bool(ksl::instance_exists(c, obj::steam_leaderboards_obj))) return;
    const Value data = ksl::json_decode(c, ksl::ds_map_find_value(c, result, "entries"));
    if (bool(ksl::ds_map_exists(c, data, "default"))) {
        ksl::ds_map_destroy(c, data);
        return;
    }
    const Value page = obj::steam_leaderboards_obj;
    ksl::at(page, v::status) = 1;
    const Value list = ksl::ds_map_find_value(c, data, "entries");
    const int n = ksl::ds_list_size(c, list).i32();
    const Value rows = ksl::at(page, v::leaderboard_list);
    ksl::ds_list_clear(c, rows);
    const bool speedrun = steamgame::IsSpeedrun(c, ksl::ds_map_find_value(c, result, "lb_name"));
    for (int i = 0; i < n; ++i) {
        const Value entry = ksl::ds_list_find_value(c, list, i);
        if (entry.isUndefined()) continue;
        const Value score = ksl::ds_map_find_value(c, entry, "score");
        const Value text = speedrun ? steamgame::CallGlobal(c, v::format_time_string, score, true)
                                    : steamgame::CallGlobal(c, v::format_number_string, score);
        Value row = ksl::CallNamed<"@@NewKSLArray@@">(c);
        row[0] = ksl::ds_map_find_value(c, entry, "rank");
        row[1] = ksl::ds_map_find_value(c, entry, "name");
        row[2] = text;
        ksl::ds_list_add(c, rows, row);
    }
    ksl::ds_map_destroy(c, data);
}
}  // namespace

KSL_OBJECT_EVENT(steam_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(steam_obj, Create, 0)
{
    c.self()[v::steam_enabled] = Value(false);
    c.self()[v::score_get] = Value();
    Value names = ksl::CallNamed<"@@NewKSLArray@@">(c);
    for (int i = 0; i < int(std::size(steamgame::kBoardNames)); ++i) names[i] = steamgame::kBoardNames[i];
    c.self()[v::lb_names] = names;

    if (bool(ksl::steam_initialised(c))) {
        if (bool(ksl::steam_stats_ready(c)) && bool(ksl::steam_is_overlay_enabled(c))) c.self()[v::steam_enabled] = Value(true);
        steam_update_offline_score(c);
    }
    if (bool(game::BuiltinVariable(c, "debug_mode"))) ksl::steam_reset_all_stats_achievements(c);

    const Value self = ksl::SelfId(c);
    for (const Listener& l : kListeners)
        steamgame::CallGlobal(c, v::add_listener, l.event, self, ksl::method_get_index(c, c.global()[*l.script]));
}

// Steam results, one map each: an upload's outcome, then a download's rows.
KSL_OBJECT_EVENT(steam_obj, Other, 69)
{
    const Value result = game::BuiltinVariable(c, "async_load");
    const Value type = ksl::ds_map_find_value(c, result, "event_type");
    if (type.isString() && std::string(type.text()) == "leaderboard_upload") UploadOutcome(c, result);
    DownloadRows(c, result);
}
