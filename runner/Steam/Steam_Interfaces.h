#pragma once
// Typed access to the client interfaces the bridge asked for; null while Steam is down.
#include "platform/steam/SteamRemoteStorage.h"
#include "platform/steam/SteamScreenshots.h"
#include "platform/steam/SteamUGC.h"
#include "platform/steam/SteamUserStats.h"
#include "runner/Steam/Steam_Bridge.h"

template <typename T>
T* Steam_Interface(SteamInterfaceIndex index)
{
    const SteamInterfaces* table = Steam_Interfaces();
    return table ? static_cast<T*>(table->items[index]) : nullptr;
}

inline steam::ISteamUser* Steam_User() { return Steam_Interface<steam::ISteamUser>(STEAM_USER); }
inline steam::ISteamFriends* Steam_Friends() { return Steam_Interface<steam::ISteamFriends>(STEAM_FRIENDS); }
inline steam::ISteamUserStats* Steam_UserStats() { return Steam_Interface<steam::ISteamUserStats>(STEAM_USER_STATS); }
inline steam::ISteamRemoteStorage* Steam_RemoteStorage()
{
    return Steam_Interface<steam::ISteamRemoteStorage>(STEAM_REMOTE_STORAGE);
}

inline steam::ISteamApps* Steam_Apps() { return Steam_Interface<steam::ISteamApps>(STEAM_APPS); }
inline steam::ISteamScreenshots* Steam_Screenshots()
{
    return Steam_Interface<steam::ISteamScreenshots>(STEAM_SCREENSHOTS);
}
inline steam::ISteamUGC* Steam_UGC() { return Steam_Interface<steam::ISteamUGC>(STEAM_UGC); }
inline steam::ISteamUtils* Steam_Utils() { return Steam_Interface<steam::ISteamUtils>(STEAM_UTILS); }
inline steam::AppId_t Steam_AppId()
{
    steam::ISteamUtils* utils = Steam_Utils();
    return utils ? utils->GetAppID() : 0;
}

// The user interface's answer; false while Steam is down.
inline bool Steam_LoggedOn()
{
    steam::ISteamUser* user = Steam_User();
    return user && user->BLoggedOn();
}
