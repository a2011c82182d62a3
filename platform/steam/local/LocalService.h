#pragma once
// The local Steam service behind the library's entry points (platform use only).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamTesting.h"

namespace steam::local {

// The log sink's line (the service's own messages).
void Log(const std::string& line);

// Counts a call of an interface operation; RecordCall also keeps its arguments as text.
void CountCall(const char* operation);
void RecordCall(const char* operation, const std::string& arguments);
// True (and used up) when the test control asked this operation to fail on I/O.
bool TakeCallFailure(const char* operation);
// Set by the runner; empty when unknown.
std::string ProgramFolder();

std::string AccountPath();
// A corrupt or unreadable file is logged and reads as the defaults.
testing::Account LoadAccount();
bool SaveAccount(const testing::Account& account);

class LocalService final : public ISteamClient {
public:
    // Reads the account; false (service not started) when Steam is not running.
    bool Start();
    void Stop();
    bool Running() const { return m_running; }

    void* GetInterface(HSteamUser user, HSteamPipe pipe, const char* version) override;
    void* GetUtilsInterface(HSteamPipe pipe, const char* version) override;
    void SetWarningMessageHook(SteamAPIWarningMessageHook_t hook) override { m_warningHook = hook; }
    // Hands a message to the installed warning hook.
    void Warn(int severity, const char* text);

    void RegisterCallback(CCallbackBase* callback, int callbackId);
    void UnregisterCallback(CCallbackBase* callback);
    void RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call);
    void UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call);
    void RunCallbacks();

    SteamAPICall_t StartCall(int callbackId, const void* result, size_t size, bool ioFailure);
    void Broadcast(int callbackId, const void* result, size_t size);
    int RegistrationCount() const { return int(m_callbacks.size() + m_callResults.size()); }
    const testing::Account& Account() const { return m_account; }
    void SetLoggedOn(bool loggedOn) { m_account.loggedOn = loggedOn; }
    void UseAccount(const testing::Account& account) { m_account = account; }
    // Drops calls, broadcasts and registrations.
    void Forget();

private:
    struct Registration {
        CCallbackBase* object;
        uint64_t key;  // callback id or call handle
    };
    struct PendingCall {
        SteamAPICall_t handle;
        int waits;
        bool ioFailure;
        std::vector<uint8_t> result;
    };
    struct PendingBroadcast {
        int callbackId;
        std::vector<uint8_t> result;
    };
    void CompleteCall(PendingCall& call);
    void DeliverBroadcast(PendingBroadcast& broadcast);

    bool m_running = false;
    testing::Account m_account;
    SteamAPIWarningMessageHook_t m_warningHook = nullptr;
    std::vector<Registration> m_callbacks;
    std::vector<Registration> m_callResults;
    std::vector<PendingCall> m_calls;
    std::vector<PendingBroadcast> m_broadcasts;
    SteamAPICall_t m_nextHandle = 1;
};

LocalService& Service();

}  // namespace steam::local
