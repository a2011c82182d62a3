#pragma once
// The game's resource numbering, as the game's data file numbers its resources and as compiled
// code names them (obj::game_obj is object 7).
#include <cstdint>

// Every object of the game: name and index. Indices 2-4, 6-15, 17, 18, 20 and 23 are fixed; the
// others took the free slots.
#define PRISMVALE_GAME_OBJECTS(X)   \
    X(event_manager_obj, 0)         \
    X(notification_obj, 1)          \
    X(tutorial_obj, 2)              \
    X(steam_obj, 3)                 \
    X(color_editor_obj, 4)          \
    X(album_obj, 5)                 \
    X(nintendo_obj, 6)              \
    X(game_obj, 7)                  \
    X(input_obj, 8)                 \
    X(board_obj, 9)                 \
    X(block_clear_particle_obj, 10) \
    X(background_particle_obj, 11)  \
    X(audio_obj, 12)                \
    X(gameover_obj, 13)             \
    X(steam_leaderboards_obj, 14)   \
    X(menu_obj, 15)                 \
    X(fullscreen_obj, 16)           \
    X(bloom_obj, 17)                \
    X(onscreen_keyboard_obj, 18)    \
    X(debug_expose_obj, 19)         \
    X(fade_obj, 20)                 \
    X(lose_sfx_obj, 21)             \
    X(demo_tutorial_obj, 22)        \
    X(stats_obj, 23)

namespace obj {
#define PRISMVALE_OBJECT_INDEX(name, index) inline constexpr int32_t name = index;
PRISMVALE_GAME_OBJECTS(PRISMVALE_OBJECT_INDEX)
#undef PRISMVALE_OBJECT_INDEX
}  // namespace obj

namespace game {

struct ObjectResource {
    const char* name;
    int32_t index;
};

inline constexpr ObjectResource kObjects[] = {
#define PRISMVALE_OBJECT_ENTRY(name, index) {#name, index},
    PRISMVALE_GAME_OBJECTS(PRISMVALE_OBJECT_ENTRY)
#undef PRISMVALE_OBJECT_ENTRY
};

inline constexpr int32_t kObjectCount = int32_t(sizeof kObjects / sizeof kObjects[0]);

}  // namespace game

// The sprites game code names: those behind the controller's sprite fonts.
namespace spr {
inline constexpr int32_t digits_spr = 0;
inline constexpr int32_t zelvokana_spr = 1;
inline constexpr int32_t special_kanji_spr = 2;
}  // namespace spr
