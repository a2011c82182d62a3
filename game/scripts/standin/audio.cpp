// Stand-in of the audio object: its state machine idle, no song, no errors; and the functions
// of songs and sound packs that the game flow calls; the menu sounds, playing nothing.
#include "game/scripts/standin/standin.h"

using ksl::Value;

KSL_VAR(state)
KSL_VAR(prev_state)
KSL_VAR(song_section)
KSL_VAR(error_log)
KSL_VAR(current_loop_playing)
KSL_VAR(track)

KSL_OBJECT_EVENT(standin_audio_obj, Create, 0)
{
    c.self()[v::state] = 0;
    c.self()[v::prev_state] = 0;
    c.self()[v::song_section] = 0;
    c.self()[v::error_log] = ksl::ds_list_create(c);
    c.self()[v::current_loop_playing] = ksl::Value();
    c.self()[v::track] = 0;
}

// The song's and the sound packs' functions: a test rebinds those it reaches.
STANDIN_NOT_IMPLEMENTED(load_song)
STANDIN_NOT_IMPLEMENTED(start_menu_music)
STANDIN_NOT_IMPLEMENTED(audio_gameplay_start)
STANDIN_NOT_IMPLEMENTED(cleanup_audio)

KSL_VAR(audio_check)

KSL_SCRIPT(standin_play_menu_sfx) { return {}; }
KSL_VAR(play_menu_sfx)

// (sound): whether the value names a sound that exists.
KSL_SCRIPT(standin_audio_check)
{
    const Value sound = c.arg(0);
    return !sound.isUndefined() && bool(ksl::audio_exists(c, sound));
}

KSL_GLOBAL_SCRIPT(standin_audio)
{
    STANDIN_BIND(load_song);
    STANDIN_BIND(start_menu_music);
    STANDIN_BIND(audio_gameplay_start);
    STANDIN_BIND(cleanup_audio);
    STANDIN_BIND(audio_check);
    STANDIN_BIND(play_menu_sfx);
    return {};
}
