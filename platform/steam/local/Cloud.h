#pragma once
// The service's cloud files: each cloud name one file in "<service folder>/cloud/files", and
// "cloud/index.json" recording which files are persisted and their sync platforms.
#include <map>
#include <string>

#include "platform/steam/SteamRemoteStorage.h"
#include "platform/steam/SteamTesting.h"

namespace steam::local {

class LocalCloud final : public ISteamRemoteStorage {
public:
    bool FileWrite(const char* name, const void* data, int32_t size) override;
    int32_t FileRead(const char* name, void* data, int32_t size) override;
    bool FileForget(const char* name) override;
    bool FileDelete(const char* name) override;
    SteamAPICall_t FileShare(const char* name) override;
    bool SetSyncPlatforms(const char* name, int32_t platforms) override;
    bool FileExists(const char* name) override;
    bool FilePersisted(const char* name) override;
    int32_t GetFileSize(const char* name) override;
    bool GetQuota(int32_t* totalBytes, int32_t* availableBytes) override;
    bool IsCloudEnabledForAccount() override;
    bool IsCloudEnabledForApp() override;
    SteamAPICall_t UGCDownloadToLocation(uint64_t file, const char* location, uint32_t priority) override;
    void Forget() { m_shared.clear(); }

private:
    // The handles shares gave, by the cloud name they stand for (for this run of the service).
    std::map<uint64_t, std::string> m_shared;
};

LocalCloud& CloudStorage();
std::string CloudFilePath(const std::string& name);
// The handle a share of this cloud name answers.
uint64_t SharedFileHandle(const std::string& name);
testing::CloudState CloudStateOf(const std::string& name);

}  // namespace steam::local
