// Loads the chosen pack's song into audio_obj at the start of a game: its description, one
// stream per sound file it names (registered, not decoded), its gains and its first loop.
// A player's pack never stops the game: a value of the wrong type counts as missing, and so
// does the whole description when it cannot be decoded.
#include <optional>
#include <string>

#include "game/scripts/music/music.h"
#include "game/scripts/util/damaged_file.h"

using ksl::Value;

KSL_VAR(load_song)
KSL_VAR(track)
KSL_VAR(track_dir)
KSL_VAR(music_info)
KSL_VAR(loop)
KSL_VAR(progression)
KSL_VAR(master_gain)
KSL_VAR(drop_gain)
KSL_VAR(move_gain)
KSL_VAR(clear_gain)
KSL_VAR(combo_gain)
KSL_VAR(loop_gain)
KSL_VAR(song_section)
KSL_VAR(current_loop_name)
KSL_VAR(current_loop)
KSL_VAR(next_loop_name)
KSL_VAR(next_loop)
KSL_VAR(bpm)
KSL_VAR(beats)
KSL_VAR(loop_len)
KSL_VAR(check_audio_file)

namespace {
using music::MapAt;
using music::Number;

// One stream per file name: the first kind to name it fixes its gain.
void MakeStream(ksl::Frame& c, const Value& file, const ksl::Var& gain)
{
    if (!file.isString() || bool(ksl::ds_map_exists(c, c.self()[v::audio_stream], file))) return;
    music::OpenStream(c, file, file, gain);
}

// Calls visit(key) for every key of a map, in its key order.
template <class F>
void EachKey(ksl::Frame& c, const Value& map, F visit)
{
    const int n = ksl::ds_map_size(c, map).i32();
    Value key = ksl::ds_map_find_first(c, map);
    for (int i = 0; i < n; ++i, key = ksl::ds_map_find_next(c, map, key)) visit(key);
}

// A group table of lists: streams for the first limit items of each (all with limit 0); a
// group of another size than limit logs code, one that is not a list counts as empty.
void ListPass(ksl::Frame& c, const Value& groups, const ksl::Var& gain, int limit, int code)
{
    if (groups.isUndefined()) return;
    EachKey(c, groups, [&](const Value& key) {
        const bool list = bool(ksl::ds_map_is_list(c, groups, key));
        const Value group = list ? ksl::ds_map_find_value(c, groups, key) : Value();
        const int size = list ? ksl::ds_list_size(c, group).i32() : 0;
        if (limit > 0 && size != limit) log_audio_error(c, code, Value());
        const int n = limit > 0 ? std::min(limit, size) : size;
        for (int i = 0; i < n; ++i) MakeStream(c, ksl::ds_list_find_value(c, group, i), gain);
    });
}
}  // namespace

KSL_SCRIPT(load_song)
{
    using namespace music::audio_error;
    const Value list = music::TrackList(c);
    c.self()[v::track_dir] = Value(c.self()[v::music_directory]) + ksl::ds_list_find_value(c, list, c.self()[v::track]) + "/";
    const Value description = Value(c.self()[v::track_dir]) + "data.json";
    const std::optional<std::string> text = game::ReadFileText(c, description);
    const std::string unusable = music::ReadPackDescription(text.value_or("")).unusable;
    // A missing or damaged description was reported by discovery: the song has no parts.
    const Value data = unusable.empty() ? ksl::json_decode(c, Value(*text)) : ksl::ds_map_create(c);
    c.self()[v::music_data] = data;
    c.self()[v::music_info] = MapAt(c, data, "info");
    const Value loops = MapAt(c, data, "loops");
    c.self()[v::loop] = loops;
    c.self()[v::progression] = MapAt(c, data, "progressions");

    const Value gains = MapAt(c, data, "gain");
    const Value master = Number(c, gains, "master"), masterGain = master.isUndefined() ? Value(1) : master;
    c.self()[v::master_gain] = masterGain;
    const std::pair<const char*, const ksl::Var*> kinds[] = {
        {"drop", &v::drop_gain}, {"move", &v::move_gain}, {"clear", &v::clear_gain}, {"combo", &v::combo_gain}, {"loop", &v::loop_gain}};
    for (const auto& [kind, gain] : kinds) {
        const Value g = Number(c, gains, kind);
        c.self()[*gain] = g.isUndefined() ? masterGain : g * masterGain;
    }

    c.self()[v::audio_stream] = ksl::ds_map_create(c);
    if (const Value drops = MapAt(c, data, "drop_groups"); !drops.isUndefined()) {
        EachKey(c, drops, [&](const Value& key) {
            const Value file = ksl::ds_map_find_value(c, drops, key);
            if (file.isString()) MakeStream(c, file, v::drop_gain);
            else log_audio_error(c, drop_group_format, Value());
        });
    }
    ListPass(c, MapAt(c, data, "clear_groups"), v::clear_gain, 3, clear_group_size);
    ListPass(c, MapAt(c, data, "move_groups"), v::move_gain, 0, 0);
    ListPass(c, MapAt(c, data, "combo_groups"), v::combo_gain, 3, combo_group_size);
    if (!loops.isUndefined()) {
        EachKey(c, loops, [&](const Value& key) {
            if (!bool(ksl::ds_map_is_map(c, loops, key))) return;
            MakeStream(c, ksl::ds_map_find_value(c, ksl::ds_map_find_value(c, loops, key), "audio"), v::loop_gain);
        });
    }

    c.self()[v::song_section] = 0;
    c.self()[v::current_loop_name] = "start";
    const Value start = MapAt(c, loops, "start");
    c.self()[v::current_loop] = start;
    if (start.isUndefined()) {
        log_audio_error(c, missing_loop, "start");
        return {};
    }
    c.self()[v::next_loop_name] = "start";
    c.self()[v::next_loop] = start;
    MakeStream(c, ksl::ds_map_find_value(c, start, "audio"), v::loop_gain);
    music::LoopTiming(c, start);
    return {};
}

void music::LoopTiming(ksl::Frame& c, const Value& entry)
{
    using namespace music::audio_error;
    Value bpm = Positive(c, entry, "bpm"), beats = Positive(c, entry, "length");
    if (bpm.isUndefined()) {
        bpm = kDefaultBpm;
        log_audio_error(c, missing_bpm, Value());
    }
    if (beats.isUndefined()) {
        beats = kDefaultBeats;
        log_audio_error(c, missing_length, Value());
    }
    c.self()[v::bpm] = bpm;
    c.self()[v::beats] = beats;
    c.self()[v::loop_len] = Value(60) / bpm * beats;
}

void music::OpenStream(ksl::Frame& c, const Value& key, const Value& file, const ksl::Var& gain)
{
    const Value streams = c.self()[v::audio_stream];
    const Value dir = c.self()[v::track_dir];
    if (!bool(ksl::call(c, c.global()[v::check_audio_file], dir, file))) {
        ksl::ds_map_set(c, streams, key, -1);
        return;
    }
    const Value stream = ksl::audio_create_stream(c, dir + file);
    ksl::ds_map_set(c, streams, key, stream);
    ksl::audio_sound_gain(c, stream, c.self()[gain], 0);
}

KSL_GLOBAL_SCRIPT(load_song)
{
    c.global()[v::load_song] = c.method(ksl_Script_load_song, c.self().get());
    return {};
}
