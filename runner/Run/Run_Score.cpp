/*
 * Keeps the high-score table in memory and stores it in a save file. HighScore_Add puts an entry
 * in its place, highest value first, and marks the table as changed; HighScore_Save writes only if
 * that mark is set. The table owns its names as heap copies. The file holds a tag and the total
 * length, then for each entry the name's length, the padded name and the value, with numbers
 * written low byte first.
 */
#include "runner/Run/Run_Score.h"

#include <cstring>
#include <vector>

#include "runner/Base/DataReader.h"
#include "runner/Code/RefString.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/LoadSave.h"

using DataFormat::ReadU32;

namespace {
constexpr const char* kFileName = "hiscore.dat";
constexpr const char* kNobody = "<nobody>";
constexpr uint32_t kMaxNameLength = 256;

// Plain data, constant-initialised: the engine's start-up fills the table before main and
// frees its names at exit.
struct Entry {
    char* name;  // owned; null for an entry without name
    int32_t value;
};

constinit Entry s_table[HIGHSCORE_COUNT] = {};
constinit bool s_dirty = false;
constinit int32_t s_lastAdded = -1;

// Takes ownership of the new name and frees the old one, so it must not be given the entry's
// current name.
void SetName(Entry& e, char* name)
{
    MEM_FREE(e.name);
    e.name = name;
}

char* CopyName(const uint8_t* bytes, uint32_t length)
{
    char* name = static_cast<char*>(MEM_ALLOC_NOCLEAR(size_t(length) + 1));
    std::memcpy(name, bytes, length);
    name[length] = '\0';
    return name;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

void HighScore_Clear()
{
    for (Entry& e : s_table) {
        SetName(e, String_Duplicate(kNobody));
        e.value = 0;
    }
    // Clearing alone does not count as a change, so the next save leaves the file untouched.
    s_dirty = false;
}

void HighScore_Free()
{
    for (Entry& e : s_table) {
        SetName(e, nullptr);
        e.value = 0;
    }
}

// A tie goes below the older entries: with 90, 70, 70, 50 at the top, a new 70 takes index 3. A
// value that beats no entry is dropped, and s_lastAdded keeps its earlier index.
void HighScore_Add(const char* name, int32_t value)
{
    int32_t place = 0;
    while (place < HIGHSCORE_COUNT && s_table[place].value >= value) ++place;
    if (place == HIGHSCORE_COUNT) return;
    MEM_FREE(s_table[HIGHSCORE_COUNT - 1].name);
    // The last name is freed first because the shift overwrites it. The name at place is then
    // replaced without a free, since the entry below owns it now.
    for (int32_t i = HIGHSCORE_COUNT - 1; i > place; --i) s_table[i] = s_table[i - 1];
    s_table[place].name = String_Duplicate(name);
    s_table[place].value = value;
    s_lastAdded = place;
    s_dirty = true;
}

const char* HighScore_GetName(int32_t index)
{
    return index >= 0 && index < HIGHSCORE_COUNT ? s_table[index].name : nullptr;
}

int32_t HighScore_GetValue(int32_t index)
{
    return index >= 0 && index < HIGHSCORE_COUNT ? s_table[index].value : 0;
}

int32_t HighScore_LastAdded() { return s_lastAdded; }

bool HighScore_IsDirty() { return s_dirty; }

void HighScore_Save()
{
    if (!s_dirty) return;
    s_dirty = false;
    std::vector<uint8_t> out;
    out.insert(out.end(), {'H', 'I', 'S', 'C'});
    // Holds the place of the total length, which is filled in once all entries are written.
    PutU32(out, 0);
    for (const Entry& e : s_table) {
        const uint32_t n = e.name ? static_cast<uint32_t>(std::strlen(e.name)) : 0;
        PutU32(out, n);
        out.insert(out.end(), e.name, e.name + n);
        // Pads to a multiple of 4: a name of 5 bytes gets 3 more, one of 8 gets none.
        for (uint32_t pad = (4 - n % 4) % 4; pad > 0; --pad) out.push_back(0xF0);
        PutU32(out, n ? static_cast<uint32_t>(e.value) : 0);
    }
    const uint32_t length = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    LoadSave_WriteSaveFile(kFileName, out.data(), out.size());
}

void HighScore_Load()
{
    s_dirty = false;
    size_t size = 0;
    char* bytes = LoadSave_ReadSaveFile(kFileName, &size);
    if (!bytes) return;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes);
    if (size >= 8 && std::memcmp(data, "HISC", 4) == 0 && size >= ReadU32(data + 4)) {
        size_t at = 8;
        for (Entry& e : s_table) {
            if (at + 4 > size) break;
            const uint32_t n = ReadU32(data + at);
            const size_t padded = n + (4 - n % 4) % 4;
            // Checked before anything is read or replaced. Loading stops at the first entry that
            // does not fit; those before it stay loaded and the rest keep their old contents.
            if (n > kMaxNameLength || at + 4 + padded + 4 > size) break;
            at += 4;
            SetName(e, n != 0 ? CopyName(data + at, n) : nullptr);
            at += padded;
            e.value = static_cast<int32_t>(ReadU32(data + at));
            at += 4;
        }
    }
    MEM_FREE(bytes);
}
