// The sprite table: slots by index, names owned here, and the name map over them. Slots are
// never recycled; a deleted slot stays empty.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/RobinHoodMap.h"
#include "runner/Base/GameHeader.h"
#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_Instance.h"

using DataFormat::ReadU32;

namespace {

// s_sprites and s_names run in parallel: slot i of s_names owns the text that sprite i's name
// points to, so both must grow, shrink and clear together.
std::vector<std::unique_ptr<CSprite>> s_sprites;
std::vector<std::unique_ptr<char[]>> s_names;
// Keys point into s_names. Made by the engine globals, so constant-initialised.
constinit std::unique_ptr<RobinHoodMap<const char*, int32_t>> s_nameMap;
constexpr uint32_t kNameMapRoom = 128;

// Made on the first call, so whatever changes the map goes through here. Sprite_Find and
// Sprite_NameMapRoom look at s_nameMap directly and never create it.
RobinHoodMap<const char*, int32_t>& NameMap()
{
    if (!s_nameMap) s_nameMap = std::make_unique<RobinHoodMap<const char*, int32_t>>(kNameMapRoom);
    return *s_nameMap;
}

// The text need not end in a zero byte; one is added. A length of 0 gives an empty string, not
// null.
std::unique_ptr<char[]> CopyName(const char* text, size_t length)
{
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), text, length);
    copy[length] = '\0';
    return copy;
}

void SetSlot(int32_t i, std::unique_ptr<CSprite> sprite, std::unique_ptr<char[]> name)
{
    // The old key goes first, because it points into the buffer that the next line frees.
    if (s_names[size_t(i)]) NameMap().Remove(s_names[size_t(i)].get());
    s_names[size_t(i)] = std::move(name);
    s_sprites[size_t(i)] = std::move(sprite);
    // Sprite_Delete and Sprite_DropLast pass null for both parts, which leaves the slot empty and
    // adds no key.
    if (CSprite* s = s_sprites[size_t(i)].get()) {
        s->index = i;
        s->name = s_names[size_t(i)].get();
        if (s->name) NameMap().Insert(s->name, i);
    }
}

void ClearTable()
{
    s_sprites.clear();
    s_names.clear();
    NameMap().Clear();
}

}  // namespace

void Sprite_MakeNameMap() { NameMap(); }
uint32_t Sprite_NameMapRoom() { return s_nameMap ? s_nameMap->Size() : 0; }

// An index out of range and an emptied slot both give null, so callers need a single test.
CSprite* Sprite_Get(int32_t index)
{
    return index >= 0 && size_t(index) < s_sprites.size() ? s_sprites[size_t(index)].get() : nullptr;
}

bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }

int32_t Sprite_Find(const char* name)
{
    if (!name || !s_nameMap) return -1;
    const int32_t* found = s_nameMap->Find(name);
    return found ? *found : -1;
}

// The text of a live sprite belongs to s_names and dies when its slot is emptied or renamed.
const char* Sprite_GetName(int32_t index)
{
    const CSprite* sprite = Sprite_Get(index);
    return sprite && sprite->name ? sprite->name : "<undefined>";
}

bool Sprite_Delete(int32_t index)
{
    if (!Sprite_Get(index)) return false;
    SetSlot(index, nullptr, nullptr);
    return true;
}

int32_t Sprite_CountLive()
{
    int32_t live = 0;
    for (const auto& s : s_sprites) live += s ? 1 : 0;
    return live;
}

// Empty slots count here but not in Sprite_CountLive: five slots with two deleted give 5 and 3.
int32_t Sprite_Count() { return int32_t(s_sprites.size()); }

int32_t Sprite_CreateEmpty()
{
    const int32_t index = int32_t(s_sprites.size());
    s_sprites.emplace_back();
    s_names.emplace_back();
    char name[256];
    std::snprintf(name, sizeof name, "__newsprite%d", index);
    SetSlot(index, std::make_unique<CSprite>(), CopyName(name, std::strlen(name)));
    // Clear runs on a record that SetSlot has already labelled, so the index and name are written
    // again after it.
    s_sprites.back()->Clear();
    s_sprites.back()->index = index;
    s_sprites.back()->name = s_names.back().get();
    return index;
}

// The next Sprite_CreateEmpty hands out the dropped index again, since it takes the table's size
// as its index.
void Sprite_DropLast()
{
    if (s_sprites.empty()) return;
    SetSlot(int32_t(s_sprites.size() - 1), nullptr, nullptr);
    s_sprites.pop_back();
    s_names.pop_back();
}

// Refills an emptied slot but never extends the table. The new record gets no index or name here;
// Sprite_Rebind sets them.
CSprite* Sprite_EnsureSlot(int32_t index)
{
    if (index < 0 || size_t(index) >= s_sprites.size()) return nullptr;
    if (!s_sprites[size_t(index)]) s_sprites[size_t(index)] = std::make_unique<CSprite>();
    return s_sprites[size_t(index)].get();
}

void Sprite_Rebind(int32_t index)
{
    CSprite* s = Sprite_Get(index);
    if (!s) return;
    s->index = index;
    s->name = s_names[size_t(index)].get();
    if (s->name) NameMap().Insert(s->name, index);
}

void Sprite_Init()
{
    ClearTable();
    Skeleton_InstallHooks();
    Sprite_InstallInstanceHooks();
}

// The body is a count followed by that many offsets from the start of the file. A failure part way
// empties the whole table, so no half-loaded set remains.
bool Sprite_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    ClearTable();
    if (bodySize < 4) {
        LoadGame_Fail("SPRT chunk: too short for its count\n");
        return false;
    }
    const uint32_t count = ReadU32(body);
    // Dividing the room avoids the overflow that count * 4 could have: a 20-byte body holds at
    // most (20 - 4) / 4 = 4 offsets.
    if (count > (bodySize - 4) / 4) {
        LoadGame_Fail("SPRT chunk: %u sprites do not fit in the chunk\n", count);
        return false;
    }
    s_sprites.resize(count);
    s_names.resize(count);
    const size_t chunkEnd = size_t(body - file) + bodySize;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(body + 4 + size_t(i) * 4);
        // A zero offset leaves its slot empty, so later sprites keep their numbers.
        if (at == 0) continue;
        auto sprite = std::make_unique<CSprite>();
        if (!sprite->LoadFromRecord(file, fileSize, at, chunkEnd)) {
            LoadGame_Fail("SPRT chunk: sprite %u is damaged\n", i);
            ClearTable();
            return false;
        }
        const uint32_t nameAt = ReadU32(file + at);
        if (nameAt == 0 || nameAt >= fileSize) {
            LoadGame_Fail("SPRT chunk: the name of sprite %u lies outside the data file\n", i);
            ClearTable();
            return false;
        }
        const char* text = reinterpret_cast<const char*>(file + nameAt);
        // The search stops at the end of the file, so a name without a terminator is refused
        // rather than read past.
        const void* end = std::memchr(text, 0, fileSize - nameAt);
        if (!end) {
            LoadGame_Fail("SPRT chunk: the name of sprite %u runs past the data file\n", i);
            ClearTable();
            return false;
        }
        SetSlot(int32_t(i), std::move(sprite), CopyName(text, size_t(static_cast<const char*>(end) - text)));
    }
    return true;
}

void Sprite_InitTextures()
{
    for (auto& s : s_sprites)
        if (s) {
            s->CreateTextures();
            s->CreateEntries();
        }
}

void Sprite_FreeAll()
{
    // Textures go while the records still exist; ClearTable destroys the records.
    for (auto& s : s_sprites)
        if (s) s->FreeTextures();
    ClearTable();
}

float Sprite_WrapFrame(float value, float count)
{
    if (count <= 0) return value;
    const double c = count;
    // fmod keeps the sign of its first argument, so adding the count and reducing again lifts
    // negatives: -1 of 4 frames becomes 3, and 5.5 becomes 1.5.
    return float(std::fmod(std::fmod(double(value), c) + c, c));
}
