// Pausing a game and resuming it. A pause holds the board, the particles and the music where
// they are (the music fades out at its position and plays on silently); the resume starts them
// again from there and leaves the paused time out of the play time.
#include "game/data/GameStates.h"
#include "game/data/InputVerbs.h"
#include "game/scripts/game/flow.h"

using ksl::Value;
using game::CallGlobal;

KSL_VAR(check_for_pause_gameplay)
KSL_VAR(pause_gameplay)
KSL_VAR(unpause_gameplay)
KSL_VAR(pressed)
KSL_VAR(gamepad_lost)
KSL_VAR(Pause)
KSL_VAR(Unpause)
KSL_VAR(current_loop_playing)
KSL_VAR(pause_position)
KSL_VAR(loop)
KSL_VAR(current_loop_name)
KSL_VAR(audio_stream)
KSL_VAR(loop_len)
KSL_VAR(loop_t)
KSL_VAR(loop_gain)
KSL_VAR(audio_t_ref)
KSL_VAR(audio_check)

namespace {
constexpr int kMusicFadeMs = 100;
constexpr int kLoopPriority = 1;

// As the audio object: the stream of the current loop, or undefined when the loop names no
// file or its file opened no stream (a player's pack may lack either).
Value LoopStream(ksl::Frame& c)
{
    const Value loops = c.self()[v::loop], name = c.self()[v::current_loop_name];
    if (loops.isUndefined() || name.isUndefined() || !bool(ksl::ds_map_is_map(c, loops, name))) return {};
    const Value file = ksl::ds_map_find_value(c, ksl::ds_map_find_value(c, loops, name), "audio");
    const Value streams = c.self()[v::audio_stream];
    if (!file.isString() || streams.isUndefined()) return {};
    const Value stream = ksl::ds_map_find_value(c, streams, file);
    return !stream.isUndefined() && stream.real() >= 0 ? stream : Value();
}
}  // namespace

// 1 when the game must pause: the pause verb, a window without focus, the system's pause or a
// lost gamepad, asked in that order; else 0.
KSL_SCRIPT(check_for_pause_gameplay)
{
    const Value input = obj::input_obj;
    if (ksl::at(input, v::pressed)[verb::pause]) return 1;
    if (!ksl::window_has_focus(c)) return 1;
    if (ksl::os_is_paused(c)) return 1;
    if (ksl::at(input, v::gamepad_lost)) return 1;
    return 0;
}

KSL_SCRIPT(pause_gameplay)
{
    flow::SetScreenSize(c, v::SetSizeStandard);
    game::Controller(v::prev_state) = game::Controller(v::state);
    game::Controller(v::state) = game_state::pause;
    ksl::call(c, ksl::at(Value(obj::board_obj), v::Pause));
    flow::RunParticles(c, false);
    for (auto _ : ksl::With(c, obj::audio_obj)) {
        c.self()[v::prev_state] = c.self()[v::state];
        c.self()[v::state] = audio_state::idle;
        const Value sound = c.self()[v::current_loop_playing];
        if (CallGlobal(c, v::audio_check, sound)) {
            c.self()[v::pause_position] = ksl::audio_sound_get_track_position(c, sound);
            ksl::audio_sound_gain(c, sound, 0, kMusicFadeMs);
        } else {
            c.self()[v::pause_position] = 0;
        }
    }
    flow::OpenMenu(c, page::pause);
    return {};
}

KSL_SCRIPT(unpause_gameplay)
{
    flow::SetScreenSize(c, v::SetSizeBoard);
    // The paused time is not play time.
    game::Controller(v::last_time) = flow::CurrentTime(c);
    game::Controller(v::state) = game::Controller(v::prev_state);
    ksl::call(c, ksl::at(Value(obj::board_obj), v::Unpause));
    flow::RunParticles(c, true);
    for (auto _ : ksl::With(c, obj::audio_obj)) {
        c.self()[v::state] = c.self()[v::prev_state];
        const Value position = c.self()[v::pause_position];
        c.self()[v::loop_t] =
            Value(c.self()[v::loop_len]) - position + game::BuiltinVariable(c, "delta_time") / 1000000;
        // A loop without a sound counts its musical length down from here, so the paused time
        // is not counted.
        c.self()[v::audio_t_ref] = ksl::get_timer(c);
        // The current loop again, from where the pause left it, fading in.
        const Value stream = LoopStream(c);
        if (stream.isUndefined()) {
            c.self()[v::current_loop_playing] = Value();
            continue;
        }
        const Value sound = ksl::audio_play_sound(c, stream, kLoopPriority, false);
        c.self()[v::current_loop_playing] = sound;
        ksl::audio_sound_set_track_position(c, sound, position);
        ksl::audio_sound_gain(c, sound, 0, 0);
        ksl::audio_sound_gain(c, sound, c.self()[v::loop_gain], kMusicFadeMs);
    }
    CallGlobal(c, v::zero_input);
    flow::DestroyMenus(c);
    return {};
}

KSL_GLOBAL_SCRIPT(pause_gameplay)
{
    c.global()[v::check_for_pause_gameplay] = c.method(ksl_Script_check_for_pause_gameplay, c.self().get());
    c.global()[v::pause_gameplay] = c.method(ksl_Script_pause_gameplay, c.self().get());
    c.global()[v::unpause_gameplay] = c.method(ksl_Script_unpause_gameplay, c.self().get());
    return {};
}
