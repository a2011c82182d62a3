#pragma once
// The service's state files: JSON read whole, written to a temporary file that is renamed
// over the old one, so a failed write leaves the previous file as it was.
#include <cstddef>
#include <string>

struct json_object;

namespace steam::local {

enum class FileRead { Ok, Missing, Failed };

// Missing: no file. Failed: unreadable or not JSON (error says why). The caller owns *out.
FileRead ReadJsonFile(const std::string& path, json_object** out, std::string* error);
bool WriteJsonFile(const std::string& path, json_object* value);
// The same for raw bytes.
FileRead ReadDataFile(const std::string& path, std::string* bytes, std::string* error);
bool WriteDataFile(const std::string& path, const void* bytes, size_t length);
// A write fault injected by the test control fails a removal too.
bool RemoveFile(const std::string& path);

// Faults injected by the test control.
enum class IoKind { Read, Write, Rename, Count };
void InjectIoFailures(IoKind kind, int count);
void ClearIoFailures();

}  // namespace steam::local
