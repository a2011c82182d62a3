#include "runner/Support/Support_FileM.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dialogs/Dialogs.h"
#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/IO/LoadSave.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/FullPath.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Support.h"
#include "runner/Script/ScriptError.h"

namespace {
constexpr size_t kDirectoryPathCapacity = 1024;
constexpr int kMaxArguments = 100;

std::string s_tempDirectory;
bool s_tempDirectoryMade = false;
std::vector<std::string> s_arguments;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char* CopyText(const std::string& text)
{
    char* copy = static_cast<char*>(MEM_ALLOC(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

std::string TakeText(char* text)
{
    std::string s = text ? text : "";
    MEM_FREE(text);
    return s;
}

void SetResultText(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }

std::string ResolveSave(const char* name)
{
    char path[kDirectoryPathCapacity];
    LoadSave_ResolveSavePath(path, sizeof path, name);
    return path;
}

std::string ResolveBundle(const char* name)
{
    char path[kDirectoryPathCapacity];
    LoadSave_ResolveBundlePath(path, sizeof path, name);
    return path;
}

// A bare file name stands for the file where it exists: the save area first, then the
// program folder; "" when it is in neither.
std::string ResolveExisting(const char* name)
{
    if (LoadSave_SaveFileExists(name)) return ResolveSave(name);
    if (LoadSave_FileExists(name)) return ResolveBundle(name);
    return "";
}

// The path argument of filename_dir and filename_path: a string value without text is
// reported by name.
const char* PathArgument(RValue* args, const char* builtin)
{
    if (RValue_GetKind(&args[0]) == KIND_STRING && !RValue_StringText(&args[0])) {
        VM_Error("null string passed to %s", builtin);
        return nullptr;
    }
    return Arg_GetString(args, 0);
}

bool DeleteEntry(const std::string& path);

bool DeleteContents(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool ok = true;
    while (const dirent* entry = readdir(dir)) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
        if (!DeleteEntry(folder + "/" + entry->d_name)) {
            ok = false;
            break;
        }
    }
    closedir(dir);
    return ok;
}

bool DeleteEntry(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return DeleteContents(path) && rmdir(path.c_str()) == 0;
    return unlink(path.c_str()) == 0;
}
}  // namespace

bool Directory_Exists(const char* path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool File_IsRegular(const char* path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool Directory_Create(const char* path)
{
    return path && *path && mkdir(path, 0777) == 0;
}

bool Directory_CreateTree(const char* path)
{
    if (!path || !*path) return false;
    std::string folder = path;
    while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
    if (folder == "/" || Directory_Exists(folder.c_str())) return true;
    std::string parent = TakeText(Filename_GetDirectory(folder.c_str(), false));
    if (parent.empty() && IsSeparator(folder[0])) parent = "/";
    if (!parent.empty() && parent != folder && !Directory_CreateTree(parent.c_str())) return false;
    // Another process may have made it in the meantime.
    return Directory_Create(folder.c_str()) || (errno == EEXIST && Directory_Exists(folder.c_str()));
}

void Directory_CreateForFile(const char* path)
{
    if (!path) return;
    const char* cut = std::strrchr(path, '\\');
    if (!cut) cut = std::strrchr(path, '/');
    if (!cut) return;
    const std::string folder(path, size_t(cut - path));
    Directory_CreateTree(folder.empty() ? "/" : folder.c_str());
}

bool Directory_DeleteTree(const char* path)
{
    if (!path || !*path) return false;
    std::string folder = path;
    while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return DeleteEntry(folder);
}

int File_Rename(const char* oldPath, const char* newPath)
{
    if (!oldPath || !newPath) return -1;
    return std::rename(oldPath, newPath);
}

char* Filename_GetDrive(const char* path)
{
    if (path && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':')
        return CopyText(std::string(path, 2));
    return CopyText("");
}

char* Filename_GetExt(const char* path)
{
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    return CopyText(dot ? dot : "");
}

char* Filename_GetName(const char* path)
{
    if (!path) return CopyText("");
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (IsSeparator(*p)) name = p + 1;
    }
    return CopyText(name);
}

char* Support_GetCurrentDirectory() { return CopyText(Path_GetCurrentDirectory()); }

void Support_InitTempDirectory()
{
    const char* tmp = std::getenv("TMPDIR");
    s_tempDirectory = (tmp && *tmp) ? tmp : "/tmp";
    s_tempDirectoryMade = true;
}

char* Support_GetTempDirectory()
{
    if (!s_tempDirectoryMade) Support_InitTempDirectory();
    return CopyText(s_tempDirectory);
}

char* Support_ChooseGameFile()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) {
        g_ReleaseLog->Output("No game file found, and no display to choose one on\n");
        return nullptr;
    }
    std::string chosen;
    if (!dialogs::OpenFileDialog("All Files (*.*)|*.*", "", "", "", &chosen) || chosen.empty()) return nullptr;
    return CopyText(chosen);
}

void Support_FileInit() {}

void ArgumentList_Set(int count, const char* const* arguments)
{
    s_arguments.clear();
    for (int i = 0; i < count && i < kMaxArguments && arguments; ++i) s_arguments.emplace_back(arguments[i] ? arguments[i] : "");
}

int ArgumentList_Count() { return int(s_arguments.size()); }

const char* ArgumentList_Get(int index)
{
    if (index < 0 || index >= int(s_arguments.size())) return nullptr;
    return s_arguments[size_t(index)].c_str();
}

void F_DirectoryExists(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    const bool exists = Directory_Exists(ResolveSave(name).c_str()) || Directory_Exists(ResolveBundle(name).c_str());
    *result = RValue_Bool(exists);
}

void F_DirectoryCreate(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string path = ResolveSave(Arg_GetString(args, 0));
    *result = RValue_Real(!path.empty() && Directory_CreateTree(path.c_str()) ? 1.0 : 0.0);
}

void F_DirectoryDestroy(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    const std::string path = ResolveSave(Arg_GetString(args, 0));
    if (!path.empty()) Directory_DeleteTree(path.c_str());
}

void F_FilenameName(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultText(result, TakeText(Filename_GetName(Arg_GetString(args, 0))));
}

void F_FilenamePath(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const char* path = PathArgument(args, "filename_path");
    if (!path || !*path) {
        SetResultText(result, "");
        return;
    }
    std::string folder = TakeText(Filename_GetDirectory(path, true));
    if (folder.empty()) {
        const std::string resolved = ResolveExisting(path);
        if (resolved.empty()) {
            SetResultText(result, "");
            return;
        }
        folder = TakeText(Filename_GetDirectory(resolved.c_str(), true));
    }
    if (folder.empty() || !IsSeparator(folder.back())) folder += '/';
    SetResultText(result, folder);
}

void F_FilenameDir(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const char* path = PathArgument(args, "filename_dir");
    if (!path) {
        SetResultText(result, "");
        return;
    }
    // A path with any separator is taken apart as text; only a bare name is looked up.
    std::string folder = TakeText(Filename_GetDirectory(path, true));
    if (folder.empty()) {
        const std::string resolved = ResolveExisting(path);
        if (!resolved.empty()) folder = TakeText(Filename_GetDirectory(resolved.c_str(), true));
    }
    if (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
    SetResultText(result, folder);
}

void F_FilenameDrive(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultText(result, TakeText(Filename_GetDrive(Arg_GetString(args, 0))));
}

void F_FilenameExt(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultText(result, TakeText(Filename_GetExt(Arg_GetString(args, 0))));
}

void F_FilenameChangeExt(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    if (RValue_GetKind(&args[0]) == KIND_STRING && !RValue_StringText(&args[0])) {
        SetResultText(result, "");
        return;
    }
    const std::string path = Arg_GetString(args, 0);
    const std::string ext = Arg_GetString(args, 1);
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos) SetResultText(result, path.substr(0, dot) + ext);
    else if (ext.empty() || ext[0] == '.') SetResultText(result, path + ext);
    else SetResultText(result, path + "." + ext);
}

void F_ParameterCount(RValue* result, CInstance*, CInstance*, int, RValue*)
{
    *result = RValue_Real(ArgumentList_Count());
}

void F_ParameterString(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const char* argument = ArgumentList_Get(Arg_GetInt32(args, 0));
    SetResultText(result, argument ? argument : "");
}

void F_EnvironmentGetVariable(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultText(result, TakeText(Support_GetEnvironmentVariable(Arg_GetString(args, 0))));
}
