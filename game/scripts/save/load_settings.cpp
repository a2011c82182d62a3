// Fills user_settings from game_settings.ini (the machine's slots) and the current profile's
// file (the rest); without a profile the rest is read from game_settings.ini, where the keys
// are normally absent and take their defaults. A value that is not a number the slot takes
// (a hand-edited file) takes the default too, with one log line for the file.
#include <cmath>

#include "game/ksl/Formats.h"
#include "game/scripts/save/file_checks.h"
#include "game/scripts/save/settings.h"
#include "game/scripts/util/damaged_file.h"

using ksl::Value;

KSL_VAR(load_settings)

namespace save {
Value ProfileSettingsPath(ksl::Frame& c, const Value& player)
{
    return WorkingDirectory(c) + "profiles/" + format_player_name(c, player) + "_settings.ini";
}
}  // namespace save

namespace {
// The slot from the open INI file; a damaged value adds to the file's findings.
void ReadSlot(ksl::Frame& c, ksl::MemberRef& settings, int slot, std::string& findings)
{
    const char* key = save::kSettings[slot].key;
    settings[slot] = ksl::ini_read_real(c, save::kSettingsSection, key, save::SettingDefault(slot));
    if (!bool(ksl::ini_key_exists(c, save::kSettingsSection, key))) return;
    double value = 0;
    std::string problem;
    if (save::ReadSettingText(slot, ksl::ini_read_string(c, save::kSettingsSection, key, "").str(), &value, &problem))
        return;
    settings[slot] = save::kSettings[slot].number;
    // Off the file too: a key the next save does not write (soundtest at -1) would stay damaged.
    ksl::ini_key_delete(c, save::kSettingsSection, key);
    save::Note(findings, problem);
}

void LogFindings(ksl::Frame& c, const Value& path, const std::string& findings)
{
    if (!findings.empty()) game::ReportFile(c, path, findings, "defaults used", "Settings file");
}
}  // namespace

KSL_SCRIPT_DECLARED(load_settings)
{
    for (auto _ : ksl::With(c, obj::game_obj)) {
        ksl::MemberRef settings = c.self()[v::user_settings];
        Value path = save::WorkingDirectory(c) + "game_settings.ini";
        file_restore(c, path);
        ksl::ini_open(c, path);
        std::string findings;
        for (const int slot : {setting::fullscreen, setting::game_volume, setting::soundtest, setting::rotate_screen})
            ReadSlot(c, settings, slot, findings);
        settings[setting::language] =
            ksl::ini_read_string(c, save::kSettingsSection, save::kSettings[setting::language].key,
                                 save::kLanguageDefault);
        ksl::ini_close(c);
        LogFindings(c, path, findings);

        const Value player = c.self()[v::current_player];
        if (!player.isUndefined()) path = save::ProfileSettingsPath(c, player);
        file_restore(c, path);
        ksl::ini_open(c, path);
        findings.clear();
        for (const int slot : save::kProfileSlots) ReadSlot(c, settings, slot, findings);
        ksl::ini_close(c);
        LogFindings(c, path, findings);
    }
    return {};
}

KSL_GLOBAL_SCRIPT(load_settings)
{
    c.global()[v::load_settings] = c.method(ksl_Script_load_settings, c.self().get());
    return {};
}
