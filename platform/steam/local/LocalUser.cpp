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

namespace {
bool IsFriend(const testing::Account& account, uint64_t steamId)
{
    return std::find(account.friends.begin(), account.friends.end(), steamId) != account.friends.end();
}
std::string Text(const char* text) { return text ? text : ""; }
}  // namespace

void LocalFriends::ActivateGameOverlay(const char* dialog) { RecordCall("ActivateGameOverlay", Text(dialog)); }

void LocalFriends::ActivateGameOverlayToWebPage(const char* url)
{
    RecordCall("ActivateGameOverlayToWebPage", Text(url));
}

void LocalFriends::ActivateGameOverlayToStore(uint32_t appId, int32_t flag)
{
    RecordCall("ActivateGameOverlayToStore", std::to_string(appId) + " " + std::to_string(flag));
}

void LocalFriends::ActivateGameOverlayToUser(const char* dialog, uint64_t steamId)
{
    RecordCall("ActivateGameOverlayToUser", Text(dialog) + " " + std::to_string(steamId));
}

bool LocalFriends::RequestUserInformation(uint64_t steamId, bool nameOnly)
{
    RecordCall("RequestUserInformation", std::to_string(steamId) + " " + (nameOnly ? "1" : "0"));
    const testing::Account& account = Service().Account();
    const bool known = steamId == account.steamId || IsFriend(account, steamId) || UserStats().StoredPersonaName(steamId);
    return !known;
}

const char* LocalFriends::GetFriendPersonaName(uint64_t steamId)
{
    const testing::Account& account = Service().Account();
    if (steamId == account.steamId) {
        m_answer = account.personaName;
    } else if (const char* stored = UserStats().StoredPersonaName(steamId)) {
        m_answer = stored;
    } else if (IsFriend(account, steamId)) {
        m_answer = std::to_string(steamId);
    } else {
        m_answer = "[unknown]";
    }
    return m_answer.c_str();
}

}  // namespace steam::local
