#pragma once
// The bridge to the Steam client library: start-up during built-in registration, the
// per-frame callback pump and the shutdown. Without an app id, the library or a running
// client the game runs on with every Steam built-in answering its "off" value.
#include "platform/steam/SteamApi.h"

// The library's entry points, resolved by name in this order.
struct SteamEntryPoints {
    steam::SteamAPI_Init_t Init;
    steam::SteamAPI_InitSafe_t InitSafe;
    steam::SteamClient_t Client;
    steam::SteamAPI_RunCallbacks_t RunCallbacks;
    steam::SteamAPI_Shutdown_t Shutdown;
    steam::SteamAPI_GetHSteamUser_t GetHSteamUser;
    steam::SteamAPI_GetHSteamPipe_t GetHSteamPipe;
    steam::SteamAPI_RegisterCallback_t RegisterCallback;
    steam::SteamAPI_UnregisterCallback_t UnregisterCallback;
    steam::SteamAPI_RegisterCallResult_t RegisterCallResult;
    steam::SteamAPI_UnregisterCallResult_t UnregisterCallResult;
};

// One interface pointer per client interface, in the order they are asked for.
enum SteamInterfaceIndex {
    STEAM_USER, STEAM_FRIENDS, STEAM_UTILS, STEAM_MATCHMAKING, STEAM_MATCHMAKING_SERVERS, STEAM_USER_STATS,
    STEAM_APPS, STEAM_NETWORKING, STEAM_REMOTE_STORAGE, STEAM_SCREENSHOTS, STEAM_HTTP, STEAM_UNIFIED_MESSAGES,
    STEAM_CONTROLLER, STEAM_UGC, STEAM_APP_LIST, STEAM_MUSIC, STEAM_MUSIC_REMOTE, STEAM_HTML_SURFACE,
    STEAM_INVENTORY, STEAM_VIDEO, STEAM_INTERFACE_COUNT
};
struct SteamInterfaces {
    void* items[STEAM_INTERFACE_COUNT];
};

// Start-up, once per process: writes "steam_appid.txt" into the program folder, loads the
// library and starts the bridge. A later call only logs "Steam already initialised".
void Steam_Init();
// Loads "steam_api.dll" and resolves every entry point; false with the failure reason set.
bool LoadSteamLib();
// Asks the client for each interface in order; false at the first it does not give, which
// stays null with all after it.
bool SteamInterfaces_Fill(SteamInterfaces* table);
bool Steam_IsInitialised();
// Once per frame: runs the callbacks and call results whose answers have arrived.
void Steam_Process();
void Steam_Shutdown();
// Given to the client: its text goes to the debug log unchanged.
void Steam_WarningMessageHook(int severity, const char* text);

// Valid while the library is loaded.
const SteamEntryPoints& Steam_EntryPoints();
// Null until the bridge has started.
const SteamInterfaces* Steam_Interfaces();

// Tests: forgets a failed or finished start so the next Steam_Init tries again.
void Steam_ResetForTests();
