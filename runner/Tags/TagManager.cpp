/*
 * Holds the tags of assets in one store: a map of known tag texts and a map from asset key to tag
 * list. Tags_Load fills it from the data file, and later calls change it or create an empty one on
 * demand. Query functions first turn the caller's texts into the store's own pointers with
 * Tags_Intern, after which tags are compared by address alone. The store owns run-time copies and
 * tag arrays, while loaded texts stay in the data file, which must therefore outlive it.
 */
#include "runner/Tags/TagManager.h"

#include <cstring>
#include <memory>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Base/DataText.h"
#include "runner/Platform/Console.h"
#include "runner/Function/Asset_Lookup.h"
#include "runner/Platform/RobinHoodMap.h"

using DataFormat::ReadU32;

namespace {

constexpr uint32_t kInitialSlots = 128;

using TagNameMap = RobinHoodMap<const char*, const char*>;
using AssetTagMap = RobinHoodMap<int32_t, TagList>;

struct Store {
    std::unique_ptr<TagNameMap> names = std::make_unique<TagNameMap>(kInitialSlots);
    std::unique_ptr<AssetTagMap> assets = std::make_unique<AssetTagMap>(kInitialSlots);
    // Copies of tags added at run time; loaded tags point into the data file.
    std::vector<std::unique_ptr<char[]>> copies;
    // Tag arrays of the lists (a loaded list gets its own copy too, so all are freed alike).
    std::vector<std::unique_ptr<const char*[]>> arrays;
};
std::unique_ptr<Store> s_store;

// Creates an empty store on first use, so tags work without a loaded chunk and again after
// Tags_Free.
Store& TheStore()
{
    if (!s_store) s_store = std::make_unique<Store>();
    return *s_store;
}

int32_t KeyOf(int32_t index, int32_t kind) { return int32_t(DataFormat::TagAssetKey(kind, index)); }

// The array lives until the store is replaced or freed. A request for 0 still gets one slot.
const char** NewArray(int32_t n)
{
    Store& store = TheStore();
    store.arrays.push_back(std::make_unique<const char*[]>(size_t(n > 0 ? n : 1)));
    return store.arrays.back().get();
}

// Stored arrays are released with the store: growth keeps the old one until then, which only
// costs memory on lists that grow often, as tag lists rarely do.
void Grow(TagList* list, int32_t needed)
{
    if (list->capacity >= needed) return;
    const char** grown = NewArray(needed);
    // A new list has a null array and count 0, so there is nothing to copy from.
    if (list->count) std::memcpy(grown, list->tags, sizeof(const char*) * size_t(list->count));
    list->tags = grown;
    list->capacity = needed;
}

// Compares pointers, not characters: pass only tags that came out of Tags_Intern, or equal text at
// another address is missed.
bool Contains(const TagList& list, const char* tag)
{
    for (int32_t i = 0; i < list.count; ++i)
        if (list.tags[i] == tag) return true;
    return false;
}

// The store must already be s_store, since NewArray puts the arrays into TheStore(). On false it
// may be half filled, and Tags_Load discards it.
bool LoadInto(Store& store, const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    using namespace DataFormat;
    auto damaged = [] {
        g_ReleaseLog->Output("TAGS chunk: damaged, no tags loaded\n");
        return false;
    };
    if (bodySize < TAGS_TAG_LIST) return damaged();
    const uint32_t version = ReadU32(body);
    if (version != TAGS_VERSION) {
        g_ReleaseLog->Output("unknown TAGS_VERSION:%d expected:%d\n", int(version), int(TAGS_VERSION));
        return false;
    }
    const uint32_t tagCount = ReadU32(body + TAGS_TAG_COUNT);
    // Dividing the room left avoids multiplying the count: 0x40000000 * 4 would wrap to 0 in 32
    // bits and pass. The size check above keeps the subtraction from going below zero.
    if (tagCount > (bodySize - TAGS_TAG_LIST) / 4) return damaged();
    for (uint32_t i = 0; i < tagCount; ++i) {
        const char* text = nullptr;
        if (!DataText_At(file, fileSize, ReadU32(body + TAGS_TAG_LIST + 4 * uint64_t(i)), &text)) return damaged();
        if (text) store.names->Insert(text, text);
    }
    const uint64_t assetsAt = TAGS_TAG_LIST + 4 * uint64_t(tagCount);
    if (assetsAt + 4 > bodySize) return damaged();
    const uint32_t assetCount = ReadU32(body + assetsAt);
    if (assetCount > (bodySize - assetsAt - 4) / 4) return damaged();
    for (uint32_t i = 0; i < assetCount; ++i) {
        const uint32_t at = ReadU32(body + assetsAt + 4 + 4 * uint64_t(i));
        // Asset records are addressed from the start of the file, not of the chunk. The sum is
        // made in 64 bits so that a huge offset cannot wrap past the check, and it makes the
        // subtraction for n below valid.
        if (at == 0 || uint64_t(at) + TAG_ASSET_TAG_LIST > fileSize) return damaged();
        const uint32_t n = ReadU32(file + at + TAG_ASSET_TAG_COUNT);
        if (n > (fileSize - at - TAG_ASSET_TAG_LIST) / 4) return damaged();
        TagList list{int32_t(n), int32_t(n), NewArray(int32_t(n))};
        for (uint32_t t = 0; t < n; ++t)
            if (!DataText_At(file, fileSize, ReadU32(file + at + TAG_ASSET_TAG_LIST + 4 * uint64_t(t)), &list.tags[t]))
                return damaged();
        // The key is taken as stored, so it must have the form KeyOf builds for lookups to find
        // the list.
        store.assets->Insert(int32_t(ReadU32(file + at + TAG_ASSET_KEY)), list);
    }
    return true;
}

}  // namespace

bool Tags_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    // Earlier contents go first, which ends the life of every list and copied tag handed out
    // before.
    s_store = std::make_unique<Store>();
    if (LoadInto(*s_store, body, bodySize, file, fileSize)) return true;
    s_store = std::make_unique<Store>();
    return false;
}

void Tags_Free() { s_store.reset(); }

// Rewrites the caller's array in place and closes the gaps, so callers must go on with the
// returned count. With add false, {known, null, unknown, known} becomes two pointers and answers
// 2. Empty texts are never added.
int32_t Tags_Intern(const char** tags, int32_t n, bool add)
{
    Store& store = TheStore();
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char* text = tags[i];
        if (!text) continue;
        if (const char* const* interned = store.names->Find(text)) {
            tags[kept++] = *interned;
        } else if (add && text[0]) {
            const size_t bytes = std::strlen(text) + 1;
            store.copies.push_back(std::make_unique<char[]>(bytes));
            std::memcpy(store.copies.back().get(), text, bytes);
            // Growing the vector moves only the owning pointers, so this address stays valid as
            // key and value.
            const char* copy = store.copies.back().get();
            store.names->Insert(copy, copy);
            tags[kept++] = copy;
        }
    }
    return kept;
}

TagList* Tags_FindAsset(int32_t index, int32_t kind) { return TheStore().assets->Find(KeyOf(index, kind)); }

bool Tags_AddToAsset(int32_t index, int32_t kind, const char** tags, int32_t n)
{
    if (index < 0) return false;
    TagList* list = Tags_FindAsset(index, kind);
    if (!list) {
        TheStore().assets->Insert(KeyOf(index, kind), TagList{0, 0, nullptr});
        // Insert was given a temporary, so the list to be changed has to be fetched from the map.
        list = Tags_FindAsset(index, kind);
    }
    n = Tags_Intern(tags, n, true);
    // Makes room for the case that every tag is new: 2 present and 3 given ask for 5 slots. The
    // loop can then append without a check.
    Grow(list, list->count + n);
    const int32_t before = list->count;
    // Contains also sees tags appended in this loop, so a tag given twice is added once.
    for (int32_t i = 0; i < n; ++i)
        if (!Contains(*list, tags[i])) list->tags[list->count++] = tags[i];
    return list->count > before;
}

bool Tags_RemoveFromAsset(int32_t index, int32_t kind, const char** tags, int32_t n)
{
    if (index < 0) return false;
    TagList* list = Tags_FindAsset(index, kind);
    if (!list) return false;
    n = Tags_Intern(tags, n, false);
    bool removed = false;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t t = 0; t < list->count; ++t)
            if (list->tags[t] == tags[i]) {
                // The last tag fills the gap, so order is not kept: removing a from {a, b, c}
                // leaves {c, b}.
                list->tags[t] = list->tags[--list->count];
                removed = true;
                break;
            }
    return removed;
}

bool Tags_ClearAsset(int32_t index, int32_t kind)
{
    if (index < 0) return false;
    TagList* list = Tags_FindAsset(index, kind);
    if (!list) return false;
    // The entry and its array remain, and later additions reuse the capacity.
    list->count = 0;
    return true;
}

bool Tags_AssetHasTags(int32_t index, int32_t kind, const char** tags, int32_t n, bool all)
{
    const TagList* list = Tags_FindAsset(index, kind);
    if (!list) return false;
    n = Tags_Intern(tags, n, false);
    // With all set, the first missing tag answers false; otherwise the first one found answers
    // true. If no tag decides, the answer is the value of all.
    for (int32_t i = 0; i < n; ++i)
        if (Contains(*list, tags[i]) != all) return !all;
    return all;
}

namespace {

// Calls found(key) once for each asset carrying any of the (interned) query tags.
template <class F>
void ForEachTagged(const char** tags, int32_t n, F found)
{
    for (auto& element : *TheStore().assets)
        for (int32_t i = 0; i < n; ++i)
            if (Contains(element.value, tags[i])) {
                found(element.key);
                break;
            }
}

}  // namespace

std::vector<int32_t> Tags_GetAssetIds(const char** tags, int32_t n, int32_t kind)
{
    std::vector<int32_t> ids;
    n = Tags_Intern(tags, n, false);
    ForEachTagged(tags, n, [&](int32_t key) {
        // The top 8 bits of a key hold the kind and the low 24 the index: 0x02000005 is kind 2,
        // index 5. Shifting as unsigned keeps kinds from 128 up positive. Kind -1 accepts every
        // kind.
        if (kind == -1 || (uint32_t(key) >> 24) == (uint32_t(kind) & 0xFFu)) ids.push_back(key & 0xFFFFFF);
    });
    return ids;
}

std::vector<const char*> Tags_GetAssetNames(const char** tags, int32_t n)
{
    std::vector<const char*> names;
    n = Tags_Intern(tags, n, false);
    ForEachTagged(tags, n, [&](int32_t key) {
        // Assets for which no name is found are left out, so the result can be shorter than that
        // of Tags_GetAssetIds.
        if (const char* name = Asset_GetName(key & 0xFFFFFF, int32_t(uint32_t(key) >> 24))) names.push_back(name);
    });
    return names;
}
