/*
 * A single list drives both results here: it is expanded once into a named constant for each slot
 * and once into `+1` terms that add up to the number of settings. A new entry in the list
 * therefore reaches both without a second edit.
 */
#pragma once
// The slots of game_obj's `user_settings`, which get_set_setting reads and writes; the settings
// files key each slot by its name.
#include <cstdint>

// `count` adds up entries and does not look at the numbers, so it covers the slots only while they
// run from 0 without gaps or repeats: 23 entries, last slot 22.
#define PRISMVALE_SETTING_SLOTS(X) \
    X(color_palette, 0)            \
    X(preview_opacity, 1)          \
    X(board_shake, 2)              \
    X(fullscreen, 3)               \
    X(next_block_location, 4)      \
    X(move_speed, 5)               \
    X(bloom_intensity, 6)          \
    X(ripple_effect, 7)            \
    X(particle_effect, 8)          \
    X(flashing_effect, 9)          \
    X(game_volume, 10)             \
    X(precise_timer, 11)           \
    X(soundtest, 12)               \
    X(rumble, 13)                  \
    X(kb_das, 14)                  \
    X(gp_das, 15)                  \
    X(impossible, 16)              \
    X(board_zoom, 17)              \
    X(rotate_screen, 18)           \
    X(language, 19)                \
    X(tutorial, 20)                \
    X(bg_shapes, 21)               \
    X(board_colors, 22)

namespace setting {
#define PRISMVALE_SETTING_SLOT(name, slot) inline constexpr int32_t name = slot;
PRISMVALE_SETTING_SLOTS(PRISMVALE_SETTING_SLOT)
#undef PRISMVALE_SETTING_SLOT

#define PRISMVALE_SETTING_ONE(name, slot) +1
inline constexpr int32_t count = 0 PRISMVALE_SETTING_SLOTS(PRISMVALE_SETTING_ONE);
#undef PRISMVALE_SETTING_ONE
}  // namespace setting
