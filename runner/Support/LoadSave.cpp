#include "runner/Support/LoadSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "runner/Platform/SaveArea.h"
#include "runner/Support/Whitelist.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/FullPath.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/Support_FileM.h"

namespace {
std::string s_gameFile;
std::string s_parentWorkingDirectory;
bool s_sandboxDisabled = false;

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(const char* a, const std::string& b)
{
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return !a[i] && i == b.size();
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of the folder that equals the step when case is ignored; the lowest in byte order
// when several do, so the answer never depends on the order of the listing.
std::string FindStepIgnoringCase(const std::string& folder, const std::string& step)
{
    std::string found;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return found;
    while (const dirent* entry = readdir(dir)) {
        if (!EqualIgnoringAsciiCase(entry->d_name, step)) continue;
        if (found.empty() || std::strcmp(entry->d_name, found.c_str()) < 0) found = entry->d_name;
    }
    closedir(dir);
    return found;
}

// The root (ending in "/") joined with the rest, each step that does not exist as spelled
// replaced by an entry that differs only in letter case. Steps past the first one that cannot
// be found stay as given.
std::string JoinBelowRoot(const std::string& root, const std::string& rest)
{
    // Every step exists as spelled when the whole path does: one look instead of one per step.
    if (rest.empty() || Exists(root + rest)) return root + rest;
    std::string current = root;
    size_t i = 0;
    while (i < rest.size()) {
        size_t end = rest.find('/', i);
        if (end == std::string::npos) end = rest.size();
        const std::string step = rest.substr(i, end - i);
        if (!Exists(current + step)) {
            const std::string match = FindStepIgnoringCase(current, step);
            if (match.empty()) return current + rest.substr(i);
            current += match;
        } else {
            current += step;
        }
        if (end < rest.size()) current += '/';
        i = end + 1;
    }
    return current;
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// The save area as one thread last saw it: its spelling, its real path, and its folder held
// open with that folder's identity.
struct KeptArea {
    std::string spelled, root;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    KeptArea() = default;
    KeptArea(const KeptArea&) = delete;
    KeptArea& operator=(const KeptArea&) = delete;
    ~KeptArea() { Close(); }
    void Close()
    {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

// True when the rest of an existing path resolves below the kept folder without ever leaving
// it, links below included, and the area as spelled is still that folder: one walk of the rest
// in the kernel where following every step's links costs a look per step from the root. False
// when this cannot tell (a missing step, an absolute link, a link leading out).
bool ResolvesBeneath(const KeptArea& area, const std::string& saveArea, const std::string& rest)
{
    if (area.fd < 0) return false;
    struct stat st;
    if (stat(saveArea.c_str(), &st) != 0 || st.st_dev != area.device || st.st_ino != area.inode) return false;
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, area.fd, rest.empty() ? "." : rest.c_str(), &how, sizeof how);
    if (fd < 0) return false;
    close(int(fd));
    return true;
}

// Whether the deepest existing step of the path, with every link followed, is still inside
// the save area. A save area that does not exist yet holds no links.
bool StaysInSaveArea(const std::string& path, const std::string& saveArea)
{
    // The area's own real path, kept per thread while the area is the same: following its links
    // costs a look per step of it on every access. Should the area's links change under a run,
    // paths resolve outside the kept root and are refused, never let out.
    thread_local KeptArea kept;
    if (kept.spelled != saveArea || kept.root.empty()) {
        char* realRoot = realpath(saveArea.c_str(), nullptr);
        if (!realRoot) return true;
        kept.spelled = saveArea;
        kept.root = realRoot;
        std::free(realRoot);
        kept.Close();
        struct stat st;
        kept.fd = open(kept.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (kept.fd >= 0 && fstat(kept.fd, &st) == 0) {
            kept.device = st.st_dev;
            kept.inode = st.st_ino;
        } else {
            kept.Close();
        }
    }
    if (Path_HasRoot(path, saveArea) && ResolvesBeneath(kept, saveArea, Path_AfterRoot(path, saveArea))) return true;
    const std::string& root = kept.root;
    std::string current = path;
    while (current.size() > 1 && current.back() == '/') current.pop_back();
    while (Path_HasRoot(current, saveArea)) {
        if (char* real = realpath(current.c_str(), nullptr)) {
            const bool inside = Path_HasRoot(real, root);
            std::free(real);
            return inside;
        }
        // A link whose target is missing exists but has no real path: refused as before.
        if (Exists(current)) return false;
        const std::string parent = ParentOf(current);
        if (parent == current) break;
        current = parent;
    }
    return true;
}

void LogRefused(const std::string& full)
{
    g_ReleaseLog->Output("Error! not allowing file operation with filename '%s'.\n", full.c_str());
}

int ResolveBundle(const char* name, std::string* destination)
{
    destination->clear();
    if (!name) return -1;
    const std::string full = Path_GetFullPath(name);
    if (full.empty()) return 0;
    const std::string saveArea = Runner_GetSavePrePend();
    const std::string program = Runner_GetGameDir();
    // The save area is the game's own too; it is tested first because the current folder may
    // hold it (a game started from the home folder).
    if (Path_HasRoot(full, saveArea)) {
        *destination = JoinBelowRoot(saveArea, Path_AfterRoot(full, saveArea));
        return 0;
    }
    // Asked only here: it costs a call into the system.
    const std::string current = Path_GetCurrentDirectory();
    if (!current.empty() && Path_HasRoot(full, current)) {
        if (program.empty()) *destination = JoinBelowRoot(Path_WithSeparator(current), Path_AfterRoot(full, current));
        else if (Path_HasRoot(full, program)) *destination = JoinBelowRoot(program, Path_AfterRoot(full, program));
        else *destination = JoinBelowRoot(program, Path_AfterRoot(full, current));
    } else if (!program.empty() && Path_HasRoot(full, program)) {
        *destination = JoinBelowRoot(program, Path_AfterRoot(full, program));
    } else if (s_sandboxDisabled || Whitelist_Contains(&g_ReadAllowList, full.c_str())) {
        *destination = full;
    }
    return 0;
}

int ResolveSave(const char* name, std::string* destination)
{
    destination->clear();
    if (!name || !*name) return -1;
    const std::string full = Path_GetFullPath(name);
    if (full.empty()) return -1;
    const bool listed = Whitelist_Contains(&g_WriteAllowList, full.c_str());
    const std::string saveArea = Runner_GetSavePrePend();
    const std::string program = Runner_GetGameDir();

    std::string mapped;
    if (Path_HasRoot(full, saveArea)) {
        mapped = JoinBelowRoot(saveArea, Path_AfterRoot(full, saveArea));
    } else {
        // The deeper of the current and the program folder holding the path is its root, so a
        // name below the program folder lands in one place whichever folder the game was started
        // from (an ancestor of the program folder as current folder would keep the steps between).
        const std::string current = Path_GetCurrentDirectory();
        const bool inCurrent = !current.empty() && Path_HasRoot(full, current);
        const bool inProgram = !program.empty() && Path_HasRoot(full, program);
        if (inProgram && (!inCurrent || Path_HasRoot(program, current)))
            mapped = JoinBelowRoot(saveArea, Path_AfterRoot(full, program));
        else if (inCurrent)
            mapped = JoinBelowRoot(saveArea, Path_AfterRoot(full, current));
    }
    if (!mapped.empty()) {
        if (!s_sandboxDisabled && !StaysInSaveArea(mapped, saveArea)) {
            LogRefused(full);
            return 0;
        }
        *destination = mapped;
        if (listed) g_ReleaseLog->Output("Warning! Save location - redirected to: '%s'\n", destination->c_str());
        return 0;
    }
    if (!s_parentWorkingDirectory.empty() && Path_HasRoot(full, s_parentWorkingDirectory)) {
        *destination = full;
        if (listed) {
            g_ReleaseLog->Output("Warning! Save location - redirected to  parent app working dir: '%s'\n",
                                 destination->c_str());
        }
        return 0;
    }
    if (s_sandboxDisabled || listed) *destination = full;
    else LogRefused(full);
    return 0;
}

// A path that does not fit is refused rather than cut.
int CopyOut(int result, const std::string& resolved, char* destination, size_t capacity, bool logRefusal)
{
    if (!destination || capacity == 0) return result;
    if (resolved.size() + 1 > capacity) {
        destination[0] = '\0';
        if (logRefusal) LogRefused(resolved);
        return result;
    }
    std::memcpy(destination, resolved.c_str(), resolved.size() + 1);
    return result;
}

std::string Bundle(const char* name)
{
    std::string path;
    ResolveBundle(name, &path);
    return path;
}

std::string Save(const char* name)
{
    std::string path;
    ResolveSave(name, &path);
    return path;
}

FILE* OpenRegularForReading(const char* path)
{
    if (!path || !*path) return nullptr;
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}
}  // namespace

void Runner_SetGameFile(const char* path) { s_gameFile = Path_GetFullPath(path); }

std::string Runner_GetGameFile() { return s_gameFile; }

std::string Runner_GetGameDir()
{
    if (s_gameFile.empty()) return "";
    return Path_WithSeparator(ParentOf(s_gameFile));
}

std::string Runner_GetSavePrePend()
{
    return Path_WithSeparator(Path_GetFullPath(SaveArea_GetPath().c_str()));
}

void Runner_SetParentWorkingDirectory(const char* path)
{
    s_parentWorkingDirectory = (path && *path) ? Path_GetFullPath(path) : std::string();
}

void LoadSave_SetSandboxDisabled(bool disabled) { s_sandboxDisabled = disabled; }
bool LoadSave_IsSandboxDisabled() { return s_sandboxDisabled; }

int LoadSave_ResolveBundlePath(char* destination, size_t capacity, const char* name)
{
    std::string resolved;
    const int result = ResolveBundle(name, &resolved);
    return CopyOut(result, resolved, destination, capacity, false);
}

int LoadSave_ResolveSavePath(char* destination, size_t capacity, const char* name)
{
    std::string resolved;
    const int result = ResolveSave(name, &resolved);
    return CopyOut(result, resolved, destination, capacity, true);
}

char* LoadSave_ReadWholeFile(const char* path, size_t* size)
{
    FILE* f = OpenRegularForReading(path);
    if (!f) return nullptr;
    struct stat st;
    fstat(fileno(f), &st);
    const size_t expected = static_cast<size_t>(st.st_size);
    char* bytes = static_cast<char*>(MEM_ALLOC_NOCLEAR(expected + 1));
    if (!bytes) {
        std::fclose(f);
        return nullptr;
    }
    // A file that shrank since the size was taken gives what is there.
    const size_t got = expected ? std::fread(bytes, 1, expected, f) : 0;
    std::fclose(f);
    bytes[got] = '\0';
    if (size) *size = got;
    return bytes;
}

char* LoadSave_ReadBundleFile(const char* name, size_t* size) { return LoadSave_ReadWholeFile(Bundle(name).c_str(), size); }

char* LoadSave_ReadSaveFile(const char* name, size_t* size) { return LoadSave_ReadWholeFile(Save(name).c_str(), size); }

char* LoadSave_ReadGameFile(const char* name, size_t* size)
{
    char* file = LoadSave_ReadSaveFile(name, size);
    return file ? file : LoadSave_ReadBundleFile(name, size);
}

bool LoadSave_WriteSaveFile(const char* name, const void* bytes, size_t length)
{
    const std::string path = Save(name);
    if (path.empty()) return false;
    Directory_CreateForFile(path.c_str());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = length == 0 || std::fwrite(bytes, 1, length, f) == length;
    return std::fclose(f) == 0 && written;
}

bool LoadSave_CanOpenForReading(const char* path)
{
    FILE* f = OpenRegularForReading(path);
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool LoadSave_SaveFileExists(const char* name) { return LoadSave_CanOpenForReading(Save(name).c_str()); }

bool LoadSave_FileExists(const char* name) { return LoadSave_CanOpenForReading(Bundle(name).c_str()); }

bool LoadSave_DeleteSaveFile(const char* name)
{
    const std::string path = Save(name);
    return !path.empty() && unlink(path.c_str()) == 0;
}

FILE* LoadSave_OpenFile(const char* path, const char* mode)
{
    if (!path || !*path || !mode) return nullptr;
    char letters[8];
    size_t n = 0;
    // One access letter first, then "b" and "+" (a second access letter would be ignored by
    // the C library, silently opening for reading only).
    for (const char* m = mode; *m && n + 1 < sizeof letters; ++m) {
        if (n == 0 ? std::strchr("rwa", *m) != nullptr : (*m == 'b' || *m == '+')) letters[n++] = *m;
    }
    letters[n] = '\0';
    if (n == 0) return nullptr;
    return std::fopen(path, letters);
}
