// The game-over sound: the lost game's loop fades out over five seconds while lose_sfx_obj
// slides its pitch down, and the lose sound plays once over it.
#include "game/data/GameStates.h"
#include "game/scripts/music/music.h"

using ksl::Value;

KSL_VAR(state)
KSL_VAR(fail_stream)
KSL_VAR(delta_t)
KSL_VAR(t)
KSL_VAR(t_end)
KSL_VAR(pitch)
KSL_VAR(audio)

namespace {
constexpr double kFadeMs = 5000;
constexpr double kSlideSeconds = 5;
// The pitch reaches 0 a second before the object ends.
constexpr double kPitchSeconds = 4;
}  // namespace

// State 3, once.
KSL_SCRIPT(audio_state_gameplay_lose)
{
    const Value playing = c.self()[v::current_loop_playing];
    if (!playing.isUndefined()) ksl::audio_sound_gain(c, playing, 0, kFadeMs);
    ksl::instance_create_layer(c, 0, 0, "Instances", obj::lose_sfx_obj);
    c.self()[v::state] = Value::Int64(audio_state::idle);
    return {};
}

KSL_OBJECT_EVENT(lose_sfx_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(lose_sfx_obj, Create, 0)
{
    const Value audio = obj::audio_obj;
    c.self()[v::t] = 0;
    c.self()[v::t_end] = kSlideSeconds;
    c.self()[v::pitch] = 1;
    c.self()[v::audio] = ksl::at(audio, v::current_loop_playing);
    ksl::audio_play_sound(c, ksl::at(audio, v::fail_stream), music::kPriority, false);
}

// Follows the loop until the slide is over or the loop has stopped.
KSL_OBJECT_EVENT(lose_sfx_obj, Step, 0)
{
    const Value t = Value(c.self()[v::t]) + Value(game::Controller(v::delta_t));
    c.self()[v::t] = t;
    const Value pitch = 1 - t / kPitchSeconds;
    c.self()[v::pitch] = pitch;
    const Value audio = c.self()[v::audio];
    if (!audio.isUndefined() && bool(ksl::audio_is_playing(c, audio))) ksl::audio_sound_pitch(c, audio, pitch);
    else c.self()[v::t] = c.self()[v::t_end];
    if (Value(c.self()[v::t]).real() >= Value(c.self()[v::t_end]).real()) ksl::instance_destroy(c);
}
