// Stand-in of the audio object: its state machine idle, no song loaded, no errors; the
// functions of songs that the game flow calls; the menu sounds, playing nothing.
#include "game/scripts/standin/standin.h"

using ksl::Value;

KSL_VAR(state)
KSL_VAR(prev_state)
KSL_VAR(song_section)
KSL_VAR(error_log)
KSL_VAR(current_loop_playing)
KSL_VAR(track)
KSL_VAR(audio_stream)
KSL_VAR(music_data)
KSL_VAR(loop_t)

KSL_OBJECT_EVENT(standin_audio_obj, Create, 0)
{
    c.self()[v::state] = 0;
    c.self()[v::prev_state] = 0;
    c.self()[v::song_section] = 0;
    c.self()[v::error_log] = ksl::ds_list_create(c);
    c.self()[v::current_loop_playing] = ksl::Value();
    c.self()[v::track] = 0;
    c.self()[v::audio_stream] = ksl::Value();
    c.self()[v::music_data] = ksl::Value();
    c.self()[v::loop_t] = 0;
}

// The song's and the sound packs' functions: a test rebinds those it reaches.
STANDIN_NOT_IMPLEMENTED(load_song)
STANDIN_NOT_IMPLEMENTED(start_menu_music)
STANDIN_NOT_IMPLEMENTED(audio_gameplay_start)

KSL_SCRIPT(standin_play_menu_sfx) { return {}; }
KSL_VAR(play_menu_sfx)

KSL_GLOBAL_SCRIPT(standin_audio)
{
    STANDIN_BIND(load_song);
    STANDIN_BIND(start_menu_music);
    STANDIN_BIND(audio_gameplay_start);
    STANDIN_BIND(play_menu_sfx);
    return {};
}
