/*
 * Checks decoded JSON maps in place, so the map a caller passes in is the one that loses entries.
 * DecodeJson turns text into a map or undefined; ReadProfileList builds on it and hands its caller
 * a map to own, while CheckSaveData takes a map already decoded. Both walk the entries, delete
 * what has the wrong kind and record each finding through Note. Nested lists and maps are held as
 * numeric handles, so the container tests come before a value is taken as a number.
 */
#include "game/scripts/save/file_checks.h"

#include <algorithm>
#include <cmath>

#include "game/ksl/Formats.h"
#include "game/scripts/util/damaged_file.h"

using ksl::Value;

namespace save {
namespace {
// Zero and fractions pass; -1, infinities and NaN do not.
bool IsCount(const Value& value) { return IsNumber(value) && value.real() >= 0; }

// A list of high scores keeps its counts; what else it holds goes.
int DropFromScoreList(ksl::Frame& c, const Value& list)
{
    // Runs from the end because a deletion shifts later entries down: for 5, "x", -1 it deletes
    // index 2, then 1, and returns 2.
    int dropped = 0;
    for (int i = ksl::ds_list_size(c, list).i32() - 1; i >= 0; --i) {
        if (IsCount(ksl::ds_list_find_value(c, list, i))) continue;
        ksl::ds_list_delete(c, list, i);
        ++dropped;
    }
    return dropped;
}

void CheckHighScores(ksl::Frame& c, const Value& scores, Checked& out)
{
    for (const Value& mode : SortedKeys(c, scores)) {
        const Value list = ksl::ds_map_find_value(c, scores, mode);
        // The value must be marked as a list in its map and also name a live one, since a bare
        // number could match some list's handle.
        if (!bool(ksl::ds_map_is_list(c, scores, mode)) || !bool(ksl::ds_exists(c, list, kDsList))) {
            ksl::ds_map_delete(c, scores, mode);
            Note(out.dropped, "high scores of \"" + mode.str() + "\" are not a list");
        } else if (const int dropped = DropFromScoreList(c, list)) {
            Note(out.dropped, std::to_string(dropped) + " high scores of \"" + mode.str() + "\" are not counts");
        }
    }
}
}  // namespace

std::vector<Value> SortedKeys(ksl::Frame& c, const Value& map)
{
    std::vector<Value> keys;
    const int count = ksl::ds_map_size(c, map).i32();
    Value key = ksl::ds_map_find_first(c, map);
    // Bounded by the size taken beforehand and by the undefined that follows the last key.
    for (int i = 0; i < count && !key.isUndefined(); ++i, key = ksl::ds_map_find_next(c, map, key)) keys.push_back(key);
    std::sort(keys.begin(), keys.end(), [](const Value& a, const Value& b) { return a.str() < b.str(); });
    return keys;
}

bool IsNumber(const Value& value)
{
    const uint32_t kind = value.kind();
    // The kind is tested first, so real() is asked only of numbers.
    return (kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64) && std::isfinite(value.real());
}

bool IsMap(ksl::Frame& c, const Value& value)
{
    return IsNumber(value) && value.real() >= 0 && bool(ksl::ds_exists(c, value, kDsMap));
}

Value DecodeJson(ksl::Frame& c, const Value& text)
{
    if (!text.isString()) return {};
    // json_decode wraps any other value in a map of its own.
    const char* start = text.text();
    while (*start == ' ' || *start == '\t' || *start == '\r' || *start == '\n') ++start;
    // An array such as [1,2] would otherwise come back as a wrapping map and pass IsMap.
    if (*start != '{') return {};
    Value map;
    // A decoder error ends as undefined, which IsMap refuses just as it does -1.
    ksl::Try(
        c, [&] { map = ksl::json_decode(c, text); }, [&](const Value&) { map = Value(); });
    if (IsMap(c, map)) return map;
    return {};
}

void Note(std::string& findings, const std::string& finding)
{
    if (!findings.empty()) findings += "; ";
    findings += finding;
}

Checked CheckSaveData(ksl::Frame& c, const Value& map)
{
    Checked out;
    for (const Value& key : SortedKeys(c, map)) {
        if (key == Value("high_scores") && bool(ksl::ds_map_is_map(c, map, key))) {
            CheckHighScores(c, ksl::ds_map_find_value(c, map, key), out);
            continue;
        }
        // A nested map or list under another key would pass IsCount by its handle, so both are
        // ruled out first.
        if (!(key == Value("high_scores")) && !bool(ksl::ds_map_is_map(c, map, key)) &&
            !bool(ksl::ds_map_is_list(c, map, key)) && IsCount(ksl::ds_map_find_value(c, map, key)))
            continue;
        ksl::ds_map_delete(c, map, key);
        Note(out.dropped, "\"" + key.str() + "\" is not " + (key == Value("high_scores") ? "a map" : "a count"));
    }
    return out;
}

Value ReadProfileList(ksl::Frame& c, const Value& text, std::string* problem)
{
    const Value map = DecodeJson(c, text);
    if (map.isUndefined()) {
        *problem = "is not a JSON object";
        return {};
    }
    const Value list = ksl::ds_map_find_value(c, map, "player_list");
    if (!bool(ksl::ds_map_exists(c, map, "player_list")) || !bool(ksl::ds_map_is_list(c, map, "player_list")) ||
        !bool(ksl::ds_exists(c, list, kDsList))) {
        // The map is freed here because the caller gets only undefined.
        ksl::ds_map_destroy(c, map);
        *problem = "has no list of profiles";
        return {};
    }
    int dropped = 0;
    for (int i = ksl::ds_list_size(c, list).i32() - 1; i >= 0; --i) {
        const Value name = ksl::ds_list_find_value(c, list, i);
        if (name.isString() && !(name == Value(""))) continue;
        ksl::ds_list_delete(c, list, i);
        ++dropped;
    }
    if (dropped) Note(*problem, std::to_string(dropped) + " entries of the list are not names");
    // A missing "current_player" is no finding; load_last_profile then falls back to the first
    // name in the list.
    if (bool(ksl::ds_map_exists(c, map, "current_player")) && !ksl::ds_map_find_value(c, map, "current_player").isString()) {
        ksl::ds_map_delete(c, map, "current_player");
        Note(*problem, "the last profile is not a name");
    }
    // Only the two keys are the list's; anything else would be written back.
    for (Value key = ksl::ds_map_find_first(c, map); !key.isUndefined();) {
        // The following key is fetched first, as a deleted key can no longer be searched from.
        const Value next = ksl::ds_map_find_next(c, map, key);
        if (!(key == Value("player_list")) && !(key == Value("current_player"))) ksl::ds_map_delete(c, map, key);
        key = next;
    }
    return map;
}
}  // namespace save
