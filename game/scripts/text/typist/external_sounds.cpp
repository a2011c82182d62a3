// Sounds that text names by an alias: the parser and the typist look aliases up in the map these
// functions keep; an alias is never bound again without being removed first.
#include "game/scripts/text/lettering.h"

using ksl::Value;

KSL_VAR(__lettering_external_sound_map)
KSL_VAR(lettering_external_sound_add)
KSL_VAR(lettering_external_sound_remove)
KSL_VAR(lettering_external_sound_exists)

// (audio asset, alias); the alias is checked before the asset.
KSL_SCRIPT(lettering_external_sound_add)
{
    __lettering_system(c);
    const Value sound = c.arg(0);
    const Value alias = c.arg(1);
    const Value map = c.global()[v::__lettering_external_sound_map];
    if (bool(ksl::ds_map_exists(c, map, alias))) {
        __lettering_error(c, "External sound alias \"", alias, "\" already exists");
        return {};
    }
    if (!bool(ksl::audio_exists(c, sound))) {
        __lettering_error(c, "Audio asset ", sound, " could not be found");
        return {};
    }
    ksl::ds_map_set(c, map, alias, sound);
    return {};
}

KSL_SCRIPT(lettering_external_sound_remove)
{
    __lettering_system(c);
    ksl::ds_map_delete(c, c.global()[v::__lettering_external_sound_map], c.arg(0));
    return {};
}

KSL_SCRIPT(lettering_external_sound_exists)
{
    __lettering_system(c);
    return ksl::ds_map_exists(c, c.global()[v::__lettering_external_sound_map], c.arg(0));
}

KSL_GLOBAL_SCRIPT(lettering_external_sounds)
{
    c.global()[v::lettering_external_sound_add] = c.method(ksl_Script_lettering_external_sound_add, c.self().get());
    c.global()[v::lettering_external_sound_remove] =
        c.method(ksl_Script_lettering_external_sound_remove, c.self().get());
    c.global()[v::lettering_external_sound_exists] =
        c.method(ksl_Script_lettering_external_sound_exists, c.self().get());
    return {};
}
