#pragma once
// The input verbs by number: the index of each verb in input_obj's per-verb arrays (`pressed`,
// `check`, `hold`, ...) and in its binding tables; `verb_str` and the binding files name them.
#include <cstdint>

#define PRISMVALE_INPUT_VERBS(X) \
    X(up, 0)                     \
    X(down, 1)                   \
    X(left, 2)                   \
    X(right, 3)                  \
    X(move_left, 4)              \
    X(move_right, 5)             \
    X(hard_drop, 6)              \
    X(spin_right, 7)             \
    X(spin_left, 8)              \
    X(pause, 9)                  \
    X(confirm, 10)               \
    X(cancel, 11)                \
    X(screenshot, 12)            \
    X(esc, 13)

namespace verb {
#define PRISMVALE_INPUT_VERB(name, index) inline constexpr int32_t name = index;
PRISMVALE_INPUT_VERBS(PRISMVALE_INPUT_VERB)
#undef PRISMVALE_INPUT_VERB

#define PRISMVALE_INPUT_VERB_ONE(name, index) +1
inline constexpr int32_t count = 0 PRISMVALE_INPUT_VERBS(PRISMVALE_INPUT_VERB_ONE);
#undef PRISMVALE_INPUT_VERB_ONE
}  // namespace verb
