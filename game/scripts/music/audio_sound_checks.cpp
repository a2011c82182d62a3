// Audio calls that pass over a sound a pack did not provide, and the file check of song loading.
#include "game/scripts/music/music.h"

using ksl::Value;

KSL_VAR(audio_play_sound_check)
KSL_VAR(audio_sound_gain_check)
KSL_VAR(check_audio_file)

// (sound, priority, loop): the played instance, or undefined without a sound.
KSL_SCRIPT(audio_play_sound_check)
{
    const Value sound = c.arg(0);
    if (sound.isUndefined()) return {};
    return ksl::audio_play_sound(c, sound, c.arg(1), c.arg(2));
}

// (sound, gain, time): undefined without a sound.
KSL_SCRIPT(audio_sound_gain_check)
{
    const Value sound = c.arg(0);
    if (sound.isUndefined()) return {};
    return ksl::audio_sound_gain(c, sound, c.arg(1), c.arg(2));
}

// (directory, file): whether directory + file exists; a missing file is logged by its name.
KSL_SCRIPT(check_audio_file)
{
    const Value directory = c.arg(0), file = c.arg(1);
    if (ksl::file_exists(c, directory + file)) return true;
    log_audio_error(c, music::audio_error::missing_file, file);
    return false;
}

KSL_GLOBAL_SCRIPT(audio_sound_checks)
{
    c.global()[v::audio_play_sound_check] = c.method(ksl_Script_audio_play_sound_check, c.self().get());
    c.global()[v::audio_sound_gain_check] = c.method(ksl_Script_audio_sound_gain_check, c.self().get());
    c.global()[v::check_audio_file] = c.method(ksl_Script_check_audio_file, c.self().get());
    return {};
}
