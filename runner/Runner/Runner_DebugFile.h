#pragma once
// The debug side file beside the game, kept whole for the debugger link.
#include <cstddef>
#include <cstdint>

// The side file's bytes as read; null (size 0) without one.
const uint8_t* LoadGame_DebugFileBytes(size_t* size);
// The side file's source text of a code entry as its offset in the side file (the code's
// source index); 0 when it has none.
uint32_t LoadGame_DebugSourceIndex(int32_t codeIndex);
// The zero-terminated text at that offset of the side file; null for 0 or an offset that names
// no text ending inside the file.
const char* LoadGame_DebugText(uint32_t offset);
// An instance's name in the side file's instance table; null when it has none.
const char* LoadGame_DebugInstanceName(int32_t id);
// Changes whenever the side file is replaced or freed: what was kept by its texts' addresses
// is stale then.
uint32_t LoadGame_DebugFileGeneration();
