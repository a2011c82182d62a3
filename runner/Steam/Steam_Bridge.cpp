/*
 * Loads the Steam library at run time, looks up its functions by name, and starts, pumps and stops
 * the service for the game. Steam_Init writes the app id file, which also enables the bridge, then
 * loads the library and starts the service; Steam_Process is then called repeatedly, and
 * Steam_Shutdown undoes it all. The library handle, function table and interface table live in one
 * static state, while a global flag tells whether Steam is up. A failed start is remembered and
 * not tried again, whereas a start after a shutdown is possible. If the process ends with Steam
 * still up, an exit handler does the release.
 */
#include "runner/Steam/Steam_Bridge.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "runner/Support/LoadSave.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Base/GameHeader.h"
#include "runner/Steam/Steam_Callbacks.h"
#include "runner/Steam/Steam_Modules.h"

// Set as the last part of a successful start and cleared during release, so Steam_Process does
// nothing in a half-started bridge.
bool g_bSteamInitialised = false;

namespace {
constexpr int64_t kShutdownSleepMicros = 1000000;

struct BridgeState {
    // Set only by WriteAppIdFile, so without a positive app id Steam_Init returns before loading
    // anything.
    bool enabled = false;
    bool failed = false;
    // Points at string literals, so nothing has to free it.
    const char* failureReason = nullptr;
    void* library = nullptr;
    // Gathered over all Resolve calls, so each missing function is logged before LoadSteamLib
    // gives up.
    bool entryPointMissing = false;
    SteamEntryPoints entryPoints{};
    std::unique_ptr<SteamInterfaces> interfaces;
};
BridgeState s_bridge;

struct InterfaceRow {
    const char* version;
    // True for the one interface that is requested with the pipe alone, without a user.
    bool pipeOnly;
};
// Row i fills items[i] of the table, so the rows must stay in the order of the interface index
// constants.
const InterfaceRow kInterfaceRows[STEAM_INTERFACE_COUNT] = {
    {"SteamUser018", false},
    {"SteamFriends015", false},
    {"SteamUtils007", true},
    {"SteamMatchMaking009", false},
    {"SteamMatchMakingServers002", false},
    {"STEAMUSERSTATS_INTERFACE_VERSION011", false},
    {"STEAMAPPS_INTERFACE_VERSION007", false},
    {"SteamNetworking005", false},
    {"STEAMREMOTESTORAGE_INTERFACE_VERSION013", false},
    {"STEAMSCREENSHOTS_INTERFACE_VERSION002", false},
    {"STEAMHTTP_INTERFACE_VERSION002", false},
    {"STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001", false},
    {"SteamController003", false},
    {"STEAMUGC_INTERFACE_VERSION007", false},
    {"STEAMAPPLIST_INTERFACE_VERSION001", false},
    {"STEAMMUSIC_INTERFACE_VERSION001", false},
    {"STEAMMUSICREMOTE_INTERFACE_VERSION001", false},
    {"STEAMHTMLSURFACE_INTERFACE_VERSION_003", false},
    {"STEAMINVENTORY_INTERFACE_V001", false},
    {"STEAMVIDEO_INTERFACE_V001", false},
};

// Resolves one entry point into its slot; logs a missing one.
template <typename T>
void Resolve(const char* name, T SteamEntryPoints::*slot)
{
    void* address = steam::FindEntryPoint(s_bridge.library, name);
    if (!address) {
        g_DebugLog->Output("ERROR: Failed to find function %s error %d\n", name, steam::LastError());
        s_bridge.entryPointMissing = true;
    }
    // The slot is written even when the lookup failed, leaving it null.
    s_bridge.entryPoints.*slot = reinterpret_cast<T>(address);
}

void UnloadLibrary()
{
    if (s_bridge.library) steam::CloseLibrary(s_bridge.library);
    s_bridge.library = nullptr;
    // The addresses point into the library and are useless once it is closed, so the slots go back
    // to null. Calling this again with nothing loaded does no harm.
    s_bridge.entryPoints = SteamEntryPoints{};
}

void WriteAppIdFile(uint32_t appId)
{
    std::string folder = Runner_GetGameDir();
    // The format below adds its own slash, so "game/" and "game" both give "game/steam_appid.txt".
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    char path[1024];
    std::snprintf(path, sizeof path, "%s/steam_appid.txt", folder.c_str());
    g_DebugLog->Output("steamfile:%s\n", path);
    // Set before the file is opened: a folder that cannot be written to does not stop Steam from
    // being tried.
    s_bridge.enabled = true;
    FILE* file = LoadSave_OpenFile(path, "wb");
    if (!file) {
        g_DebugLog->Output("Failed to open %s\n", path);
        return;
    }
    std::fprintf(file, "%d", int(appId));
    std::fclose(file);
}

void ServiceLog(const char* line) { g_DebugLog->Output("%s\n", line); }

// Declared ahead because StartBridge registers it, while its body needs Release, which is defined
// further down.
void ReleaseAtExit();

bool StartBridge()
{
    const SteamEntryPoints& api = s_bridge.entryPoints;
    g_DebugLog->Output("Steam - SteamAPI_InitSafe\n");
    if (!api.InitSafe()) {
        g_DebugLog->Output("SteamAPI_InitSafe() failed\n");
        s_bridge.failureReason = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
        return false;
    }
    // The table is in place before the Steam_*_Init calls, so Steam_Interfaces() already returns
    // it while they run.
    s_bridge.interfaces = std::make_unique<SteamInterfaces>();
    SteamInterfaces_Fill(s_bridge.interfaces.get());
    g_DebugLog->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
    if (steam::ISteamClient* client = api.Client()) client->SetWarningMessageHook(Steam_WarningMessageHook);
    g_DebugLog->Output("Steam - Steam_UserStats_Init()\n");
    Steam_UserStats_Init();
    g_DebugLog->Output("Steam - Steam_RemoteStorage_Init()\n");
    Steam_RemoteStorage_Init();
    g_DebugLog->Output("Steam - Steam_Screenshots_Init()\n");
    Steam_Screenshots_Init();
    g_DebugLog->Output("Steam - Steam_Friends_Init()\n");
    Steam_Friends_Init();
    g_DebugLog->Output("Steam - Steam_UGC_Init()\n");
    Steam_UGC_Init();
    g_bSteamInitialised = true;
    g_DebugLog->Output("g_bSteamInitialised being set to true");
    // The static makes the registration happen once per process, even if Steam is shut down and
    // started again.
    static const bool s_releasedAtExit = std::atexit(ReleaseAtExit) == 0;
    (void)s_releasedAtExit;
    return true;
}
}  // namespace

// On failure it sets failureReason but leaves an opened library loaded; Steam_Init does the
// unloading.
bool LoadSteamLib()
{
    s_bridge.library = steam::OpenLibrary("steam_api.dll");
    if (!s_bridge.library) {
        g_DebugLog->Output("ERROR: Failed to load steam_api.dll error %d\n", steam::LastError());
        s_bridge.failureReason = "Error loading steam_api.dll";
        return false;
    }
    Resolve("SteamAPI_Init", &SteamEntryPoints::Init);
    Resolve("SteamAPI_InitSafe", &SteamEntryPoints::InitSafe);
    Resolve("SteamClient", &SteamEntryPoints::Client);
    Resolve("SteamAPI_RunCallbacks", &SteamEntryPoints::RunCallbacks);
    Resolve("SteamAPI_Shutdown", &SteamEntryPoints::Shutdown);
    Resolve("SteamAPI_GetHSteamUser", &SteamEntryPoints::GetHSteamUser);
    Resolve("SteamAPI_GetHSteamPipe", &SteamEntryPoints::GetHSteamPipe);
    Resolve("SteamAPI_RegisterCallback", &SteamEntryPoints::RegisterCallback);
    Resolve("SteamAPI_UnregisterCallback", &SteamEntryPoints::UnregisterCallback);
    Resolve("SteamAPI_RegisterCallResult", &SteamEntryPoints::RegisterCallResult);
    Resolve("SteamAPI_UnregisterCallResult", &SteamEntryPoints::UnregisterCallResult);
    if (!s_bridge.entryPointMissing) return true;
    s_bridge.failureReason = "Failed to find steam api functions";
    return false;
}

// Calls the entry points without testing them, so LoadSteamLib must have succeeded first. It stops
// at the first interface that cannot be had, leaving that entry and the later ones untouched.
bool SteamInterfaces_Fill(SteamInterfaces* table)
{
    const SteamEntryPoints& api = s_bridge.entryPoints;
    const steam::HSteamUser user = api.GetHSteamUser();
    const steam::HSteamPipe pipe = api.GetHSteamPipe();
    steam::ISteamClient* client = api.Client();
    for (int i = 0; i < STEAM_INTERFACE_COUNT; ++i) {
        const InterfaceRow& row = kInterfaceRows[i];
        void* item = nullptr;
        if (client)
            item = row.pipeOnly ? client->GetUtilsInterface(pipe, row.version)
                                : client->GetInterface(user, pipe, row.version);
        if (!item) return false;
        table->items[i] = item;
    }
    return true;
}

void Steam_Init()
{
    // An earlier failure ends here too, with the same log line; only Steam_ResetForTests clears
    // `failed`.
    if (g_bSteamInitialised || s_bridge.failed) {
        g_DebugLog->Output("Steam already initialised\n");
        return;
    }
    if (g_GameHeader.steamAppId > 0) WriteAppIdFile(g_GameHeader.steamAppId);
    if (!s_bridge.enabled) return;
    g_DebugLog->Output("Steam_Init\n");
    steam::SetLogSink(ServiceLog);
    steam::SetProgramFolder(Runner_GetGameDir().c_str());
    if (LoadSteamLib()) {
        const bool started = StartBridge();
        g_DebugLog->Output("Steam_Init\n");
        if (started) {
            g_DebugLog->Output("LoadSteamLib and _steamInit both ok\n");
            return;
        }
    } else {
        g_DebugLog->Output("Failed LoadSteamLib() call: %s\n", s_bridge.failureReason);
    }
    s_bridge.failed = true;
    if (s_bridge.failureReason)
        g_DebugLog->Output("SteamInit failed: %s\n", s_bridge.failureReason);
    else
        g_DebugLog->Output("SteamInit failed with no msg\n");
    s_bridge.interfaces.reset();
    UnloadLibrary();
}

bool Steam_IsInitialised() { return g_bSteamInitialised; }

void Steam_Process()
{
    if (!g_bSteamInitialised) return;
    // Callbacks are delivered first, so the stats step runs after those of the same call.
    s_bridge.entryPoints.RunCallbacks();
    Steam_UserStats_Process();
}

namespace {
// Steam_Shutdown without its closing wait; false when Steam was not up.
bool Release()
{
    if (!g_bSteamInitialised) {
        g_ReleaseLog->Output("Not shutting down steam as it is not initialised\n");
        return false;
    }
    g_ReleaseLog->Output("Steam_Shutdown1\n");
    Steam_UserStats_Shutdown();
    g_ReleaseLog->Output("Steam_Shutdown2\n");
    Steam_RemoteStorage_Shutdown();
    g_ReleaseLog->Output("Steam_Shutdown3\n");
    Steam_Screenshots_Shutdown();
    g_ReleaseLog->Output("Steam_Shutdown4\n");
    Steam_Friends_Shutdown();
    g_ReleaseLog->Output("Steam_Shutdown5\n");
    Steam_UGC_Shutdown();
    g_ReleaseLog->Output("Steam_Shutdown6\n");
    // Must come before Shutdown and UnloadLibrary, since callback holders unregister through entry
    // points that the unload clears.
    SteamCallOwnerBase::ReleaseAll();
    s_bridge.entryPoints.Shutdown();
    g_ReleaseLog->Output("Steam_Shutdown7\n");
    // Once this is false, ReleaseAtExit has nothing left to do, so a normal shutdown is not
    // repeated at exit.
    g_bSteamInitialised = false;
    g_ReleaseLog->Output("Steam_Shutdown8\n");
    UnloadLibrary();
    s_bridge.interfaces.reset();
    g_ReleaseLog->Output("Steam_Shutdown9\n");
    return true;
}

// A process that ends with Steam up (an error exit, a test or benchmark program) lets the
// callback holders go while the service they unregister from still stands: its statics were
// made before this runs and go after it.
void ReleaseAtExit()
{
    if (g_bSteamInitialised) Release();
}
}  // namespace

void Steam_Shutdown()
{
    // The wait happens only if Steam was really up; the exit handler calls Release directly and
    // skips it.
    if (Release()) Timing_Sleep(kShutdownSleepMicros, false);
}

// Adds no newline, unlike ServiceLog, and logs a null text as an empty string.
void Steam_WarningMessageHook(int /*severity*/, const char* text) { g_DebugLog->Output("%s", text ? text : ""); }

// The reference stays valid for the whole run, but its slots are null before the library is loaded
// and after it is unloaded.
const SteamEntryPoints& Steam_EntryPoints() { return s_bridge.entryPoints; }

// Null until StartBridge makes the table and again after release. The bridge owns it, so callers
// must not keep the pointer past a shutdown.
const SteamInterfaces* Steam_Interfaces() { return s_bridge.interfaces.get(); }

void Steam_ResetForTests()
{
    g_bSteamInitialised = false;
    // Must precede the reset, which would otherwise lose the library handle. The service's own
    // Shutdown is not called here.
    UnloadLibrary();
    s_bridge = BridgeState{};
}
