#pragma once
// The debug side file beside the game, kept whole for the debugger link: read when the game
// loads, put in use once the game file was read, and the line records and source texts the
// interpreter's entries and the debugger take from it.
#include <cstddef>
#include <cstdint>
#include <string>

// Reads the side file at the path (nothing for an empty path or one that cannot be read); it
// waits there until LoadGame_UseDebugFile or LoadGame_DropDebugFile.
void LoadGame_ReadDebugFile(const std::string& path);
// The side file read last replaces the one in use, and bytecode entries made from now on take
// their line records and source texts from it.
void LoadGame_UseDebugFile();
// The side file read last is freed unused.
void LoadGame_DropDebugFile();
// Forgets the side file in use (part of RunnerFreeGame).
void LoadGame_FreeDebugFile();

// The debug-line record of a code entry from the side file's "DBGI" chunk: a count and that
// many words. Null when there is none or it does not fit the side file.
const uint32_t* Code_GetDebugInfo(int32_t codeIndex);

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
