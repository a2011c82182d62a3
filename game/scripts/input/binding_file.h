#pragma once
// The binding files "keyboard_config.json" and "gamepad_config.json" read in plain C++: one
// object, a member per verb name holding the verb's codes in slot order. A file the player
// edited never leaves a verb with codes the input checks cannot take, nor every verb unbound.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/data/InputVerbs.h"

namespace input {

inline constexpr int kVerbCount = verb::count;
inline constexpr const char* kVerbNames[kVerbCount] = {
#define PRISMVALE_VERB_NAME(name, index) #name,
    PRISMVALE_INPUT_VERBS(PRISMVALE_VERB_NAME)
#undef PRISMVALE_VERB_NAME
};
// Keyboard codes the key checks take, gamepad codes the buttons have.
inline constexpr int kFirstKey = 0, kLastKey = 255;
inline constexpr int kFirstButton = 32769, kLastButton = 32784;
// More slots than a remapping page can show are no player's bindings.
inline constexpr size_t kMostSlots = 16;

struct BindingFile {
    // Why the file cannot be used at all (then every verb keeps its defaults); empty otherwise.
    std::string unusable;
    // The verbs whose member is missing or damaged (they keep their defaults), and why the
    // first damaged one is.
    int defaulted = 0;
    std::string damage;
    // Per verb: its codes, or nothing when it keeps its defaults.
    std::array<std::optional<std::vector<int>>, kVerbCount> verbs;
};

BindingFile ReadBindingFile(std::string_view text, bool gamepad);

}  // namespace input
