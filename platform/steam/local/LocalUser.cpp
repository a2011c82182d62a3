#include "platform/steam/local/LocalUser.h"

#include <algorithm>

#include "platform/steam/local/Leaderboards.h"
#include "platform/steam/local/LocalService.h"

namespace steam::local {

bool LocalUser::BLoggedOn()
{
    CountCall("BLoggedOn");
    return Service().Account().loggedOn;
}

uint64_t LocalUser::GetSteamID() { return Service().Account().steamId; }

const char* LocalFriends::GetPersonaName()
{
    m_answer = Service().Account().personaName;
    return m_answer.c_str();
}

const char* LocalFriends::GetFriendPersonaName(uint64_t steamId)
{
    const testing::Account& account = Service().Account();
    if (steamId == account.steamId) {
        m_answer = account.personaName;
    } else if (const char* stored = UserStats().StoredPersonaName(steamId)) {
        m_answer = stored;
    } else if (std::find(account.friends.begin(), account.friends.end(), steamId) != account.friends.end()) {
        m_answer = std::to_string(steamId);
    } else {
        m_answer = "[unknown]";
    }
    return m_answer.c_str();
}

}  // namespace steam::local
