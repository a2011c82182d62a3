#pragma once
// The two allow-lists that open places outside the sandbox's roots: file dialogs, extensions
// and the workshop glue put paths on them. Entries are never removed while the game runs.
#include <cstdint>

struct AllowListEntry {
    AllowListEntry* next;
    char* path;         // canonical full path, memory-manager copy
    uint8_t directory;  // 1: a folder and everything below it; 0: one file
};

// Newest entry first.
struct FileAllowList {
    AllowListEntry* head = nullptr;
};

// Consulted when a game file is resolved for reading / into the save area.
extern FileAllowList g_ReadAllowList;
extern FileAllowList g_WriteAllowList;

// Adds the canonical form of the path (relative names join the current folder, ".." folds)
// and answers that copy; null for a null or empty path.
const char* Whitelist_Add(FileAllowList* list, const char* path, bool directory);
// A folder entry holds the path when the path is the folder or lies below it, compared with
// case significant and ending at a separator, so "/a/dir" does not hold "/a/directory/x".
bool Whitelist_HasDirectory(const FileAllowList* list, const char* path);
// A folder entry as above, or a file entry equal to the path when ASCII letter case is
// ignored. The path is made canonical first, so "/allowed/../x" is not below "/allowed".
bool Whitelist_Contains(const FileAllowList* list, const char* path);

// Empties the list. Only tests call it.
void Whitelist_Clear(FileAllowList* list);
