#pragma once
// Steam Workshop items: creating and updating items, queries, details, subscriptions, installs
// and downloads of shared files. Asynchronous answers and Steam's broadcasts reach the game as
// Steam events; the folder of every installed item joins the save-area allow-list. Call the
// routines only while Steam is up.
#include <cstdint>

#include "platform/steam/SteamUGC.h"
#include "runner/Code/RValue.h"

// Each answers the request id its event will carry.
int32_t UGC_CreateItem(steam::AppId_t consumerApp, int32_t fileType);
int32_t UGC_SubmitItemUpdate(steam::UGCUpdateHandle_t handle, const char* changeNote);
int32_t UGC_Subscribe(steam::PublishedFileId_t item, bool subscribe);
int32_t UGC_RequestItemDetails(steam::PublishedFileId_t item, uint32_t maxAgeSeconds);
int32_t UGC_SendQuery(steam::UGCQueryHandle_t handle);
// -1, with nothing asked of Steam, when the destination would leave the save area.
int32_t UGC_Download(uint64_t file, const char* destination);

// 0 when the value is no array or holds no string.
int32_t UGC_SetItemTags(steam::UGCUpdateHandle_t handle, const RValue* tags);
int32_t UGC_SetItemContent(steam::UGCUpdateHandle_t handle, const char* folder);
int32_t UGC_SetItemPreview(steam::UGCUpdateHandle_t handle, const char* file);
int32_t UGC_GetItemUpdateProgress(steam::UGCUpdateHandle_t handle, int32_t map);
int32_t UGC_GetSubscribedItems(int32_t list);
int32_t UGC_GetItemInstallInfo(steam::PublishedFileId_t item, int32_t map);
int32_t UGC_GetItemUpdateInfo(steam::PublishedFileId_t item, int32_t map);

// Writes an item's details into a map, in the details' key order.
void UGC_WriteDetails(int32_t map, const steam::SteamUGCDetails_t& details);
// Adds an installed item's folder (a legacy item's file's folder) to the save-area allow-list.
void UGC_AllowItemFolder(steam::PublishedFileId_t item);



