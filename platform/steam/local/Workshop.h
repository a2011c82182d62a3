#pragma once
// The service's Workshop: items in one JSON file with their content folders, update handles
// and query handles kept while the service runs, subscriptions and installs broadcast.
#include <map>
#include <string>
#include <vector>

#include "platform/steam/SteamTesting.h"
#include "platform/steam/SteamUGC.h"

namespace steam::local {

using ItemTable = std::map<PublishedFileId_t, testing::WorkshopItem>;
// False on I/O failure.
bool LoadItems(ItemTable* items, uint64_t* nextId);
bool SaveItems(const ItemTable& items, uint64_t nextId);
std::string ItemContentFolder(PublishedFileId_t id);
std::string ItemInstallFolder(PublishedFileId_t id);
std::string ItemInstallPath(const testing::WorkshopItem& item);
bool InstallItem(PublishedFileId_t id);

class LocalUtils final : public ISteamUtils {
public:
    // From "steam_appid.txt" in the program folder; 0 when there is none.
    AppId_t GetAppID() override;
    // The account's overlay switch.
    bool IsOverlayEnabled() override;
};

class LocalUGC final : public ISteamUGC {
public:
    UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t accountId, int32_t listType, int32_t matching,
                                               int32_t sortOrder, AppId_t creatorApp, AppId_t consumerApp,
                                               uint32_t page) override;
    UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matching, AppId_t creatorApp,
                                              AppId_t consumerApp, uint32_t page) override;
    SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t handle) override;
    bool GetQueryUGCResult(UGCQueryHandle_t handle, uint32_t index, SteamUGCDetails_t* details) override;
    bool ReleaseQueryUGCRequest(UGCQueryHandle_t handle) override;
    bool AddRequiredTag(UGCQueryHandle_t handle, const char* tag) override;
    bool AddExcludedTag(UGCQueryHandle_t handle, const char* tag) override;
    bool SetReturnLongDescription(UGCQueryHandle_t handle, bool on) override;
    bool SetReturnTotalOnly(UGCQueryHandle_t handle, bool on) override;
    bool SetAllowCachedResponse(UGCQueryHandle_t handle, uint32_t maxAgeSeconds) override;
    bool SetCloudFileNameFilter(UGCQueryHandle_t handle, const char* fileName) override;
    bool SetMatchAnyTag(UGCQueryHandle_t handle, bool on) override;
    bool SetSearchText(UGCQueryHandle_t handle, const char* text) override;
    bool SetRankedByTrendDays(UGCQueryHandle_t handle, uint32_t days) override;
    SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t maxAgeSeconds) override;

    SteamAPICall_t CreateItem(AppId_t consumerApp, int32_t fileType) override;
    UGCUpdateHandle_t StartItemUpdate(AppId_t consumerApp, PublishedFileId_t item) override;
    bool SetItemTitle(UGCUpdateHandle_t handle, const char* title) override;
    bool SetItemDescription(UGCUpdateHandle_t handle, const char* description) override;
    bool SetItemVisibility(UGCUpdateHandle_t handle, int32_t visibility) override;
    bool SetItemTags(UGCUpdateHandle_t handle, const SteamParamStringArray_t* tags) override;
    bool SetItemContent(UGCUpdateHandle_t handle, const char* folder) override;
    bool SetItemPreview(UGCUpdateHandle_t handle, const char* file) override;
    SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t handle, const char* changeNote) override;
    int32_t GetItemUpdateProgress(UGCUpdateHandle_t handle, uint64_t* processed, uint64_t* total) override;

    SteamAPICall_t SubscribeItem(PublishedFileId_t item) override;
    SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) override;
    uint32_t GetNumSubscribedItems() override;
    uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t maxEntries) override;
    uint32_t GetItemState(PublishedFileId_t item) override;
    bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                            uint32_t* timeStamp) override;
    bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) override;

    int OpenQueries() const { return int(m_queries.size()); }
    void SetProgress(UGCUpdateHandle_t handle, int32_t status, uint64_t processed, uint64_t total);
    void Forget();

private:
    struct Update {
        PublishedFileId_t item = 0;
        std::map<std::string, std::string> texts;  // "title", "description", "content", "preview"
        int32_t visibility = -1;
        bool tagsSet = false;
        std::vector<std::string> tags;
        int32_t status = 0;
        uint64_t processed = 0;
        uint64_t total = 0;
    };
    struct Query {
        bool user = false;
        uint32_t accountId = 0;
        AppId_t consumerApp = 0;
        uint32_t page = 1;
        std::vector<std::string> required;
        std::vector<std::string> excluded;
        bool matchAny = false;
        bool totalOnly = false;
        std::string search;
        std::string cloudName;
        std::vector<SteamUGCDetails_t> results;
    };
    Update* FindUpdate(UGCUpdateHandle_t handle);
    Query* FindQuery(UGCQueryHandle_t handle);
    UGCQueryHandle_t NewQuery(Query query);
    SteamAPICall_t Subscription(PublishedFileId_t item, bool subscribe);

    std::map<UGCUpdateHandle_t, Update> m_updates;
    std::map<UGCQueryHandle_t, Query> m_queries;
    uint64_t m_nextHandle = 1;
};

LocalUGC& Workshop();
LocalUtils& Utils();
// The details of a stored item as the UGC results carry them.
SteamUGCDetails_t DetailsOf(const testing::WorkshopItem& item);

}  // namespace steam::local
