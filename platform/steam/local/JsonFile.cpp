/*
 * Reads and writes whole files for the service, as raw bytes or as JSON built on top of them.
 * Reading tells a missing file from a failed read, and writing goes through a temporary file that
 * then takes the target's place. Shared counters in s_failures let a test make the next reads,
 * writes or renames fail; they are plain globals without a lock.
 */
#include "platform/steam/local/JsonFile.h"

#include <json-c/json.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace steam::local {
namespace {
int s_failures[int(IoKind::Count)] = {};

// Each call uses up one pending failure: after a count of 2, two calls of that kind fail and the
// third goes through.
bool Fails(IoKind kind)
{
    int& left = s_failures[int(kind)];
    if (left <= 0) return false;
    --left;
    return true;
}

// Makes the folder and its parents; existing ones are fine.
void MakeFolders(const std::string& path)
{
    // A folder is made for each prefix before a slash, so "/a/b/c.json" makes /a and /a/b but not
    // the file itself. mkdir results are ignored, as a real problem shows when the file is opened.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
}
}  // namespace

bool RemoveFile(const std::string& path)
{
    if (Fails(IoKind::Write)) return false;
    return std::remove(path.c_str()) == 0;
}

void InjectIoFailures(IoKind kind, int count) { s_failures[int(kind)] = count; }

void ClearIoFailures()
{
    for (int& left : s_failures) left = 0;
}

FileRead ReadDataFile(const std::string& path, std::string* bytes, std::string* error)
{
    bytes->clear();
    if (Fails(IoKind::Read)) {
        *error = "cannot read " + path + ": injected failure";
        return FileRead::Failed;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        if (errno == ENOENT) return FileRead::Missing;
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return FileRead::Failed;
    }
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes->append(chunk, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        *error = "cannot read " + path;
        return FileRead::Failed;
    }
    return FileRead::Ok;
}

FileRead ReadJsonFile(const std::string& path, json_object** out, std::string* error)
{
    *out = nullptr;
    std::string text;
    if (const FileRead read = ReadDataFile(path, &text, error); read != FileRead::Ok) return read;
    json_tokener* tokener = json_tokener_new();
    json_object* value = json_tokener_parse_ex(tokener, text.c_str(), int(text.size()));
    const json_tokener_error status = json_tokener_get_error(tokener);
    json_tokener_free(tokener);
    // A JSON null also parses to a null pointer and so counts as a failure here.
    if (!value || status != json_tokener_success) {
        json_object_put(value);
        *error = path + " is not JSON";
        return FileRead::Failed;
    }
    *out = value;
    return FileRead::Ok;
}

bool WriteJsonFile(const std::string& path, json_object* value)
{
    const char* text = json_object_to_json_string_ext(value, JSON_C_TO_STRING_PRETTY);
    return WriteDataFile(path, text, std::strlen(text));
}

bool WriteDataFile(const std::string& path, const void* bytes, size_t length)
{
    MakeFolders(path);
    const std::string temporary = path + ".tmp";
    if (Fails(IoKind::Write)) return false;
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    const bool written = length == 0 || std::fwrite(bytes, 1, length, file) == length;
    // fclose comes first in the test so that the file is closed even after a short write, and
    // because buffered bytes may fail only when flushed here.
    if (std::fclose(file) != 0 || !written) {
        std::remove(temporary.c_str());
        return false;
    }
    if (Fails(IoKind::Rename) || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace steam::local
