// The gameplay music: a chain of loops, each one its own play of its stream, started when the
// loop before it reaches its musical end; the song's sections redirect the chain; the end and
// exit states close a song. A player's pack never stops the game: what it lacks is logged and
// stays silent.
#include <cmath>

#include "game/data/GameStates.h"
#include "game/scripts/music/music.h"

using ksl::Value;
using music::MapAt;

KSL_VAR(state)
KSL_VAR(loop)
KSL_VAR(loop_len)
KSL_VAR(loop_gain)
KSL_VAR(audio_t_ref)
KSL_VAR(audio_delta_t)
KSL_VAR(current_loop_name)
KSL_VAR(current_loop)
KSL_VAR(next_loop_name)
KSL_VAR(next_loop)
KSL_VAR(track_dir)
KSL_VAR(song_section)
KSL_VAR(advance_song_section)

KSL_DECLARE_SCRIPT(cleanup_audio)

namespace {
using namespace music::audio_error;
constexpr const char* kSections[] = {"start", "middle", "outro", "end"};
constexpr int kLastSection = 2;
// The next loop is due within this many frames of the current one's musical end.
constexpr double kDueFrames = 1.5;
constexpr double kEndFadeMs = 100;

// Frames a second: the runner's count, which reads 0 through the run's first second; then the
// rate of the last step.
double FrameRate(ksl::Frame& c)
{
    const double fps = game::BuiltinVariable(c, "fps").real();
    if (fps > 0) return fps;
    return 1000000 / std::max(1.0, game::BuiltinVariable(c, "delta_time").real());
}

// A song is loaded from its load to its release; the song's variables exist only from then.
bool SongLoaded(ksl::Frame& c) { return !Value(c.self()[v::music_data]).isUndefined(); }

bool RushPack(ksl::Frame& c)
{
    const Value info = MapAt(c, c.self()[v::music_data], "info");
    return !info.isUndefined() && ksl::ds_map_find_value(c, info, "mode") == Value("rush");
}

// Starts the loop named by next_loop_name: its timing, its successor and its sound, when its
// file opened; without one the loop is silent for its musical length.
void StartNextLoop(ksl::Frame& c)
{
    const Value name = c.self()[v::next_loop_name];
    const Value entry = MapAt(c, c.self()[v::loop], name);
    c.self()[v::current_loop_name] = name;
    c.self()[v::current_loop] = entry;
    music::LoopTiming(c, entry);
    const Value next = entry.isUndefined() ? Value() : ksl::ds_map_find_value(c, entry, "next");
    c.self()[v::next_loop_name] = next;
    c.self()[v::next_loop] = MapAt(c, c.self()[v::loop], next);
    const Value stream = music::StreamOf(c, music::LoopFile(c, entry));
    c.self()[v::current_loop_playing] =
        music::Opened(stream) ? ksl::audio_play_sound(c, stream, music::kPriority, false) : Value();
    c.self()[v::loop_t] = c.self()[v::loop_len];
}

void Chain(ksl::Frame& c)
{
    const Value nextEntry = MapAt(c, c.self()[v::loop], c.self()[v::next_loop_name]);
    c.self()[v::next_loop] = nextEntry;
    const Value file = music::LoopFile(c, nextEntry);
    if (file.isUndefined() || !bool(ksl::ds_map_exists(c, c.self()[v::audio_stream], file))) {
        if (file.isUndefined()) log_audio_error(c, missing_loop, "next");
        else music::OpenStream(c, file, file, v::loop_gain);
    }
    if (Value(c.self()[v::next_loop_name]).isUndefined() || nextEntry.isUndefined()) {
        log_audio_error(c, missing_loop, "next");
        return;
    }
    StartNextLoop(c);
}
}  // namespace

// State 2, every step: times the loop now playing and starts the next one when it is due.
KSL_SCRIPT(audio_state_gameplay)
{
    if (!SongLoaded(c)) return {};
    const Value now = ksl::get_timer(c);
    c.self()[v::audio_delta_t] = now - c.self()[v::audio_t_ref];
    c.self()[v::audio_t_ref] = now;
    c.self()[v::loop_t] -= Value(c.self()[v::audio_delta_t]) / 1000000;
    // A loop without a sound counts as sounding until its musical end.
    bool playing = true;
    const Value sound = c.self()[v::current_loop_playing];
    if (!sound.isUndefined()) {
        c.self()[v::loop_t] = Value(c.self()[v::loop_len]) - ksl::audio_sound_get_track_position(c, sound);
        playing = bool(ksl::audio_is_playing(c, sound));
    }
    if (playing && Value(c.self()[v::loop_t]).real() * FrameRate(c) > kDueFrames) return {};
    Chain(c);
    return {};
}

// The song's next section follows the loop now playing; a rush pack's chain goes its own way.
KSL_SCRIPT(advance_song_section)
{
    for (auto _ : ksl::With(c, obj::audio_obj)) {
        const int section = Value(c.self()[v::song_section]).i32();
        if (section >= kLastSection) continue;
        c.self()[v::song_section] = section + 1;
        if (RushPack(c)) continue;
        c.self()[v::next_loop_name] = kSections[section + 1];
        c.self()[v::next_loop] = MapAt(c, c.self()[v::loop], kSections[section + 1]);
    }
    return {};
}

// State 4, once: the playing loop fades out under the song's end, which plays once; a rush
// pack's loop plays on.
KSL_SCRIPT(audio_state_gameplay_end)
{
    if (SongLoaded(c) && !RushPack(c)) {
        const Value playing = c.self()[v::current_loop_playing];
        if (!playing.isUndefined()) ksl::audio_sound_gain(c, playing, 0, kEndFadeMs);
        c.self()[v::current_loop_name] = "end";
        const Value end = MapAt(c, c.self()[v::loop], "end");
        c.self()[v::current_loop] = end;
        const Value file = music::LoopFile(c, end);
        if (file.isUndefined()) {
            log_audio_error(c, missing_loop, "end");
        } else {
            if (!bool(ksl::ds_map_exists(c, c.self()[v::audio_stream], "end"))) music::OpenStream(c, "end", file, v::loop_gain);
            const Value stream = music::StreamOf(c, "end");
            c.self()[v::current_loop_playing] =
                music::Opened(stream) ? ksl::audio_play_sound(c, stream, music::kPriority, false) : Value();
        }
    }
    c.self()[v::state] = Value::Int64(audio_state::idle);
    return {};
}

// State 5, once: the song is freed.
KSL_SCRIPT(audio_state_gameplay_exit)
{
    cleanup_audio(c);
    c.self()[v::state] = Value::Int64(audio_state::idle);
    return {};
}

KSL_GLOBAL_SCRIPT(advance_song_section)
{
    c.global()[v::advance_song_section] = c.method(ksl_Script_advance_song_section, c.self().get());
    return {};
}
