// Whether a value names a live sound, without asking the engine about an undefined one.
#include "game/scripts/music/music.h"

using ksl::Value;

KSL_VAR(audio_check)

// (sound)
KSL_SCRIPT(audio_check)
{
    const Value sound = c.arg(0);
    return !sound.isUndefined() && bool(ksl::audio_exists(c, sound));
}

KSL_GLOBAL_SCRIPT(audio_check)
{
    c.global()[v::audio_check] = c.method(ksl_Script_audio_check, c.self().get());
    return {};
}
