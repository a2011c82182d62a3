#pragma once
// The options block's switches, colours and constants, which areas at every layer read;
// runner/Option loads it from the data file.
#include <cstdint>
#include <string>
#include <vector>

// Bits of OptionsBlock::flags (the new layout's flags word). Bits not named here are stored
// switches that nothing reads.
constexpr uint64_t OPTION_FULLSCREEN = 1ull << 0;
constexpr uint64_t OPTION_AUDIO = 1ull << 2;
constexpr uint64_t OPTION_SHOW_CURSOR = 1ull << 4;
constexpr uint64_t OPTION_ALLOW_FULLSCREEN_TOGGLE = 1ull << 9;
constexpr uint64_t OPTION_FREEZE_ON_LOST_FOCUS = 1ull << 15;
constexpr uint64_t OPTION_ERRORS_FATAL = 1ull << 21;
constexpr uint64_t OPTION_COLLISION_COMPATIBILITY = 1ull << 27;
constexpr uint64_t OPTION_SANDBOX_OFF = 1ull << 28;

struct OptionsBlock {
    uint64_t flags = OPTION_SHOW_CURSOR | OPTION_ALLOW_FULLSCREEN_TOGGLE | (0x1Full << 10) | (1ull << 16) | (1ull << 18);
    int32_t scale = 100;
    // The window colour with alpha 0xFF in the top byte.
    uint32_t windowColour = 0xFFFFFFFF;
    int32_t storedValueA = 0;
    int32_t storedValueB = 0;
    std::string storedText;
    int32_t storedSwitch = 255;
    // From "@@DrawColour"; the draw state starts from it (white when the block names none).
    uint32_t drawColour = 0xFFFFFFFF;
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    // The other constants in block order; a constant without a value has an empty one.
    std::vector<std::string> constantNames;
    std::vector<std::string> constantValues;

    bool Has(uint64_t option) const { return (flags & option) != 0; }
};

extern OptionsBlock g_Options;
