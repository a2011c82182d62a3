#pragma once
// Steam leaderboards by name: the first use of a name starts a find, and uploads and downloads
// asked for before Steam has given the board's handle wait in a queue until it has. Results
// reach the game as Steam events ("leaderboard_upload", "leaderboard_download").
#include <cstdint>
#include <string>

#include "platform/steam/SteamUserStats.h"

struct HTTP_REQ_CONTEXT;

constexpr int kLeaderboardNameBytes = 128;
constexpr int kLeaderboardEntriesKept = 100;

// The result buffer of a download request.
struct LeaderboardDownloadRecord {
    uint64_t board;
    char name[kLeaderboardNameBytes];
    int32_t count;
    steam::LeaderboardEntry_t entries[kLeaderboardEntriesKept];
    struct Details {
        int32_t count;
        int32_t values[steam::kLeaderboardDetailsMax];
    } details[kLeaderboardEntriesKept];
};

// Copies a name into a 128-byte field, cut at a UTF-8 character boundary when it is longer.
void Leaderboard_CopyName(char (&field)[kLeaderboardNameBytes], const char* name);

// 1, or 0 when the user is not logged on.
int32_t Leaderboard_Create(const char* name, int32_t sort, int32_t display);
// The post id, or -1 when the user is not logged on. bufferIndex < 0: no details.
int32_t Leaderboard_Upload(const char* name, int32_t score, int32_t bufferIndex, bool force);
// The request id, or -1 when the user is not logged on. Request type 0 global, 1 around the
// user, 2 friends.
int32_t Leaderboard_Download(const char* name, int32_t requestType, int32_t start, int32_t end);

// The "entries" text of a download: a JSON object whose "entries" array holds each entry's
// "name", "score", "rank" and, with details, "data" (Base64).
std::string Leaderboard_EntriesText(const LeaderboardDownloadRecord& record);
// The processing routine of a download request: the "leaderboard_download" map, event 69.
int32_t Leaderboard_BuildDownloadMap(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);

void Leaderboard_Init();
// Once per frame: resends the finds whose retry time has come.
void Leaderboard_Process();
// Frees the table, the queue with its detail copies and the finds still under way.
void Leaderboard_Shutdown();

// Finds that failed on I/O wait 0.5 s, doubling each time; this many failures in a row count
// as "the board does not exist".
constexpr int kLeaderboardFindAttempts = 8;
constexpr int64_t kLeaderboardFirstRetryMicros = 500000;

// Tests: slots in the table and requests waiting in the queue.
int32_t Leaderboard_SlotCount();
int32_t Leaderboard_PendingCount();
