// What a pending-score file may hold, and what any score sent must be: checks of the values
// alone (the fuzz target runs them), since anyone can sign such a file.
#include <cstdint>

#include "game/scripts/steam/steam.h"

using ksl::Value;

namespace {
bool IsBoard(const Value& name)
{
    for (const char* board : steamgame::kBoardNames)
        if (name == Value(board)) return true;
    return false;
}
}  // namespace

namespace steamgame {
save::Checked CheckPendingMap(ksl::Frame& c, const Value& map)
{
    save::Checked out;
    if (!ksl::ds_map_find_value(c, map, "id").isString()) {
        out.usable = false;
        out.dropped = "has no user id";
        return out;
    }
    for (const Value& key : save::SortedKeys(c, map)) {
        if (key == Value("id")) continue;
        const Value value = ksl::ds_map_find_value(c, map, key);
        if (IsBoard(key) && !bool(ksl::ds_map_is_map(c, map, key)) && !bool(ksl::ds_map_is_list(c, map, key)) &&
            steamgame::ScoreInRange(c, key, value))
            continue;
        ksl::ds_map_delete(c, map, key);
        save::Note(out.dropped, "\"" + key.str() + "\" " + (IsBoard(key) ? "is out of its range" : "is no board"));
    }
    return out;
}

bool ScoreInRange(ksl::Frame& c, const Value& board, const Value& value)
{
    if (!board.isString() || !IsBoard(board) || !save::IsNumber(value)) return false;
    const double v = value.real();
    return (IsSpeedrun(c, board) ? v > 0 : v >= 0) && v <= INT32_MAX;
}
}  // namespace steamgame
