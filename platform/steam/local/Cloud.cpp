/*
 * Keeps a game's cloud files on the local disk and answers the remote storage calls from them. A
 * file's bytes and its record in the index are stored apart: the file on disk decides whether a
 * name exists and how big it is, the index whether it counts as persisted. The index is read
 * afresh for each use and written back whole after a change. Sharing a file notes its handle in
 * m_shared, which a later download needs to find the name again; both deliver their results
 * through Service().StartCall.
 */
#include "platform/steam/local/Cloud.h"

#include <json-c/json.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/steam/local/FileNames.h"
#include "platform/steam/local/JsonFile.h"
#include "platform/steam/local/LocalService.h"
#include "platform/steam/SteamUGC.h"

namespace steam::local {
namespace {
constexpr int32_t kResultFileNotFound = 9;

std::string IndexPath() { return testing::ServiceFolder() + "/cloud/index.json"; }

std::string Name(const char* name) { return name ? name : ""; }

// The index as a JSON object (empty when missing or unreadable); the caller owns it.
json_object* LoadIndex()
{
    // A missing index is normal and stays silent, while a failed read is logged; both leave root
    // null and end in a fresh object. Putting a null object does nothing, so one branch covers
    // null and a root of the wrong type.
    json_object* root = nullptr;
    std::string error;
    if (ReadJsonFile(IndexPath(), &root, &error) == FileRead::Failed) Log("Steam service: " + error);
    if (!root || !json_object_is_type(root, json_type_object)) {
        json_object_put(root);
        root = json_object_new_object();
    }
    return root;
}

// Changes one file's record (made when missing) and stores the index.
bool UpdateIndex(const std::string& name, const char* key, json_object* value)
{
    // json_object_object_add hands row and value over to the tree, so the single put of root frees
    // them as well; callers must not release value themselves. Other keys in the row stay as they
    // were.
    json_object* root = LoadIndex();
    json_object* row = nullptr;
    if (!json_object_object_get_ex(root, name.c_str(), &row)) {
        row = json_object_new_object();
        json_object_object_add(root, name.c_str(), row);
    }
    json_object_object_add(row, key, value);
    const bool ok = WriteJsonFile(IndexPath(), root);
    json_object_put(root);
    return ok;
}

// Gives -1 for a missing name or something that is not a regular file, so >= 0 is the existence
// test here and an empty file passes it with 0.
int64_t SizeOf(const std::string& name)
{
    struct stat info {};
    return stat(CloudFilePath(name).c_str(), &info) == 0 && S_ISREG(info.st_mode) ? int64_t(info.st_size) : -1;
}

// Bytes of the persisted files, leaving one name out.
int64_t UsedBytes(const std::string& except)
{
    // A file about to be overwritten is left out because its old bytes will be replaced. With a
    // quota of 100 and persisted files of 60 and 30 bytes, rewriting the first with 70 gives 30 +
    // 70 = 100 and fits.
    json_object* root = LoadIndex();
    int64_t used = 0;
    json_object_object_foreach(root, key, row)
    {
        json_object* persisted = nullptr;
        if (except != key && json_object_object_get_ex(row, "persisted", &persisted) &&
            json_object_get_boolean(persisted))
            used += std::max<int64_t>(0, SizeOf(key));
    }
    json_object_put(root);
    return used;
}
}  // namespace

// The low bit is forced on so that a handle is never 0, the value FileShare reports for a missing
// file.
uint64_t SharedFileHandle(const std::string& name) { return std::hash<std::string>{}(name) | 1; }

std::string CloudFilePath(const std::string& name)
{
    return testing::ServiceFolder() + "/cloud/files/" + EncodeFileName(name);
}

testing::CloudState CloudStateOf(const std::string& name)
{
    testing::CloudState state;
    json_object* root = LoadIndex();
    json_object* row = nullptr;
    json_object* value = nullptr;
    if (json_object_object_get_ex(root, name.c_str(), &row)) {
        if (json_object_object_get_ex(row, "persisted", &value)) state.persisted = json_object_get_boolean(value);
        if (json_object_object_get_ex(row, "sync_platforms", &value)) state.syncPlatforms = json_object_get_int(value);
    }
    json_object_put(root);
    return state;
}

LocalCloud& CloudStorage()
{
    static LocalCloud cloud;
    return cloud;
}

bool LocalCloud::FileWrite(const char* name, const void* data, int32_t size)
{
    const std::string key = Name(name);
    RecordCall("FileWrite", key + " " + std::to_string(size));
    if (size < 0 || (size > 0 && !data)) return false;
    if (UsedBytes(key) + size > Service().Account().cloudQuota) return false;
    // Bytes go first: if they cannot be stored, the index gains no record for them.
    if (!WriteDataFile(CloudFilePath(key), data, size_t(size))) return false;
    return UpdateIndex(key, "persisted", json_object_new_boolean(1));
}

int32_t LocalCloud::FileRead(const char* name, void* data, int32_t size)
{
    CountCall("FileRead");
    std::string bytes;
    std::string error;
    // FileRead before :: finds the enum and not this method, since a function name is ignored
    // there. The arguments are checked before the disk is touched.
    if (size <= 0 || !data || ReadDataFile(CloudFilePath(Name(name)), &bytes, &error) != FileRead::Ok) return 0;
    const size_t n = std::min(bytes.size(), size_t(size));
    std::memcpy(data, bytes.data(), n);
    return int32_t(n);
}

bool LocalCloud::FileForget(const char* name)
{
    const std::string key = Name(name);
    RecordCall("FileForget", key);
    return SizeOf(key) >= 0 && UpdateIndex(key, "persisted", json_object_new_boolean(0));
}

bool LocalCloud::FileDelete(const char* name)
{
    const std::string key = Name(name);
    RecordCall("FileDelete", key);
    if (SizeOf(key) < 0 || !RemoveFile(CloudFilePath(key))) return false;
    json_object* root = LoadIndex();
    json_object_object_del(root, key.c_str());
    WriteJsonFile(IndexPath(), root);
    json_object_put(root);
    return true;
}

SteamAPICall_t LocalCloud::FileShare(const char* name)
{
    const std::string key = Name(name);
    RecordCall("FileShare", key);
    RemoteStorageFileShareResult_t result{};
    const bool exists = SizeOf(key) >= 0;
    result.m_eResult = exists ? Service().Account().fileShareResult : kResultFileNotFound;
    result.m_hFile = exists ? SharedFileHandle(key) : 0;
    std::strncpy(result.m_rgchFilename, key.c_str(), sizeof result.m_rgchFilename - 1);
    if (exists) m_shared[result.m_hFile] = key;
    return Service().StartCall(RemoteStorageFileShareResult_t::k_iCallback, &result, sizeof result,
                               TakeCallFailure("FileShare"));
}

bool LocalCloud::SetSyncPlatforms(const char* name, int32_t platforms)
{
    const std::string key = Name(name);
    RecordCall("SetSyncPlatforms", key + " " + std::to_string(platforms));
    return SizeOf(key) >= 0 && UpdateIndex(key, "sync_platforms", json_object_new_int(platforms));
}

bool LocalCloud::FileExists(const char* name)
{
    CountCall("FileExists");
    return SizeOf(Name(name)) >= 0;
}

bool LocalCloud::FilePersisted(const char* name)
{
    RecordCall("FilePersisted", Name(name));
    return SizeOf(Name(name)) >= 0 && CloudStateOf(Name(name)).persisted;
}

int32_t LocalCloud::GetFileSize(const char* name) { return int32_t(std::max<int64_t>(0, SizeOf(Name(name)))); }

bool LocalCloud::GetQuota(int32_t* totalBytes, int32_t* availableBytes)
{
    const int32_t total = Service().Account().cloudQuota;
    if (totalBytes) *totalBytes = total;
    // If usage exceeds the quota, the difference is not passed on: 100 total with 130 used would
    // be -30 and is reported as 0.
    if (availableBytes) *availableBytes = int32_t(std::max<int64_t>(0, total - UsedBytes("")));
    return true;
}

bool LocalCloud::IsCloudEnabledForAccount() { return Service().Account().cloudEnabledForAccount; }

bool LocalCloud::IsCloudEnabledForApp() { return Service().Account().cloudEnabledForApp; }

SteamAPICall_t LocalCloud::UGCDownloadToLocation(uint64_t file, const char* location, uint32_t)
{
    RecordCall("UGCDownloadToLocation", std::to_string(file) + " " + (location ? location : ""));
    RemoteStorageDownloadUGCResult_t result{};
    result.m_eResult = kResultFileNotFound;
    result.m_hFile = file;
    result.m_ulSteamIDOwner = Service().Account().steamId;
    bool ioFailure = TakeCallFailure("UGCDownloadToLocation");
    const auto shared = m_shared.find(file);
    if (!ioFailure && shared != m_shared.end() && location) {
        std::string bytes;
        std::string error;
        // An unknown handle or null location completes the call with kResultFileNotFound, while a
        // failed read or write turns into an I/O failure of the call itself. The || skips the
        // write when the read failed, so the destination is not touched then.
        ioFailure = ReadDataFile(CloudFilePath(shared->second), &bytes, &error) != FileRead::Ok ||
                    !WriteDataFile(location, bytes.data(), bytes.size());
        if (!ioFailure) {
            result.m_eResult = k_EResultOK;
            result.m_nSizeInBytes = int32_t(bytes.size());
            std::strncpy(result.m_pchFileName, shared->second.c_str(), sizeof result.m_pchFileName - 1);
        }
    }
    return Service().StartCall(RemoteStorageDownloadUGCResult_t::k_iCallback, &result, sizeof result, ioFailure);
}

}  // namespace steam::local
