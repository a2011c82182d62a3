/*
 * Moves small files between the game and Steam's cloud storage. Both write functions end in one
 * helper, one with text from memory and the other with the bytes of a local file, while a read
 * copies the cloud file into a string. A share is the one call that finishes later: a handler
 * object waits for Steam's answer and logs it, so the caller learns only that the share began.
 */
#include "runner/Steam/Steam_RemoteStorage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/Platform/Console.h"
#include "runner/Steam/Steam_Callbacks.h"
#include "runner/Steam/Steam_Interfaces.h"
#include "runner/Support/LoadSave.h"

namespace {
using steam::RemoteStorageFileShareResult_t;

constexpr size_t kLocalPathBytes = 1024;

class CFileShareResultHandler final
    : public SteamCallOwner<CFileShareResultHandler, RemoteStorageFileShareResult_t> {
protected:
    void OnResult(RemoteStorageFileShareResult_t* result, bool ioFailure) override
    {
        if (ioFailure)
            g_DebugLog->Output("File share failed : IO Failure\n");
        else if (result->m_eResult != steam::k_EResultOK)
            g_DebugLog->Output("File share failed with error: %d\n", result->m_eResult);
        else
            g_DebugLog->Output("File share success\n");
    }
};

// The answer 1 means that FileWrite took the bytes. The sync platforms are set after it, for a
// file that was really written, and do not affect the answer.
int32_t WriteBytes(const char* name, const void* bytes, int32_t size)
{
    steam::ISteamRemoteStorage* storage = Steam_RemoteStorage();
    if (!storage) return 0;
    storage->FileForget(name);
    if (!storage->FileWrite(name, bytes, size)) return 0;
    storage->SetSyncPlatforms(name, steam::k_ERemoteStoragePlatformAll);
    return 1;
}
}  // namespace

int32_t RemoteStorage_Write(const char* name, const char* text, int32_t size)
{
    if (size < 0 || !text) return 0;
    // The smaller of the two lengths wins: "hello" with size 10 writes 5 bytes, with size 3 only
    // "hel". The closing zero byte is not written.
    const int32_t length = int32_t(std::min<size_t>(std::strlen(text), size_t(size)));
    return WriteBytes(name, text, length);
}

int32_t RemoteStorage_WriteFile(const char* name, const char* localName)
{
    char path[kLocalPathBytes] = {};
    if (LoadSave_SaveFileExists(localName)) {
        LoadSave_ResolveSavePath(path, sizeof path, localName);
    } else if (LoadSave_ResolveBundlePath(path, sizeof path, localName) != 0 || !path[0] ||
               !LoadSave_CanOpenForReading(path)) {
        // An empty path is the mark for "not found" tested below, so a bundle path that cannot be
        // opened is wiped.
        path[0] = '\0';
    }
    if (!path[0]) {
        g_DebugLog->Output("Failed to find local file %s\n", localName ? localName : "");
        return 0;
    }
    FILE* file = LoadSave_OpenFile(path, "rb");
    if (!file) {
        g_DebugLog->Output("ERROR!!! :: Failed to open file: %s\n", path);
        return 0;
    }
    std::vector<char> bytes;
    char chunk[4096];
    // A 10000-byte file arrives as 4096, 4096 and 1808 bytes; the read of 0 bytes ends the loop.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    return WriteBytes(name, bytes.data(), int32_t(bytes.size()));
}

std::string RemoteStorage_Read(const char* name)
{
    steam::ISteamRemoteStorage* storage = Steam_RemoteStorage();
    if (!storage) return "";
    if (!storage->FileExists(name)) {
        g_DebugLog->Output("File read failed: file does not exist\n");
        return "";
    }
    const int32_t size = storage->GetFileSize(name);
    if (size <= 0) return "";
    // The extra byte holds the zero that ends the text, as the string is built from a plain
    // pointer.
    std::unique_ptr<char[]> bytes(new char[size_t(size) + 1]);
    if (storage->FileRead(name, bytes.get(), size) < size) return "";
    bytes[size_t(size)] = '\0';
    return bytes.get();
}

int32_t RemoteStorage_Share(const char* name)
{
    steam::ISteamRemoteStorage* storage = Steam_RemoteStorage();
    if (!Steam_LoggedOn() || !storage) {
        g_DebugLog->Output("File share failed: must be logged on\n");
        return 0;
    }
    if (!storage->FileExists(name)) {
        g_DebugLog->Output("File share failed: \"%s\" does not exist, must write first\n", name ? name : "");
        return 0;
    }
    g_DebugLog->Output("Uploading %s to cloud...\n", name ? name : "");
    // Start takes over the handler, which must outlive this function to receive the result.
    SteamCallOwner<CFileShareResultHandler, RemoteStorageFileShareResult_t>::Start(
        std::make_unique<CFileShareResultHandler>(), storage->FileShare(name));
    return 1;
}
