#pragma once
// The states by number: the index of each state script in the game controller's `states` (and
// the audio object's), which its `state` holds while that script runs each step.
#include <cstdint>

namespace game_state {
inline constexpr int32_t title_start = 0;  // the state a new controller starts in
inline constexpr int32_t mainmenu = 1;
inline constexpr int32_t gameplay_start = 2;
inline constexpr int32_t intro_pause = 3;
inline constexpr int32_t gameplay_end = 4;
inline constexpr int32_t gameplay_exit = 5;
inline constexpr int32_t new_tetrad = 6;
inline constexpr int32_t falling_tetrad = 7;
inline constexpr int32_t block_hit = 8;
inline constexpr int32_t block_resolve = 9;
inline constexpr int32_t check_lines = 10;
inline constexpr int32_t pause = 11;
inline constexpr int32_t endgame = 12;
}  // namespace game_state

// audio_obj's states; 1 has no script.
namespace audio_state {
inline constexpr int32_t idle = 0;  // the state a new audio object starts in
inline constexpr int32_t gameplay = 2;
inline constexpr int32_t gameplay_lose = 3;
inline constexpr int32_t gameplay_end = 4;
inline constexpr int32_t gameplay_exit = 5;
}  // namespace audio_state
