/*
 * Reads the LANG chunk into one static table that callers see by const reference. A load empties
 * the table, checks both counts against the chunk size, then resolves each 32-bit reference
 * against the whole file, and empties the table again on failure.
 */
#include "runner/Language/Language_Manager.h"

#include <cstring>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Base/DataText.h"
#include "runner/Platform/Console.h"

using DataFormat::ReadU32;

namespace {

LanguageTable s_table;

bool Damaged()
{
    g_ReleaseLog->Output("LANG chunk: damaged, no languages loaded\n");
    return false;
}

bool LoadInto(LanguageTable& table, const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    using namespace DataFormat;
    // The first word is not read.
    if (bodySize < LANG_ENTRY_NAMES) return Damaged();
    const int32_t languages = int32_t(ReadU32(body + LANG_LANGUAGE_COUNT));
    const int32_t entries = int32_t(ReadU32(body + LANG_ENTRY_COUNT));
    // A count above 0x7FFFFFFF turns negative in the cast and also ends here, as an empty table
    // rather than damage.
    if (languages < 1 || entries < 1) return true;
    // Both tables must fit the body before anything is made for them.
    const uint64_t room = (bodySize - LANG_ENTRY_NAMES) / 4;
    if (uint64_t(entries) > room) return Damaged();
    // With room 100 and 10 entries, 90 words remain for records of 10 texts plus LANGUAGE_TEXTS /
    // 4 leading words; the check above keeps the subtraction from wrapping.
    if (uint64_t(languages) > (room - uint64_t(entries)) / (uint64_t(entries) + LANGUAGE_TEXTS / 4)) return Damaged();

    auto text = [&](uint64_t at, const char** out) { return DataText_At(file, fileSize, ReadU32(body + at), out); };
    table.entryNames.resize(size_t(entries));
    for (int32_t i = 0; i < entries; ++i)
        if (!text(LANG_ENTRY_NAMES + uint64_t(i) * 4, &table.entryNames[size_t(i)])) return Damaged();
    table.languages.resize(size_t(languages));
    for (int32_t l = 0; l < languages; ++l) {
        LanguageRecord& language = table.languages[size_t(l)];
        const uint64_t at = LanguageAt(uint64_t(entries), uint64_t(l));
        if (!text(at + LANGUAGE_NAME, &language.name) || !text(at + LANGUAGE_REGION, &language.region))
            return Damaged();
        language.texts.resize(size_t(entries));
        for (int32_t i = 0; i < entries; ++i)
            if (!text(at + LANGUAGE_TEXTS + uint64_t(i) * 4, &language.texts[size_t(i)])) return Damaged();
    }
    table.entryCount = entries;
    table.languageCount = languages;
    table.current = 0;
    return true;
}

}  // namespace

bool Language_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    Language_Free();
    if (LoadInto(s_table, body, bodySize, file, fileSize)) return true;
    // A failure midway leaves names and records partly filled, so they are dropped.
    Language_Free();
    return false;
}

void Language_Free() { s_table = LanguageTable{}; }

// The reference stays valid across loads, but pointers taken from the table do not outlast
// Language_Free.
const LanguageTable& Language_Table() { return s_table; }
