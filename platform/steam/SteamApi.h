#pragma once
// The Steam client library as the runner sees it: a "library" opened by name whose flat entry
// points are looked up by name, a client object that hands out interfaces by version string,
// and callback objects the service calls back into. There is no Steam client on this
// platform; the "local" backend (default) is a file-backed service, "none" behaves as if the
// library were missing. PRISMVALE_STEAM_BACKEND chooses, read at each open.
#include <cstdint>

namespace steam {

using HSteamUser = int32_t;
using HSteamPipe = int32_t;
using SteamAPICall_t = uint64_t;
constexpr SteamAPICall_t k_uAPICallInvalid = 0;

// The service calls these objects directly, so their layout is fixed: three virtual operations
// in this slot order, then the flags byte and the callback id.
class CCallbackBase {
public:
    enum : uint8_t { k_ECallbackFlagsRegistered = 0x01, k_ECallbackFlagsGameServer = 0x02 };

    // A completed asynchronous call: its result, whether it failed on I/O, and its handle.
    virtual void Run(void* param, bool ioFailure, SteamAPICall_t call) = 0;
    // A broadcast result.
    virtual void Run(void* param) = 0;
    virtual int GetCallbackSizeBytes() = 0;

    uint8_t m_nCallbackFlags = 0;
    int32_t m_iCallback = 0;

protected:
    ~CCallbackBase() = default;
};

using SteamAPIWarningMessageHook_t = void (*)(int severity, const char* text);

// The client object. Interfaces are answered by version string; an unknown version answers
// null. The utilities interface goes by pipe alone.
class ISteamClient {
public:
    virtual void* GetInterface(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetUtilsInterface(HSteamPipe pipe, const char* version) = 0;
    virtual void SetWarningMessageHook(SteamAPIWarningMessageHook_t hook) = 0;

protected:
    ~ISteamClient() = default;
};

// The flat entry points, by the names the library exports them under.
using SteamAPI_Init_t = bool (*)();
using SteamAPI_InitSafe_t = bool (*)();
using SteamClient_t = ISteamClient* (*)();
using SteamAPI_RunCallbacks_t = void (*)();
using SteamAPI_Shutdown_t = void (*)();
using SteamAPI_GetHSteamUser_t = HSteamUser (*)();
using SteamAPI_GetHSteamPipe_t = HSteamPipe (*)();
using SteamAPI_RegisterCallback_t = void (*)(CCallbackBase* callback, int callbackId);
using SteamAPI_UnregisterCallback_t = void (*)(CCallbackBase* callback);
using SteamAPI_RegisterCallResult_t = void (*)(CCallbackBase* callback, SteamAPICall_t call);
using SteamAPI_UnregisterCallResult_t = void (*)(CCallbackBase* callback, SteamAPICall_t call);

// Error codes LastError answers, as the system loader reports them.
constexpr int kErrorModuleNotFound = 126;
constexpr int kErrorProcNotFound = 127;

// Opens a library by file name; null (LastError set) when the backend has none of that name.
void* OpenLibrary(const char* name);
// An exported entry point; null (LastError set) when the library does not export it.
void* FindEntryPoint(void* library, const char* name);
void CloseLibrary(void* library);
int LastError();

// Where the service's own messages go (default: standard error). Each call is one line.
using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);

// The game's program folder, where the service looks for the boards a game ships
// ("steam_leaderboards.json": an array of {"name", "sort", "display"}) and for its statistics
// and achievements when the service's own folder has none ("stats_schema.json").
void SetProgramFolder(const char* folder);

}  // namespace steam
