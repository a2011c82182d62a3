/*
 * Keeps linked lists of allowed paths and answers whether a given path falls under one of their
 * entries. Whitelist_Add and AnyMatch both pass the path through Path_GetFullPath, so stored and
 * queried paths are compared in the same form. The two queries share AnyMatch and differ only in
 * whether file entries count. Each node and its path copy belong to the list until
 * Whitelist_Clear.
 */
#include "runner/Support/Whitelist.h"

#include <cstring>
#include <string>

#include "runner/Platform/FullPath.h"
#include "runner/Platform/MemoryManager.h"

FileAllowList g_ReadAllowList;
FileAllowList g_WriteAllowList;

namespace {
// Bytes outside A to Z pass unchanged, so the result does not depend on the locale.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

bool Matches(const AllowListEntry* entry, const std::string& full, bool directoriesOnly)
{
    if (entry->directory) return Path_HasRoot(full, entry->path);
    return !directoriesOnly && EqualIgnoringAsciiCase(full, entry->path);
}

bool AnyMatch(const FileAllowList* list, const char* path, bool directoriesOnly)
{
    if (!list || !path || !*path) return false;
    const std::string full = Path_GetFullPath(path);
    for (const AllowListEntry* e = list->head; e; e = e->next) {
        if (Matches(e, full, directoriesOnly)) return true;
    }
    return false;
}
}  // namespace

const char* Whitelist_Add(FileAllowList* list, const char* path, bool directory)
{
    if (!list || !path || !*path) return nullptr;
    const std::string full = Path_GetFullPath(path);
    auto* entry = static_cast<AllowListEntry*>(MEM_ALLOC(sizeof(AllowListEntry)));
    char* copy = static_cast<char*>(MEM_ALLOC(full.size() + 1));
    if (!entry || !copy) {
        MEM_FREE(entry);
        MEM_FREE(copy);
        return nullptr;
    }
    std::memcpy(copy, full.c_str(), full.size() + 1);
    entry->path = copy;
    entry->directory = directory ? 1 : 0;
    // Duplicates are not looked for: adding a path twice makes two entries.
    entry->next = list->head;
    list->head = entry;
    return copy;
}

bool Whitelist_HasDirectory(const FileAllowList* list, const char* path) { return AnyMatch(list, path, true); }

bool Whitelist_Contains(const FileAllowList* list, const char* path) { return AnyMatch(list, path, false); }

void Whitelist_Clear(FileAllowList* list)
{
    if (!list) return;
    while (AllowListEntry* e = list->head) {
        // The head moves on first, because e->next cannot be read once e is freed.
        list->head = e->next;
        MEM_FREE(e->path);
        MEM_FREE(e);
    }
}
