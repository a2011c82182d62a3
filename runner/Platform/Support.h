#pragma once
// Environment variables, file-name parts and the byte order of the machine.

// The variable's value as a new memory-manager string (MEM_FREE it), or null when it is unset.
char* Support_GetEnvironmentVariable(const char* name);

// A new memory-manager string with the path up to its last '/' or '\', the separator kept when
// keepSeparator is set; empty when the path has no separator.
char* Filename_GetDirectory(const char* path, bool keepSeparator);

bool Platform_IsBigEndian();
