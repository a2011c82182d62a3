#include "platform/steam/local/LocalService.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/steam/local/Cloud.h"
#include "platform/steam/local/JsonFile.h"
#include "platform/steam/local/Leaderboards.h"
#include "platform/steam/local/LocalUser.h"
#include "platform/steam/local/Screenshots.h"
#include "platform/steam/local/Stats.h"
#include "platform/steam/local/Workshop.h"

namespace steam::local {
namespace {

// Interfaces the service hands out by version. Those the runner uses get their operations
// with the modules that use them; until then each is an object of its own.
struct LocalInterface {
    const char* version;
    void* object = nullptr;  // this row itself when null
};

LocalUser s_user;
LocalFriends s_friends;

LocalInterface s_interfaces[] = {
    {"SteamUser018", static_cast<ISteamUser*>(&s_user)},
    {"SteamFriends015", static_cast<ISteamFriends*>(&s_friends)},
    {"SteamMatchMaking009"},
    {"SteamMatchMakingServers002"},
    {"STEAMUSERSTATS_INTERFACE_VERSION011", static_cast<ISteamUserStats*>(&UserStats())},
    {"STEAMAPPS_INTERFACE_VERSION007", static_cast<ISteamApps*>(&Apps())},
    {"SteamNetworking005"},
    {"STEAMREMOTESTORAGE_INTERFACE_VERSION013", static_cast<ISteamRemoteStorage*>(&CloudStorage())},
    {"STEAMSCREENSHOTS_INTERFACE_VERSION002", static_cast<ISteamScreenshots*>(&Screenshots())},
    {"STEAMHTTP_INTERFACE_VERSION002"},
    {"STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001"},
    {"SteamController003"},
    {"STEAMUGC_INTERFACE_VERSION007", static_cast<ISteamUGC*>(&Workshop())},
    {"STEAMAPPLIST_INTERFACE_VERSION001"},
    {"STEAMMUSIC_INTERFACE_VERSION001"},
    {"STEAMMUSICREMOTE_INTERFACE_VERSION001"},
    {"STEAMHTMLSURFACE_INTERFACE_VERSION_003"},
    {"STEAMINVENTORY_INTERFACE_V001"},
    {"STEAMVIDEO_INTERFACE_V001"},
};
LocalInterface s_utils{"SteamUtils007", static_cast<ISteamUtils*>(&Utils())};

bool ReadBool(json_object* object, const char* key, bool fallback)
{
    json_object* value = nullptr;
    return json_object_object_get_ex(object, key, &value) ? json_object_get_boolean(value) != 0 : fallback;
}

int64_t ReadInt(json_object* object, const char* key, int64_t fallback)
{
    json_object* value = nullptr;
    return json_object_object_get_ex(object, key, &value) ? json_object_get_int64(value) : fallback;
}

std::string ReadText(json_object* object, const char* key, const std::string& fallback)
{
    json_object* value = nullptr;
    return json_object_object_get_ex(object, key, &value) ? json_object_get_string(value) : fallback;
}

std::vector<uint8_t> Copy(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + (data ? size : 0));
}
}  // namespace

std::string AccountPath() { return testing::ServiceFolder() + "/account.json"; }

testing::Account LoadAccount()
{
    testing::Account account;
    json_object* root = nullptr;
    std::string error;
    switch (ReadJsonFile(AccountPath(), &root, &error)) {
    case FileRead::Missing: return account;
    case FileRead::Failed:
        Log("Steam service: " + error + "; the account reads as defaults");
        return account;
    case FileRead::Ok: break;
    }
    if (!json_object_is_type(root, json_type_object)) {
        Log("Steam service: " + AccountPath() + " holds no account; the account reads as defaults");
        json_object_put(root);
        return account;
    }
    account.running = ReadBool(root, "running", account.running);
    account.loggedOn = ReadBool(root, "logged_on", account.loggedOn);
    account.steamId = uint64_t(ReadInt(root, "steam_id", int64_t(account.steamId)));
    account.personaName = ReadText(root, "persona_name", account.personaName);
    json_object* friends = nullptr;
    if (json_object_object_get_ex(root, "friends", &friends) && json_object_is_type(friends, json_type_array)) {
        for (size_t i = 0; i < json_object_array_length(friends); ++i)
            account.friends.push_back(uint64_t(json_object_get_int64(json_object_array_get_idx(friends, i))));
    }
    account.overlayEnabled = ReadBool(root, "overlay_enabled", account.overlayEnabled);
    account.language = ReadText(root, "language", account.language);
    account.languages = ReadText(root, "available_languages", account.languages);
    account.latency = int(std::max<int64_t>(1, ReadInt(root, "latency", account.latency)));
    account.cloudQuota = int32_t(ReadInt(root, "cloud_quota", account.cloudQuota));
    account.cloudEnabledForAccount = ReadBool(root, "cloud_enabled_for_account", account.cloudEnabledForAccount);
    account.cloudEnabledForApp = ReadBool(root, "cloud_enabled_for_app", account.cloudEnabledForApp);
    account.fileShareResult = int32_t(ReadInt(root, "file_share_result", account.fileShareResult));
    account.statsReceivedResult = int32_t(ReadInt(root, "stats_received_result", account.statsReceivedResult));
    account.statsStoredResult = int32_t(ReadInt(root, "stats_stored_result", account.statsStoredResult));
    json_object_put(root);
    return account;
}

bool SaveAccount(const testing::Account& account)
{
    json_object* root = json_object_new_object();
    json_object_object_add(root, "running", json_object_new_boolean(account.running));
    json_object_object_add(root, "logged_on", json_object_new_boolean(account.loggedOn));
    json_object_object_add(root, "steam_id", json_object_new_int64(int64_t(account.steamId)));
    json_object_object_add(root, "persona_name", json_object_new_string(account.personaName.c_str()));
    json_object* friends = json_object_new_array();
    for (uint64_t id : account.friends) json_object_array_add(friends, json_object_new_int64(int64_t(id)));
    json_object_object_add(root, "friends", friends);
    json_object_object_add(root, "overlay_enabled", json_object_new_boolean(account.overlayEnabled));
    json_object_object_add(root, "language", json_object_new_string(account.language.c_str()));
    json_object_object_add(root, "available_languages", json_object_new_string(account.languages.c_str()));
    json_object_object_add(root, "latency", json_object_new_int(account.latency));
    json_object_object_add(root, "cloud_quota", json_object_new_int(account.cloudQuota));
    json_object_object_add(root, "cloud_enabled_for_account", json_object_new_boolean(account.cloudEnabledForAccount));
    json_object_object_add(root, "cloud_enabled_for_app", json_object_new_boolean(account.cloudEnabledForApp));
    json_object_object_add(root, "file_share_result", json_object_new_int(account.fileShareResult));
    json_object_object_add(root, "stats_received_result", json_object_new_int(account.statsReceivedResult));
    json_object_object_add(root, "stats_stored_result", json_object_new_int(account.statsStoredResult));
    const bool ok = WriteJsonFile(AccountPath(), root);
    json_object_put(root);
    return ok;
}

LocalService& Service()
{
    static LocalService service;
    return service;
}

bool LocalService::Start()
{
    m_account = LoadAccount();
    m_running = m_account.running;
    return m_running;
}

void LocalService::Stop()
{
    m_running = false;
    m_warningHook = nullptr;
    m_calls.clear();
    m_broadcasts.clear();
    UserStats().Forget();
    Stats().Forget();
    CloudStorage().Forget();
    Workshop().Forget();
    Screenshots().Forget();
}

void* LocalService::GetInterface(HSteamUser, HSteamPipe, const char* version)
{
    if (!m_running || !version) return nullptr;
    for (LocalInterface& i : s_interfaces)
        if (std::strcmp(i.version, version) == 0) return i.object ? i.object : &i;
    return nullptr;
}

void* LocalService::GetUtilsInterface(HSteamPipe, const char* version)
{
    return m_running && version && std::strcmp(version, s_utils.version) == 0 ? s_utils.object : nullptr;
}

void LocalService::Warn(int severity, const char* text)
{
    if (m_warningHook) m_warningHook(severity, text);
}

void LocalService::RegisterCallback(CCallbackBase* callback, int callbackId)
{
    if (!callback) return;
    callback->m_iCallback = callbackId;
    callback->m_nCallbackFlags |= CCallbackBase::k_ECallbackFlagsRegistered;
    m_callbacks.push_back({callback, uint64_t(callbackId)});
}

void LocalService::UnregisterCallback(CCallbackBase* callback)
{
    std::erase_if(m_callbacks, [callback](const Registration& r) { return r.object == callback; });
    if (callback) callback->m_nCallbackFlags &= uint8_t(~CCallbackBase::k_ECallbackFlagsRegistered);
}

void LocalService::RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call)
{
    if (!callback || call == k_uAPICallInvalid) return;
    callback->m_nCallbackFlags |= CCallbackBase::k_ECallbackFlagsRegistered;
    m_callResults.push_back({callback, call});
}

void LocalService::UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call)
{
    std::erase_if(m_callResults,
                  [callback, call](const Registration& r) { return r.object == callback && r.key == call; });
    if (callback) callback->m_nCallbackFlags &= uint8_t(~CCallbackBase::k_ECallbackFlagsRegistered);
}

void LocalService::RunCallbacks()
{
    if (!m_running) return;
    // What a handler starts or raises waits for the next run.
    std::vector<PendingBroadcast> broadcasts;
    broadcasts.swap(m_broadcasts);
    for (PendingBroadcast& b : broadcasts) DeliverBroadcast(b);
    std::vector<PendingCall> due;
    for (auto it = m_calls.begin(); it != m_calls.end();) {
        if (--it->waits <= 0) {
            due.push_back(std::move(*it));
            it = m_calls.erase(it);
        } else {
            ++it;
        }
    }
    for (PendingCall& call : due) CompleteCall(call);
}

void LocalService::DeliverBroadcast(PendingBroadcast& broadcast)
{
    std::vector<CCallbackBase*> targets;
    for (const Registration& r : m_callbacks)
        if (r.key == uint64_t(broadcast.callbackId)) targets.push_back(r.object);
    for (CCallbackBase* target : targets) {
        // A handler may have unregistered a later target.
        const bool still = std::any_of(m_callbacks.begin(), m_callbacks.end(),
                                       [target](const Registration& r) { return r.object == target; });
        if (still) target->Run(broadcast.result.data());
    }
}

void LocalService::CompleteCall(PendingCall& call)
{
    // A call result runs once: it is unregistered before its handler sees the result.
    std::vector<CCallbackBase*> targets;
    for (auto it = m_callResults.begin(); it != m_callResults.end();) {
        if (it->key == call.handle) {
            targets.push_back(it->object);
            it->object->m_nCallbackFlags &= uint8_t(~CCallbackBase::k_ECallbackFlagsRegistered);
            it = m_callResults.erase(it);
        } else {
            ++it;
        }
    }
    for (CCallbackBase* target : targets) target->Run(call.result.data(), call.ioFailure, call.handle);
}

SteamAPICall_t LocalService::StartCall(int, const void* result, size_t size, bool ioFailure)
{
    const SteamAPICall_t handle = m_nextHandle++;
    m_calls.push_back({handle, std::max(1, m_account.latency), ioFailure, Copy(result, size)});
    return handle;
}

void LocalService::Broadcast(int callbackId, const void* result, size_t size)
{
    m_broadcasts.push_back({callbackId, Copy(result, size)});
}

void LocalService::Forget()
{
    m_calls.clear();
    m_broadcasts.clear();
    // The objects may be gone already, so their flags are not touched.
    m_callbacks.clear();
    m_callResults.clear();
}

}  // namespace steam::local
