#pragma once
// The player's account as the user and friends interfaces answer it.
#include <string>

#include "platform/steam/SteamUserStats.h"

namespace steam::local {

class LocalUser final : public ISteamUser {
public:
    bool BLoggedOn() override;
    uint64_t GetSteamID() override;
};

class LocalFriends final : public ISteamFriends {
public:
    const char* GetPersonaName() override;
    // The player's own name, the name stored with a board entry, a friend's id in decimal, or
    // "[unknown]".
    const char* GetFriendPersonaName(uint64_t steamId) override;

private:
    std::string m_answer;
};

}  // namespace steam::local
