#pragma once
// Control of the local Steam service for tests: its folder and account, injected I/O faults,
// hidden entry points, asynchronous calls and broadcasts, and counters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/steam/SteamApi.h"

namespace steam::testing {

// The folder the service keeps its files in: this one when set (empty: back to the default),
// else PRISMVALE_STEAM_DIR, else "$HOME/.local/share/prismvale/steam".
void SetServiceFolder(const std::string& folder);
std::string ServiceFolder();

// The account file ("account.json"); a missing or unreadable file reads as these defaults.
struct Account {
    bool running = true;
    bool loggedOn = true;
    uint64_t steamId = 76561197960287930ull;
    std::string personaName = "Player";
    std::vector<uint64_t> friends;
    bool overlayEnabled = true;
    std::string language = "english";
    std::string languages = "english";
    // RunCallbacks calls an asynchronous call waits before it completes (at least 1).
    int latency = 1;
    // Cloud files: the quota (free = total - bytes of the persisted files), the two switches,
    // and the result code a file share answers (1: done).
    int32_t cloudQuota = 1000000;
    bool cloudEnabledForAccount = true;
    bool cloudEnabledForApp = true;
    int32_t fileShareResult = 1;
    // The result a statistics request answers (1: delivered) and the result each accepted
    // store reports (1: stored, 8: some values rejected).
    int32_t statsReceivedResult = 1;
    int32_t statsStoredResult = 1;
};
bool WriteAccount(const Account& account);
Account ReadAccount();

// Logs the running service's account on or off, or replaces the whole account it runs with
// (the file stays as it is).
void SetLoggedOn(bool loggedOn);
void UseAccount(const Account& account);

// The next count file operations of that kind fail (a write fails before its rename).
enum class IoCall { Read, Write, Rename };
void FailIo(IoCall call, int count);

// The library answers null for this entry point from now on.
void HideEntryPoint(const char* name);

// The next count calls of that interface operation (e.g. "FindLeaderboard") complete with an
// I/O failure.
void FailCalls(const char* operation, int count);
// The arguments of every call of that interface operation since the last Reset, each as one
// text of its arguments separated by single spaces.
std::vector<std::string> CallArguments(const char* operation);

// Cloud files as the service keeps them: a file's bytes, and whether it counts as persisted
// and which platforms it syncs to (the last SetSyncPlatforms; 0 before any).
bool ReadCloudFile(const std::string& name, std::string* bytes);
struct CloudState {
    bool persisted = false;
    int32_t syncPlatforms = 0;
};
CloudState CloudFileState(const std::string& name);
// The file handle a share of this name answers (downloads name shared files by it).
uint64_t SharedFileHandle(const std::string& name);

// A leaderboard as the service stores it, one file per board.
struct BoardEntry {
    uint64_t steamId = 0;
    int32_t score = 0;
    std::vector<int32_t> details;  // up to 256
    std::string personaName;
};
struct Board {
    int32_t sort = 2;  // 1 ascending, 2 descending
    int32_t display = 1;
    std::vector<BoardEntry> entries;
};
bool WriteBoard(const std::string& name, const Board& board);
// False when the board has no file or it cannot be read.
bool ReadBoard(const std::string& name, Board* board);

// A Workshop item as the service keeps it ("<service folder>/workshop/items.json"; its content
// in "workshop/items/<id>", an installed copy in "workshop/installed/<id>").
struct WorkshopItem {
    uint64_t id = 0;
    uint32_t consumerApp = 0;
    int32_t fileType = 0;
    std::string title;
    std::string description;
    uint64_t owner = 0;
    int32_t visibility = 0;
    std::vector<std::string> tags;
    std::string preview;
    std::string changeNote;
    bool subscribed = false;
    bool installed = false;
    // A legacy item installs as one file of this name instead of a folder.
    std::string legacyFile;
    uint32_t timeCreated = 0;
    uint32_t timeUpdated = 0;
};
bool WriteWorkshopItem(const WorkshopItem& item);
bool ReadWorkshopItem(uint64_t id, WorkshopItem* item);
// Copies the item's content into its install folder, marks it installed and broadcasts the
// install for the next RunCallbacks. False for an unknown item.
bool InstallWorkshopItem(uint64_t id);
// The install folder (for a legacy item: the file's path).
std::string WorkshopInstallPath(uint64_t id);
// Query handles made and not yet released.
int OpenQueryCount();
// What GetItemUpdateProgress answers for an update handle from now on.
void SetUpdateProgress(uint64_t handle, int32_t status, uint64_t processed, uint64_t total);

// The statistics and achievements the service knows ("<service folder>/stats_schema.json");
// any other name is refused. Kinds: "int", "float", "avgrate".
struct StatDefinition {
    std::string name;
    std::string kind;
};
struct StatsSchema {
    std::vector<StatDefinition> stats;
    std::vector<std::string> achievements;
};
bool WriteStatsSchema(const StatsSchema& schema);
// The stored value of a statistic ("stats.json"; an average rate: its quotient) and whether an
// achievement is stored as unlocked. False when the file or the name holds none.
bool ReadStoredStat(const std::string& name, double* value);
bool StoredAchievement(const std::string& name);
// The next count StoreStats calls answer false.
void RefuseStores(int count);
// Where the screenshot of that handle was copied; empty for a handle never given.
std::string ScreenshotPath(uint32_t handle);

// An asynchronous call the service completes after the account's latency; answers its handle.
SteamAPICall_t StartCall(int callbackId, const void* result, size_t size, bool ioFailure = false);
// A result delivered to every callback registered for its id at the next RunCallbacks.
void Broadcast(int callbackId, const void* result, size_t size);

// A message through the client's warning hook, when one is installed.
void RaiseWarning(int severity, const char* text);

// Calls made through the entry point or interface operation of that name since the last Reset.
int CallCount(const char* entryPoint);
// Callbacks and call results registered now.
int RegistrationCount();

// Forgets faults, hidden names, counters, calls, broadcasts and registrations; the folder
// stays.
void Reset();

}  // namespace steam::testing
