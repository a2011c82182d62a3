#pragma once
// The user, friends and user-statistics interfaces as far as the runner uses them, with the
// leaderboard results the service reports through call results.
#include <cstdint>

#include "platform/steam/SteamApi.h"

namespace steam {

using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using UGCHandle_t = uint64_t;

enum ELeaderboardSortMethod : int32_t {
    k_ELeaderboardSortMethodNone = 0,
    k_ELeaderboardSortMethodAscending = 1,
    k_ELeaderboardSortMethodDescending = 2,
};
enum ELeaderboardDisplayType : int32_t {
    k_ELeaderboardDisplayTypeNone = 0,
    k_ELeaderboardDisplayTypeNumeric = 1,
    k_ELeaderboardDisplayTypeTimeSeconds = 2,
    k_ELeaderboardDisplayTypeTimeMilliSeconds = 3,
};
enum ELeaderboardDataRequest : int32_t {
    k_ELeaderboardDataRequestGlobal = 0,
    k_ELeaderboardDataRequestGlobalAroundUser = 1,
    k_ELeaderboardDataRequestFriends = 2,
};
enum ELeaderboardUploadScoreMethod : int32_t {
    k_ELeaderboardUploadScoreMethodNone = 0,
    k_ELeaderboardUploadScoreMethodKeepBest = 1,
    k_ELeaderboardUploadScoreMethodForceUpdate = 2,
};

// Details a stored entry may hold; the runner asks for at most 64 of them.
constexpr int kLeaderboardDetailsMax = 64;
constexpr int kLeaderboardStoredDetailsMax = 256;

struct LeaderboardFindResult_t {
    enum { k_iCallback = 1104 };
    SteamLeaderboard_t m_hSteamLeaderboard;
    uint8_t m_bLeaderboardFound;
};

struct LeaderboardScoresDownloaded_t {
    enum { k_iCallback = 1105 };
    SteamLeaderboard_t m_hSteamLeaderboard;
    SteamLeaderboardEntries_t m_hSteamLeaderboardEntries;
    int32_t m_cEntryCount;
};

struct LeaderboardScoreUploaded_t {
    enum { k_iCallback = 1106 };
    uint8_t m_bSuccess;
    SteamLeaderboard_t m_hSteamLeaderboard;
    int32_t m_nScore;
    uint8_t m_bScoreChanged;
    int32_t m_nGlobalRankNew;
    int32_t m_nGlobalRankPrevious;
};

// Statistics results, broadcast to every registered callback; a game id is the app id with the
// upper 32 bits zero.
struct UserStatsReceived_t {
    enum { k_iCallback = 1101 };
    uint64_t m_nGameID;
    int32_t m_eResult;
    uint64_t m_steamIDUser;
};
struct UserStatsStored_t {
    enum { k_iCallback = 1102 };
    uint64_t m_nGameID;
    int32_t m_eResult;
};
struct UserAchievementStored_t {
    enum { k_iCallback = 1103 };
    uint64_t m_nGameID;
    uint8_t m_bGroupAchievement;
    char m_rgchAchievementName[128];
    uint32_t m_nCurProgress;
    uint32_t m_nMaxProgress;
};
// The overlay opening or closing (broadcast).
struct GameOverlayActivated_t {
    enum { k_iCallback = 331 };
    uint8_t m_bActive;
};

struct LeaderboardEntry_t {
    uint64_t m_steamIDUser;
    int32_t m_nGlobalRank;
    int32_t m_nScore;
    int32_t m_cDetails;
    UGCHandle_t m_hUGC;
};

class ISteamUser {
public:
    virtual bool BLoggedOn() = 0;
    virtual uint64_t GetSteamID() = 0;

protected:
    ~ISteamUser() = default;
};

class ISteamFriends {
public:
    virtual const char* GetPersonaName() = 0;
    // The name of anyone the service knows (the player, friends, anyone with a board entry).
    virtual const char* GetFriendPersonaName(uint64_t steamId) = 0;
    virtual void ActivateGameOverlay(const char* dialog) = 0;
    virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
    virtual void ActivateGameOverlayToStore(uint32_t appId, int32_t flag) = 0;
    virtual void ActivateGameOverlayToUser(const char* dialog, uint64_t steamId) = 0;
    // False when the name is known already; true when it has to be fetched first.
    virtual bool RequestUserInformation(uint64_t steamId, bool nameOnly) = 0;

protected:
    ~ISteamFriends() = default;
};

class ISteamUserStats {
public:
    virtual SteamAPICall_t FindOrCreateLeaderboard(const char* name, ELeaderboardSortMethod sort,
                                                   ELeaderboardDisplayType display) = 0;
    virtual SteamAPICall_t FindLeaderboard(const char* name) = 0;
    // "" for a handle the service never gave.
    virtual const char* GetLeaderboardName(SteamLeaderboard_t board) = 0;
    virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, ELeaderboardDataRequest request,
                                                      int32_t start, int32_t end) = 0;
    // Fills the entry and up to detailsMax details; the entry's count is the stored one.
    virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index,
                                               LeaderboardEntry_t* entry, int32_t* details, int32_t detailsMax) = 0;
    virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, ELeaderboardUploadScoreMethod method,
                                                  int32_t score, const int32_t* details, int32_t detailsCount) = 0;

    // Statistics and achievements: every read and write fails before the player's values
    // have been requested, and for a name the schema does not hold (or of another kind).
    virtual bool RequestCurrentStats() = 0;
    virtual bool GetStat(const char* name, int32_t* value) = 0;
    virtual bool GetStat(const char* name, float* value) = 0;
    virtual bool SetStat(const char* name, int32_t value) = 0;
    virtual bool SetStat(const char* name, float value) = 0;
    virtual bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool ClearAchievement(const char* name) = 0;
    virtual bool StoreStats() = 0;
    virtual bool ResetAllStats(bool achievementsToo) = 0;

protected:
    ~ISteamUserStats() = default;
};

}  // namespace steam
