/*
 * Declares the data and abstract calls through which Workshop items are listed, made, updated and
 * subscribed to. Slow operations return a SteamAPICall_t, and their outcome arrives later in one
 * of the result structs, told apart by its k_iCallback number; the bool and count methods answer
 * at once. Queries and updates are built in steps around a handle: create it, set options on it,
 * then send or submit it. The interfaces hold no state here, so an implementation supplies it. The
 * result structs hold plain values, which lets them be handed over as raw bytes.
 */
#pragma once
// The Workshop (UGC) and utilities interfaces as far as the runner uses them, with their
// results and broadcasts.
#include <cstdint>

#include "platform/steam/SteamApi.h"

namespace steam {

using PublishedFileId_t = uint64_t;
using UGCUpdateHandle_t = uint64_t;
using UGCQueryHandle_t = uint64_t;
using UGCFileHandle_t = uint64_t;
using AppId_t = uint32_t;
constexpr uint64_t k_UGCHandleInvalid = ~uint64_t(0);

// Bits, not alternatives: GetItemState returns them combined in one uint32_t. For example, 13 is 1
// + 4 + 8, an item that is subscribed, installed and needs an update, so test with & and not with
// ==.
enum EItemState : uint32_t {
    k_EItemStateSubscribed = 1,
    k_EItemStateLegacyItem = 2,
    k_EItemStateInstalled = 4,
    k_EItemStateNeedsUpdate = 8,
    k_EItemStateDownloading = 16,
    k_EItemStateDownloadPending = 32,
};

// Borrows its strings: it has no destructor and copying it copies just the pointer, so the array
// and the m_nNumStrings strings in it must outlive the call they are passed to.
struct SteamParamStringArray_t {
    const char** m_ppStrings;
    int32_t m_nNumStrings;
};

// The fixed text arrays alone take 129 + 8000 + 1025 + 260 + 256 = 9670 bytes, so think before
// holding many of these on the stack or copying them in a loop.
struct SteamUGCDetails_t {
    PublishedFileId_t m_nPublishedFileId;
    int32_t m_eResult;
    int32_t m_eFileType;
    AppId_t m_nCreatorAppID;
    AppId_t m_nConsumerAppID;
    char m_rgchTitle[129];
    char m_rgchDescription[8000];
    uint64_t m_ulSteamIDOwner;
    uint32_t m_rtimeCreated;
    uint32_t m_rtimeUpdated;
    uint32_t m_rtimeAddedToUserList;
    int32_t m_eVisibility;
    bool m_bBanned;
    bool m_bAcceptedForUse;
    bool m_bTagsTruncated;
    char m_rgchTags[1025];
    UGCFileHandle_t m_hFile;
    UGCFileHandle_t m_hPreviewFile;
    char m_pchFileName[260];
    int32_t m_nFileSize;
    int32_t m_nPreviewFileSize;
    char m_rgchURL[256];
    uint32_t m_unVotesUp;
    uint32_t m_unVotesDown;
    float m_flScore;
    uint32_t m_unNumChildren;
};

// k_iCallback is an enumerator and takes no room in the struct, so sizeof counts the payload
// alone. m_unNumResultsReturned bounds the index for GetQueryUGCResult; the total may be larger,
// as a query yields one page.
struct SteamUGCQueryCompleted_t {
    enum { k_iCallback = 3401 };
    UGCQueryHandle_t m_handle;
    int32_t m_eResult;
    uint32_t m_unNumResultsReturned;
    uint32_t m_unTotalMatchingResults;
    bool m_bCachedData;
};
struct SteamUGCRequestUGCDetailsResult_t {
    enum { k_iCallback = 3402 };
    SteamUGCDetails_t m_details;
    bool m_bCachedData;
};
struct CreateItemResult_t {
    enum { k_iCallback = 3403 };
    int32_t m_eResult;
    PublishedFileId_t m_nPublishedFileId;
    bool m_bUserNeedsToAcceptWorkshopLegalAgreement;
};
struct SubmitItemUpdateResult_t {
    enum { k_iCallback = 3404 };
    int32_t m_eResult;
    bool m_bUserNeedsToAcceptWorkshopLegalAgreement;
};
struct ItemInstalled_t {
    enum { k_iCallback = 3405 };
    AppId_t m_unAppID;
    PublishedFileId_t m_nPublishedFileId;
};
struct RemoteStorageSubscribePublishedFileResult_t {
    enum { k_iCallback = 1313 };
    int32_t m_eResult;
    PublishedFileId_t m_nPublishedFileId;
};
struct RemoteStorageUnsubscribePublishedFileResult_t {
    enum { k_iCallback = 1315 };
    int32_t m_eResult;
    PublishedFileId_t m_nPublishedFileId;
};
struct RemoteStorageDownloadUGCResult_t {
    enum { k_iCallback = 1317 };
    int32_t m_eResult;
    UGCFileHandle_t m_hFile;
    AppId_t m_nAppID;
    int32_t m_nSizeInBytes;
    char m_pchFileName[260];
    uint64_t m_ulSteamIDOwner;
};
// Has no m_eResult, unlike the subscribe result with the similar name: it tells of an event and is
// not the answer to a call.
struct RemoteStoragePublishedFileSubscribed_t {
    enum { k_iCallback = 1321 };
    PublishedFileId_t m_nPublishedFileId;
    AppId_t m_nAppID;
};
struct RemoteStoragePublishedFileUnsubscribed_t {
    enum { k_iCallback = 1322 };
    PublishedFileId_t m_nPublishedFileId;
    AppId_t m_nAppID;
};

class ISteamUtils {
public:
    virtual AppId_t GetAppID() = 0;
    virtual bool IsOverlayEnabled() = 0;

protected:
    // Protected and non-virtual: code holding an interface pointer cannot delete through it, so
    // the object's lifetime stays with whoever made it.
    ~ISteamUtils() = default;
};

class ISteamUGC {
public:
    virtual UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t accountId, int32_t listType, int32_t matching,
                                                       int32_t sortOrder, AppId_t creatorApp, AppId_t consumerApp,
                                                       uint32_t page) = 0;
    virtual UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matching, AppId_t creatorApp,
                                                      AppId_t consumerApp, uint32_t page) = 0;
    virtual SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t handle) = 0;
    virtual bool GetQueryUGCResult(UGCQueryHandle_t handle, uint32_t index, SteamUGCDetails_t* details) = 0;
    // Ends the handle's use, so copy out the wanted details with GetQueryUGCResult first.
    virtual bool ReleaseQueryUGCRequest(UGCQueryHandle_t handle) = 0;
    virtual bool AddRequiredTag(UGCQueryHandle_t handle, const char* tag) = 0;
    virtual bool AddExcludedTag(UGCQueryHandle_t handle, const char* tag) = 0;
    virtual bool SetReturnLongDescription(UGCQueryHandle_t handle, bool on) = 0;
    virtual bool SetReturnTotalOnly(UGCQueryHandle_t handle, bool on) = 0;
    virtual bool SetAllowCachedResponse(UGCQueryHandle_t handle, uint32_t maxAgeSeconds) = 0;
    virtual bool SetCloudFileNameFilter(UGCQueryHandle_t handle, const char* fileName) = 0;
    virtual bool SetMatchAnyTag(UGCQueryHandle_t handle, bool on) = 0;
    virtual bool SetSearchText(UGCQueryHandle_t handle, const char* text) = 0;
    virtual bool SetRankedByTrendDays(UGCQueryHandle_t handle, uint32_t days) = 0;
    virtual SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t maxAgeSeconds) = 0;

    virtual SteamAPICall_t CreateItem(AppId_t consumerApp, int32_t fileType) = 0;
    // Takes the item id that CreateItemResult_t delivers, so a new item needs its creation to
    // finish before its first update can start.
    virtual UGCUpdateHandle_t StartItemUpdate(AppId_t consumerApp, PublishedFileId_t item) = 0;
    virtual bool SetItemTitle(UGCUpdateHandle_t handle, const char* title) = 0;
    virtual bool SetItemDescription(UGCUpdateHandle_t handle, const char* description) = 0;
    virtual bool SetItemVisibility(UGCUpdateHandle_t handle, int32_t visibility) = 0;
    virtual bool SetItemTags(UGCUpdateHandle_t handle, const SteamParamStringArray_t* tags) = 0;
    virtual bool SetItemContent(UGCUpdateHandle_t handle, const char* folder) = 0;
    virtual bool SetItemPreview(UGCUpdateHandle_t handle, const char* file) = 0;
    virtual SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t handle, const char* changeNote) = 0;
    virtual int32_t GetItemUpdateProgress(UGCUpdateHandle_t handle, uint64_t* processed, uint64_t* total) = 0;

    virtual SteamAPICall_t SubscribeItem(PublishedFileId_t item) = 0;
    virtual SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) = 0;
    virtual uint32_t GetNumSubscribedItems() = 0;
    virtual uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t maxEntries) = 0;
    virtual uint32_t GetItemState(PublishedFileId_t item) = 0;
    virtual bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                    uint32_t* timeStamp) = 0;
    virtual bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) = 0;

protected:
    ~ISteamUGC() = default;
};

}  // namespace steam
