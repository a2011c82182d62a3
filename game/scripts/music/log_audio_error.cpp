// The audio error log: the sound test's short list of what a player-made pack lacks.
#include <iterator>

#include "game/data/SettingSlots.h"
#include "game/scripts/music/music.h"

using ksl::Value;

namespace {
constexpr const char* kMessages[] = {
    "Clear groups should have 3 sounds",
    "Combo groups should have exactly 3 sounds",
    "Drop groups only support 1 sound and should be formatted as \"drop\":\"drop.ogg\"",
    "Missing audio",
    "Missing file",
    "Missing loop",
    "Missing move group",
    "Missing clear group",
    "Missing bpm",
    "Missing length",
    "Missing progression",
};
constexpr int kLogSize = 10;
}  // namespace

KSL_VAR(log_audio_error)

// (code, [detail]): appends the code's message, a space, the detail and two line feeds to
// audio_obj's error_log while the sound test is on; the log keeps its first entry and the nine
// newest.
KSL_SCRIPT_DECLARED(log_audio_error)
{
    if (!Value(game::Controller(v::user_settings))[setting::soundtest]) return {};
    if (!ksl::instance_exists(c, obj::audio_obj)) return {};
    const int code = c.arg(0).i32();
    if (code < 0 || code >= int(std::size(kMessages))) VM_Error("log_audio_error: no message for code %d", code);
    Value detail = c.argc() > 1 ? c.arg(1) : Value("");
    for (auto _ : ksl::With(c, obj::audio_obj)) {
        if (detail.isUndefined()) detail = "";
        const Value log = c.self()[v::error_log];
        ksl::ds_list_add(c, log, Value(kMessages[code]) + " " + detail + "\n\n");
        for (int extra = ksl::ds_list_size(c, log).i32() - kLogSize; extra > 0; --extra) ksl::ds_list_delete(c, log, 1);
    }
    return {};
}

KSL_GLOBAL_SCRIPT(log_audio_error)
{
    c.global()[v::log_audio_error] = c.method(ksl_Script_log_audio_error, c.self().get());
    return {};
}
