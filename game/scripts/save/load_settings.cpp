// Fills user_settings from game_settings.ini (the machine's slots) and the current profile's
// file (the rest); without a profile the rest is read from game_settings.ini, where the keys
// are normally absent and take their defaults.
#include "game/scripts/save/save.h"
#include "game/scripts/save/settings.h"

using ksl::Value;

KSL_VAR(load_settings)

namespace save {
Value ProfileSettingsPath(ksl::Frame& c, const Value& player)
{
    return WorkingDirectory(c) + "profiles/" + format_player_name(c, player) + "_settings.ini";
}
}  // namespace save

namespace {
void ReadSlot(ksl::Frame& c, ksl::MemberRef& settings, int slot)
{
    settings[slot] = ksl::ini_read_real(c, save::kSettingsSection, save::kSettings[slot].key, save::SettingDefault(slot));
}
}  // namespace

KSL_SCRIPT_DECLARED(load_settings)
{
    for (auto _ : ksl::With(c, obj::game_obj)) {
        ksl::MemberRef settings = c.self()[v::user_settings];
        Value path = save::WorkingDirectory(c) + "game_settings.ini";
        file_restore(c, path);
        ksl::ini_open(c, path);
        for (const int slot : {3, 10, save::kSoundtestSlot, 18}) ReadSlot(c, settings, slot);
        settings[save::kLanguageSlot] =
            ksl::ini_read_string(c, save::kSettingsSection, save::kSettings[save::kLanguageSlot].key, save::kLanguageDefault);
        ksl::ini_close(c);

        const Value player = c.self()[v::current_player];
        if (!player.isUndefined()) path = save::ProfileSettingsPath(c, player);
        file_restore(c, path);
        ksl::ini_open(c, path);
        for (const int slot : save::kProfileSlots) ReadSlot(c, settings, slot);
        ksl::ini_close(c);
    }
    return {};
}

KSL_GLOBAL_SCRIPT(load_settings)
{
    c.global()[v::load_settings] = c.method(ksl_Script_load_settings, c.self().get());
    return {};
}
