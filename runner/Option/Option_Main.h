#pragma once
// The options block of the data file ("OPTN"): reading it into g_Options and the switches the
// command line adds.
#include <cstddef>
#include <cstdint>

#include "runner/Base/OptionsBlock.h"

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
