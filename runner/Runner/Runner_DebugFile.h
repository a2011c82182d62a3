#pragma once
// The debug side file beside the game, kept whole for the debugger link.
#include <cstddef>
#include <cstdint>

// The side file's bytes as read; null (size 0) without one.
const uint8_t* LoadGame_DebugFileBytes(size_t* size);
