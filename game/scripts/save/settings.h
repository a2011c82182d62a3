#pragma once
// The numbered settings: each slot's INI key and default. Slot 19 (language) is a text, the
// others numbers; "machine" slots live in game_settings.ini, the rest in the profile's file.
#include <string>

#include "game/data/SettingSlots.h"
#include "game/ksl/ksl.h"

namespace save {

inline constexpr char kSettingsSection[] = "user_settings";

struct SettingSlot {
    const char* key;
    enum { Number, Boolean, Text } kind;
    double number;  // the default of a number, or a boolean's as 0 or 1
    // The values a number may take (a boolean's are 0 and 1); whole: steps of 1 (choices,
    // indices), else any number between.
    double low = 0, high = 1;
    bool whole = true;
};

// The palette index has no upper bound here: the palettes are counted when one is shown.
inline constexpr double kNoBound = 1e9;

inline constexpr SettingSlot kSettings[setting::count] = {
    {"color_palette", SettingSlot::Number, 0, 0, kNoBound},
    {"preview_opacity", SettingSlot::Number, 0.5, 0, 1, false},
    {"board_shake", SettingSlot::Boolean, 1},
    {"fullscreen", SettingSlot::Boolean, 1},
    {"next_block_location", SettingSlot::Number, 0, 0, 3},
    {"move_speed", SettingSlot::Number, 3, 0, 5},
    {"bloom_intensity", SettingSlot::Number, 1, 0, 1, false},
    {"ripple_effect", SettingSlot::Boolean, 1},
    {"particle_effect", SettingSlot::Boolean, 1},
    {"flashing_effect", SettingSlot::Boolean, 1},
    {"game_volume", SettingSlot::Number, 1, 0, 1, false},
    {"precise_timer", SettingSlot::Boolean, 0},
    {"soundtest", SettingSlot::Number, -1, -1, 1},
    {"rumble", SettingSlot::Boolean, 1},
    {"kb_das", SettingSlot::Number, 0, 0, 10},
    {"gp_das", SettingSlot::Number, 4, 0, 10},
    {"impossible", SettingSlot::Number, 0, 0, 1},
    {"board_zoom", SettingSlot::Number, 0, 0, 1},
    {"rotate_screen", SettingSlot::Number, 0, 0, 3},
    {"language", SettingSlot::Text, 0},
    {"tutorial", SettingSlot::Boolean, 0},
    {"bg_shapes", SettingSlot::Boolean, 1},
    {"board_colors", SettingSlot::Boolean, 1},
};
inline constexpr char kLanguageDefault[] = "default";

// The machine file's number slots in writing order (language and soundtest are
// handled apart).
inline constexpr int kMachineNumberSlots[] = {setting::fullscreen, setting::game_volume, setting::rotate_screen};
// The profile file's slots, in reading order; writing skips impossible and adds it last.
inline constexpr int kProfileSlots[] = {
    setting::color_palette,   setting::next_block_location, setting::board_zoom,      setting::preview_opacity,
    setting::board_shake,     setting::move_speed,          setting::bloom_intensity, setting::ripple_effect,
    setting::particle_effect, setting::flashing_effect,     setting::precise_timer,   setting::rumble,
    setting::kb_das,          setting::gp_das,              setting::impossible,      setting::tutorial,
    setting::board_colors,    setting::bg_shapes,
};

// A slot's default as the script states it: true or false for the switches.
inline ksl::Value SettingDefault(int slot)
{
    const SettingSlot& s = kSettings[slot];
    if (s.kind == SettingSlot::Text) return kLanguageDefault;
    if (s.kind == SettingSlot::Boolean) return s.number != 0;
    return s.number;
}

// A number slot's value from its INI text: false, with what is wrong in problem, when the text
// is not a number or the number is not one the slot takes (the caller uses the default).
bool ReadSettingText(int slot, const std::string& text, double* value, std::string* problem);

// "profiles/" file-safe name "_settings.ini" after the working directory.
ksl::Value ProfileSettingsPath(ksl::Frame& c, const ksl::Value& player);

}  // namespace save
