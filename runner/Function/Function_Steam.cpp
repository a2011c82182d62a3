/*
 * Gives scripts their Steam built-ins: cloud files, Workshop items and queries, leaderboards,
 * stats, achievements, the overlay and user details. Most handlers are a lambda passed to a small
 * template that first checks the bridge, then runs the lambda and stores its answer, so arguments
 * are not read while Steam is down. The templates differ in their off value and in the result's
 * type. Some lambdas call a Steam interface directly, others a routine of the runner's Steam
 * modules. InitSteamFunctions starts the bridge and then registers the one table that ties script
 * names to handlers.
 */
#include "runner/Function/Function_Steam.h"

#include "runner/Code/RValue.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Steam/Steam_Bridge.h"
#include "runner/Steam/Steam_Friends.h"
#include "runner/Steam/Steam_Interfaces.h"
#include "runner/Steam/Steam_Leaderboards.h"
#include "runner/Steam/Steam_RemoteStorage.h"
#include "runner/Steam/Steam_UGC.h"
#include "runner/Steam/Steam_UserStats.h"

// Every Steam built-in answers its "off" value while the bridge is down, without touching
// Steam.
namespace {
// The one question that has a plain answer while the bridge is down: 0, not -1. Scripts can use it
// to decide whether the rest is worth calling.
BUILTIN(F_SteamInitialised) { RValue_SetReal(result, Steam_IsInitialised() ? 1 : 0); }

// Cloud-file answers that are one call of the remote-storage interface.
template <typename Answer>
void Cloud(RValue* result, Answer answer)
{
    // Both the bridge and the interface must be there, so the lambdas can use their pointer
    // without a test. A missing interface gives the same -1 as a bridge that is down.
    steam::ISteamRemoteStorage* storage = Steam_IsInitialised() ? Steam_RemoteStorage() : nullptr;
    RValue_SetReal(result, storage ? double(answer(storage)) : -1);
}

BUILTIN(F_SteamIsCloudEnabledForApp)
{
    // Yes and no become 1 and 0, which keeps a plain "no" apart from the -1 for no Steam.
    Cloud(result, [](steam::ISteamRemoteStorage* s) { return s->IsCloudEnabledForApp() ? 1 : 0; });
}
BUILTIN(F_SteamIsCloudEnabledForAccount)
{
    Cloud(result, [](steam::ISteamRemoteStorage* s) { return s->IsCloudEnabledForAccount() ? 1 : 0; });
}
BUILTIN(F_SteamFilePersisted)
{
    // The lambda holds only the pointer to the arguments. That is enough because Cloud runs it
    // before returning and does not keep it.
    Cloud(result, [args](steam::ISteamRemoteStorage* s) { return s->FilePersisted(Arg_GetString(args, 0)) ? 1 : 0; });
}
BUILTIN(F_SteamGetQuotaTotal)
{
    Cloud(result, [](steam::ISteamRemoteStorage* s) {
        // Both numbers start at 0, so a query that fills in nothing answers 0. Steam reports the
        // two together, and each of the two quota built-ins keeps one.
        int32_t total = 0, available = 0;
        s->GetQuota(&total, &available);
        return total;
    });
}
BUILTIN(F_SteamGetQuotaFree)
{
    Cloud(result, [](steam::ISteamRemoteStorage* s) {
        int32_t total = 0, available = 0;
        s->GetQuota(&total, &available);
        return available;
    });
}
BUILTIN(F_SteamFileWrite)
{
    // Writing, reading and sharing go through the runner's own storage routines instead of a
    // single interface call, so they check the bridge themselves in place of using Cloud.
    if (!Steam_IsInitialised()) return RValue_SetReal(result, -1);
    RValue_SetReal(result, RemoteStorage_Write(Arg_GetString(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2)));
}
BUILTIN(F_SteamFileWriteFile)
{
    if (!Steam_IsInitialised()) return RValue_SetReal(result, -1);
    RValue_SetReal(result, RemoteStorage_WriteFile(Arg_GetString(args, 0), Arg_GetString(args, 1)));
}
BUILTIN(F_SteamFileRead)
{
    // A read answers text, so its off value is an empty string. A script cannot tell that from a
    // file with no text in it and should ask steam_file_exists or steam_initialised first.
    if (!Steam_IsInitialised()) return RValue_SetString(result, "");
    // The string returned by the read lives only to the end of this statement, so its text has to
    // be taken within the call.
    RValue_SetString(result, RemoteStorage_Read(Arg_GetString(args, 0)).c_str());
}
BUILTIN(F_SteamFileDelete)
{
    Cloud(result, [args](steam::ISteamRemoteStorage* s) { return s->FileDelete(Arg_GetString(args, 0)) ? 1 : 0; });
}
BUILTIN(F_SteamFileExists)
{
    Cloud(result, [args](steam::ISteamRemoteStorage* s) { return s->FileExists(Arg_GetString(args, 0)) ? 1 : 0; });
}
BUILTIN(F_SteamFileSize)
{
    // Here the number itself is the answer, so 0 is a size and not a "no".
    Cloud(result, [args](steam::ISteamRemoteStorage* s) { return s->GetFileSize(Arg_GetString(args, 0)); });
}
BUILTIN(F_SteamFileShare)
{
    if (!Steam_IsInitialised()) return RValue_SetReal(result, -1);
    RValue_SetReal(result, RemoteStorage_Share(Arg_GetString(args, 0)));
}

// Workshop answers: -1 while Steam is down, else the routine's number.
template <typename Answer>
void Workshop(RValue* result, Answer answer)
{
    // Lambdas that ignore the pointer still depend on this test: no Workshop routine runs without
    // the interface. The answer passes through a double, which is exact only up to 2 to the 53rd,
    // so 64-bit handles must use WorkshopQuery instead.
    steam::ISteamUGC* ugc = Steam_IsInitialised() ? Steam_UGC() : nullptr;
    RValue_SetReal(result, ugc ? double(answer(ugc)) : -1);
}
// A query handle, or int64 -1 while Steam is down.
template <typename Answer>
void WorkshopQuery(RValue* result, Answer answer)
{
    steam::ISteamUGC* ugc = Steam_IsInitialised() ? Steam_UGC() : nullptr;
    // The unsigned handle is stored bit for bit as a signed number. One with all its bits set
    // therefore also reads as -1, the same as the off value.
    RValue_SetInt64(result, ugc ? int64_t(answer(ugc)) : -1);
}
// Undoes the cast made when a handle or item id was given to the script, so all 64 bits come back
// unchanged, also for ids that look negative there.
uint64_t Handle(RValue* args, int i) { return uint64_t(Arg_GetInt64(args, i)); }
// Keeps the low 32 bits of the 64-bit Steam ID, which are the account number: 0x0110000100000005
// gives 5. Answers 0 without a user interface. It does not check the bridge, so callers do that
// first.
uint32_t AccountId()
{
    steam::ISteamUser* user = Steam_User();
    return user ? uint32_t(user->GetSteamID()) : 0;
}

BUILTIN(F_SteamUgcDownload)
{
    Workshop(result, [args](steam::ISteamUGC*) { return UGC_Download(Handle(args, 0), Arg_GetString(args, 1)); });
}
BUILTIN(F_SteamUgcCreateItem)
{
    // The app id comes from the script, so an item can be made for an app other than the one
    // running.
    Workshop(result, [args](steam::ISteamUGC*) {
        return UGC_CreateItem(steam::AppId_t(Arg_GetInt32(args, 0)), Arg_GetInt32(args, 1));
    });
}
BUILTIN(F_SteamUgcStartItemUpdate)
{
    // This one does not use the templates. The handle is stored as int64 so that it survives the
    // trip back through Handle in the setters below, and with no interface the result is left as
    // it came in.
    steam::ISteamUGC* ugc = Steam_IsInitialised() ? Steam_UGC() : nullptr;
    if (!ugc) return;
    RValue_SetInt64(result, int64_t(ugc->StartItemUpdate(steam::AppId_t(Arg_GetInt32(args, 0)), Handle(args, 1))));
}
BUILTIN(F_SteamUgcSetItemTitle)
{
    // The title, description and visibility setters work on the update handle from
    // steam_ugc_start_item_update and give back whether Steam took the value, as 1 or 0.
    Workshop(result, [args](steam::ISteamUGC* u) { return u->SetItemTitle(Handle(args, 0), Arg_GetString(args, 1)); });
}
BUILTIN(F_SteamUgcSetItemDescription)
{
    Workshop(result,
             [args](steam::ISteamUGC* u) { return u->SetItemDescription(Handle(args, 0), Arg_GetString(args, 1)); });
}
BUILTIN(F_SteamUgcSetItemVisibility)
{
    Workshop(result,
             [args](steam::ISteamUGC* u) { return u->SetItemVisibility(Handle(args, 0), Arg_GetInt32(args, 1)); });
}
BUILTIN(F_SteamUgcSetItemTags)
{
    // The second argument is passed on as a raw value, not as text or a number, so that the
    // routine can read the tags out of it itself.
    Workshop(result, [args](steam::ISteamUGC*) { return UGC_SetItemTags(Handle(args, 0), &args[1]); });
}
BUILTIN(F_SteamUgcSetItemContent)
{
    // Content, preview and submission go to the runner's Workshop routines, not straight to the
    // interface, unlike the title and description.
    Workshop(result, [args](steam::ISteamUGC*) { return UGC_SetItemContent(Handle(args, 0), Arg_GetString(args, 1)); });
}
BUILTIN(F_SteamUgcSetItemPreview)
{
    Workshop(result, [args](steam::ISteamUGC*) { return UGC_SetItemPreview(Handle(args, 0), Arg_GetString(args, 1)); });
}
BUILTIN(F_SteamUgcSubmitItemUpdate)
{
    Workshop(result,
             [args](steam::ISteamUGC*) { return UGC_SubmitItemUpdate(Handle(args, 0), Arg_GetString(args, 1)); });
}
BUILTIN(F_SteamUgcGetItemUpdateProgress)
{
    Workshop(result,
             [args](steam::ISteamUGC*) { return UGC_GetItemUpdateProgress(Handle(args, 0), Arg_GetInt32(args, 1)); });
}
BUILTIN(F_SteamUgcSubscribeItem)
{
    // Subscribing and unsubscribing are one routine; the flag picks the direction.
    Workshop(result, [args](steam::ISteamUGC*) { return UGC_Subscribe(Handle(args, 0), true); });
}
BUILTIN(F_SteamUgcUnsubscribeItem)
{
    Workshop(result, [args](steam::ISteamUGC*) { return UGC_Subscribe(Handle(args, 0), false); });
}
BUILTIN(F_SteamUgcNumSubscribedItems)
{
    Workshop(result, [](steam::ISteamUGC* u) { return u->GetNumSubscribedItems(); });
}
BUILTIN(F_SteamUgcGetSubscribedItems)
{
    Workshop(result, [args](steam::ISteamUGC*) { return UGC_GetSubscribedItems(Arg_GetInt32(args, 0)); });
}
BUILTIN(F_SteamUgcGetItemInstallInfo)
{
    Workshop(result,
             [args](steam::ISteamUGC*) { return UGC_GetItemInstallInfo(Handle(args, 0), Arg_GetInt32(args, 1)); });
}
BUILTIN(F_SteamUgcGetItemUpdateInfo)
{
    Workshop(result,
             [args](steam::ISteamUGC*) { return UGC_GetItemUpdateInfo(Handle(args, 0), Arg_GetInt32(args, 1)); });
}
BUILTIN(F_SteamUgcRequestItemDetails)
{
    Workshop(result, [args](steam::ISteamUGC*) {
        // The cast to unsigned wraps a negative argument: -1 becomes 4294967295.
        return UGC_RequestItemDetails(Handle(args, 0), uint32_t(Arg_GetInt32(args, 1)));
    });
}
BUILTIN(F_SteamUgcCreateQueryUser)
{
    // Asks for items tied to the current user's account. The first three script arguments are the
    // list, the matching type and the sort order, and the fourth is the page. The creator app is
    // fixed at 0 and the consumer app is the running one.
    WorkshopQuery(result, [args](steam::ISteamUGC* u) {
        return u->CreateQueryUserUGCRequest(AccountId(), Arg_GetInt32(args, 0), Arg_GetInt32(args, 1),
                                            Arg_GetInt32(args, 2), 0, Steam_AppId(), uint32_t(Arg_GetInt32(args, 3)));
    });
}
BUILTIN(F_SteamUgcCreateQueryUserEx)
{
    // The first four arguments keep their places from the shorter form. The account and the
    // creator and consumer apps follow as arguments 4 to 6, though the interface wants the account
    // first and the page last.
    WorkshopQuery(result, [args](steam::ISteamUGC* u) {
        return u->CreateQueryUserUGCRequest(uint32_t(Arg_GetInt32(args, 4)), Arg_GetInt32(args, 0),
                                            Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                            steam::AppId_t(Arg_GetInt32(args, 5)),
                                            steam::AppId_t(Arg_GetInt32(args, 6)), uint32_t(Arg_GetInt32(args, 3)));
    });
}
BUILTIN(F_SteamUgcCreateQueryAll)
{
    // Not bound to a user, so there is no account and no sort order among the arguments, and the
    // page is already the third one.
    WorkshopQuery(result, [args](steam::ISteamUGC* u) {
        return u->CreateQueryAllUGCRequest(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), 0, Steam_AppId(),
                                           uint32_t(Arg_GetInt32(args, 2)));
    });
}
BUILTIN(F_SteamUgcCreateQueryAllEx)
{
    // As with the user query, the two app ids come after the shared arguments, so the page stays
    // at index 2 in both forms.
    WorkshopQuery(result, [args](steam::ISteamUGC* u) {
        return u->CreateQueryAllUGCRequest(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1),
                                           steam::AppId_t(Arg_GetInt32(args, 3)),
                                           steam::AppId_t(Arg_GetInt32(args, 4)), uint32_t(Arg_GetInt32(args, 2)));
    });
}
BUILTIN(F_SteamUgcQuerySetCloudFilenameFilter)
{
    // This and the following query setters change a handle made by one of the create calls, so
    // scripts use them before steam_ugc_send_query. Each answers Steam's yes or no as 1 or 0.
    Workshop(result,
             [args](steam::ISteamUGC* u) { return u->SetCloudFileNameFilter(Handle(args, 0), Arg_GetString(args, 1)); });
}
BUILTIN(F_SteamUgcQuerySetMatchAnyTag)
{
    // The switch arrives as a number, and anything but 0 turns it on.
    Workshop(result,
             [args](steam::ISteamUGC* u) { return u->SetMatchAnyTag(Handle(args, 0), Arg_GetInt32(args, 1) != 0); });
}
BUILTIN(F_SteamUgcQuerySetSearchText)
{
    Workshop(result, [args](steam::ISteamUGC* u) { return u->SetSearchText(Handle(args, 0), Arg_GetString(args, 1)); });
}
BUILTIN(F_SteamUgcQuerySetRankedByTrendDays)
{
    Workshop(result, [args](steam::ISteamUGC* u) {
        // The number of days is unsigned for Steam, so a negative argument becomes a very large
        // one.
        return u->SetRankedByTrendDays(Handle(args, 0), uint32_t(Arg_GetInt32(args, 1)));
    });
}
BUILTIN(F_SteamUgcQueryAddRequiredTag)
{
    Workshop(result, [args](steam::ISteamUGC* u) { return u->AddRequiredTag(Handle(args, 0), Arg_GetString(args, 1)); });
}
BUILTIN(F_SteamUgcQueryAddExcludedTag)
{
    Workshop(result, [args](steam::ISteamUGC* u) { return u->AddExcludedTag(Handle(args, 0), Arg_GetString(args, 1)); });
}
BUILTIN(F_SteamUgcQuerySetReturnLongDescription)
{
    Workshop(result, [args](steam::ISteamUGC* u) {
        return u->SetReturnLongDescription(Handle(args, 0), Arg_GetInt32(args, 1) != 0);
    });
}
BUILTIN(F_SteamUgcQuerySetReturnTotalOnly)
{
    Workshop(result,
             [args](steam::ISteamUGC* u) { return u->SetReturnTotalOnly(Handle(args, 0), Arg_GetInt32(args, 1) != 0); });
}
BUILTIN(F_SteamUgcQuerySetAllowCachedResponse)
{
    Workshop(result, [args](steam::ISteamUGC* u) {
        return u->SetAllowCachedResponse(Handle(args, 0), uint32_t(Arg_GetInt32(args, 1)));
    });
}
BUILTIN(F_SteamUgcSendQuery)
{
    // Sending goes through the runner's routine, which is given nothing but the handle; whatever
    // the query needs must already be set on it.
    Workshop(result, [args](steam::ISteamUGC*) { return UGC_SendQuery(Handle(args, 0)); });
}

BUILTIN(F_SteamCreateLeaderboard)
{
    // The two numbers after the name are passed on unchecked as whole numbers.
    if (!Steam_IsInitialised()) return RValue_SetReal(result, -1);
    RValue_SetReal(result, Leaderboard_Create(Arg_GetString(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

// The four uploads differ only in the buffer (none: -1) and the force flag they pass.
void Upload(RValue* result, RValue* args, bool withBuffer, bool withForce)
{
    if (!Steam_IsInitialised()) return RValue_SetReal(result, -1);
    // The -1 tells the upload routine that there is no buffer.
    const int32_t buffer = withBuffer ? Arg_GetInt32(args, 2) : -1;
    // The force flag is the last argument, so its place moves with the buffer: index 2 in (name,
    // score, force), index 3 in (name, score, buffer, force). The test of withForce comes first so
    // that the forms without the flag never read an argument they were not given.
    const bool force = withForce && Arg_GetBool(args, withBuffer ? 3 : 2);
    RValue_SetReal(result, Leaderboard_Upload(Arg_GetString(args, 0), Arg_GetInt32(args, 1), buffer, force));
}

// The two flags must match the argument counts in the table below: 2, 3, 3 and 4 for these four in
// turn.
BUILTIN(F_SteamUploadScore) { Upload(result, args, false, false); }
BUILTIN(F_SteamUploadScoreExt) { Upload(result, args, false, true); }
BUILTIN(F_SteamUploadScoreBuffer) { Upload(result, args, true, false); }
BUILTIN(F_SteamUploadScoreBufferExt) { Upload(result, args, true, true); }

// Serves the three score downloads. Request type 2, the friends' scores, is registered with the
// name alone, so the range arguments are read only for the other two and are 0 here.
void Download(RValue* result, RValue* args, int32_t requestType)
{
    if (!Steam_IsInitialised()) return RValue_SetReal(result, -1);
    const bool ranged = requestType != 2;
    RValue_SetReal(result, Leaderboard_Download(Arg_GetString(args, 0), requestType,
                                                ranged ? Arg_GetInt32(args, 1) : 0, ranged ? Arg_GetInt32(args, 2) : 0));
}

// The numbers 0, 1 and 2 are Steam's own request types for global scores, scores around the user
// and friends' scores.
BUILTIN(F_SteamDownloadScores) { Download(result, args, 0); }
BUILTIN(F_SteamDownloadScoresAroundUser) { Download(result, args, 1); }
BUILTIN(F_SteamDownloadFriendsScores) { Download(result, args, 2); }

// A number from the routine, or -1 while Steam is down.
template <typename Answer>
void Number(RValue* result, Answer answer)
{
    // Only the bridge is checked here, not an interface. A lambda that fetches one must test the
    // pointer itself, as the overlay question below does.
    RValue_SetReal(result, Steam_IsInitialised() ? double(answer()) : -1);
}
// The same with 0 while Steam is down.
template <typename Answer>
void NumberOrZero(RValue* result, Answer answer)
{
    // With 0 as the off value, scripts cannot tell "Steam is down" from a routine that answered 0.
    RValue_SetReal(result, Steam_IsInitialised() ? double(answer()) : 0);
}
// A text of an interface, or "" while Steam is down.
template <typename Answer>
void Text(RValue* result, Answer answer)
{
    // The lambdas return a plain text pointer, which must stay valid until the result has been
    // set.
    RValue_SetString(result, Steam_IsInitialised() ? answer() : "");
}

BUILTIN(F_SteamStatsReady)
{
    // Three answers are possible: 1 when the stats are ready, 0 when they are not yet, and -1
    // without Steam.
    Number(result, [] { return UserStats_Ready() ? 1 : 0; });
}
BUILTIN(F_SteamGetAchievement)
{
    Number(result, [args] { return UserStats_GetAchievement(Arg_GetString(args, 0)); });
}
BUILTIN(F_SteamSetAchievement)
{
    // Setting and clearing an achievement share one routine, told apart by the flag.
    Number(result, [args] { return UserStats_SetAchievement(Arg_GetString(args, 0), true); });
}
BUILTIN(F_SteamClearAchievement)
{
    Number(result, [args] { return UserStats_SetAchievement(Arg_GetString(args, 0), false); });
}
BUILTIN(F_SteamGetStatInt)
{
    Number(result, [args] { return UserStats_GetStatInt(Arg_GetString(args, 0)); });
}
BUILTIN(F_SteamGetStatFloat)
{
    // Also registered under steam_get_stat_avg_rate, so a change here affects both script names.
    Number(result, [args] { return UserStats_GetStatFloat(Arg_GetString(args, 0)); });
}
BUILTIN(F_SteamSetStatInt)
{
    Number(result, [args] { return UserStats_SetStatInt(Arg_GetString(args, 0), Arg_GetInt32(args, 1)); });
}
BUILTIN(F_SteamSetStatFloat)
{
    // Script numbers are doubles but the stat is a float, so 0.1 is stored as the nearest float
    // and may not compare equal when read back.
    Number(result, [args] { return UserStats_SetStatFloat(Arg_GetString(args, 0), float(Arg_GetReal(args, 1))); });
}
BUILTIN(F_SteamSetStatAvgRate)
{
    Number(result, [args] {
        // Only the second argument is narrowed to float; the third stays a double.
        return UserStats_SetStatAvgRate(Arg_GetString(args, 0), float(Arg_GetReal(args, 1)), Arg_GetReal(args, 2));
    });
}
// The result stays undefined either way.
BUILTIN(F_SteamResetAllStats)
{
    // The flag is the sole difference between the two resets: false leaves the achievements out,
    // true includes them.
    if (Steam_IsInitialised()) UserStats_ResetAll(false);
}
BUILTIN(F_SteamResetAllStatsAchievements)
{
    if (Steam_IsInitialised()) UserStats_ResetAll(true);
}

BUILTIN(F_SteamActivateOverlay)
{
    Number(result, [args] { return Friends_ActivateOverlay(Arg_GetInt32(args, 0)); });
}
BUILTIN(F_SteamIsOverlayEnabled)
{
    Number(result, [] {
        steam::ISteamUtils* utils = Steam_Utils();
        // A missing utility interface counts as "not enabled", so -1 still means only that the
        // bridge is down.
        return utils && utils->IsOverlayEnabled() ? 1 : 0;
    });
}
BUILTIN(F_SteamIsOverlayActivated)
{
    Number(result, [] { return Friends_OverlayActivated(); });
}
// The overlay's pages: 1 once asked, 0 while Steam is down.
template <typename Open>
void OpenOverlay(RValue* result, Open open)
{
    // The 1 says that the bridge was up, not that a page has opened: it is returned even if the
    // friends interface is missing and nothing was asked.
    NumberOrZero(result, [open] {
        if (steam::ISteamFriends* friends = Steam_Friends()) open(friends);
        return 1;
    });
}
BUILTIN(F_SteamActivateOverlayBrowser)
{
    OpenOverlay(result, [args](steam::ISteamFriends* f) { f->ActivateGameOverlayToWebPage(Arg_GetString(args, 0)); });
}
BUILTIN(F_SteamActivateOverlayStore)
{
    OpenOverlay(result, [args](steam::ISteamFriends* f) {
        // The store flag is fixed at 0; scripts choose only the app.
        f->ActivateGameOverlayToStore(uint32_t(Arg_GetInt32(args, 0)), 0);
    });
}
BUILTIN(F_SteamActivateOverlayUser)
{
    OpenOverlay(result, [args](steam::ISteamFriends* f) {
        // The first argument names the dialog and the second is the user's Steam ID, read as int64
        // because a double could not hold all of its digits.
        f->ActivateGameOverlayToUser(Arg_GetString(args, 0), uint64_t(Arg_GetInt64(args, 1)));
    });
}
BUILTIN(F_SteamIsScreenshotRequested)
{
    Number(result, [] { return Screenshots_TakeRequest(); });
}
BUILTIN(F_SteamSendScreenshot)
{
    // Arguments are a text and two whole numbers, passed on in the script's order.
    Number(result, [args] {
        return Screenshots_Send(Arg_GetString(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
    });
}
BUILTIN(F_SteamGetPersonaName)
{
    Text(result, [] {
        steam::ISteamFriends* friends = Steam_Friends();
        // "Unknown" stands for a running bridge without a friends interface, while a bridge that
        // is down gives "".
        return friends ? friends->GetPersonaName() : "Unknown";
    });
}
BUILTIN(F_SteamGetUserPersonaName)
{
    // Answers a number for the request, not the name itself, and 0 while Steam is down.
    NumberOrZero(result, [args] { return Friends_RequestPersonaName(Arg_GetInt64(args, 0)); });
}
BUILTIN(F_SteamGetUserSteamId)
{
    // Stored as int64 and not through Number, because Steam IDs start around 76561197960265728,
    // far above the 9007199254740992 up to which a double is exact.
    steam::ISteamUser* user = Steam_IsInitialised() ? Steam_User() : nullptr;
    RValue_SetInt64(result, user ? int64_t(user->GetSteamID()) : -1);
}
BUILTIN(F_SteamGetUserAccountId)
{
    // An account number has 32 bits and fits a double exactly, so Number is enough here. Without a
    // user interface the answer is 0, without the bridge -1.
    Number(result, [] { return AccountId(); });
}
BUILTIN(F_SteamIsUserLoggedOn)
{
    Number(result, [] { return Steam_LoggedOn() ? 1 : 0; });
}
BUILTIN(F_SteamGetAppId)
{
    Number(result, [] { return Steam_AppId(); });
}
// Registered with one argument; none is read.
BUILTIN(F_SteamCurrentGameLanguage)
{
    Text(result, [] {
        steam::ISteamApps* apps = Steam_Apps();
        return apps ? apps->GetCurrentGameLanguage() : "";
    });
}
BUILTIN(F_SteamAvailableLanguages)
{
    // As with the current language, the one registered argument is not read, and a missing apps
    // interface gives the same "" as a bridge that is down.
    Text(result, [] {
        steam::ISteamApps* apps = Steam_Apps();
        return apps ? apps->GetAvailableGameLanguages() : "";
    });
}

// Each row holds the script name, the argument count and the handler. The count must cover the
// highest argument index the handler reads, so changing what a handler reads means changing its
// row too. Two names may share one handler, as the float and average-rate stat getters do.
const BuiltinFunctionRow kSteamRows[] = {
    {"steam_activate_overlay", 1, F_SteamActivateOverlay},
    {"steam_is_overlay_enabled", 0, F_SteamIsOverlayEnabled},
    {"steam_is_overlay_activated", 0, F_SteamIsOverlayActivated},
    {"steam_get_persona_name", 0, F_SteamGetPersonaName},
    {"steam_initialised", 0, F_SteamInitialised},
    {"steam_is_cloud_enabled_for_app", 0, F_SteamIsCloudEnabledForApp},
    {"steam_is_cloud_enabled_for_account", 0, F_SteamIsCloudEnabledForAccount},
    {"steam_file_persisted", 1, F_SteamFilePersisted},
    {"steam_get_quota_total", 0, F_SteamGetQuotaTotal},
    {"steam_get_quota_free", 0, F_SteamGetQuotaFree},
    {"steam_file_write", 3, F_SteamFileWrite},
    {"steam_file_write_file", 2, F_SteamFileWriteFile},
    {"steam_file_read", 1, F_SteamFileRead},
    {"steam_file_delete", 1, F_SteamFileDelete},
    {"steam_file_exists", 1, F_SteamFileExists},
    {"steam_file_size", 1, F_SteamFileSize},
    {"steam_file_share", 1, F_SteamFileShare},
    {"steam_is_screenshot_requested", 0, F_SteamIsScreenshotRequested},
    {"steam_send_screenshot", 3, F_SteamSendScreenshot},
    {"steam_is_user_logged_on", 0, F_SteamIsUserLoggedOn},
    {"steam_get_user_steam_id", 0, F_SteamGetUserSteamId},
    {"steam_current_game_language", 1, F_SteamCurrentGameLanguage},
    {"steam_available_languages", 1, F_SteamAvailableLanguages},
    {"steam_activate_overlay_browser", 1, F_SteamActivateOverlayBrowser},
    {"steam_activate_overlay_user", 2, F_SteamActivateOverlayUser},
    {"steam_activate_overlay_store", 1, F_SteamActivateOverlayStore},
    {"steam_get_user_persona_name", 1, F_SteamGetUserPersonaName},
    {"steam_set_achievement", 1, F_SteamSetAchievement},
    {"steam_get_achievement", 1, F_SteamGetAchievement},
    {"steam_clear_achievement", 1, F_SteamClearAchievement},
    {"steam_set_stat_int", 2, F_SteamSetStatInt},
    {"steam_set_stat_float", 2, F_SteamSetStatFloat},
    {"steam_set_stat_avg_rate", 3, F_SteamSetStatAvgRate},
    {"steam_get_stat_int", 1, F_SteamGetStatInt},
    {"steam_get_stat_float", 1, F_SteamGetStatFloat},
    {"steam_get_stat_avg_rate", 1, F_SteamGetStatFloat},
    {"steam_reset_all_stats", 0, F_SteamResetAllStats},
    {"steam_reset_all_stats_achievements", 0, F_SteamResetAllStatsAchievements},
    {"steam_stats_ready", 0, F_SteamStatsReady},
    {"steam_create_leaderboard", 3, F_SteamCreateLeaderboard},
    {"steam_upload_score", 2, F_SteamUploadScore},
    {"steam_download_scores_around_user", 3, F_SteamDownloadScoresAroundUser},
    {"steam_download_scores", 3, F_SteamDownloadScores},
    {"steam_download_friends_scores", 1, F_SteamDownloadFriendsScores},
    {"steam_upload_score_buffer", 3, F_SteamUploadScoreBuffer},
    {"steam_upload_score_ext", 3, F_SteamUploadScoreExt},
    {"steam_upload_score_buffer_ext", 4, F_SteamUploadScoreBufferExt},
    {"steam_get_app_id", 0, F_SteamGetAppId},
    {"steam_get_user_account_id", 0, F_SteamGetUserAccountId},
    {"steam_ugc_download", 2, F_SteamUgcDownload},
    {"steam_ugc_create_item", 2, F_SteamUgcCreateItem},
    {"steam_ugc_start_item_update", 2, F_SteamUgcStartItemUpdate},
    {"steam_ugc_set_item_title", 2, F_SteamUgcSetItemTitle},
    {"steam_ugc_set_item_description", 2, F_SteamUgcSetItemDescription},
    {"steam_ugc_set_item_visibility", 2, F_SteamUgcSetItemVisibility},
    {"steam_ugc_set_item_tags", 2, F_SteamUgcSetItemTags},
    {"steam_ugc_set_item_content", 2, F_SteamUgcSetItemContent},
    {"steam_ugc_set_item_preview", 2, F_SteamUgcSetItemPreview},
    {"steam_ugc_submit_item_update", 2, F_SteamUgcSubmitItemUpdate},
    {"steam_ugc_get_item_update_progress", 2, F_SteamUgcGetItemUpdateProgress},
    {"steam_ugc_subscribe_item", 1, F_SteamUgcSubscribeItem},
    {"steam_ugc_unsubscribe_item", 1, F_SteamUgcUnsubscribeItem},
    {"steam_ugc_num_subscribed_items", 0, F_SteamUgcNumSubscribedItems},
    {"steam_ugc_get_subscribed_items", 1, F_SteamUgcGetSubscribedItems},
    {"steam_ugc_get_item_install_info", 2, F_SteamUgcGetItemInstallInfo},
    {"steam_ugc_get_item_update_info", 2, F_SteamUgcGetItemUpdateInfo},
    {"steam_ugc_request_item_details", 2, F_SteamUgcRequestItemDetails},
    {"steam_ugc_create_query_user", 4, F_SteamUgcCreateQueryUser},
    {"steam_ugc_create_query_user_ex", 7, F_SteamUgcCreateQueryUserEx},
    {"steam_ugc_create_query_all", 3, F_SteamUgcCreateQueryAll},
    {"steam_ugc_create_query_all_ex", 5, F_SteamUgcCreateQueryAllEx},
    {"steam_ugc_query_set_cloud_filename_filter", 2, F_SteamUgcQuerySetCloudFilenameFilter},
    {"steam_ugc_query_set_match_any_tag", 2, F_SteamUgcQuerySetMatchAnyTag},
    {"steam_ugc_query_set_search_text", 2, F_SteamUgcQuerySetSearchText},
    {"steam_ugc_query_set_ranked_by_trend_days", 2, F_SteamUgcQuerySetRankedByTrendDays},
    {"steam_ugc_query_add_required_tag", 2, F_SteamUgcQueryAddRequiredTag},
    {"steam_ugc_query_add_excluded_tag", 2, F_SteamUgcQueryAddExcludedTag},
    {"steam_ugc_query_set_return_long_description", 2, F_SteamUgcQuerySetReturnLongDescription},
    {"steam_ugc_query_set_return_total_only", 2, F_SteamUgcQuerySetReturnTotalOnly},
    {"steam_ugc_query_set_allow_cached_response", 2, F_SteamUgcQuerySetAllowCachedResponse},
    {"steam_ugc_send_query", 1, F_SteamUgcSendQuery},
};
}  // namespace

// The table is added whether or not the bridge came up, so that games calling Steam built-ins
// still find them and get the off values instead of an unknown function.
void InitSteamFunctions()
{
    // The bridge is up, or has failed, before any Steam built-in can run.
    Steam_Init();
    Function_AddTable(kSteamRows);
}
