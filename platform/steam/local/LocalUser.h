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
    // The overlay opens nothing here: each call is recorded with its arguments.
    void ActivateGameOverlay(const char* dialog) override;
    void ActivateGameOverlayToWebPage(const char* url) override;
    void ActivateGameOverlayToStore(uint32_t appId, int32_t flag) override;
    void ActivateGameOverlayToUser(const char* dialog, uint64_t steamId) override;
    // Known users: the player, friends, anyone with a board entry read so far.
    bool RequestUserInformation(uint64_t steamId, bool nameOnly) override;

private:
    std::string m_answer;
};

}  // namespace steam::local
