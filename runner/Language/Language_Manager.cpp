#include "runner/Language/Language_Manager.h"

#include <cstring>

#include "runner/Base/DataText.h"
#include "runner/Platform/Console.h"

namespace {

LanguageTable s_table;

uint32_t U32(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

bool Damaged()
{
    g_ReleaseLog->Output("LANG chunk: damaged, no languages loaded\n");
    return false;
}

bool LoadInto(LanguageTable& table, const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    // The first word is not read.
    if (bodySize < 12) return Damaged();
    const int32_t languages = int32_t(U32(body + 4));
    const int32_t entries = int32_t(U32(body + 8));
    if (languages < 1 || entries < 1) return true;
    // Both tables must fit the body before anything is made for them.
    const uint64_t room = (bodySize - 12) / 4;
    if (uint64_t(entries) > room) return Damaged();
    if (uint64_t(languages) > (room - uint64_t(entries)) / (uint64_t(entries) + 2)) return Damaged();

    const uint8_t* at = body + 12;
    auto text = [&](const char** out) {
        const bool fits = DataText_At(file, fileSize, U32(at), out);
        at += 4;
        return fits;
    };
    table.entryNames.resize(size_t(entries));
    for (const char*& name : table.entryNames)
        if (!text(&name)) return Damaged();
    table.languages.resize(size_t(languages));
    for (LanguageRecord& language : table.languages) {
        if (!text(&language.name) || !text(&language.region)) return Damaged();
        language.texts.resize(size_t(entries));
        for (const char*& t : language.texts)
            if (!text(&t)) return Damaged();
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
    Language_Free();
    return false;
}

void Language_Free() { s_table = LanguageTable{}; }

const LanguageTable& Language_Table() { return s_table; }
