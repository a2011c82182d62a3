// Stand-in of the audio object: its state machine idle, no song, no errors.
#include "game/scripts/standin/standin.h"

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
