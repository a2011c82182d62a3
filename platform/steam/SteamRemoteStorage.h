#pragma once
// The remote-storage (cloud files) interface as far as the runner uses it.
#include <cstdint>

#include "platform/steam/SteamApi.h"

namespace steam {

constexpr int32_t k_ERemoteStoragePlatformAll = -1;
constexpr int32_t k_EResultOK = 1;

struct RemoteStorageFileShareResult_t {
    enum { k_iCallback = 1307 };
    int32_t m_eResult;
    uint64_t m_hFile;
    char m_rgchFilename[260];
};

class ISteamRemoteStorage {
public:
    virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
    // Bytes read, at most size.
    virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
    virtual bool FileForget(const char* name) = 0;
    virtual bool FileDelete(const char* name) = 0;
    virtual SteamAPICall_t FileShare(const char* name) = 0;
    virtual bool SetSyncPlatforms(const char* name, int32_t platforms) = 0;
    virtual bool FileExists(const char* name) = 0;
    virtual bool FilePersisted(const char* name) = 0;
    virtual int32_t GetFileSize(const char* name) = 0;
    virtual bool GetQuota(int32_t* totalBytes, int32_t* availableBytes) = 0;
    virtual bool IsCloudEnabledForAccount() = 0;
    virtual bool IsCloudEnabledForApp() = 0;
    // Copies a shared file (the handle a share result gave) to a full path; answers
    // RemoteStorageDownloadUGCResult_t.
    virtual SteamAPICall_t UGCDownloadToLocation(uint64_t file, const char* location, uint32_t priority) = 0;

protected:
    ~ISteamRemoteStorage() = default;
};

}  // namespace steam
