// The album of each track the music select page highlights (title, author and 96 x 96 cover from
// the pack's folder), read once per track and kept in album_obj until the page is left. A
// player's pack never stops the game: whatever is missing or unusable takes its default.
#include "game/scripts/menu/menu.h"
#include "game/scripts/music/music.h"
#include "game/scripts/util/damaged_file.h"

using ksl::Value;

KSL_VAR(load_album_info)
KSL_VAR(track_num)
KSL_VAR(tracklist)

namespace {
constexpr int kCoverSize = 96;

// A loaded cover only at exactly 96 x 96; anything else is freed at once.
Value Cover(ksl::Frame& c, const Value& folder)
{
    const Value file = folder + "cover.png";
    if (!bool(ksl::file_exists(c, file))) return spr::default_cover_spr;
    const Value sprite = ksl::sprite_add(c, file, 1, false, false, 0, 0);
    if (ksl::sprite_get_height(c, sprite) == Value(kCoverSize) && ksl::sprite_get_width(c, sprite) == Value(kCoverSize))
        return sprite;
    if (sprite.real() >= 0) ksl::sprite_delete(c, sprite);
    return spr::default_cover_spr;
}
}  // namespace

// As album_obj: the album of track track_num into the cache unless read already. An index with
// no entry in the current list (an empty list) reads nothing: there is no folder to read.
KSL_SCRIPT(load_album_info)
{
    const Value list = music::TrackList(c);
    const int n = Value(c.self()[v::track_num]).i32();
    if (n < 0 || n >= ksl::ds_list_size(c, list).i32()) return {};
    const Value cache = c.self()[v::tracklist];
    if (ksl::ds_list_find_value(c, cache, n).isUndefined()) ksl::ds_list_set(c, cache, n, 0);
    // Read entries are the ones marked as maps: a map's id may itself be 0.
    if (bool(ksl::ds_list_is_map(c, cache, n))) return {};

    const Value folder = Value(ksl::at(Value(obj::audio_obj), v::music_directory)) + ksl::ds_list_find_value(c, list, n) + "/";
    const Value description = folder + "data.json";
    // A damaged description was reported by discovery: the album takes the defaults quietly.
    const music::PackDescription pack = music::ReadPackDescription(game::ReadFileText(c, description).value_or(""));
    const Value album = ksl::ds_map_create(c);
    ksl::ds_map_set(c, album, "title", Value(pack.title));
    ksl::ds_map_set(c, album, "author", Value(pack.author));
    ksl::ds_map_set(c, album, "cover", Cover(c, folder));
    ksl::ds_list_set(c, cache, n, album);
    ksl::ds_list_mark_as_map(c, cache, n);
    return {};
}

KSL_GLOBAL_SCRIPT(album_obj)
{
    // Unbound: it runs on the album object its caller names.
    c.global()[v::load_album_info] = c.method(ksl_Script_load_album_info);
    return {};
}

KSL_OBJECT_EVENT(album_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(album_obj, Create, 0)
{
    c.self()[v::track_num] = Value(ksl::at(Value(obj::menu_obj), v::selected))[0];
    c.self()[v::tracklist] = ksl::ds_list_create(c);
    load_album_info(c);
}

// The covers read from packs; the built-in ones stay. The list frees its maps.
KSL_OBJECT_EVENT(album_obj, CleanUp, 0)
{
    const Value cache = c.self()[v::tracklist];
    const int n = ksl::ds_list_size(c, cache).i32();
    for (int i = 0; i < n; ++i) {
        if (!bool(ksl::ds_list_is_map(c, cache, i))) continue;
        const Value cover = ksl::ds_map_find_value(c, ksl::ds_list_find_value(c, cache, i), "cover");
        if (!(cover == Value(spr::default_cover_spr)) && !(cover == Value(spr::locked_cover_spr))) ksl::sprite_delete(c, cover);
    }
    ksl::ds_list_destroy(c, cache);
}
