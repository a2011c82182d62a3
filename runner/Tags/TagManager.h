#pragma once
// The asset tag store: one interned copy of every tag text (tags compare by address) and, per
// asset, its list of tags. Filled from the TAGS chunk and changed by the tag built-ins.
#include <cstddef>
#include <cstdint>
#include <vector>

struct TagList {
    int32_t count;
    int32_t capacity;
    const char** tags;
};

// The TAGS chunk. A body of another version or with counts or references outside the data
// file is logged and leaves the store empty; the load goes on whatever this answers.
bool Tags_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize);
void Tags_Free();

// Each text replaced by its interned copy; unknown texts dropped, unless add is set and the
// text is not empty: then a copy is interned. Answers the new count.
int32_t Tags_Intern(const char** tags, int32_t n, bool add);
TagList* Tags_FindAsset(int32_t index, int32_t kind);
bool Tags_AddToAsset(int32_t index, int32_t kind, const char** tags, int32_t n);
bool Tags_RemoveFromAsset(int32_t index, int32_t kind, const char** tags, int32_t n);
bool Tags_ClearAsset(int32_t index, int32_t kind);
bool Tags_AssetHasTags(int32_t index, int32_t kind, const char** tags, int32_t n, bool all);
// Assets carrying any of the tags, each once, in the store's order; kind -1 takes every kind.
std::vector<int32_t> Tags_GetAssetIds(const char** tags, int32_t n, int32_t kind);
// Their names, leaving out assets whose kind has no names.
std::vector<const char*> Tags_GetAssetNames(const char** tags, int32_t n);
