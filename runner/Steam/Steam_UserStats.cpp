/*
 * Gates access to the player's Steam statistics behind two flags. UserStats_Init registers the
 * callbacks and then requests the statistics; a successful answer for this game reaches
 * OnReceived, which sets s_ready, and until then ReadyStats gives the accessors null. Writes that
 * Steam accepts pass through Written, which sets s_changed, and UserStats_StoreStep turns that
 * flag into a store request.
 */
#include "runner/Steam/Steam_UserStats.h"

#include <memory>

#include "runner/Platform/Console.h"
#include "runner/Steam/Steam_Callbacks.h"
#include "runner/Steam/Steam_Interfaces.h"

namespace {
using steam::UserAchievementStored_t;
using steam::UserStatsReceived_t;
using steam::UserStatsStored_t;

// Steam's result codes that are told apart here; any other value counts as a plain failure.
constexpr int32_t kResultOk = 1;
constexpr int32_t kResultInvalidParam = 8;

bool s_ready = false;
// One flag covers any number of writes: ten accepted changes between two steps lead to a single
// StoreStats call.
bool s_changed = false;

// Results for another game sharing the client are not ours.
bool ForThisGame(uint64_t gameId) { return gameId == uint64_t(Steam_AppId()); }

// The callback members are bound to this object's address, so it is held by pointer and must not
// be copied or moved.
class UserStatCallbacks {
public:
    // Only logs the outcome: UserStats_StoreStep has already settled s_changed from what
    // StoreStats itself returned.
    void OnStored(UserStatsStored_t* result)
    {
        if (!ForThisGame(result->m_nGameID)) return;
        if (result->m_eResult == kResultOk)
            g_DebugLog->Output("StoreStats - success\n");
        else if (result->m_eResult == kResultInvalidParam)
            g_DebugLog->Output("StoreStats - some failed to validate\n");
        else
            g_DebugLog->Output("Error storing stats\n");
    }
    void OnAchievementStored(UserAchievementStored_t* result)
    {
        if (ForThisGame(result->m_nGameID)) g_DebugLog->Output("achievement store SUCCESS\n");
    }
    void OnReceived(UserStatsReceived_t* result)
    {
        if (!ForThisGame(result->m_nGameID)) return;
        if (result->m_eResult == kResultOk) {
            g_DebugLog->Output("Received stats and achievements from Steam\n");
            s_ready = true;
        } else {
            // s_ready is left as it was, so after a failed first answer the accessors go on
            // answering 0.
            g_DebugLog->Output("RequestStats - failed: %d\n", result->m_eResult);
        }
    }

    // Registered in this order.
    CCallback<UserStatCallbacks, UserStatsStored_t> stored{this, &UserStatCallbacks::OnStored};
    CCallback<UserStatCallbacks, UserAchievementStored_t> achievementStored{this,
                                                                            &UserStatCallbacks::OnAchievementStored};
    CCallback<UserStatCallbacks, UserStatsReceived_t> received{this, &UserStatCallbacks::OnReceived};
};

std::unique_ptr<UserStatCallbacks> s_callbacks;

// The interface once the statistics have arrived; null before.
steam::ISteamUserStats* ReadyStats() { return s_ready ? Steam_UserStats() : nullptr; }

// A refused write leaves the flag alone instead of clearing it, so an earlier accepted change
// still gets stored.
double Written(bool accepted)
{
    if (accepted) s_changed = true;
    return accepted ? 1 : 0;
}
}  // namespace

void UserStats_Init()
{
    // The callbacks must exist before the request below, or its answer would have no receiver.
    s_callbacks = std::make_unique<UserStatCallbacks>();
    s_ready = false;
    s_changed = false;
    if (steam::ISteamUserStats* stats = Steam_UserStats()) stats->RequestCurrentStats();
}

void UserStats_Shutdown() { s_callbacks.reset(); }

void UserStats_StoreStep()
{
    steam::ISteamUserStats* stats = ReadyStats();
    if (!stats || !s_changed) return;
    g_DebugLog->Output("StoreStats called\n");
    s_changed = !stats->StoreStats();
}

bool UserStats_Ready() { return s_ready; }
bool UserStats_Changed() { return s_changed; }

double UserStats_GetAchievement(const char* name)
{
    steam::ISteamUserStats* stats = ReadyStats();
    bool achieved = false;
    // Answers 1 only when the statistics are ready, the lookup succeeds and the achievement is
    // held, so 0 does not tell these cases apart.
    return stats && stats->GetAchievement(name, &achieved) && achieved ? 1 : 0;
}

double UserStats_SetAchievement(const char* name, bool achieved)
{
    steam::ISteamUserStats* stats = ReadyStats();
    // Clearing an achievement counts as a write too and is stored in the same way.
    return stats ? Written(achieved ? stats->SetAchievement(name) : stats->ClearAchievement(name)) : 0;
}

double UserStats_GetStatInt(const char* name)
{
    steam::ISteamUserStats* stats = ReadyStats();
    int32_t value = 0;
    // The type of value picks Steam's integer overload; the float getter below differs only in
    // that.
    return stats && stats->GetStat(name, &value) ? value : 0;
}

double UserStats_GetStatFloat(const char* name)
{
    steam::ISteamUserStats* stats = ReadyStats();
    float value = 0;
    // Widening keeps the float's own rounding: a stored 0.1 comes back as about 0.100000001.
    return stats && stats->GetStat(name, &value) ? double(value) : 0;
}

double UserStats_SetStatInt(const char* name, int32_t value)
{
    steam::ISteamUserStats* stats = ReadyStats();
    return stats ? Written(stats->SetStat(name, value)) : 0;
}

double UserStats_SetStatFloat(const char* name, float value)
{
    steam::ISteamUserStats* stats = ReadyStats();
    return stats ? Written(stats->SetStat(name, value)) : 0;
}

double UserStats_SetStatAvgRate(const char* name, float count, double length)
{
    steam::ISteamUserStats* stats = ReadyStats();
    return stats ? Written(stats->UpdateAvgRateStat(name, count, length)) : 0;
}

void UserStats_ResetAll(bool achievementsToo)
{
    steam::ISteamUserStats* stats = ReadyStats();
    if (!stats) return;
    stats->ResetAllStats(achievementsToo);
    // Set whatever ResetAllStats answered, so the next step asks Steam to store.
    s_changed = true;
}
