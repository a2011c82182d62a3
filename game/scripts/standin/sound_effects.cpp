// Stand-ins of the gameplay sound effects: the move, drop, clear and combo sounds, the song's
// next section and the sound test, not built yet.
#include "game/scripts/standin/standin.h"

STANDIN_NOT_IMPLEMENTED(play_move_audio)
STANDIN_NOT_IMPLEMENTED(play_drop_audio)
STANDIN_NOT_IMPLEMENTED(play_clear_audio)
STANDIN_NOT_IMPLEMENTED(play_combo_audio)
STANDIN_NOT_IMPLEMENTED(advance_song_section)
STANDIN_NOT_IMPLEMENTED(perform_soundtest)

KSL_GLOBAL_SCRIPT(standin_sound_effects)
{
    STANDIN_BIND(play_move_audio);
    STANDIN_BIND(play_drop_audio);
    STANDIN_BIND(play_clear_audio);
    STANDIN_BIND(play_combo_audio);
    STANDIN_BIND(advance_song_section);
    STANDIN_BIND(perform_soundtest);
    return {};
}
