#pragma once
// Sound packs: the track lists and discovery, the import of a pack, the audio error log and the
// guarded audio calls. One script file per function group; each binds its functions as globals.
#include <string>

#include "game/data/Resources.h"
#include "game/ksl/ksl.h"
#include "game/scripts/save/save.h"
#include "game/scripts/util/controller.h"

// audio_obj's variables these scripts read and write.
KSL_VAR(music_directory)
KSL_VAR(trackmap)
KSL_VAR(error_log)
KSL_VAR(audio_stream)
KSL_VAR(music_data)
KSL_VAR(loop_t)
KSL_VAR(current_loop_playing)

KSL_DECLARE_SCRIPT(log_audio_error)

namespace music {

// The engine's data-structure kinds.
inline constexpr int kDsTypeMap = 1;

// The audio error codes (plain ints: a script value takes an enumerator as a truth value).
namespace audio_error {
inline constexpr int clear_group_size = 0, combo_group_size = 1, drop_group_format = 2, missing_audio = 3,
                     missing_file = 4, missing_loop = 5, missing_move_group = 6, missing_clear_group = 7,
                     missing_bpm = 8, missing_length = 9, missing_progression = 10;
}

// The audio object's states that its own code writes.
inline constexpr int kAudioIdle = 0, kAudioGameplay = 2;

// The two list modes of the track lists, in their order.
inline constexpr const char* kModes[] = {"standard", "rush"};

// Whether a track name, from a track list, a scan of the music folder or an archive's name,
// names a folder directly inside the music folder: a text, neither empty, "." nor "..", and
// without "/" or "\". Anything else is dropped, so no pack reaches outside that folder.
inline bool SafeTrackName(ksl::Frame& c, const ksl::Value& name)
{
    if (!name.isString()) return false;
    const std::string text = name.str();
    return !text.empty() && text != "." && text != ".." && text.find_first_of("/\\") == std::string::npos;
}

// The setting of game_obj's user_settings that turns the sound test, and with it the log, on.
inline constexpr int kSoundtest = 12;

}  // namespace music
