/*
 * Runs the game's Workshop requests and turns Steam's answers into event maps. A request takes an
 * id, makes its call and leaves a handler object waiting; when the result comes, the handler posts
 * a map with the same id. The setters and getters answer at once, the getters by filling a map or
 * list of the game's. A separate object listens for Steam's broadcasts between init and shutdown.
 * Folders of installed items join the write allow-list at init, on the install broadcast and when
 * the game asks for install info. The request functions use Steam's interface directly, so call
 * them only while Steam is up.
 */
#include "runner/Steam/Steam_UGC.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/Code/RefArray.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Support.h"
#include "runner/Steam/Steam_Callbacks.h"
#include "runner/Steam/Steam_Interfaces.h"
#include "runner/Steam/Steam_Modules.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/LoadSave.h"
#include "runner/Support/Support_FileM.h"
#include "runner/Support/Whitelist.h"

namespace {
using namespace steam;

constexpr size_t kInstallFolderBytes = 1024;
constexpr size_t kLocalPathBytes = 1024;
constexpr size_t kDownloadPathBytes = 2048;

// "result": 0 on an I/O failure, else Steam's code.
double ResultOf(int32_t code, bool ioFailure) { return ioFailure ? 0 : double(code); }

// A map with "id", "event_type" and "result" first, as every answer's map starts.
int32_t AnswerMap(int32_t id, const char* type, int32_t code, bool ioFailure)
{
    // In these pairs a number has a null text, and a text has 0 in the number's place.
    return DsMap_CreateWithPairs(
        {{"id", double(id), nullptr}, {"event_type", 0, type}, {"result", ResultOf(code, ioFailure), nullptr}});
}

void Post(int32_t map) { Async_PostMapEvent(map, ASYNC_EVENT_STEAM); }

// The owner of one Workshop call, holding the request id its built-in returned.
template <typename Derived, typename Result>
class UGCCallOwner : public SteamCallOwner<Derived, Result> {
public:
    explicit UGCCallOwner(int32_t id) : m_id(id) {}
    // Takes an id, starts the owner on Steam's call handle and answers the id.
    template <typename... Extra>
    static int32_t Begin(int32_t id, SteamAPICall_t call, Extra&&... extra)
    {
        // The extra arguments follow the id into the derived constructor, such as the event type
        // or the destination name. The later map carries the same id that the request returned,
        // which lets the game match the two.
        SteamCallOwner<Derived, Result>::Start(std::make_unique<Derived>(id, std::forward<Extra>(extra)...), call);
        return id;
    }

protected:
    int32_t m_id;
};

class CCreateItemResultHandler final : public UGCCallOwner<CCreateItemResultHandler, CreateItemResult_t> {
public:
    using UGCCallOwner::UGCCallOwner;

protected:
    void OnResult(CreateItemResult_t* r, bool io) override
    {
        // Both extra keys are added even when the call failed, so the game has to look at "result"
        // before it uses the item id.
        const int32_t map = AnswerMap(m_id, "ugc_create_item", r->m_eResult, io);
        DsMap_AddRealChecked(map, "legal_agreement_required", r->m_bUserNeedsToAcceptWorkshopLegalAgreement ? 1 : 0);
        DsMap_AddInt64Checked(map, "published_file_id", int64_t(r->m_nPublishedFileId));
        Post(map);
    }
};

class CSubmitItemUpdateResultHandler final
    : public UGCCallOwner<CSubmitItemUpdateResultHandler, SubmitItemUpdateResult_t> {
public:
    using UGCCallOwner::UGCCallOwner;

protected:
    void OnResult(SubmitItemUpdateResult_t* r, bool io) override
    {
        // This map has no item id; the game knows the item by the request id it was given.
        const int32_t map = AnswerMap(m_id, "ugc_update_item", r->m_eResult, io);
        DsMap_AddRealChecked(map, "legal_agreement_required", r->m_bUserNeedsToAcceptWorkshopLegalAgreement ? 1 : 0);
        Post(map);
    }
};

// Serves both subscribe and unsubscribe, whose result structs are different types but share the
// two fields read here. The event type text tells the game which of them ended.
template <typename Result>
class CSubscriptionResultHandler final : public UGCCallOwner<CSubscriptionResultHandler<Result>, Result> {
public:
    CSubscriptionResultHandler(int32_t id, const char* type)
        : UGCCallOwner<CSubscriptionResultHandler<Result>, Result>(id), m_type(type)
    {
    }

protected:
    void OnResult(Result* r, bool io) override
    {
        // The base class depends on the template parameter, so a bare m_id would not be found
        // without this->.
        const int32_t map = AnswerMap(this->m_id, m_type, r->m_eResult, io);
        DsMap_AddInt64Checked(map, "published_file_id", int64_t(r->m_nPublishedFileId));
        Post(map);
    }

private:
    // Kept as a pointer, not a copy, so the text must live until the result arrives; UGC_Subscribe
    // passes string literals.
    const char* m_type;
};
using CSubscribeItemResultHandler = CSubscriptionResultHandler<RemoteStorageSubscribePublishedFileResult_t>;
using CUnsubscribeItemResultHandler = CSubscriptionResultHandler<RemoteStorageUnsubscribePublishedFileResult_t>;

class CRequestUGCDetailsResultHandler final
    : public UGCCallOwner<CRequestUGCDetailsResultHandler, SteamUGCRequestUGCDetailsResult_t> {
public:
    using UGCCallOwner::UGCCallOwner;

protected:
    void OnResult(SteamUGCRequestUGCDetailsResult_t* r, bool io) override
    {
        const int32_t map = AnswerMap(m_id, "ugc_item_details", r->m_details.m_eResult, io);
        DsMap_AddRealChecked(map, "cached_data", r->m_bCachedData ? 1 : 0);
        // The details are written only on full success. UGC_WriteDetails adds "result" as well,
        // with the same code that AnswerMap has already put there.
        if (!io && r->m_details.m_eResult == k_EResultOK) UGC_WriteDetails(map, r->m_details);
        Post(map);
    }
};

class CQueryUGCResultHandler final : public UGCCallOwner<CQueryUGCResultHandler, SteamUGCQueryCompleted_t> {
public:
    using UGCCallOwner::UGCCallOwner;

protected:
    void OnResult(SteamUGCQueryCompleted_t* r, bool io) override
    {
        const int32_t map = AnswerMap(m_id, "ugc_query", r->m_eResult, io);
        DsMap_AddRealChecked(map, "num_results", double(r->m_unNumResultsReturned));
        DsMap_AddRealChecked(map, "total_matching", double(r->m_unTotalMatchingResults));
        DsMap_AddInt64Checked(map, "ugc_query_handle", int64_t(r->m_handle));
        DsMap_AddRealChecked(map, "cached_data", r->m_bCachedData ? 1 : 0);
        ISteamUGC* ugc = Steam_UGC();
        // Without at least one result the map has no "results_list" key at all, so the game must
        // test for it rather than expect an empty list.
        if (!io && r->m_eResult == k_EResultOK && r->m_unNumResultsReturned != 0 && ugc) {
            const int32_t list = DsList_Create();
            // The struct holds its title, description, tags and URL as arrays inside itself. One
            // heap copy, reused for each result, keeps them off the stack.
            auto details = std::make_unique<SteamUGCDetails_t>();
            for (uint32_t i = 0; i < r->m_unNumResultsReturned; ++i) {
                // An entry that cannot be read is skipped, so the list may be shorter than
                // "num_results": with 10 returned and one unreadable it holds 9 maps.
                if (!ugc->GetQueryUGCResult(r->m_handle, i, details.get())) continue;
                const int32_t item = DsMap_Create();
                UGC_WriteDetails(item, *details);
                DsList_AddMarkedMap(list, item);
            }
            DsMap_AddListChecked(map, "results_list", list);
        }
        // The release must follow the loop, which reads the results through this handle. By the
        // time the game sees "ugc_query_handle" the handle is spent and can only serve to
        // recognise the query.
        if (ugc) ugc->ReleaseQueryUGCRequest(r->m_handle);
        Post(map);
    }
};

class CUGCDownloadResultHandler final : public UGCCallOwner<CUGCDownloadResultHandler, RemoteStorageDownloadUGCResult_t> {
public:
    CUGCDownloadResultHandler(int32_t id, const char* destination) : UGCCallOwner(id)
    {
        // Holds the name as the game gave it, not the resolved path, and at most 1023 bytes of it:
        // a 1100-byte name loses its last 77. A null name becomes "".
        m_destination.assign(destination ? destination : "", 0, kLocalPathBytes - 1);
    }

protected:
    void OnResult(RemoteStorageDownloadUGCResult_t* r, bool io) override
    {
        const int32_t map = AnswerMap(m_id, "ugc_download", r->m_eResult, io);
        // One byte longer than Steam's field and zero-filled, so the text is ended even when the
        // field is full.
        char name[sizeof r->m_pchFileName + 1] = {};
        std::memcpy(name, r->m_pchFileName, sizeof r->m_pchFileName);
        DsMap_AddStringChecked(map, "original_filename", name);
        DsMap_AddStringChecked(map, "dest_filename", m_destination.c_str());
        DsMap_AddInt64Checked(map, "ugc_handle", int64_t(r->m_hFile));
        Post(map);
    }

private:
    std::string m_destination;
};

// Steam's broadcasts about this game's items.
class CUGCCallbacks {
public:
    // Each member registers its handler with Steam as it is built and withdraws it when destroyed,
    // so broadcasts arrive for as long as this object lives. The handlers are bound to this
    // object's address.
    CUGCCallbacks()
        : m_subscribed(this, &CUGCCallbacks::OnSubscribed), m_unsubscribed(this, &CUGCCallbacks::OnUnsubscribed),
          m_installed(this, &CUGCCallbacks::OnInstalled)
    {
    }

private:
    static void PostItem(const char* type, PublishedFileId_t item)
    {
        // No request stands behind a broadcast, so its map has neither "id" nor "result".
        const int32_t map = DsMap_CreateWithPairs({{"event_type", 0, type}});
        DsMap_AddInt64Checked(map, "published_file_id", int64_t(item));
        Post(map);
    }
    void OnSubscribed(RemoteStoragePublishedFileSubscribed_t* r)
    {
        // A broadcast can concern another app's item; such a one is dropped here, as in the two
        // handlers below.
        if (r->m_nAppID != Steam_AppId()) return;
        g_DebugLog->Output("Steam UGC - an item was subscribed (%ld)\n", long(r->m_nPublishedFileId));
        PostItem("ugc_item_subscribed", r->m_nPublishedFileId);
    }
    void OnUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* r)
    {
        if (r->m_nAppID != Steam_AppId()) return;
        g_DebugLog->Output("Steam UGC - an item was unsubscribed (%ld)\n", long(r->m_nPublishedFileId));
        PostItem("ugc_item_unsubscribed", r->m_nPublishedFileId);
    }
    void OnInstalled(ItemInstalled_t* r)
    {
        if (r->m_unAppID != Steam_AppId()) return;
        g_DebugLog->Output("SteamUGC - an item was installed (%x)\n", unsigned(r->m_nPublishedFileId));
        // Comes before the event is posted, so the item's folder is already on the allow-list when
        // the game hears of the install.
        UGC_AllowItemFolder(r->m_nPublishedFileId);
        PostItem("ugc_item_installed", r->m_nPublishedFileId);
    }

    CCallback<CUGCCallbacks, RemoteStoragePublishedFileSubscribed_t> m_subscribed;
    CCallback<CUGCCallbacks, RemoteStoragePublishedFileUnsubscribed_t> m_unsubscribed;
    CCallback<CUGCCallbacks, ItemInstalled_t> m_installed;
};

std::unique_ptr<CUGCCallbacks> s_callbacks;

// The install folder as the allow-list takes it: a legacy item's path names its file.
std::string ItemFolder(const char* installPath, uint32_t state)
{
    if (!(state & k_EItemStateLegacyItem)) return installPath;
    // The directory text is allocated for the caller, so it is copied into a string and then freed
    // here. A null answer becomes "", which AllowFolder ignores.
    char* folder = Filename_GetDirectory(installPath, false);
    std::string out = folder ? folder : "";
    MEM_FREE(folder);
    return out;
}

void AllowFolder(const std::string& folder)
{
    // The same item can come through here several times, at init, on install and on each install
    // info request. The lookup keeps its folder from being added twice.
    if (folder.empty() || Whitelist_HasDirectory(&g_WriteAllowList, folder.c_str())) return;
    g_DebugLog->Output("Adding Workshop Item to whitelist: %s\n", folder.c_str());
    Whitelist_Add(&g_WriteAllowList, folder.c_str(), true);
}

// The save-area path when it is an existing entry of that kind, else the bundle one; "" when
// neither.
std::string LocalPath(const char* name, bool folder)
{
    char path[kLocalPathBytes] = {};
    // What counts as a match depends on the kind asked for: a folder must exist as a directory, a
    // file must open for reading. An empty path fails either way.
    auto fits = [folder](const char* p) { return p[0] && (folder ? Directory_Exists(p) : LoadSave_CanOpenForReading(p)); };
    if (LoadSave_ResolveSavePath(path, sizeof path, name) == 0 && fits(path)) return path;
    // Clears what the save-area attempt left behind, so the bundle attempt is judged on its own
    // path alone.
    path[0] = '\0';
    if (LoadSave_ResolveBundlePath(path, sizeof path, name) == 0 && fits(path)) return path;
    return "";
}
}  // namespace

void UGC_WriteDetails(int32_t map, const SteamUGCDetails_t& d)
{
    // Steam's text fields are fixed-size arrays. The length is bounded by the field's size, so a
    // field without a closing zero byte is not read past its end.
    auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
    // The 64-bit ids and handles go in as integers because a double is exact only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992.
    DsMap_AddInt64Checked(map, "published_file_id", int64_t(d.m_nPublishedFileId));
    DsMap_AddRealChecked(map, "result", d.m_eResult);
    DsMap_AddRealChecked(map, "file_type", d.m_eFileType);
    DsMap_AddRealChecked(map, "creator_app_id", double(d.m_nCreatorAppID));
    DsMap_AddRealChecked(map, "consumer_app_id", double(d.m_nConsumerAppID));
    DsMap_AddStringChecked(map, "title", text(d.m_rgchTitle, sizeof d.m_rgchTitle).c_str());
    DsMap_AddStringChecked(map, "description", text(d.m_rgchDescription, sizeof d.m_rgchDescription).c_str());
    DsMap_AddInt64Checked(map, "steam_id_owner", int64_t(d.m_ulSteamIDOwner));
    DsMap_AddRealChecked(map, "time_created", double(d.m_rtimeCreated));
    DsMap_AddRealChecked(map, "time_updated", double(d.m_rtimeUpdated));
    DsMap_AddRealChecked(map, "time_added_to_user_list", double(d.m_rtimeAddedToUserList));
    DsMap_AddRealChecked(map, "visibility", d.m_eVisibility);
    DsMap_AddRealChecked(map, "banned", d.m_bBanned ? 1 : 0);
    DsMap_AddRealChecked(map, "accepted_for_use", d.m_bAcceptedForUse ? 1 : 0);
    DsMap_AddRealChecked(map, "tags_truncated", d.m_bTagsTruncated ? 1 : 0);
    DsMap_AddStringChecked(map, "tags", text(d.m_rgchTags, sizeof d.m_rgchTags).c_str());
    DsMap_AddInt64Checked(map, "handle_file", int64_t(d.m_hFile));
    DsMap_AddInt64Checked(map, "handle_preview_file", int64_t(d.m_hPreviewFile));
    DsMap_AddStringChecked(map, "filename", text(d.m_pchFileName, sizeof d.m_pchFileName).c_str());
    DsMap_AddRealChecked(map, "file_size", d.m_nFileSize);
    DsMap_AddRealChecked(map, "preview_file_size", d.m_nPreviewFileSize);
    DsMap_AddStringChecked(map, "url", text(d.m_rgchURL, sizeof d.m_rgchURL).c_str());
    DsMap_AddRealChecked(map, "votes_up", double(d.m_unVotesUp));
    DsMap_AddRealChecked(map, "votes_down", double(d.m_unVotesDown));
    DsMap_AddRealChecked(map, "score", double(d.m_flScore));
    DsMap_AddRealChecked(map, "num_children", double(d.m_unNumChildren));
    // The account number is the low 32 bits of the owner's Steam id, so 0x0000000500000007 gives
    // 7. It always fits a double exactly.
    DsMap_AddRealChecked(map, "account_id_owner", double(uint32_t(d.m_ulSteamIDOwner)));
}

void UGC_AllowItemFolder(PublishedFileId_t item)
{
    ISteamUGC* ugc = Steam_UGC();
    if (!ugc) return;
    // The state is needed for its legacy bit, which decides whether the install path is the folder
    // itself or a file inside it.
    const uint32_t state = ugc->GetItemState(item);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[kInstallFolderBytes] = {};
    // An item that is subscribed but not yet installed ends here and adds nothing; the install
    // broadcast brings it back later.
    if (!ugc->GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp)) return;
    AllowFolder(ItemFolder(folder, state));
}

int32_t UGC_CreateItem(AppId_t consumerApp, int32_t fileType)
{
    const int32_t id = Async_TakeId();
    return CCreateItemResultHandler::Begin(id, Steam_UGC()->CreateItem(consumerApp, fileType));
}

// Sends off what UGC_SetItemTags, UGC_SetItemContent and UGC_SetItemPreview have set on the same
// handle, so those calls must come first.
int32_t UGC_SubmitItemUpdate(UGCUpdateHandle_t handle, const char* changeNote)
{
    const int32_t id = Async_TakeId();
    return CSubmitItemUpdateResultHandler::Begin(id, Steam_UGC()->SubmitItemUpdate(handle, changeNote));
}

int32_t UGC_Subscribe(PublishedFileId_t item, bool subscribe)
{
    const int32_t id = Async_TakeId();
    // Steam answers the two calls with different result types, so each needs its own handler type
    // as well as its own event text.
    if (subscribe) return CSubscribeItemResultHandler::Begin(id, Steam_UGC()->SubscribeItem(item), "ugc_subscribe_item");
    return CUnsubscribeItemResultHandler::Begin(id, Steam_UGC()->UnsubscribeItem(item), "ugc_unsubscribe_item");
}

// Steam may answer from its cache if the copy is no older than maxAgeSeconds; "cached_data" in the
// event tells whether it did.
int32_t UGC_RequestItemDetails(PublishedFileId_t item, uint32_t maxAgeSeconds)
{
    const int32_t id = Async_TakeId();
    return CRequestUGCDetailsResultHandler::Begin(id, Steam_UGC()->RequestUGCDetails(item, maxAgeSeconds));
}

// The result handler releases the query after reading it, so the caller must not send or read the
// same handle again once the event has come.
int32_t UGC_SendQuery(UGCQueryHandle_t handle)
{
    const int32_t id = Async_TakeId();
    return CQueryUGCResultHandler::Begin(id, Steam_UGC()->SendQueryUGCRequest(handle));
}

int32_t UGC_Download(uint64_t file, const char* destination)
{
    // The sandbox decides where the file may go; it logs a refusal itself.
    char path[kDownloadPathBytes] = {};
    if (LoadSave_ResolveSavePath(path, sizeof path, destination) != 0 || !path[0]) return -1;
    ISteamRemoteStorage* storage = Steam_RemoteStorage();
    if (!storage) return -1;
    // Taken only after both checks, so a refused download answers -1 without using up an id or
    // posting an event.
    const int32_t id = Async_TakeId();
    // Steam gets the resolved path, while the handler gets the game's own name for it to report as
    // "dest_filename".
    return CUGCDownloadResultHandler::Begin(id, storage->UGCDownloadToLocation(file, path, 0), destination);
}

int32_t UGC_SetItemTags(UGCUpdateHandle_t handle, const RValue* tags)
{
    if (RValue_GetKind(tags) != KIND_ARRAY || !tags->pArray) return 0;
    std::vector<std::string> texts;
    // Elements that are not strings are passed over: ["map", 3, "hard"] gives the two tags "map"
    // and "hard".
    for (int32_t i = 0; i < tags->pArray->length; ++i)
        if (RValue_GetKind(&tags->pArray->items[i]) == KIND_STRING)
            texts.push_back(RValue_GetStringOrEmpty(&tags->pArray->items[i]));
    // With no usable tag Steam is not called, so an empty array does not clear the tags of an
    // item.
    if (texts.empty()) return 0;
    std::vector<const char*> pointers;
    // The pointers are taken only once the list of texts is complete. Adding a string can move the
    // others, and with them the bytes of short ones, which would leave earlier pointers dangling.
    for (const std::string& t : texts) pointers.push_back(t.c_str());
    const SteamParamStringArray_t array{pointers.data(), int32_t(pointers.size())};
    return Steam_UGC()->SetItemTags(handle, &array) ? 1 : 0;
}

int32_t UGC_SetItemContent(UGCUpdateHandle_t handle, const char* folder)
{
    // Only a directory will do here; the name of a single file is reported as not found and
    // answers 0.
    const std::string path = LocalPath(folder, true);
    if (path.empty()) {
        g_DebugLog->Output("ERROR:failed to find content directory %s\n", folder ? folder : "");
        return 0;
    }
    g_DebugLog->Output("Found content directory: %s\n", path.c_str());
    // Success means that Steam has noted the folder for this update. The upload itself begins with
    // UGC_SubmitItemUpdate.
    const bool ok = Steam_UGC()->SetItemContent(handle, path.c_str());
    g_DebugLog->Output("SetItemContent result=%d\n", ok ? 1 : 0);
    return ok ? 1 : 0;
}

int32_t UGC_SetItemPreview(UGCUpdateHandle_t handle, const char* file)
{
    // The counterpart of UGC_SetItemContent for one file: it has to open for reading, in the save
    // area or else in the bundle.
    const std::string path = LocalPath(file, false);
    if (path.empty()) {
        g_DebugLog->Output("ERROR:failed to find preview file %s\n", file ? file : "");
        return 0;
    }
    g_DebugLog->Output("found preview file: %s\n", path.c_str());
    const bool ok = Steam_UGC()->SetItemPreview(handle, path.c_str());
    g_DebugLog->Output("SetItemPreview result=%d\n", ok ? 1 : 0);
    return ok ? 1 : 0;
}

int32_t UGC_GetItemUpdateProgress(UGCUpdateHandle_t handle, int32_t map)
{
    // Indexed by Steam's status code, so the order of the names must follow the codes 0 to 5.
    static const char* const kStatus[] = {"Invalid",          "PreparingConfig",      "PreparingContent",
                                          "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
    uint64_t processed = 0;
    uint64_t total = 0;
    const int32_t status = Steam_UGC()->GetItemUpdateProgress(handle, &processed, &total);
    // A negative map means that the game gave none. The function still answers 1, whatever the
    // status, so the map is the only place to learn the state.
    if (map >= 0) {
        DsMap_ClearChecked(map);
        DsMap_AddRealChecked(map, "status_code", status);
        // The range test guards the table: 3 gives "UploadingContent", while -1 or 6 gives
        // "unknown".
        DsMap_AddStringChecked(map, "status_string", status >= 0 && status <= 5 ? kStatus[status] : "unknown");
        DsMap_AddRealChecked(map, "bytes_processed", double(processed));
        DsMap_AddRealChecked(map, "bytes_total", double(total));
    }
    return 1;
}

int32_t UGC_GetSubscribedItems(int32_t list)
{
    if (list < 0) return 0;
    ISteamUGC* ugc = Steam_UGC();
    // Cleared before the count is tested, so with no subscriptions the game gets an empty list and
    // not its old entries.
    DsList_ClearChecked(list);
    const uint32_t count = ugc->GetNumSubscribedItems();
    if (count == 0) return 0;
    std::vector<PublishedFileId_t> items(count);
    const uint32_t got = ugc->GetSubscribedItems(items.data(), count);
    // The number may change between the two calls, so the loop stops at whichever is smaller. With
    // room for 5 and 3 delivered, 3 ids are added and 3 is the answer.
    for (uint32_t i = 0; i < got && i < count; ++i) DsList_AddInt64(list, int64_t(items[i]));
    return int32_t(got);
}

int32_t UGC_GetItemInstallInfo(PublishedFileId_t item, int32_t map)
{
    ISteamUGC* ugc = Steam_UGC();
    const uint32_t state = ugc->GetItemState(item);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[512] = {};
    const bool ok = ugc->GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp);
    if (map >= 0) {
        // Cleared even when Steam has no install info, so a failed request leaves an empty map
        // instead of an earlier item's values.
        DsMap_ClearChecked(map);
        if (ok) {
            DsMap_AddRealChecked(map, "size_on_disk", double(size));
            DsMap_AddRealChecked(map, "legacy_item", (state & k_EItemStateLegacyItem) ? 1 : 0);
            // The path is passed on as Steam gives it, which for a legacy item names the file.
            // Only the allow-list entry below is reduced to the directory.
            DsMap_AddStringChecked(map, "folder", folder);
        }
    }
    if (!ok) return 0;
    // Done with or without a map, so asking about an installed item is enough to get its folder on
    // the allow-list.
    AllowFolder(ItemFolder(folder, state));
    return 1;
}

int32_t UGC_GetItemUpdateInfo(PublishedFileId_t item, int32_t map)
{
    ISteamUGC* ugc = Steam_UGC();
    uint64_t downloaded = 0;
    uint64_t total = 0;
    const bool ok = ugc->GetItemDownloadInfo(item, &downloaded, &total);
    const uint32_t state = ugc->GetItemState(item);
    if (map >= 0) {
        // As with the install info, a failure leaves the map empty; the state flags are then not
        // reported either, though they were read.
        DsMap_ClearChecked(map);
        if (ok) {
            // The state is a set of bits, so several flags can be 1 at once: an installed item
            // with a newer version waiting has both "is_installed" and "needs_update".
            auto flag = [state](uint32_t bit) { return (state & bit) ? 1.0 : 0.0; };
            DsMap_AddRealChecked(map, "needs_update", flag(k_EItemStateNeedsUpdate));
            DsMap_AddRealChecked(map, "is_downloading", flag(k_EItemStateDownloading));
            DsMap_AddRealChecked(map, "bytes_downloaded", double(downloaded));
            DsMap_AddRealChecked(map, "bytes_total", double(total));
            DsMap_AddRealChecked(map, "is_legacy", flag(k_EItemStateLegacyItem));
            DsMap_AddRealChecked(map, "is_download_pending", flag(k_EItemStateDownloadPending));
            DsMap_AddRealChecked(map, "is_installed", flag(k_EItemStateInstalled));
        }
    }
    return ok ? 1 : 0;
}

void Steam_UGC_Init()
{
    // Made before the early returns below, so broadcasts are heard even when there are no
    // subscribed items yet.
    s_callbacks = std::make_unique<CUGCCallbacks>();
    if (ISteamUser* user = Steam_User(); user && user->BLoggedOn())
        g_DebugLog->Output("Logged in steam user id %ld\n", long(user->GetSteamID()));
    ISteamUGC* ugc = Steam_UGC();
    if (!ugc) {
        g_DebugLog->Output("SteamUGC is NULL, stopping init\n");
        return;
    }
    const uint32_t count = ugc->GetNumSubscribedItems();
    g_DebugLog->Output("Found %d subscribed items\n", int(count));
    if (count == 0) return;
    std::vector<PublishedFileId_t> items(count);
    const uint32_t got = ugc->GetSubscribedItems(items.data(), count);
    // The install broadcast tells only of new installs, so items that were already on disk when
    // the game started are allowed here.
    for (uint32_t i = 0; i < got && i < count; ++i) UGC_AllowItemFolder(items[i]);
}

// Ends the broadcasts only. Handlers of requests still under way were handed to SteamCallOwner and
// are not touched here.
void Steam_UGC_Shutdown() { s_callbacks.reset(); }
