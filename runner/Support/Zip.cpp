#include "runner/Support/Zip.h"

#include <sys/stat.h>
#include <zip.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runner/Support/LoadSave.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/FullPath.h"
#include "runner/Support/Support_FileM.h"
#include "platform/os/SharedLibrary.h"

namespace {
// libzip is opened on the first unzip, not linked: it brings libcrypto and its compressors,
// which every start of a game would load whether or not it ever unzips.
struct ZipApi {
    decltype(&zip_open) open = nullptr;
    decltype(&zip_get_num_entries) get_num_entries = nullptr;
    decltype(&zip_get_name) get_name = nullptr;
    decltype(&zip_stat_init) stat_init = nullptr;
    decltype(&zip_stat_index) stat_index = nullptr;
    decltype(&zip_fopen_index) fopen_index = nullptr;
    decltype(&zip_fread) fread = nullptr;
    decltype(&zip_fclose) fclose = nullptr;
    decltype(&zip_close) close = nullptr;
};

ZipApi LoadZip()
{
    ZipApi api;
    void* library = os::OpenSharedLibrary("libzip.so.4", nullptr);
    if (!library) return api;
    auto find = [library](const char* name, auto* entry) { return os::FindSharedLibraryFunction(library, name, entry); };
    const bool all = find("zip_open", &api.open) && find("zip_get_num_entries", &api.get_num_entries) &&
                     find("zip_get_name", &api.get_name) && find("zip_stat_init", &api.stat_init) &&
                     find("zip_stat_index", &api.stat_index) && find("zip_fopen_index", &api.fopen_index) &&
                     find("zip_fread", &api.fread) && find("zip_fclose", &api.fclose) && find("zip_close", &api.close);
    if (!all) {
        os::CloseSharedLibrary(library);
        return ZipApi{};
    }
    // Kept open for the rest of the process.
    return api;
}

// Null when the library cannot be had.
const ZipApi* Zip()
{
    static const ZipApi api = LoadZip();
    return api.open ? &api : nullptr;
}

constexpr size_t kPathCapacity = 1024;
// Entries are read in steps of at most this many bytes, so a size claimed by the archive is
// never allocated before the bytes are really there.
constexpr size_t kReadStep = 1 << 20;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Both separators count: the sandbox treats "\" as one.
bool NameStaysBelow(const char* name)
{
    if (IsSeparator(name[0])) return false;
    if (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':') return false;
    const char* step = name;
    for (const char* p = name;; ++p) {
        if (*p == '\0' || IsSeparator(*p)) {
            if (p - step == 2 && step[0] == '.' && step[1] == '.') return false;
            if (*p == '\0') break;
            step = p + 1;
        }
    }
    return true;
}

std::string ResolveSave(const char* name)
{
    char resolved[PATH_MAX + 1];
    if (LoadSave_ResolveSavePath(resolved, sizeof resolved, name) != 0) return "";
    return resolved;
}

std::string RealPath(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return "";
    std::string out = real;
    std::free(real);
    return out;
}

// Every existing step from the path up to the destination, links followed, must still lie in
// the destination; a dangling link is refused outright, since writing through it would create
// its target wherever it points.
bool StaysInDestination(const std::string& path, const std::string& destination)
{
    if (!Path_HasRoot(path, destination) || Path_AfterRoot(path, destination).empty()) return false;
    const std::string realDestination = RealPath(destination);
    if (realDestination.empty()) return true;  // nothing below a folder that does not exist yet
    std::string current = path;
    while (Path_HasRoot(current, destination) && current.size() > destination.size()) {
        struct stat st;
        if (lstat(current.c_str(), &st) == 0) {
            const std::string real = RealPath(current);
            return !real.empty() && Path_HasRoot(real, realDestination);
        }
        const size_t slash = current.find_last_of('/');
        if (slash == std::string::npos || slash == 0) break;
        current.resize(slash);
    }
    return true;
}

// Streams what the entry really holds, up to its stated size, into a temporary file beside
// path in steps of kReadStep, and renames it into place once whole: memory stays bounded
// however far the entry expands. False when writing fails (a full disk); the temporary file
// is gone then and whatever stood at path is untouched.
bool StreamEntry(const ZipApi& zip, zip_file_t* file, zip_uint64_t size, const std::string& path)
{
    return File_ReplaceWhole(path, [&](int fd) {
        std::vector<unsigned char> step(static_cast<size_t>(size < kReadStep ? size : kReadStep));
        for (zip_uint64_t done = 0; done < size;) {
            const size_t want = static_cast<size_t>(size - done < step.size() ? size - done : step.size());
            const zip_int64_t got = zip.fread(file, step.data(), want);
            if (got <= 0) {
                g_ReleaseLog->Output("read underflow detected\n");
                break;
            }
            if (static_cast<size_t>(got) < want) g_ReleaseLog->Output("read underflow detected\n");
            if (!File_WriteAll(fd, step.data(), static_cast<size_t>(got))) return false;
            done += static_cast<zip_uint64_t>(got);
        }
        return true;
    });
}
}  // namespace

int Command_UnzipFile(const char* archivePath, const char* destination, int nameCapacity, int nameSize,
                      char* names)
{
    int error = 0;
    const ZipApi* zip = Zip();
    zip_t* archive = archivePath && zip ? zip->open(archivePath, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        g_ReleaseLog->Output("Unable to open %s for decompression\n", archivePath ? archivePath : "(null)");
        return 0;
    }
    if (!destination) destination = "";
    const std::string resolvedDestination = ResolveSave(destination);

    const zip_int64_t count = zip->get_num_entries(archive, 0);
    // No entry is written past its stated size, so the stated sizes bound what an archive can
    // put on the disk: one that would unpack to more is refused before anything is written.
    zip_uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip->stat_init(&stat);
        if (zip->stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) continue;
        if (stat.size > kUnzipLimit - total) {
            g_ReleaseLog->Output("UNZIP: refusing %s: it unpacks to more than %llu MiB\n", archivePath,
                                 static_cast<unsigned long long>(kUnzipLimit >> 20));
            zip->close(archive);
            return 0;
        }
        total += stat.size;
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip->get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!name) continue;
        if (names && i < nameCapacity && nameSize > 0)
            std::snprintf(names + i * static_cast<size_t>(nameSize), static_cast<size_t>(nameSize), "%s/%s",
                          destination, name);

        // By index: a lookup by name ignoring case could open a different entry of the archive.
        zip_stat_t stat;
        zip->stat_init(&stat);
        if (zip->stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            continue;
        if (stat.size == 0) continue;

        char path[kPathCapacity];
        const int length = std::snprintf(path, sizeof path, "%s/%s", destination, name);
        if (!NameStaysBelow(name)) {
            g_ReleaseLog->Output("UNZIP: refusing entry '%s': its name leads out of the destination\n", name);
            continue;
        }
        // A cut path would name another file, perhaps outside the destination.
        if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
            g_ReleaseLog->Output("UNZIP: refusing entry '%s': the path is too long\n", name);
            continue;
        }
        const std::string resolved = ResolveSave(path);
        if (!resolvedDestination.empty() && (resolved.empty() || !StaysInDestination(resolved, resolvedDestination))) {
            g_ReleaseLog->Output("UNZIP: refusing entry '%s': its path leads out of the destination\n", name);
            continue;
        }

        if (resolved.empty()) {
            g_ReleaseLog->Output("UNZIP: Failed to write compressed file entry :o\n");
            continue;
        }
        zip_file_t* file = zip->fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (!file) continue;
        const bool written = StreamEntry(*zip, file, stat.size, resolved);
        zip->fclose(file);
        if (!written) {
            // The disk is full or the folder cannot be written: later entries would fare no
            // better, so the unpacking stops and answers as for an archive it cannot use.
            g_ReleaseLog->Output("UNZIP: Failed to write compressed file entry :o\n");
            zip->close(archive);
            return 0;
        }
    }
    zip->close(archive);
    return static_cast<int>(count);
}
