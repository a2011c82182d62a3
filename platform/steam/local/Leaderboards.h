#pragma once
// The service's leaderboards: one JSON file per board in "<service folder>/leaderboards",
// handles given out per run, downloads kept until the service stops.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/steam/SteamTesting.h"
#include "platform/steam/SteamUserStats.h"
#include "platform/steam/local/JsonFile.h"

namespace steam::local {

FileRead LoadBoard(const std::string& name, testing::Board* board, std::string* error);
bool SaveBoard(const std::string& name, const testing::Board& board);

class LocalUserStats final : public ISteamUserStats {
public:
    SteamAPICall_t FindOrCreateLeaderboard(const char* name, ELeaderboardSortMethod sort,
                                           ELeaderboardDisplayType display) override;
    SteamAPICall_t FindLeaderboard(const char* name) override;
    const char* GetLeaderboardName(SteamLeaderboard_t board) override;
    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, ELeaderboardDataRequest request, int32_t start,
                                              int32_t end) override;
    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index, LeaderboardEntry_t* entry,
                                       int32_t* details, int32_t detailsMax) override;
    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, ELeaderboardUploadScoreMethod method, int32_t score,
                                          const int32_t* details, int32_t detailsCount) override;

    // Statistics and achievements (Stats.cpp).
    bool RequestCurrentStats() override;
    bool GetStat(const char* name, int32_t* value) override;
    bool GetStat(const char* name, float* value) override;
    bool SetStat(const char* name, int32_t value) override;
    bool SetStat(const char* name, float value) override;
    bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) override;
    bool GetAchievement(const char* name, bool* achieved) override;
    bool SetAchievement(const char* name) override;
    bool ClearAchievement(const char* name) override;
    bool StoreStats() override;
    bool ResetAllStats(bool achievementsToo) override;

    // The persona name stored with an entry of any board read so far; null when none.
    const char* StoredPersonaName(uint64_t steamId) const;
    // Handles and downloads end with the service.
    void Forget();

private:
    struct Ranked {
        testing::BoardEntry entry;
        int32_t rank;
    };
    SteamAPICall_t Find(const char* operation, const char* name, const testing::Board* created);
    // Reads the board, or the shipped description of one with no file yet. False on I/O failure;
    // *exists false when the service knows no such board.
    bool Read(const std::string& name, testing::Board* board, bool* exists);
    SteamLeaderboard_t HandleFor(const std::string& name);
    const std::string* NameOf(SteamLeaderboard_t board) const;

    std::vector<std::string> m_boards;  // handle - 1
    std::map<SteamLeaderboardEntries_t, std::vector<Ranked>> m_downloads;
    SteamLeaderboardEntries_t m_nextDownload = 1;
    std::map<uint64_t, std::string> m_names;
};

LocalUserStats& UserStats();

}  // namespace steam::local
