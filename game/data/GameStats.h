#pragma once
// The counters of the running game: the slots of game_obj's `game_stats`, all 0 when a game
// starts.
#include <cstdint>

namespace stats {
inline constexpr int32_t play_time = 0;  // milliseconds
inline constexpr int32_t cleared = 1;    // blocks removed
inline constexpr int32_t score = 2;
inline constexpr int32_t most_cleared = 3;  // most blocks removed by one tetrad
inline constexpr int32_t best_turn = 4;     // best score of one tetrad
inline constexpr int32_t longest_combo = 5;
inline constexpr int32_t landed = 6;  // tetrads landed
inline constexpr int32_t combos = 7;
inline constexpr int32_t count = 8;
}  // namespace stats
