#pragma once
// Sound packs: the track lists and discovery, the import of a pack, the audio error log and the
// guarded audio calls. One script file per function group; each binds its functions as globals.
#include <string>

#include "game/data/Resources.h"
#include "game/ksl/ksl.h"
#include "game/scripts/music/pack_files.h"
#include "game/scripts/save/save.h"
#include "game/scripts/util/controller.h"

// audio_obj's variables these scripts read and write.
KSL_VAR(music_directory)
KSL_VAR(trackmap)
KSL_VAR(error_log)
KSL_VAR(audio_stream)
KSL_VAR(music_data)
KSL_VAR(loop_t)
KSL_VAR(current_loop_playing)

KSL_DECLARE_SCRIPT(log_audio_error)

namespace music {

// The engine's data-structure kinds.
inline constexpr int kDsTypeMap = 1;

// The audio error codes (plain ints: a script value takes an enumerator as a truth value).
namespace audio_error {
inline constexpr int clear_group_size = 0, combo_group_size = 1, drop_group_format = 2, missing_audio = 3,
                     missing_file = 4, missing_loop = 5, missing_move_group = 6, missing_clear_group = 7,
                     missing_bpm = 8, missing_length = 9, missing_progression = 10;
}

// Every song and menu sound plays at this priority.
inline constexpr int kPriority = 1;
// A loop's tempo and beat count when its pack gives none.
inline constexpr double kDefaultBpm = 120, kDefaultBeats = 16;

// Lookups in a pack's description, where a value of the wrong JSON type counts as missing.
// The map's entry under key when it is a map (a nested object), else undefined.
inline ksl::Value MapAt(ksl::Frame& c, const ksl::Value& map, const ksl::Value& key)
{
    if (map.isUndefined() || key.isUndefined() || !bool(ksl::ds_map_is_map(c, map, key))) return {};
    return ksl::ds_map_find_value(c, map, key);
}
// The entry when it is a number (not a nested object or array, which are numbered too), else
// undefined.
inline ksl::Value Number(ksl::Frame& c, const ksl::Value& map, const char* key)
{
    if (map.isUndefined() || bool(ksl::ds_map_is_map(c, map, key)) || bool(ksl::ds_map_is_list(c, map, key))) return {};
    const ksl::Value n = ksl::ds_map_find_value(c, map, key);
    return bool(ksl::is_numeric(c, n)) ? n : ksl::Value();
}
// The entry when it is a positive number, else undefined.
inline ksl::Value Positive(ksl::Frame& c, const ksl::Value& map, const char* key)
{
    const ksl::Value n = Number(c, map, key);
    return !n.isUndefined() && n.real() > 0 ? n : ksl::Value();
}
// A loop entry's file name when it is a text, else undefined.
inline ksl::Value LoopFile(ksl::Frame& c, const ksl::Value& entry)
{
    if (entry.isUndefined()) return {};
    const ksl::Value file = ksl::ds_map_find_value(c, entry, "audio");
    return file.isString() ? file : ksl::Value();
}

// A stream that opened: a failed one holds -1.
inline bool Opened(const ksl::Value& stream) { return !stream.isUndefined() && stream.real() >= 0; }

// The loaded song's stream under key (a file name), as the audio object; undefined without one.
inline ksl::Value StreamOf(ksl::Frame& c, const ksl::Value& key)
{
    const ksl::Value streams = c.self()[v::audio_stream];
    if (streams.isUndefined() || !key.isString()) return {};
    return ksl::ds_map_find_value(c, streams, key);
}
// As the audio object: a stream of the song's file under key at the gain the variable holds;
// a name that fails the file check is logged and left at -1 without a stream.
void OpenStream(ksl::Frame& c, const ksl::Value& key, const ksl::Value& file, const ksl::Var& gain);
// As the audio object: bpm, beats and loop_len of a loop entry, a missing (or not positive)
// "bpm" or "length" taken as 120 or 16 and logged.
void LoopTiming(ksl::Frame& c, const ksl::Value& entry);

// The current mode's track list: the rush list in the rush mode, the standard list in every other.
inline constexpr int kRushMode = 4;
inline ksl::Value TrackList(ksl::Frame& c)
{
    const bool rush = ksl::Value(game::Controller(v::game_mode)) == ksl::Value(kRushMode);
    return ksl::ds_map_find_value(c, ksl::at(ksl::Value(obj::audio_obj), v::trackmap), rush ? "rush" : "standard");
}

// Whether a track name, from a track list, a scan of the music folder or an archive's name,
// names a folder directly inside the music folder: a text, neither empty, "." nor "..", and
// without "/" or "\". Anything else is dropped, so no pack reaches outside that folder.
inline bool SafeTrackName(ksl::Frame& c, const ksl::Value& name)
{
    if (!name.isString()) return false;
    const std::string text = name.str();
    return !text.empty() && text != "." && text != ".." && text.find_first_of("/\\") == std::string::npos;
}

}  // namespace music
