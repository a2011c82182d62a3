/*
 * Implements the folder, file-name, argument and environment built-ins on top of plain functions
 * that other code can call too. The folder built-ins turn a game's name into a real path through
 * the save or program folder resolvers, then call the Directory functions. Name functions return
 * memory-manager strings, which TakeText converts and frees at once. Whole-file replacement and
 * the clearing of stale temporaries belong together: the first writes the process id into the
 * temporary's name and the second reads it back. The temporary folder and the argument list are
 * kept in file-level state.
 */
#include "runner/Support/Support_FileM.h"

#include <dirent.h>
#include <signal.h>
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
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/FullPath.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Support.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/LoadSave.h"

namespace {
constexpr size_t kDirectoryPathCapacity = 1024;
constexpr int kMaxArguments = 100;

std::string s_tempDirectory;
bool s_tempDirectoryMade = false;
std::vector<std::string> s_arguments;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A temporary of File_ReplaceWhole: "<name>" + this + "<maker's process id>.<6 letters or digits>".
constexpr const char* kTemporaryMark = ".~partial.";
constexpr int kMaxClearDepth = 32;
// A save area pointed at a large tree is not walked whole at every start.
constexpr int32_t kMaxClearEntries = 100000;

bool IsAlphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The process id a temporary's name carries; 0 when the name is not one of ours.
pid_t TemporaryMaker(const std::string& name)
{
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string::npos || mark == 0) return 0;
    const size_t digits = mark + std::strlen(kTemporaryMark);
    const size_t dot = name.find('.', digits);
    // At most nine digits are accepted, so the number built below stays within a 32-bit pid_t.
    if (dot == std::string::npos || dot == digits || dot - digits > 9 || name.size() != dot + 7) return 0;
    pid_t pid = 0;
    for (size_t i = digits; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    for (size_t i = dot + 1; i < name.size(); ++i)
        if (!IsAlphanumeric(name[i])) return 0;
    return pid;
}

// Our own id is an earlier process's that had it: nothing is saved while the area is opened.
bool MakerIsGone(pid_t pid) { return pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH); }

// Returns how many files were deleted in this folder and below. The budget is shared by the whole
// recursion, so it limits the entries read in the entire tree and not in each folder.
int32_t ClearIn(const std::string& folder, int depth, int32_t* budget)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    // The names are collected and the folder closed before anything is deleted or entered. The
    // listing is then not disturbed by deletions, and deep trees do not hold one open folder per
    // level.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (--*budget < 0) break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    int32_t cleared = 0;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat info;
        // lstat describes a link itself, so a link to a folder is neither a folder nor a regular
        // file here and is skipped.
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            if (depth < kMaxClearDepth) cleared += ClearIn(path, depth + 1, budget);
            continue;
        }
        if (!S_ISREG(info.st_mode)) continue;
        const pid_t maker = TemporaryMaker(name);
        if (maker > 0 && MakerIsGone(maker) && ::unlink(path.c_str()) == 0) ++cleared;
    }
    return cleared;
}

// The caller owns the copy and releases it with MEM_FREE; null when the allocation fails.
char* CopyText(const std::string& text)
{
    char* copy = static_cast<char*>(MEM_ALLOC(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Takes ownership: the text is freed here and must not be used afterwards. Null becomes "".
std::string TakeText(char* text)
{
    std::string s = text ? text : "";
    MEM_FREE(text);
    return s;
}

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

// Stops at the first entry that cannot be deleted. What was deleted before it stays deleted, and
// the caller then leaves the folder itself in place.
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
    // rmdir only removes an empty folder, so the contents must go first.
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

// Works from the top down by recursion: for "/a/b" it first makes sure of "/a", then makes "b" in
// it. An existing folder or the root ends the recursion.
bool Directory_CreateTree(const char* path)
{
    if (!path || !*path) return false;
    std::string folder = path;
    while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
    if (folder == "/" || Directory_Exists(folder.c_str())) return true;
    std::string parent = TakeText(Filename_GetDirectory(folder.c_str(), false));
    // The root's own folder part comes out empty, so it is put back for absolute paths. A relative
    // name with an empty parent is made directly in the current folder.
    if (parent.empty() && IsSeparator(folder[0])) parent = "/";
    // The comparison with the folder itself stops the recursion should the parent come out
    // unchanged.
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
    // An empty part before the cut means the file lies in the root. The result is ignored; a
    // missing folder shows up when the caller opens the file.
    Directory_CreateTree(folder.empty() ? "/" : folder.c_str());
}

bool Directory_DeleteTree(const char* path)
{
    if (!path || !*path) return false;
    // Trailing separators are removed because lstat on "link/" would follow the link, and the
    // folder check below would then accept it.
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

bool File_WriteAll(int fd, const void* bytes, size_t length)
{
    const char* at = static_cast<const char*>(bytes);
    while (length > 0) {
        // write may take only part of the bytes, so the loop moves on by what was accepted. An
        // answer of 0 counts as failure, or the loop might not end.
        const ssize_t n = ::write(fd, at, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        length -= size_t(n);
    }
    return true;
}

bool File_ReplaceWhole(const std::string& path, const std::function<bool(int fd)>& fill)
{
    Directory_CreateForFile(path.c_str());
    // The temporary lies beside the target so that rename stays on one file system and swaps the
    // files in one step. mkstemp replaces the six X characters in place, so temp holds the real
    // name afterwards.
    std::string temp = path + kTemporaryMark + std::to_string(::getpid()) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = fill(fd);
    // mkstemp makes the file private; give it the mode a file made by fopen would have.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 the mode becomes 0644. This needs the open descriptor, so it comes before
    // close.
    if (::fchmod(fd, 0666 & ~mask) != 0) ok = false;
    // The descriptor is closed even when fill failed. A failing close can report a write error
    // that came late, so it too prevents the rename.
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

int32_t File_ClearStaleTemporaries(const std::string& folder)
{
    std::string root = folder;
    while (root.size() > 1 && IsSeparator(root.back())) root.pop_back();
    int32_t budget = kMaxClearEntries;
    // An empty folder name clears nothing; without this check the walk would build its paths from
    // "/".
    return root.empty() ? 0 : ClearIn(root, 0, &budget);
}

char* Filename_GetDrive(const char* path)
{
    // path[1] is read only after path[0] proved to be a letter, so an empty path is not read past
    // its end.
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

// Reads TMPDIR at the time of the call and keeps the answer; later changes to the variable are
// seen only if this runs again.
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
    // An X11 or a Wayland display is enough; a variable that is set but empty counts as absent.
    if (!(x11 && *x11) && !(wayland && *wayland)) {
        g_ReleaseLog->Output("No game file found, and no display to choose one on\n");
        return nullptr;
    }
    std::string chosen;
    if (!dialogs::OpenFileDialog("All Files (*.*)|*.*", "", "", "", &chosen) || chosen.empty()) return nullptr;
    return CopyText(chosen);
}

void ArgumentList_Set(int count, const char* const* arguments)
{
    s_arguments.clear();
    // A null entry is kept as "" so that the arguments after it keep their index. A null array
    // gives an empty list.
    for (int i = 0; i < count && i < kMaxArguments && arguments; ++i) s_arguments.emplace_back(arguments[i] ? arguments[i] : "");
}

int ArgumentList_Count() { return int(s_arguments.size()); }

// The pointer belongs to the list and is valid until the next ArgumentList_Set.
const char* ArgumentList_Get(int index)
{
    if (index < 0 || index >= int(s_arguments.size())) return nullptr;
    return s_arguments[size_t(index)].c_str();
}

BUILTIN(F_DirectoryExists)
{
    const char* name = Arg_GetString(args, 0);
    // The program folder's side first, as file_exists looks: a name under the save area maps to
    // the same folder on either side, and that side skips the link check of the save side.
    const bool exists = Directory_Exists(ResolveBundle(name).c_str()) || Directory_Exists(ResolveSave(name).c_str());
    RValue_SetBool(result, exists);
}

BUILTIN(F_DirectoryCreate)
{
    // Only the save side is resolved, so folders are made there alone; an empty path answers 0.
    // directory_destroy follows the same rule but reports no result.
    const std::string path = ResolveSave(Arg_GetString(args, 0));
    RValue_SetReal(result, !path.empty() && Directory_CreateTree(path.c_str()) ? 1.0 : 0.0);
}

BUILTIN(F_DirectoryDestroy)
{
    const std::string path = ResolveSave(Arg_GetString(args, 0));
    if (!path.empty()) Directory_DeleteTree(path.c_str());
}

BUILTIN(F_FilenameName)
{
    RValue_SetString(result, TakeText(Filename_GetName(Arg_GetString(args, 0))).c_str());
}

BUILTIN(F_FilenamePath)
{
    const char* path = PathArgument(args, "filename_path");
    if (!path || !*path) {
        RValue_SetString(result, "");
        return;
    }
    std::string folder = TakeText(Filename_GetDirectory(path, true));
    // A bare name has no folder part, so the folder of the existing file is used; when the file is
    // in neither place the answer is "".
    if (folder.empty()) {
        const std::string resolved = ResolveExisting(path);
        if (resolved.empty()) {
            RValue_SetString(result, "");
            return;
        }
        folder = TakeText(Filename_GetDirectory(resolved.c_str(), true));
    }
    if (folder.empty() || !IsSeparator(folder.back())) folder += '/';
    RValue_SetString(result, folder.c_str());
}

BUILTIN(F_FilenameDir)
{
    const char* path = PathArgument(args, "filename_dir");
    if (!path) {
        RValue_SetString(result, "");
        return;
    }
    // A path with any separator is taken apart as text; only a bare name is looked up.
    std::string folder = TakeText(Filename_GetDirectory(path, true));
    if (folder.empty()) {
        const std::string resolved = ResolveExisting(path);
        if (!resolved.empty()) folder = TakeText(Filename_GetDirectory(resolved.c_str(), true));
    }
    // Unlike filename_path, the answer has no trailing separator, except that a lone "/" stays as
    // it is.
    if (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
    RValue_SetString(result, folder.c_str());
}

BUILTIN(F_FilenameDrive)
{
    RValue_SetString(result, TakeText(Filename_GetDrive(Arg_GetString(args, 0))).c_str());
}

BUILTIN(F_FilenameExt)
{
    RValue_SetString(result, TakeText(Filename_GetExt(Arg_GetString(args, 0))).c_str());
}

BUILTIN(F_FilenameChangeExt)
{
    if (RValue_GetKind(&args[0]) == KIND_STRING && !RValue_StringText(&args[0])) {
        RValue_SetString(result, "");
        return;
    }
    const std::string path = Arg_GetString(args, 0);
    const std::string ext = Arg_GetString(args, 1);
    // Everything from the last dot on is replaced: "a.txt" with ".png" gives "a.png". Without a
    // dot, "a" gives "a.png" for both "png" and ".png".
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos) RValue_SetString(result, (path.substr(0, dot) + ext).c_str());
    else if (ext.empty() || ext[0] == '.') RValue_SetString(result, (path + ext).c_str());
    else RValue_SetString(result, (path + "." + ext).c_str());
}

BUILTIN(F_ParameterCount)
{
    RValue_SetReal(result, ArgumentList_Count());
}

BUILTIN(F_ParameterString)
{
    // An index outside the list gives null, which becomes "".
    const char* argument = ArgumentList_Get(Arg_GetInt32(args, 0));
    RValue_SetString(result, argument ? argument : "");
}

BUILTIN(F_EnvironmentGetVariable)
{
    RValue_SetString(result, TakeText(Support_GetEnvironmentVariable(Arg_GetString(args, 0))).c_str());
}

// The number in each row matches how many arguments its function reads. The functions index args
// without checking a count, so keep the two in step.
static const BuiltinFunctionRow kDirectoryRows[] = {
    {"directory_exists", 1, F_DirectoryExists},
    {"directory_create", 1, F_DirectoryCreate},
    {"directory_destroy", 1, F_DirectoryDestroy},
};

void FileM_AddDirectoryRows() { Function_AddTable(kDirectoryRows); }

static const BuiltinFunctionRow kNameRows[] = {
    {"filename_name", 1, F_FilenameName},
    {"filename_path", 1, F_FilenamePath},
    {"filename_dir", 1, F_FilenameDir},
    {"filename_drive", 1, F_FilenameDrive},
    {"filename_ext", 1, F_FilenameExt},
    {"filename_change_ext", 2, F_FilenameChangeExt},
    {"parameter_count", 0, F_ParameterCount},
    {"parameter_string", 1, F_ParameterString},
    {"environment_get_variable", 1, F_EnvironmentGetVariable},
};

void FileM_AddNameRows() { Function_AddTable(kNameRows); }
