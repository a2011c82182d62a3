#include "runner/Steam/Steam_Friends.h"

#include <iterator>
#include <memory>

#include "runner/Networking/Async_Requests.h"
#include "runner/Platform/Console.h"
#include "runner/Steam/Steam_Callbacks.h"
#include "runner/Steam/Steam_Interfaces.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/LoadSave.h"

namespace {
using steam::GameOverlayActivated_t;
using steam::ScreenshotRequested_t;

constexpr const char* kOverlayDialogs[] = {"Friends", "Community", "Players",
                                           "Settings", "OfficialGameGroup", "Achievements"};
constexpr int kScreenshotPathMax = 1024;

class CSteamFriendsCallbacks {
public:
    void OnOverlay(GameOverlayActivated_t* result)
    {
        active = result->m_bActive != 0;
        g_DebugLog->Output(active ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
    }
    CCallback<CSteamFriendsCallbacks, GameOverlayActivated_t> overlay{this, &CSteamFriendsCallbacks::OnOverlay};
    bool active = false;
};

class ScreenshotCallbacks {
public:
    void OnRequested(ScreenshotRequested_t*) { requested = true; }
    CCallback<ScreenshotCallbacks, ScreenshotRequested_t> request{this, &ScreenshotCallbacks::OnRequested};
    bool requested = false;
};

std::unique_ptr<CSteamFriendsCallbacks> s_friends;
std::unique_ptr<ScreenshotCallbacks> s_screenshots;
}  // namespace

void Friends_Init() { s_friends = std::make_unique<CSteamFriendsCallbacks>(); }
void Friends_Shutdown() { s_friends.reset(); }

void Screenshots_Init()
{
    s_screenshots = std::make_unique<ScreenshotCallbacks>();
    // The game takes its own screenshots when the player asks for one.
    if (steam::ISteamScreenshots* screenshots = Steam_Screenshots()) screenshots->HookScreenshots(true);
}
void Screenshots_Shutdown() { s_screenshots.reset(); }

double Friends_OverlayActivated() { return s_friends && s_friends->active ? 1 : 0; }

double Friends_ActivateOverlay(int32_t dialog)
{
    steam::ISteamFriends* friends = Steam_Friends();
    if (!friends || dialog < 0 || dialog >= int32_t(std::size(kOverlayDialogs))) return 0;
    friends->ActivateGameOverlay(kOverlayDialogs[dialog]);
    return 1;
}

double Friends_RequestPersonaName(int64_t steamId)
{
    steam::ISteamFriends* friends = Steam_Friends();
    const bool mustFetch = !friends || friends->RequestUserInformation(uint64_t(steamId), true);
    const int32_t id = Async_TakeId();
    // No persona-change callback is registered, so a fetched name never reaches the game.
    if (mustFetch) return id;
    const int32_t map = DsMap_CreateWithPairs({{"id", double(id), nullptr},
                                               {"event_type", 0, "user_persona_name"},
                                               {"persona_name", 0, friends->GetFriendPersonaName(uint64_t(steamId))}});
    DsMap_AddInt64Checked(map, "steamid", steamId);
    Async_PostMapEvent(map, ASYNC_EVENT_STEAM);
    return id;
}

double Screenshots_TakeRequest()
{
    if (!s_screenshots) return 0;
    const bool requested = s_screenshots->requested;
    s_screenshots->requested = false;
    return requested ? 1 : 0;
}

double Screenshots_Send(const char* name, int32_t width, int32_t height)
{
    char path[kScreenshotPathMax] = {};
    const bool inSaveArea = LoadSave_SaveFileExists(name) &&
                            LoadSave_ResolveSavePath(path, sizeof path, name) == 0 && path[0];
    if (!inSaveArea &&
        !(LoadSave_ResolveBundlePath(path, sizeof path, name) == 0 && path[0] && LoadSave_CanOpenForReading(path))) {
        g_DebugLog->Output("steam_send_screenshot: failed to find file %s\n", name);
        return -1;
    }
    steam::ISteamScreenshots* screenshots = Steam_Screenshots();
    return screenshots ? double(screenshots->AddScreenshotToLibrary(path, nullptr, width, height)) : -1;
}
