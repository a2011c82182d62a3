#pragma once
// The data file's language texts (the LANG chunk): entry names, and per language its name,
// region and one text per entry. Kept as read; the texts stay inside the loaded data file.
#include <cstddef>
#include <cstdint>
#include <vector>

struct LanguageRecord {
    const char* name = nullptr;
    const char* region = nullptr;
    std::vector<const char*> texts;  // one per entry, null for a zero reference
};

struct LanguageTable {
    int32_t entryCount = 0;
    int32_t languageCount = 0;
    std::vector<const char*> entryNames;
    std::vector<LanguageRecord> languages;
    // 0 once a table with at least one language and one entry is read, else -1.
    int32_t current = -1;
};

// A body whose counts or references do not fit the chunk and the file is logged and leaves the
// table empty; the load goes on whatever this answers.
bool Language_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize);
// Empties the table: its texts point into the data file being freed.
void Language_Free();
const LanguageTable& Language_Table();
