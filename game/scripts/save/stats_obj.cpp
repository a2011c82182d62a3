// The statistics page's rows, built once when the page opens: every profile's best score per
// shown mode (best first, ties in profile-list order), then the current profile's statistics.
// Each row of `stat` is [kind, ...]: a title, a label, a value, a blank, or a score line
// [4, score text, profile name, 1 when it is the current profile else 0].
#include <string>
#include <string_view>

#include "game/scripts/save/save.h"

using ksl::Value;

KSL_VAR(stat)
KSL_VAR(localized)
KSL_VAR(game_mode_names)

namespace {
enum RowKind { kTitle = 0, kLabel = 1, kValue = 2, kBlank = 3, kScore = 4 };
constexpr int kRelaxed = 3, kImpossible = 5;

// One statistic: a label (two texts joined by " - " when second is set) and its key.
struct StatRow {
    const char* label;
    const char* second;  // null: the label alone
    const char* key;
    bool time;
    bool unlocked;  // written only while the impossible mode is available
};
// Null key: a blank row.
constexpr StatRow kBlankRow{nullptr, nullptr, nullptr, false, false};

constexpr StatRow kStatRows[] = {
    {"stats_games_played", "stats_total", "games_played", false, false},
    {"stats_games_played", "mode_marathon", "games_played_marathon", false, false},
    {"stats_games_played", "mode_endless", "games_played_endless", false, false},
    {"stats_games_played", "mode_rush", "games_played_rush", false, false},
    {"stats_games_played", "mode_intense", "games_played_intense", false, false},
    {"stats_games_played", "mode_relaxed", "games_played_relaxed", false, false},
    {"stats_games_played", "mode_impossible", "games_played_impossible", false, true},
    kBlankRow,
    {"stats_marathons_completed", nullptr, "completed_marathon", false, false},
    {"stats_intense_marathons_completed", nullptr, "completed_intense", false, false},
    {"stats_impossible_marathons_completed", nullptr, "completed_impossible", false, true},
    {"stats_fastest_marathon", nullptr, "fastest_marathon", true, false},
    {"stats_fastest_intense_marathon", nullptr, "fastest_intense", true, false},
    {"stats_fastest_impossible_marathon", nullptr, "fastest_impossible", true, true},
    {"stats_longest_endless", nullptr, "longest_endless", true, false},
    kBlankRow,
    {"stats_total_combos", nullptr, "combos", false, false},
    {"stats_longest_combo", nullptr, "max_combo_length", false, false},
    {"stats_biggest_clear", nullptr, "max_clear", false, false},
    {"stats_highest_clear_score", nullptr, "max_clear_score", false, false},
    kBlankRow,
};

// The per-mode blocks that follow, in this order: a total, one pair per mode, and for the
// blocks cleared the perfect clears before the closing blank.
struct ModeBlock {
    const char* label;
    const char* key;  // the total's key; a mode's is key "_" mode
    bool time;
};
constexpr ModeBlock kModeBlocks[] = {
    {"stats_points_scored", "scored", false},
    {"stats_blocks_cleared", "cleared", false},
    {"stats_drops", "drops", false},
    {"stats_time_played", "time_played", true},
};
constexpr const char* kStatModes[] = {"marathon", "endless", "rush", "intense", "relaxed", "impossible"};

class Rows {
public:
    Rows(ksl::Frame& c) : m_c(c), m_rows(ksl::CallNamed<"@@NewKSLArray@@">(c)) {}

    void Add(int kind, const Value& a, const Value& b = Value(), const Value& flag = Value())
    {
        Value row = ksl::CallNamed<"@@NewKSLArray@@">(m_c);
        row[0] = kind;
        row[1] = a;
        if (kind == kScore) {
            row[2] = b;
            row[3] = flag;
        }
        m_rows[m_count++] = row;
    }
    void Blank() { Add(kBlank, ""); }
    // A label row and the statistic's value row.
    void Stat(const Value& label, const char* key, bool time)
    {
        Add(kLabel, label);
        Add(kValue, time ? get_stat_string(m_c, key, true) : get_stat_string(m_c, key));
    }
    const Value& rows() const { return m_rows; }

private:
    ksl::Frame& m_c;
    Value m_rows;
    int m_count = 0;
};

Value Text(ksl::Frame& c, const char* key)
{
    return ksl::variable_struct_get(c, save::Controller(v::localized), key);
}
Value Label(ksl::Frame& c, const char* first, const char* second)
{
    return second ? Text(c, first) + " - " + Text(c, second) : Text(c, first);
}

// Each mode's save name to its list of [best, name, current flag], best first.
Value ScoreTable(ksl::Frame& c, const Value& saveNames, int modes)
{
    const Value table = ksl::ds_map_create(c);
    for (int m = 0; m < modes; ++m) ksl::ds_map_add_list(c, table, saveNames[m], ksl::ds_list_create(c));
    const Value players = save::PlayerList(c);
    const Value current = save::Controller(v::current_player);
    const int count = ksl::ds_list_size(c, players).i32();
    for (int j = 0; j < count; ++j) {
        const Value name = ksl::ds_list_find_value(c, players, j);
        const Value data = verify_savefile(c, name);
        if (data.isUndefined()) continue;
        const Value flag = name.isString() && current.isString() && name.str() == current.str() ? 1 : 0;
        for (int m = 0; m < modes; ++m) {
            const Value list = ksl::ds_map_find_value(c, table, saveNames[m]);
            const Value best = get_highscore(c, m, data);
            if (best == Value(-1)) continue;
            const int n = ksl::ds_list_size(c, list).i32();
            int k = 0;
            for (; k < n; ++k) {
                const Value entry = ksl::ds_list_find_value(c, list, k);
                if (best > Value(entry[0])) break;
            }
            Value entry = ksl::CallNamed<"@@NewKSLArray@@">(c);
            entry[0] = best;
            entry[1] = name;
            entry[2] = flag;
            ksl::ds_list_insert(c, list, k, entry);
        }
        ksl::ds_map_destroy(c, data);
    }
    return table;
}
}  // namespace

KSL_OBJECT_EVENT(stats_obj, Create, 0)
{
    if (ksl::instance_number(c, obj::stats_obj) > Value(1)) {
        ksl::instance_destroy(c);
        return;
    }
    const Value saveNames = save::Controller(v::game_mode_save_names);
    const Value modeNames = save::Controller(v::game_mode_names);
    const bool impossible = static_cast<bool>(Value(save::Controller(v::impossible)));
    const int modes = ksl::array_length(c, saveNames).i32();
    const Value table = ScoreTable(c, saveNames, modes);

    Rows rows(c);
    rows.Add(kTitle, Text(c, "stats_scores"));
    for (int m = 0; m < modes; ++m) {
        if (m == kRelaxed || (m == kImpossible && !impossible)) continue;
        rows.Add(kLabel, modeNames[m]);
        const Value list = ksl::ds_map_find_value(c, table, saveNames[m]);
        const int n = ksl::ds_list_size(c, list).i32();
        for (int k = 0; k < n; ++k) {
            const Value entry = ksl::ds_list_find_value(c, list, k);
            rows.Add(kScore, ksl::call(c, c.global()[v::format_number_string], Value(entry[0])), Value(entry[1]),
                         Value(entry[2]));
        }
        rows.Blank();
    }
    rows.Blank();
    ksl::ds_map_destroy(c, table);

    rows.Add(kTitle, Value(save::Controller(v::current_player)) + " " + Text(c, "stats_stats"));
    for (const StatRow& row : kStatRows) {
        if (!row.key) rows.Blank();
        else if (!row.unlocked || impossible) rows.Stat(Label(c, row.label, row.second), row.key, row.time);
    }
    for (const ModeBlock& block : kModeBlocks) {
        rows.Stat(Label(c, block.label, "stats_total"), block.key, block.time);
        for (const char* mode : kStatModes) {
            if (std::string_view(mode) == "impossible" && !impossible) continue;
            const std::string key = std::string(block.key) + "_" + mode;
            rows.Stat(Label(c, block.label, (std::string("mode_") + mode).c_str()), key.c_str(), block.time);
        }
        if (std::string_view(block.key) == "cleared") rows.Stat(Text(c, "stats_perfect_clears"), "perfect_clear", false);
        rows.Blank();
    }
    c.self()[v::stat] = rows.rows();
}
