// prismvale-datatool: builds a data file from a JSON project, lists a data file, or writes
// damaged copies of one for fuzz corpora.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/datawriter/Damage.h"
#include "tools/project/Project.h"

namespace {

// Exit status 2 marks a wrong command line, while failed work returns 1.
int Usage()
{
    std::fprintf(stderr,
                 "usage: prismvale-datatool build <project.json> <out.win>\n"
                 "       prismvale-datatool list <file.win | file.qbdebug>\n"
                 "       prismvale-datatool damage <file.win> <folder>\n");
    return 2;
}

// Prints its own message on failure, so callers only need to stop. After a read error, bytes may
// hold the part that was read.
bool ReadFile(const char* path, std::string* bytes)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
        return false;
    }
    bytes->clear();
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->append(chunk, n);
    // A read of 0 bytes means either the end or an error; only the stream can tell which, so it is
    // asked before being closed.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) std::fprintf(stderr, "%s: read error\n", path);
    return ok;
}

// The whole file or nothing: written beside the target under a temporary name, then renamed.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Keeping the temporary file in the target's folder lets rename work within one file system.
    // mkstemp fills in the X characters in place, hence the writable string.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    size_t done = 0;
    // mkstemp creates the file readable by its owner alone, so the usual mode is set here.
    bool ok = fchmod(fd, 0644) == 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is tried again; a short one moves done forward and the loop writes
        // the rest.
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    // errno is saved at once, since the calls that follow may change it.
    int error = ok ? 0 : errno;
    // The data is flushed before the rename, so the final name is not given to contents still
    // waiting to reach the disk.
    if (ok && fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    // close runs even after a failure, but its error is kept only if nothing failed earlier.
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(error));
    }
    return ok;
}

// The same file under any name: links and other spellings of the path included.
bool SameFile(const char* a, const char* b)
{
    struct stat sa, sb;
    // If either path cannot be examined the answer is no, which is the normal case for an output
    // that does not exist yet.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The debug side file of a data file: its name with the extension (from the last '.' of the
// file's own name) replaced by ".qbdebug", as the runner looks for it.
std::string DebugFilePath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot counts only after the last slash: "out/game.win" gives "out/game.qbdebug", while
    // "v1.2/game" has no extension and gives "v1.2/game.qbdebug".
    const size_t stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
    return path.substr(0, stem) + ".qbdebug";
}

// Judges by the name alone; the contents are not looked at.
bool IsDebugFile(const std::string& path)
{
    const std::string suffix = ".qbdebug";
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "build" && argc == 4) {
        // Checked before any work, because the final rename would replace the project itself.
        if (SameFile(argv[2], argv[3])) {
            std::fprintf(stderr, "%s: the output would overwrite the project; name another file\n", argv[3]);
            return 1;
        }
        std::string json;
        if (!ReadFile(argv[2], &json)) return 1;
        std::vector<uint8_t> file;
        std::vector<project::SideFile> sideFiles;
        std::string error;
        const std::string projectPath = argv[2];
        const size_t slash = projectPath.rfind('/');
        // "game.json" gives ".", "data/game.json" gives "data", and "/game.json" keeps the slash
        // to give "/".
        const std::string baseDir = slash == std::string::npos ? "." : projectPath.substr(0, slash == 0 ? 1 : slash);
        std::vector<uint8_t> debugFile;
        if (!project::BuildFromJson(json, baseDir, &file, &sideFiles, &error, &debugFile)) {
            std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
            return 1;
        }
        const std::string out = argv[3];
        const size_t outSlash = out.rfind('/');
        // The trailing slash is kept so that side file names can be appended directly; a bare file
        // name gives an empty prefix.
        const std::string outDir = outSlash == std::string::npos ? "" : out.substr(0, outSlash + 1);
        // Side files go first, so if one cannot be written the data file is not replaced. Those
        // already written stay.
        for (const project::SideFile& side : sideFiles)
            if (!WriteFile(outDir + side.name, side.bytes)) return 1;
        if (!WriteFile(argv[3], file)) return 1;
        // An empty buffer means there is no debug file to write.
        if (!debugFile.empty()) {
            const std::string debugPath = DebugFilePath(out);
            if (!WriteFile(debugPath, debugFile)) return 1;
            std::printf("%s: %zu bytes\n", debugPath.c_str(), debugFile.size());
        }
        for (const project::SideFile& side : sideFiles)
            std::printf("%s%s: %zu bytes\n", outDir.c_str(), side.name.c_str(), side.bytes.size());
        std::printf("%s: %zu bytes\n", argv[3], file.size());
        return 0;
    }
    if (command == "list" && argc == 3) {
        std::string bytes;
        if (!ReadFile(argv[2], &bytes)) return 1;
        std::string listing;
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        const bool ok = IsDebugFile(argv[2]) ? project::ListDebugFile(data, bytes.size(), &listing)
                                             : project::ListDataFile(data, bytes.size(), &listing);
        // The listing is printed even when the file is damaged, so whatever was gathered can still
        // be seen; the exit status reports the damage.
        std::fputs(listing.c_str(), stdout);
        if (!ok) std::fprintf(stderr, "%s: the data file is damaged\n", argv[2]);
        return ok ? 0 : 1;
    }
    if (command == "damage" && argc == 4) {
        std::string bytes;
        if (!ReadFile(argv[2], &bytes)) return 1;
        const std::vector<datawriter::DamagedFile> variants =
            datawriter::DamageVariants(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        // The folder must already exist, as WriteFile does not create it. The first failure ends
        // the run and leaves the earlier copies in place.
        for (const datawriter::DamagedFile& d : variants)
            if (!WriteFile(std::string(argv[3]) + "/" + d.name, d.bytes)) return 1;
        std::printf("%s: %zu damaged copies\n", argv[3], variants.size());
        return 0;
    }
    return Usage();
}
