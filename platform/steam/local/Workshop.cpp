#include "platform/steam/local/Workshop.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/steam/local/JsonFile.h"
#include "platform/steam/local/LocalService.h"

namespace steam::local {
namespace {
using testing::WorkshopItem;
namespace fs = std::filesystem;

constexpr int32_t kResultOK = 1;
constexpr int32_t kResultFail = 2;
constexpr int32_t kResultFileNotFound = 9;
constexpr uint32_t kResultsPerPage = 50;

std::string WorkshopFolder() { return testing::ServiceFolder() + "/workshop"; }
std::string ItemsPath() { return WorkshopFolder() + "/items.json"; }

std::string Text(json_object* row, const char* key)
{
    json_object* value = nullptr;
    return json_object_object_get_ex(row, key, &value) ? json_object_get_string(value) : "";
}
int64_t Int(json_object* row, const char* key)
{
    json_object* value = nullptr;
    return json_object_object_get_ex(row, key, &value) ? json_object_get_int64(value) : 0;
}

template <size_t N>
void CopyText(char (&field)[N], const std::string& text)
{
    std::strncpy(field, text.c_str(), N - 1);
    field[N - 1] = '\0';
}

// Copies a folder's tree over another (made when missing); false when the source is no folder.
bool CopyFolder(const std::string& from, const std::string& to)
{
    std::error_code error;
    if (!fs::is_directory(from, error)) return false;
    fs::remove_all(to, error);
    fs::create_directories(to, error);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    return !error;
}

uint64_t FolderSize(const std::string& folder)
{
    uint64_t size = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error)) size += it->file_size(error);
    return size;
}

uint32_t Now() { return uint32_t(std::time(nullptr)); }
}  // namespace

bool LoadItems(ItemTable* items, uint64_t* nextId)
{
    items->clear();
    *nextId = 1000;
    json_object* root = nullptr;
    std::string error;
    const FileRead read = ReadJsonFile(ItemsPath(), &root, &error);
    if (read == FileRead::Missing) return true;
    if (read == FileRead::Failed) {
        Log("Steam service: " + error);
        return false;
    }
    *nextId = uint64_t(std::max<int64_t>(1000, Int(root, "next_id")));
    json_object* list = nullptr;
    if (json_object_object_get_ex(root, "items", &list) && json_object_is_type(list, json_type_array)) {
        for (size_t i = 0; i < json_object_array_length(list); ++i) {
            json_object* row = json_object_array_get_idx(list, i);
            WorkshopItem item;
            item.id = uint64_t(Int(row, "id"));
            item.consumerApp = uint32_t(Int(row, "consumer_app"));
            item.fileType = int32_t(Int(row, "file_type"));
            item.title = Text(row, "title");
            item.description = Text(row, "description");
            item.owner = uint64_t(Int(row, "owner"));
            item.visibility = int32_t(Int(row, "visibility"));
            item.preview = Text(row, "preview");
            item.changeNote = Text(row, "change_note");
            item.subscribed = Int(row, "subscribed") != 0;
            item.installed = Int(row, "installed") != 0;
            item.legacyFile = Text(row, "legacy_file");
            item.timeCreated = uint32_t(Int(row, "time_created"));
            item.timeUpdated = uint32_t(Int(row, "time_updated"));
            json_object* tags = nullptr;
            if (json_object_object_get_ex(row, "tags", &tags) && json_object_is_type(tags, json_type_array))
                for (size_t t = 0; t < json_object_array_length(tags); ++t)
                    item.tags.push_back(json_object_get_string(json_object_array_get_idx(tags, t)));
            (*items)[item.id] = std::move(item);
        }
    }
    json_object_put(root);
    return true;
}

bool SaveItems(const ItemTable& items, uint64_t nextId)
{
    json_object* root = json_object_new_object();
    json_object_object_add(root, "next_id", json_object_new_int64(int64_t(nextId)));
    json_object* list = json_object_new_array();
    for (const auto& [id, item] : items) {
        json_object* row = json_object_new_object();
        json_object_object_add(row, "id", json_object_new_int64(int64_t(id)));
        json_object_object_add(row, "consumer_app", json_object_new_int64(item.consumerApp));
        json_object_object_add(row, "file_type", json_object_new_int(item.fileType));
        json_object_object_add(row, "title", json_object_new_string(item.title.c_str()));
        json_object_object_add(row, "description", json_object_new_string(item.description.c_str()));
        json_object_object_add(row, "owner", json_object_new_int64(int64_t(item.owner)));
        json_object_object_add(row, "visibility", json_object_new_int(item.visibility));
        json_object_object_add(row, "preview", json_object_new_string(item.preview.c_str()));
        json_object_object_add(row, "change_note", json_object_new_string(item.changeNote.c_str()));
        json_object_object_add(row, "subscribed", json_object_new_int(item.subscribed));
        json_object_object_add(row, "installed", json_object_new_int(item.installed));
        json_object_object_add(row, "legacy_file", json_object_new_string(item.legacyFile.c_str()));
        json_object_object_add(row, "time_created", json_object_new_int64(item.timeCreated));
        json_object_object_add(row, "time_updated", json_object_new_int64(item.timeUpdated));
        json_object* tags = json_object_new_array();
        for (const std::string& tag : item.tags) json_object_array_add(tags, json_object_new_string(tag.c_str()));
        json_object_object_add(row, "tags", tags);
        json_object_array_add(list, row);
    }
    json_object_object_add(root, "items", list);
    const bool ok = WriteJsonFile(ItemsPath(), root);
    json_object_put(root);
    return ok;
}

std::string ItemContentFolder(PublishedFileId_t id) { return WorkshopFolder() + "/items/" + std::to_string(id); }
std::string ItemInstallFolder(PublishedFileId_t id) { return WorkshopFolder() + "/installed/" + std::to_string(id); }

std::string ItemInstallPath(const WorkshopItem& item)
{
    const std::string folder = ItemInstallFolder(item.id);
    return item.legacyFile.empty() ? folder : folder + "/" + item.legacyFile;
}

bool InstallItem(PublishedFileId_t id)
{
    ItemTable items;
    uint64_t nextId = 0;
    if (!LoadItems(&items, &nextId) || !items.count(id)) return false;
    WorkshopItem& item = items[id];
    std::error_code error;
    fs::create_directories(ItemContentFolder(id), error);
    if (!CopyFolder(ItemContentFolder(id), ItemInstallFolder(id))) return false;
    item.installed = true;
    if (!SaveItems(items, nextId)) return false;
    const ItemInstalled_t installed{item.consumerApp, id};
    Service().Broadcast(ItemInstalled_t::k_iCallback, &installed, sizeof installed);
    return true;
}

SteamUGCDetails_t DetailsOf(const WorkshopItem& item)
{
    SteamUGCDetails_t d{};
    d.m_nPublishedFileId = item.id;
    d.m_eResult = kResultOK;
    d.m_eFileType = item.fileType;
    d.m_nCreatorAppID = item.consumerApp;
    d.m_nConsumerAppID = item.consumerApp;
    CopyText(d.m_rgchTitle, item.title);
    CopyText(d.m_rgchDescription, item.description);
    d.m_ulSteamIDOwner = item.owner;
    d.m_rtimeCreated = item.timeCreated;
    d.m_rtimeUpdated = item.timeUpdated;
    d.m_rtimeAddedToUserList = item.subscribed ? item.timeUpdated : 0;
    d.m_eVisibility = item.visibility;
    d.m_bAcceptedForUse = true;
    std::string tags;
    for (const std::string& tag : item.tags) tags += (tags.empty() ? "" : ",") + tag;
    d.m_bTagsTruncated = tags.size() >= sizeof d.m_rgchTags;
    CopyText(d.m_rgchTags, tags);
    d.m_hFile = item.id;
    d.m_hPreviewFile = item.preview.empty() ? 0 : item.id + 1;
    CopyText(d.m_pchFileName, item.legacyFile);
    d.m_nFileSize = int32_t(FolderSize(ItemContentFolder(item.id)));
    CopyText(d.m_rgchURL, item.preview);
    return d;
}

LocalUGC& Workshop()
{
    static LocalUGC ugc;
    return ugc;
}

LocalUtils& Utils()
{
    static LocalUtils utils;
    return utils;
}

bool LocalUtils::IsOverlayEnabled() { return Service().Account().overlayEnabled; }

AppId_t LocalUtils::GetAppID()
{
    std::string text;
    std::string error;
    if (ProgramFolder().empty() || ReadDataFile(ProgramFolder() + "/steam_appid.txt", &text, &error) != FileRead::Ok)
        return 0;
    return AppId_t(std::strtoul(text.c_str(), nullptr, 10));
}

LocalUGC::Update* LocalUGC::FindUpdate(UGCUpdateHandle_t handle)
{
    const auto it = m_updates.find(handle);
    return it == m_updates.end() ? nullptr : &it->second;
}

LocalUGC::Query* LocalUGC::FindQuery(UGCQueryHandle_t handle)
{
    const auto it = m_queries.find(handle);
    return it == m_queries.end() ? nullptr : &it->second;
}

UGCQueryHandle_t LocalUGC::NewQuery(Query query)
{
    const UGCQueryHandle_t handle = m_nextHandle++;
    m_queries[handle] = std::move(query);
    return handle;
}

UGCQueryHandle_t LocalUGC::CreateQueryUserUGCRequest(uint32_t accountId, int32_t, int32_t, int32_t, AppId_t,
                                                     AppId_t consumerApp, uint32_t page)
{
    CountCall("CreateQueryUserUGCRequest");
    Query query;
    query.user = true;
    query.accountId = accountId;
    query.consumerApp = consumerApp;
    query.page = std::max(1u, page);
    return NewQuery(std::move(query));
}

UGCQueryHandle_t LocalUGC::CreateQueryAllUGCRequest(int32_t, int32_t, AppId_t, AppId_t consumerApp, uint32_t page)
{
    CountCall("CreateQueryAllUGCRequest");
    Query query;
    query.consumerApp = consumerApp;
    query.page = std::max(1u, page);
    return NewQuery(std::move(query));
}

SteamAPICall_t LocalUGC::SendQueryUGCRequest(UGCQueryHandle_t handle)
{
    RecordCall("SendQueryUGCRequest", std::to_string(handle));
    SteamUGCQueryCompleted_t result{handle, kResultFail, 0, 0, false};
    Query* query = FindQuery(handle);
    ItemTable items;
    uint64_t nextId = 0;
    bool ioFailure = TakeCallFailure("SendQueryUGCRequest");
    if (query && !ioFailure && LoadItems(&items, &nextId)) {
        std::vector<SteamUGCDetails_t> matching;
        for (const auto& [id, item] : items) {
            if (query->consumerApp && item.consumerApp != query->consumerApp) continue;
            if (query->user && uint32_t(item.owner) != query->accountId) continue;
            // A named reference: some compilers cannot capture a structured binding.
            const auto& tags = item.tags;
            auto has = [&tags](const std::string& tag) {
                return std::find(tags.begin(), tags.end(), tag) != tags.end();
            };
            if (!query->required.empty()) {
                const bool ok = query->matchAny ? std::any_of(query->required.begin(), query->required.end(), has)
                                                : std::all_of(query->required.begin(), query->required.end(), has);
                if (!ok) continue;
            }
            if (std::any_of(query->excluded.begin(), query->excluded.end(), has)) continue;
            if (!query->search.empty() && item.title.find(query->search) == std::string::npos &&
                item.description.find(query->search) == std::string::npos)
                continue;
            matching.push_back(DetailsOf(item));
        }
        result.m_eResult = kResultOK;
        result.m_unTotalMatchingResults = uint32_t(matching.size());
        query->results.clear();
        const size_t first = size_t(query->page - 1) * kResultsPerPage;
        if (!query->totalOnly)
            for (size_t i = first; i < matching.size() && i < first + kResultsPerPage; ++i)
                query->results.push_back(matching[i]);
        result.m_unNumResultsReturned = uint32_t(query->results.size());
    } else if (query && !ioFailure) {
        ioFailure = true;
    }
    return Service().StartCall(SteamUGCQueryCompleted_t::k_iCallback, &result, sizeof result, ioFailure);
}

bool LocalUGC::GetQueryUGCResult(UGCQueryHandle_t handle, uint32_t index, SteamUGCDetails_t* details)
{
    Query* query = FindQuery(handle);
    if (!query || index >= query->results.size() || !details) return false;
    *details = query->results[index];
    return true;
}

bool LocalUGC::ReleaseQueryUGCRequest(UGCQueryHandle_t handle)
{
    CountCall("ReleaseQueryUGCRequest");
    return m_queries.erase(handle) > 0;
}

bool LocalUGC::AddRequiredTag(UGCQueryHandle_t handle, const char* tag)
{
    Query* query = FindQuery(handle);
    if (!query || !tag) return false;
    query->required.push_back(tag);
    return true;
}

bool LocalUGC::AddExcludedTag(UGCQueryHandle_t handle, const char* tag)
{
    Query* query = FindQuery(handle);
    if (!query || !tag) return false;
    query->excluded.push_back(tag);
    return true;
}

bool LocalUGC::SetReturnLongDescription(UGCQueryHandle_t handle, bool) { return FindQuery(handle) != nullptr; }

bool LocalUGC::SetReturnTotalOnly(UGCQueryHandle_t handle, bool on)
{
    Query* query = FindQuery(handle);
    if (query) query->totalOnly = on;
    return query != nullptr;
}

bool LocalUGC::SetAllowCachedResponse(UGCQueryHandle_t handle, uint32_t) { return FindQuery(handle) != nullptr; }

bool LocalUGC::SetCloudFileNameFilter(UGCQueryHandle_t handle, const char* fileName)
{
    Query* query = FindQuery(handle);
    if (query) query->cloudName = fileName ? fileName : "";
    return query != nullptr;
}

bool LocalUGC::SetMatchAnyTag(UGCQueryHandle_t handle, bool on)
{
    Query* query = FindQuery(handle);
    if (query) query->matchAny = on;
    return query != nullptr;
}

bool LocalUGC::SetSearchText(UGCQueryHandle_t handle, const char* text)
{
    Query* query = FindQuery(handle);
    if (query) query->search = text ? text : "";
    return query != nullptr;
}

bool LocalUGC::SetRankedByTrendDays(UGCQueryHandle_t handle, uint32_t) { return FindQuery(handle) != nullptr; }

SteamAPICall_t LocalUGC::RequestUGCDetails(PublishedFileId_t item, uint32_t)
{
    RecordCall("RequestUGCDetails", std::to_string(item));
    SteamUGCRequestUGCDetailsResult_t result{};
    result.m_details.m_nPublishedFileId = item;
    result.m_details.m_eResult = kResultFileNotFound;
    ItemTable items;
    uint64_t nextId = 0;
    bool ioFailure = TakeCallFailure("RequestUGCDetails") || !LoadItems(&items, &nextId);
    if (!ioFailure && items.count(item)) result.m_details = DetailsOf(items[item]);
    return Service().StartCall(SteamUGCRequestUGCDetailsResult_t::k_iCallback, &result, sizeof result, ioFailure);
}

SteamAPICall_t LocalUGC::CreateItem(AppId_t consumerApp, int32_t fileType)
{
    RecordCall("CreateItem", std::to_string(consumerApp) + " " + std::to_string(fileType));
    CreateItemResult_t result{kResultFail, 0, false};
    ItemTable items;
    uint64_t nextId = 0;
    bool ioFailure = TakeCallFailure("CreateItem") || !LoadItems(&items, &nextId);
    if (!ioFailure) {
        WorkshopItem item;
        item.id = nextId++;
        item.consumerApp = consumerApp;
        item.fileType = fileType;
        item.owner = Service().Account().steamId;
        item.timeCreated = item.timeUpdated = Now();
        items[item.id] = item;
        ioFailure = !SaveItems(items, nextId);
        if (!ioFailure) {
            result.m_eResult = kResultOK;
            result.m_nPublishedFileId = item.id;
        }
    }
    return Service().StartCall(CreateItemResult_t::k_iCallback, &result, sizeof result, ioFailure);
}

UGCUpdateHandle_t LocalUGC::StartItemUpdate(AppId_t, PublishedFileId_t item)
{
    CountCall("StartItemUpdate");
    const UGCUpdateHandle_t handle = m_nextHandle++;
    m_updates[handle].item = item;
    return handle;
}

bool LocalUGC::SetItemTitle(UGCUpdateHandle_t handle, const char* title)
{
    Update* update = FindUpdate(handle);
    if (update) update->texts["title"] = title ? title : "";
    return update != nullptr;
}

bool LocalUGC::SetItemDescription(UGCUpdateHandle_t handle, const char* description)
{
    Update* update = FindUpdate(handle);
    if (update) update->texts["description"] = description ? description : "";
    return update != nullptr;
}

bool LocalUGC::SetItemVisibility(UGCUpdateHandle_t handle, int32_t visibility)
{
    Update* update = FindUpdate(handle);
    if (update) update->visibility = visibility;
    return update != nullptr;
}

bool LocalUGC::SetItemTags(UGCUpdateHandle_t handle, const SteamParamStringArray_t* tags)
{
    std::string text;
    for (int32_t i = 0; tags && i < tags->m_nNumStrings; ++i) text += (i ? "," : "") + std::string(tags->m_ppStrings[i]);
    RecordCall("SetItemTags", text);
    Update* update = FindUpdate(handle);
    if (!update || !tags) return false;
    update->tagsSet = true;
    update->tags.assign(tags->m_ppStrings, tags->m_ppStrings + tags->m_nNumStrings);
    return true;
}

bool LocalUGC::SetItemContent(UGCUpdateHandle_t handle, const char* folder)
{
    Update* update = FindUpdate(handle);
    std::error_code error;
    if (!update || !folder || !fs::is_directory(folder, error)) return false;
    update->texts["content"] = folder;
    return true;
}

bool LocalUGC::SetItemPreview(UGCUpdateHandle_t handle, const char* file)
{
    Update* update = FindUpdate(handle);
    if (update) update->texts["preview"] = file ? file : "";
    return update != nullptr;
}

SteamAPICall_t LocalUGC::SubmitItemUpdate(UGCUpdateHandle_t handle, const char* changeNote)
{
    RecordCall("SubmitItemUpdate", std::to_string(handle));
    SubmitItemUpdateResult_t result{kResultFail, false};
    Update* update = FindUpdate(handle);
    ItemTable items;
    uint64_t nextId = 0;
    bool ioFailure = TakeCallFailure("SubmitItemUpdate") || !LoadItems(&items, &nextId);
    if (!ioFailure && update && items.count(update->item)) {
        WorkshopItem& item = items[update->item];
        if (update->texts.count("title")) item.title = update->texts["title"];
        if (update->texts.count("description")) item.description = update->texts["description"];
        if (update->texts.count("preview")) item.preview = update->texts["preview"];
        if (update->visibility >= 0) item.visibility = update->visibility;
        if (update->tagsSet) item.tags = update->tags;
        item.changeNote = changeNote ? changeNote : "";
        item.timeUpdated = Now();
        if (update->texts.count("content") && !CopyFolder(update->texts["content"], ItemContentFolder(item.id)))
            ioFailure = true;
        else
            ioFailure = !SaveItems(items, nextId);
        if (!ioFailure) result.m_eResult = kResultOK;
        update->status = 5;  // committing changes: the last state an update reports
    } else if (!ioFailure) {
        result.m_eResult = kResultFileNotFound;
    }
    return Service().StartCall(SubmitItemUpdateResult_t::k_iCallback, &result, sizeof result, ioFailure);
}

int32_t LocalUGC::GetItemUpdateProgress(UGCUpdateHandle_t handle, uint64_t* processed, uint64_t* total)
{
    Update* update = FindUpdate(handle);
    if (processed) *processed = update ? update->processed : 0;
    if (total) *total = update ? update->total : 0;
    return update ? update->status : 0;
}

void LocalUGC::SetProgress(UGCUpdateHandle_t handle, int32_t status, uint64_t processed, uint64_t total)
{
    Update& update = m_updates[handle];
    update.status = status;
    update.processed = processed;
    update.total = total;
}

SteamAPICall_t LocalUGC::Subscription(PublishedFileId_t id, bool subscribe)
{
    const char* operation = subscribe ? "SubscribeItem" : "UnsubscribeItem";
    RecordCall(operation, std::to_string(id));
    RemoteStorageSubscribePublishedFileResult_t result{kResultFileNotFound, id};
    ItemTable items;
    uint64_t nextId = 0;
    bool ioFailure = TakeCallFailure(operation) || !LoadItems(&items, &nextId);
    if (!ioFailure && items.count(id)) {
        WorkshopItem& item = items[id];
        item.subscribed = subscribe;
        ioFailure = !SaveItems(items, nextId);
        if (!ioFailure) {
            result.m_eResult = kResultOK;
            const RemoteStoragePublishedFileSubscribed_t broadcast{id, item.consumerApp};
            Service().Broadcast(subscribe ? int(RemoteStoragePublishedFileSubscribed_t::k_iCallback)
                                          : int(RemoteStoragePublishedFileUnsubscribed_t::k_iCallback),
                                &broadcast, sizeof broadcast);
        }
    }
    // Both results share one layout.
    return Service().StartCall(subscribe ? int(RemoteStorageSubscribePublishedFileResult_t::k_iCallback)
                                         : int(RemoteStorageUnsubscribePublishedFileResult_t::k_iCallback),
                               &result, sizeof result, ioFailure);
}

SteamAPICall_t LocalUGC::SubscribeItem(PublishedFileId_t item) { return Subscription(item, true); }
SteamAPICall_t LocalUGC::UnsubscribeItem(PublishedFileId_t item) { return Subscription(item, false); }

uint32_t LocalUGC::GetNumSubscribedItems() { return GetSubscribedItems(nullptr, 0); }

uint32_t LocalUGC::GetSubscribedItems(PublishedFileId_t* out, uint32_t maxEntries)
{
    ItemTable items;
    uint64_t nextId = 0;
    LoadItems(&items, &nextId);
    uint32_t n = 0;
    for (const auto& [id, item] : items) {
        if (!item.subscribed) continue;
        if (out && n < maxEntries) out[n] = id;
        if (out && n >= maxEntries) break;
        ++n;
    }
    return n;
}

uint32_t LocalUGC::GetItemState(PublishedFileId_t id)
{
    ItemTable items;
    uint64_t nextId = 0;
    LoadItems(&items, &nextId);
    const auto it = items.find(id);
    if (it == items.end()) return 0;
    uint32_t state = 0;
    if (it->second.subscribed) state |= k_EItemStateSubscribed;
    if (!it->second.legacyFile.empty()) state |= k_EItemStateLegacyItem;
    if (it->second.installed) state |= k_EItemStateInstalled;
    return state;
}

bool LocalUGC::GetItemInstallInfo(PublishedFileId_t id, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                  uint32_t* timeStamp)
{
    ItemTable items;
    uint64_t nextId = 0;
    LoadItems(&items, &nextId);
    const auto it = items.find(id);
    if (it == items.end() || !it->second.installed) return false;
    const std::string path = ItemInstallPath(it->second);
    if (folder && folderSize > 0) {
        std::strncpy(folder, path.c_str(), folderSize - 1);
        folder[folderSize - 1] = '\0';
    }
    if (sizeOnDisk) *sizeOnDisk = FolderSize(ItemInstallFolder(id));
    if (timeStamp) *timeStamp = it->second.timeUpdated;
    return true;
}

bool LocalUGC::GetItemDownloadInfo(PublishedFileId_t id, uint64_t* downloaded, uint64_t* total)
{
    ItemTable items;
    uint64_t nextId = 0;
    LoadItems(&items, &nextId);
    const auto it = items.find(id);
    if (it == items.end() || !it->second.subscribed) return false;
    const uint64_t size = FolderSize(ItemContentFolder(id));
    if (total) *total = size;
    if (downloaded) *downloaded = it->second.installed ? size : 0;
    return true;
}

void LocalUGC::Forget()
{
    m_updates.clear();
    m_queries.clear();
}

}  // namespace steam::local
