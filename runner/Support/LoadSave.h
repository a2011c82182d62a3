#pragma once
// The file sandbox. Every name the game hands over is resolved on one of two sides before the
// system sees it: reads map into the program folder (the data file's folder), writes into the
// save area. Names outside every root are refused unless an allow-list holds them or the
// options block turned the sandbox off. Below a root a name that does not exist as spelled is
// matched without regard to ASCII letter case, one path step at a time.
#include <cstddef>
#include <cstdio>
#include <string>

// The game data file. The command-line parser and the data-file loader set it; its full path
// is kept. Null or empty forgets it.
void Runner_SetGameFile(const char* path);
std::string Runner_GetGameFile();
// The program folder: the data file's folder with a trailing "/"; "" while no game file is set.
std::string Runner_GetGameDir();
// The save area as a full path with a trailing "/" (see SaveArea_GetPath).
std::string Runner_GetSavePrePend();
// A further write root for a game started by another program; null or empty unsets it.
void Runner_SetParentWorkingDirectory(const char* path);

// Bit 28 of the options flags: while set, names outside every root are allowed on both sides.
void LoadSave_SetSandboxDisabled(bool disabled);
bool LoadSave_IsSandboxDisabled();

// Both answer 0, or -1 for a null name (the save side also for an empty one); the destination
// is then empty. An empty destination with 0 means refused; so does a resolved path that does
// not fit the capacity. Only the save side logs a refusal. A save-side path that leads out of
// the save area through a symbolic link is refused.
int LoadSave_ResolveBundlePath(char* destination, size_t capacity, const char* name);
int LoadSave_ResolveSavePath(char* destination, size_t capacity, const char* name);

// The whole file as a new memory-manager copy with a zero byte after it (MEM_FREE it); null
// when it cannot be opened as a file, and *size is then left alone.
char* LoadSave_ReadWholeFile(const char* path, size_t* size);
char* LoadSave_ReadBundleFile(const char* name, size_t* size);
char* LoadSave_ReadSaveFile(const char* name, size_t* size);
// Where the game's reads find a file: the save area's copy, else the program folder's.
char* LoadSave_ReadGameFile(const char* name, size_t* size);
// Creates the missing folders of the resolved path first.
bool LoadSave_WriteSaveFile(const char* name, const void* bytes, size_t length);
bool LoadSave_SaveFileExists(const char* name);
// The read-side test: the name resolved into the program folder opens for reading.
bool LoadSave_FileExists(const char* name);
// True when the resolved path opens as a file for binary reading (a folder does not).
bool LoadSave_CanOpenForReading(const char* path);
bool LoadSave_DeleteSaveFile(const char* name);
// No resolution: the path is opened as given. "t" in the mode is accepted and ignored.
FILE* LoadSave_OpenFile(const char* path, const char* mode);
