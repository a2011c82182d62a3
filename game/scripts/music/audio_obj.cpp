// The audio object: the game's one audio controller. Its Step runs one routine of its state
// table per frame; the game core and the menus move it from state to state.
#include "game/data/GameStates.h"
#include "game/scripts/music/music.h"

using ksl::Value;

KSL_VAR(states)
KSL_VAR(state)
KSL_VAR(prev_state)
KSL_VAR(pause_position)
KSL_VAR(track_dir)
KSL_VAR(track)
KSL_VAR(audio_delta_t)
KSL_VAR(audio_t_ref)
KSL_VAR(loop_len)
KSL_VAR(master_gain)
KSL_VAR(drop_gain)
KSL_VAR(move_gain)
KSL_VAR(clear_gain)
KSL_VAR(combo_gain)
KSL_VAR(loop_gain)
KSL_VAR(current_loop_name)
KSL_VAR(next_loop_name)
KSL_VAR(current_loop)
KSL_VAR(menu_gain)
KSL_VAR(fail_stream)
KSL_VAR(menu_loop)
KSL_VAR(audio_gameplay_start)

KSL_DECLARE_SCRIPT(load_music_packs)
KSL_DECLARE_SCRIPT(load_menu_audio)
// The states of the gameplay music and the game-over sound.
extern ksl::CodeDef ksl_code_audio_state_gameplay, ksl_code_audio_state_gameplay_lose, ksl_code_audio_state_gameplay_end,
    ksl_code_audio_state_gameplay_exit;

// State 0: silence from the machine's side; sounds already playing go on.
KSL_SCRIPT(audio_state_idle) { return {}; }

KSL_SCRIPT(audio_gameplay_start)
{
    for (auto _ : ksl::With(c, obj::audio_obj)) c.self()[v::state] = Value::Int64(audio_state::gameplay);
    return {};
}

KSL_OBJECT_EVENT(audio_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(audio_obj, Create, 0)
{
    const Value audioDirectory = game::WorkingDirectory(c) + "data/audio/";
    // Slot 1 stays empty: no state has that number.
    Value states = ksl::array_create(c, 0);
    states[audio_state::idle] = ksl_code_audio_state_idle.functionId();
    states[audio_state::gameplay] = ksl_code_audio_state_gameplay.functionId();
    states[audio_state::gameplay_lose] = ksl_code_audio_state_gameplay_lose.functionId();
    states[audio_state::gameplay_end] = ksl_code_audio_state_gameplay_end.functionId();
    states[audio_state::gameplay_exit] = ksl_code_audio_state_gameplay_exit.functionId();
    c.self()[v::states] = states;
    c.self()[v::state] = Value::Int64(audio_state::idle);
    c.self()[v::prev_state] = Value::Int64(audio_state::idle);
    c.self()[v::pause_position] = 0;
    c.self()[v::music_directory] = game::WorkingDirectory(c) + "data/music/";
    c.self()[v::track_dir] = Value();
    c.self()[v::music_data] = Value();
    c.self()[v::audio_stream] = Value();
    c.self()[v::trackmap] = Value();
    load_music_packs(c);
    c.self()[v::track] = 0;
    c.self()[v::audio_delta_t] = 0;
    c.self()[v::audio_t_ref] = ksl::get_timer(c);
    c.self()[v::loop_t] = 0;
    c.self()[v::loop_len] = 0;
    for (const ksl::Var* gain : {&v::master_gain, &v::drop_gain, &v::move_gain, &v::clear_gain, &v::combo_gain, &v::loop_gain})
        c.self()[*gain] = 1;
    c.self()[v::current_loop_playing] = Value();
    c.self()[v::current_loop_name] = Value();
    c.self()[v::next_loop_name] = Value();
    c.self()[v::current_loop] = Value();
    c.self()[v::menu_gain] = 0.5;
    load_menu_audio(c);
    c.self()[v::fail_stream] = ksl::audio_create_stream(c, audioDirectory + "fail_sfx.ogg");
    c.self()[v::error_log] = ksl::ds_list_create(c);
}

KSL_OBJECT_EVENT(audio_obj, Step, 0)
{
    const Value states = c.self()[v::states];
    ksl::script_execute(c, states[Value(c.self()[v::state]).i32()]);
}

// The end of a menu-loop fade: only a menu-loop instance is stopped.
KSL_OBJECT_EVENT(audio_obj, Alarm, 0)
{
    const Value loop = c.self()[v::menu_loop];
    if (!loop.isUndefined()) ksl::audio_stop_sound(c, loop);
}

KSL_GLOBAL_SCRIPT(audio_obj)
{
    c.global()[v::audio_gameplay_start] = c.method(ksl_Script_audio_gameplay_start, c.self().get());
    return {};
}
