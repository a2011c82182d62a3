// Audio calls that pass over a sound a pack did not provide, and the file check of song loading.
#include <cctype>
#include <string>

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

namespace {
// A file name from a pack's description names a file inside the pack's folder: not absolute,
// without a drive prefix and without a ".." step, with either separator.
bool InsidePack(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() > 1 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find_first_of("/\\", start);
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}
}  // namespace

// (directory, file): whether directory + file exists and the name stays inside directory; a
// missing or refused file is logged by its name.
KSL_SCRIPT(check_audio_file)
{
    const Value directory = c.arg(0), file = c.arg(1);
    if (file.isString() && InsidePack(file.str()) && ksl::file_exists(c, directory + file)) return true;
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
