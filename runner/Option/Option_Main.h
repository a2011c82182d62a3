#pragma once
// The options block of the data file ("OPTN"): the game's switches, window and draw colours
// and named constants, kept in one record that the graphics, input, audio and runner code
// read.
#include <cstddef>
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

// "-inawindow": full screen stays off whatever the block says. The command-line parser sets
// it; Options_Reset leaves it alone.
void Options_SetInAWindow(bool on);

// Every switch and value to its default; no constants; the sandbox on.
void Options_Reset();
// The chunk body; text offsets count from the start of the data file (dataFile, of
// dataFileSize bytes), and an offset outside it, or a text without its terminator there,
// counts as none. headerFormat is the data file header's format number. False for a new-layout
// block whose version is not 2, and for a body too short for its layout or its constant count
// (nothing is changed then).
bool Options_Load(const uint8_t* body, size_t size, const uint8_t* dataFile, size_t dataFileSize, int32_t headerFormat);
