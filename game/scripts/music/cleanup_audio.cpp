// Releases the loaded song: its streams, stopped first, and its two maps; run on audio_obj.
#include "game/scripts/music/music.h"

using ksl::Value;

// Walks the stream map before destroying it, since destroying a map does not free the streams its
// values name; a repeated call finds both fields undefined and only resets the loop state.
KSL_VAR(cleanup_audio)

namespace {
bool LiveMap(ksl::Frame& c, const Value& map) { return !map.isUndefined() && bool(ksl::ds_exists(c, map, music::kDsTypeMap)); }
}  // namespace

KSL_SCRIPT(cleanup_audio)
{
    c.self()[v::loop_t] = 0;
    c.self()[v::current_loop_playing] = Value();
    const Value streams = c.self()[v::audio_stream], data = c.self()[v::music_data];
    if (!LiveMap(c, streams) || !LiveMap(c, data)) return {};
    const int n = ksl::ds_map_size(c, streams).i32();
    Value key = ksl::ds_map_find_first(c, streams);
    for (int i = 0; i < n; ++i) {
        const Value stream = ksl::ds_map_find_value(c, streams, key);
        ksl::audio_stop_sound(c, stream);
        ksl::audio_destroy_stream(c, stream);
        // Entries stay in the map during the walk, because the next key is looked up from the
        // current one.
        key = ksl::ds_map_find_next(c, streams, key);
    }
    ksl::ds_map_destroy(c, data);
    ksl::ds_map_destroy(c, streams);
    // The gameplay and end states take an undefined music_data to mean that no song is loaded.
    c.self()[v::music_data] = Value();
    c.self()[v::audio_stream] = Value();
    return {};
}

KSL_GLOBAL_SCRIPT(cleanup_audio)
{
    c.global()[v::cleanup_audio] = c.method(ksl_Script_cleanup_audio, c.self().get());
    return {};
}
