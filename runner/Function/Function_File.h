#pragma once
// The file library: numbered text and binary file handles, file-level built-ins, file search,
// the HTTP, archive and table rows, and the registration of the whole group.
#include <cstdint>
#include <string>
#include <vector>

// Empties both handle tables, then registers the 64 file-library built-ins in their order.
void InitFileFunctions();
// The game's end: every file still open is closed as its close built-in does, so what a script
// wrote reaches the disk: binary and text handles, and the current INI.
void File_CloseAll();

// The Windows-style wildcard test ("*" any run, "?" one character), ASCII letters matched
// without regard to case as the file system lookups do.
bool File_WildcardMatch(const char* pattern, const char* name);
// The attribute bits of a path (read-only 1, hidden 2, directory 16); -1 when it is missing.
int32_t File_Attributes(const char* path);
