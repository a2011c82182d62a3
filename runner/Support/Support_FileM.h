#pragma once
// Folders, file-name parts, the temporary folder, the command-line arguments and the process
// environment, with their built-ins. The folder operations take resolved paths; the built-ins
// resolve through the sandbox first.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

bool Directory_Exists(const char* path);
// Exists and is neither a folder nor a device (a regular file).
bool File_IsRegular(const char* path);
// Creates the one folder.
bool Directory_Create(const char* path);
// True when the folder exists afterwards; missing parents are made first.
bool Directory_CreateTree(const char* path);
// The folders of a file path: the part before its last "\" (else its last "/"); nothing when
// it has no separator.
void Directory_CreateForFile(const char* path);
// Deletes the folder and everything in it; true when the folder itself went. Links inside are
// removed as links: what they point at is never entered.
bool Directory_DeleteTree(const char* path);
// 0 on success.
int File_Rename(const char* oldPath, const char* newPath);
// Every byte to fd, retrying interrupted writes; false when a write fails.
bool File_WriteAll(int fd, const void* bytes, size_t length);
// Writes path whole or not at all: fill writes into a fresh temporary file beside it, which
// takes the name, with the mode a file made by fopen has, only once fill succeeded and the file
// closed. False otherwise; the temporary is gone then and whatever stood at path is untouched.
bool File_ReplaceWhole(const std::string& path, const std::function<bool(int fd)>& fill);
// Deletes, in the folder and below it (links are not followed), the temporaries File_ReplaceWhole
// left behind when its process died: those whose maker is gone. Answers how many went.
int32_t File_ClearStaleTemporaries(const std::string& folder);

// New memory-manager strings (MEM_FREE them).
// A letter and a colon at the start, else "".
char* Filename_GetDrive(const char* path);
// From the last "." to the end, else "".
char* Filename_GetExt(const char* path);
// After the last "\" or "/", else the whole path.
char* Filename_GetName(const char* path);
char* Support_GetCurrentDirectory();
// TMPDIR, else "/tmp"; made by Support_InitTempDirectory, no trailing separator.
void Support_InitTempDirectory();
char* Support_GetTempDirectory();
// The file the player picks as the game file, or null when cancelled. Without a display there
// is no dialog: the reason is logged and the answer is null, and the runner then stops.
char* Support_ChooseGameFile();

// The command-line arguments that parameter_count and parameter_string read; argument 0 is
// the program. The command-line parser sets them (copies; at most 100 are kept).
void ArgumentList_Set(int count, const char* const* arguments);
int ArgumentList_Count();
// Null outside 0 .. count - 1.
const char* ArgumentList_Get(int index);

// The file library's group registers these runs of its rows in its order: directory_exists to
// directory_destroy; filename_name to environment_get_variable.
void FileM_AddDirectoryRows();
void FileM_AddNameRows();
