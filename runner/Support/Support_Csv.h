#pragma once
#include <cstddef>
#include <cstdint>

// Reads a CSV file (the save area first, then the program folder) into a new grid of
// first-line columns by non-empty lines, every cell a string; -1 when the file is missing or
// empty.
int32_t Csv_LoadToGrid(const char* name);
// The same over text in memory.
int32_t Csv_LoadTextToGrid(const char* text, size_t length);
