// The "steam_api.dll" stand-in: the backends, the exported entry points and the test control.
#include <json-c/json.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamTesting.h"
#include "platform/steam/local/Cloud.h"
#include "platform/steam/local/JsonFile.h"
#include "platform/steam/local/Leaderboards.h"
#include "platform/steam/local/Screenshots.h"
#include "platform/steam/local/Stats.h"
#include "platform/steam/local/Workshop.h"
#include "platform/steam/local/LocalService.h"

namespace steam {
namespace {
using local::Service;

// OpenLibrary compares the whole name with case, so a path in front of it or different capitals do
// not match.
constexpr const char* kLibraryName = "steam_api.dll";
// The service has one user and one pipe, so both handles are constants and are answered whether or
// not it is running.
constexpr HSteamUser kUser = 1;
constexpr HSteamPipe kPipe = 1;

int s_lastError = 0;
LogSink s_logSink = nullptr;
std::string s_folder;
std::set<std::string> s_hidden;
// Entry points and interface operations are counted in this one map, keyed by name; s_arguments is
// filled only through RecordCall.
std::map<std::string, int> s_calls;
std::map<std::string, std::vector<std::string>> s_arguments;
std::map<std::string, int> s_callFailures;
std::string s_programFolder;
// Only the address of this variable is used: it is the library handle OpenLibrary gives out and
// FindEntryPoint checks. Its value is never read.
int s_libraryToken = 0;

void Count(const char* name) { ++s_calls[name]; }

bool Api_Init()
{
    Count("SteamAPI_Init");
    return Service().Start();
}
bool Api_InitSafe()
{
    Count("SteamAPI_InitSafe");
    return Service().Start();
}
// The service object is itself the client. The call is counted even when the answer is null
// because the service is not running.
ISteamClient* Api_SteamClient()
{
    Count("SteamClient");
    return Service().Running() ? &Service() : nullptr;
}
void Api_RunCallbacks()
{
    Count("SteamAPI_RunCallbacks");
    Service().RunCallbacks();
}
void Api_Shutdown()
{
    Count("SteamAPI_Shutdown");
    Service().Stop();
}
HSteamUser Api_GetHSteamUser()
{
    Count("SteamAPI_GetHSteamUser");
    return kUser;
}
HSteamPipe Api_GetHSteamPipe()
{
    Count("SteamAPI_GetHSteamPipe");
    return kPipe;
}
void Api_RegisterCallback(CCallbackBase* callback, int callbackId)
{
    Count("SteamAPI_RegisterCallback");
    Service().RegisterCallback(callback, callbackId);
}
void Api_UnregisterCallback(CCallbackBase* callback)
{
    Count("SteamAPI_UnregisterCallback");
    Service().UnregisterCallback(callback);
}
void Api_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call)
{
    Count("SteamAPI_RegisterCallResult");
    Service().RegisterCallResult(callback, call);
}
void Api_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call)
{
    Count("SteamAPI_UnregisterCallResult");
    Service().UnregisterCallResult(callback, call);
}

struct Export {
    const char* name;
    void* address;
};
// Casting to void* lets functions of different signatures share one table, so the caller must cast
// the address back to the matching type from SteamApi.h. A function without a row here cannot be
// found by name.
const Export kExports[] = {
    {"SteamAPI_Init", reinterpret_cast<void*>(&Api_Init)},
    {"SteamAPI_InitSafe", reinterpret_cast<void*>(&Api_InitSafe)},
    {"SteamClient", reinterpret_cast<void*>(&Api_SteamClient)},
    {"SteamAPI_RunCallbacks", reinterpret_cast<void*>(&Api_RunCallbacks)},
    {"SteamAPI_Shutdown", reinterpret_cast<void*>(&Api_Shutdown)},
    {"SteamAPI_GetHSteamUser", reinterpret_cast<void*>(&Api_GetHSteamUser)},
    {"SteamAPI_GetHSteamPipe", reinterpret_cast<void*>(&Api_GetHSteamPipe)},
    {"SteamAPI_RegisterCallback", reinterpret_cast<void*>(&Api_RegisterCallback)},
    {"SteamAPI_UnregisterCallback", reinterpret_cast<void*>(&Api_UnregisterCallback)},
    {"SteamAPI_RegisterCallResult", reinterpret_cast<void*>(&Api_RegisterCallResult)},
    {"SteamAPI_UnregisterCallResult", reinterpret_cast<void*>(&Api_UnregisterCallResult)},
};

// "local" unless PRISMVALE_STEAM_BACKEND says "none"; an unknown name is logged and means
// "local".
bool LocalBackend()
{
    const char* name = std::getenv("PRISMVALE_STEAM_BACKEND");
    // Unset and empty both mean the default. The comparison is exact, so "None" is not "none": it
    // falls through to the log line and selects "local".
    if (!name || !*name || std::strcmp(name, "local") == 0) return true;
    if (std::strcmp(name, "none") == 0) return false;
    local::Log(std::string("PRISMVALE_STEAM_BACKEND: unknown backend \"") + name + "\", using \"local\"");
    return true;
}
}  // namespace

void* OpenLibrary(const char* name)
{
    // The name is tested before the backend, so the environment variable is read, and an unknown
    // value logged, only for a request that names this library.
    if (!name || std::strcmp(name, kLibraryName) != 0 || !LocalBackend()) {
        s_lastError = kErrorModuleNotFound;
        return nullptr;
    }
    s_lastError = 0;
    return &s_libraryToken;
}

void* FindEntryPoint(void* library, const char* name)
{
    // Hidden names are checked before the table, so a hidden entry point fails just like one that
    // was never exported. An address handed out earlier keeps working.
    if (library == &s_libraryToken && name && !s_hidden.count(name)) {
        for (const Export& e : kExports)
            if (std::strcmp(e.name, name) == 0) return e.address;
    }
    // Reached for a wrong handle, a null or hidden name and a name without a row alike. A
    // successful lookup leaves the last error as it was.
    s_lastError = kErrorProcNotFound;
    return nullptr;
}

// Nothing to release: every open answers the same static token, which stays valid afterwards.
void CloseLibrary(void*) {}

int LastError() { return s_lastError; }

void SetLogSink(LogSink sink) { s_logSink = sink; }

void SetProgramFolder(const char* folder) { s_programFolder = folder ? folder : ""; }

namespace local {
void CountCall(const char* operation) { Count(operation); }

// Counts the call as well as storing its arguments, so an operation that uses this must not also
// use CountCall or it would be counted twice.
void RecordCall(const char* operation, const std::string& arguments)
{
    Count(operation);
    s_arguments[operation].push_back(arguments);
}

// Uses up one injected failure per call: after FailCalls("FindLeaderboard", 2) the first two calls
// here answer true and the third false. The entry then stays in the map at 0, which the <= 0 test
// treats like no entry.
bool TakeCallFailure(const char* operation)
{
    const auto it = s_callFailures.find(operation);
    if (it == s_callFailures.end() || it->second <= 0) return false;
    --it->second;
    return true;
}

std::string ProgramFolder() { return s_programFolder; }

void Log(const std::string& line)
{
    // The sink gets a pointer into the caller's string, so it must copy the text if it keeps it.
    // The newline is added only for standard error.
    if (s_logSink)
        s_logSink(line.c_str());
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}
}  // namespace local

namespace testing {

void SetServiceFolder(const std::string& folder) { s_folder = folder; }

// Worked out anew on each call, so a changed override or environment variable counts from the next
// call on. With neither folder set and HOME "/home/p", the answer is
// "/home/p/.local/share/prismvale/steam"; an unset or empty HOME is replaced by "/tmp".
std::string ServiceFolder()
{
    if (!s_folder.empty()) return s_folder;
    if (const char* dir = std::getenv("PRISMVALE_STEAM_DIR"); dir && *dir) return dir;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/prismvale/steam";
}

bool WriteAccount(const Account& account) { return local::SaveAccount(account); }

Account ReadAccount() { return local::LoadAccount(); }

void SetLoggedOn(bool loggedOn) { Service().SetLoggedOn(loggedOn); }

void UseAccount(const Account& account) { Service().UseAccount(account); }

// Translates the test-facing enum into the service's own. Rename is the final else, so a new
// IoCall value would be treated as Rename until it gets its own case.
void FailIo(IoCall call, int count)
{
    const local::IoKind kind = call == IoCall::Read    ? local::IoKind::Read
                               : call == IoCall::Write ? local::IoKind::Write
                                                       : local::IoKind::Rename;
    local::InjectIoFailures(kind, count);
}

void HideEntryPoint(const char* name) { s_hidden.insert(name); }

// Sets the count instead of adding to it: a second call replaces whatever failures are left, and 0
// cancels them.
void FailCalls(const char* operation, int count) { s_callFailures[operation] = count; }

std::vector<std::string> CallArguments(const char* operation)
{
    // find, unlike operator[], does not add an empty entry for an operation that was not called.
    // The result is a copy, so a later Reset does not change it.
    const auto it = s_arguments.find(operation);
    return it == s_arguments.end() ? std::vector<std::string>{} : it->second;
}

bool ReadCloudFile(const std::string& name, std::string* bytes)
{
    std::string error;
    return local::ReadDataFile(local::CloudFilePath(name), bytes, &error) == local::FileRead::Ok;
}

CloudState CloudFileState(const std::string& name) { return local::CloudStateOf(name); }

uint64_t SharedFileHandle(const std::string& name) { return local::SharedFileHandle(name); }

bool WriteWorkshopItem(const WorkshopItem& item)
{
    local::ItemTable items;
    uint64_t nextId = 0;
    // Stops when the table cannot be loaded; saving anyway would replace the stored items with
    // this single one.
    if (!local::LoadItems(&items, &nextId)) return false;
    items[item.id] = item;
    // Keeps the next free id above every id written here: with nextId 5, writing item 9 stores 10,
    // while writing item 3 leaves 5.
    return local::SaveItems(items, std::max(nextId, item.id + 1));
}

bool ReadWorkshopItem(uint64_t id, WorkshopItem* item)
{
    local::ItemTable items;
    uint64_t nextId = 0;
    // The count test comes first because items[id] would otherwise create a blank item for an
    // unknown id. On failure *item is left untouched, which WorkshopInstallPath relies on.
    if (!local::LoadItems(&items, &nextId) || !items.count(id)) return false;
    *item = items[id];
    return true;
}

bool InstallWorkshopItem(uint64_t id) { return local::InstallItem(id); }

std::string WorkshopInstallPath(uint64_t id)
{
    WorkshopItem item;
    // Set before the read so that an unknown id still yields a path, built from a default item
    // carrying that id.
    item.id = id;
    ReadWorkshopItem(id, &item);
    return local::ItemInstallPath(item);
}

int OpenQueryCount() { return local::Workshop().OpenQueries(); }

void SetUpdateProgress(uint64_t handle, int32_t status, uint64_t processed, uint64_t total)
{
    local::Workshop().SetProgress(handle, status, processed, total);
}

// Builds one JSON tree of the form {"stats": [{"name", "kind"}], "achievements": [names]}. Adding
// a json-c object to a parent hands over its reference, so the rows and arrays must not be
// released one by one.
bool WriteStatsSchema(const StatsSchema& schema)
{
    json_object* root = json_object_new_object();
    json_object* stats = json_object_new_array();
    for (const StatDefinition& d : schema.stats) {
        json_object* row = json_object_new_object();
        json_object_object_add(row, "name", json_object_new_string(d.name.c_str()));
        json_object_object_add(row, "kind", json_object_new_string(d.kind.c_str()));
        json_object_array_add(stats, row);
    }
    json_object_object_add(root, "stats", stats);
    json_object* achievements = json_object_new_array();
    for (const std::string& a : schema.achievements) json_object_array_add(achievements, json_object_new_string(a.c_str()));
    json_object_object_add(root, "achievements", achievements);
    const bool ok = local::WriteJsonFile(local::StatsSchemaPath(), root);
    // Releases the whole tree through its root, so it must come after the write.
    json_object_put(root);
    return ok;
}

namespace {
// The answer is borrowed from *root, not a reference of its own: the caller must finish with it
// before releasing *root, and must release *root even when the answer is null, since the file may
// have been read but lack the key.
json_object* StoredMember(const char* key, json_object** root)
{
    std::string error;
    json_object* value = nullptr;
    if (local::ReadJsonFile(local::StatsValuesPath(), root, &error) != local::FileRead::Ok) return nullptr;
    return json_object_object_get_ex(*root, key, &value) ? value : nullptr;
}
}  // namespace

bool ReadStoredStat(const std::string& name, double* value)
{
    json_object* root = nullptr;
    json_object* stats = StoredMember("stats", &root);
    json_object* stat = nullptr;
    const bool found = stats && json_object_object_get_ex(stats, name.c_str(), &stat);
    // An average rate is stored as an array of total and length: [30, 12] reads as 30 / 12 = 2.5.
    // A length of 0 or less gives 0 instead of a division by zero. Other kinds are stored as plain
    // numbers.
    if (found && json_object_is_type(stat, json_type_array)) {
        const double length = json_object_get_double(json_object_array_get_idx(stat, 1));
        *value = length > 0 ? json_object_get_double(json_object_array_get_idx(stat, 0)) / length : 0;
    } else if (found) {
        *value = json_object_get_double(stat);
    }
    // Runs on every path; json_object_put accepts null. When the name was not found, *value keeps
    // what the caller had in it.
    json_object_put(root);
    return found;
}

bool StoredAchievement(const std::string& name)
{
    json_object* root = nullptr;
    json_object* unlocked = StoredMember("achievements", &root);
    bool found = false;
    // Testing unlocked in the loop condition skips the loop when the file or its "achievements"
    // member is missing, so the answer is false.
    for (size_t i = 0; unlocked && i < json_object_array_length(unlocked); ++i)
        found = found || name == json_object_get_string(json_object_array_get_idx(unlocked, i));
    json_object_put(root);
    return found;
}

void RefuseStores(int count) { local::Stats().RefuseStores(count); }

std::string ScreenshotPath(uint32_t handle) { return local::ScreenshotPath(handle); }

bool WriteBoard(const std::string& name, const Board& board) { return local::SaveBoard(name, board); }

bool ReadBoard(const std::string& name, Board* board)
{
    std::string error;
    return local::LoadBoard(name, board, &error) == local::FileRead::Ok;
}

SteamAPICall_t StartCall(int callbackId, const void* result, size_t size, bool ioFailure)
{
    return Service().StartCall(callbackId, result, size, ioFailure);
}

void Broadcast(int callbackId, const void* result, size_t size) { Service().Broadcast(callbackId, result, size); }

void RaiseWarning(int severity, const char* text) { Service().Warn(severity, text); }

int CallCount(const char* entryPoint)
{
    // A name that was not called since the last Reset answers 0 without gaining an entry.
    const auto it = s_calls.find(entryPoint);
    return it == s_calls.end() ? 0 : it->second;
}

int RegistrationCount() { return Service().RegistrationCount(); }

// Does not touch the log sink, the program folder or the last error here, so a test that replaced
// the first two must restore them itself. The service is also stopped, so it has to be started
// again before SteamClient answers an object.
void Reset()
{
    local::ClearIoFailures();
    s_hidden.clear();
    s_calls.clear();
    s_arguments.clear();
    s_callFailures.clear();
    Service().Forget();
    Service().Stop();
}

}  // namespace testing
}  // namespace steam
