/*
 * Copies what the game needs out of JSON text into plain structs. Both readers parse the text into
 * a tree that lives only for the call, and when that yields nothing they return at once with the
 * reason in unusable. Otherwise they check each value's type before copying it, so one odd member
 * costs only itself and not the rest.
 */
#include "game/scripts/music/pack_files.h"

#include <json-c/json.h>

#include "game/scripts/util/json_file.h"

namespace music {

namespace {

// The member's text (a number as written), or fallback for a member missing or of another type.
std::string TextOr(json_object* object, const char* name, const std::string& fallback)
{
    json_object* value = gamefiles::Member(object, name);
    const bool shown = json_object_is_type(value, json_type_string) || json_object_is_type(value, json_type_int) ||
                       json_object_is_type(value, json_type_double);
    return shown ? json_object_get_string(value) : fallback;
}

}  // namespace

PackDescription ReadPackDescription(std::string_view text)
{
    PackDescription pack;
    const gamefiles::JsonTree tree = gamefiles::ParseJsonObject(text, &pack.unusable);
    if (!tree) return pack;
    json_object* info = gamefiles::Member(tree.get(), "info");
    // An "info" of another type is handled like an absent one: the album keeps its defaults and
    // the mode becomes "standard".
    if (!json_object_is_type(info, json_type_object)) info = nullptr;
    pack.title = TextOr(info, "title", pack.title);
    pack.author = TextOr(info, "author", pack.author);
    // Checked only after the album is read, so a description without "loops" still yields its
    // title and author beside an empty mode.
    for (const char* key : kNeededKeys)
        if (!gamefiles::Member(tree.get(), key)) return pack;
    json_object* mode = gamefiles::Member(info, "mode");
    pack.mode = !mode ? "standard" : json_object_is_type(mode, json_type_string) ? json_object_get_string(mode) : "";
    return pack;
}

TrackListFile ReadTrackList(std::string_view text)
{
    TrackListFile list;
    const gamefiles::JsonTree tree = gamefiles::ParseJsonObject(text, &list.unusable);
    if (!tree) return list;
    const char* const* names = kModes;
    for (size_t m = 0; m < std::size(kModes); ++m) {
        json_object* entries = gamefiles::Member(tree.get(), names[m]);
        if (!entries) continue;
        if (!json_object_is_type(entries, json_type_array)) {
            // A list that is no array counts as one drop. With "standard": 5 and "rush": ["a", 7,
            // 8], dropped ends at 3, firstDropped tells of the 5, and rush keeps "a".
            if (++list.dropped == 1) list.firstDropped = std::string("\"") + names[m] + "\": " + gamefiles::Shown(entries);
            continue;
        }
        const size_t count = json_object_array_length(entries);
        for (size_t i = 0; i < count; ++i) {
            json_object* entry = json_object_array_get_idx(entries, i);
            if (json_object_is_type(entry, json_type_string)) {
                list.modes[m].emplace_back(json_object_get_string(entry));
                continue;
            }
            if (++list.dropped == 1) list.firstDropped = std::string("\"") + names[m] + "\": " + gamefiles::Shown(entry);
        }
    }
    return list;
}

}  // namespace music
