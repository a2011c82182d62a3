// Writes the settings: the current profile's file from scratch (its old file becomes the
// ".backup"), then the machine's keys into game_settings.ini in place (a copy of it becomes the
// ".backup"), so keys this save does not write keep their values there.
#include "game/scripts/save/save.h"
#include "game/scripts/save/settings.h"

using ksl::Value;

// Copies user_settings from game_obj into two INI files, the profile's first and the machine's
// second, and calls nintendo_save once both are closed. Without a current profile only the
// machine's file is written. load_settings reads the same slots back and takes the default for a
// key it does not find.
KSL_VAR(save_settings)

namespace {
void WriteSlot(ksl::Frame& c, const Value& settings, int slot)
{
    ksl::ini_write_real(c, save::kSettingsSection, save::kSettings[slot].key, settings[slot]);
}
}  // namespace

KSL_SCRIPT_DECLARED(save_settings)
{
    for (auto _ : ksl::With(c, obj::game_obj)) {
        const Value player = c.self()[v::current_player];
        if (!player.isUndefined()) {
            const Value settings = c.self()[v::user_settings];
            const Value path = save::ProfileSettingsPath(c, player), backup = path + ".backup";
            // The previous backup goes first, which frees its name for the rename.
            if (ksl::file_exists(c, backup)) ksl::file_delete(c, backup);
            if (ksl::file_exists(c, path)) ksl::file_rename(c, path, backup);
            ksl::ini_open(c, path);
            for (const int slot : save::kProfileSlots)
                if (slot != setting::impossible) WriteSlot(c, settings, slot);
            // The file started empty, so any value but true leaves no key at all, and
            // load_settings then reads the default 0.
            if (settings[setting::impossible] == Value(true))
                ksl::ini_write_real(c, save::kSettingsSection, save::kSettings[setting::impossible].key, true);
            ksl::ini_close(c);
        }

        const Value settings = c.self()[v::user_settings];
        const Value path = save::WorkingDirectory(c) + "game_settings.ini", backup = path + ".backup";
        if (ksl::file_exists(c, backup)) ksl::file_delete(c, backup);
        // Copied, not renamed: ini_open below must still find the old file with its other keys.
        if (ksl::file_exists(c, path)) ksl::file_copy(c, path, backup);
        ksl::ini_open(c, path);
        for (const int slot : save::kMachineNumberSlots) WriteSlot(c, settings, slot);
        ksl::ini_write_string(c, save::kSettingsSection, save::kSettings[setting::language].key,
                              settings[setting::language]);
        // The default -1 equals neither true nor false, so an untouched slot is not written.
        const Value soundtest = settings[setting::soundtest];
        if (soundtest == Value(true) || soundtest == Value(false)) WriteSlot(c, settings, setting::soundtest);
        ksl::ini_close(c);
    }
    ksl::call(c, c.global()[v::nintendo_save]);
    return {};
}

KSL_GLOBAL_SCRIPT(save_settings)
{
    c.global()[v::save_settings] = c.method(ksl_Script_save_settings, c.self().get());
    return {};
}
