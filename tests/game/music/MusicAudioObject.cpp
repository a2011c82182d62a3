// The audio object's stand-in for the sound-pack tests: the variables of the audio object
// these scripts read and write, with a song's maps still unloaded; the discovering one also
// runs discovery at its creation, as the audio object does.
#include "game/scripts/music/music.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(load_music_packs)

namespace {
void AudioVariables(ksl::Frame& c)
{
    c.self()[v::music_directory] = game::WorkingDirectory(c) + "data/music/";
    c.self()[v::trackmap] = Value();
    c.self()[v::error_log] = ksl::ds_list_create(c);
    c.self()[v::audio_stream] = Value();
    c.self()[v::music_data] = Value();
    c.self()[v::loop_t] = 0;
    c.self()[v::current_loop_playing] = Value();
}
}  // namespace

KSL_OBJECT_EVENT(musictest_audio_obj, Create, 0) { AudioVariables(c); }

KSL_OBJECT_EVENT(musictest_discovering_audio_obj, Create, 0)
{
    AudioVariables(c);
    load_music_packs(c);
}
