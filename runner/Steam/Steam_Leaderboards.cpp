#include "runner/Steam/Steam_Leaderboards.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Platform/Base64.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Steam/Steam_Callbacks.h"
#include "runner/Steam/Steam_Interfaces.h"
#include "runner/Support/Support_Buffer.h"
#include "runner/Support/DS_Direct.h"

namespace {
using steam::LeaderboardFindResult_t;
using steam::LeaderboardScoresDownloaded_t;
using steam::LeaderboardScoreUploaded_t;
using steam::SteamLeaderboard_t;

constexpr int kDetailBytes = steam::kLeaderboardDetailsMax * 4;
constexpr int kSlotGrowth = 64;

struct LeaderboardSlot {
    SteamLeaderboard_t handle = 0;
    char name[kLeaderboardNameBytes] = {};
    bool found = false;
    bool createRequested = false;
};

struct PendingLeaderboardRequest {
    char name[kLeaderboardNameBytes] = {};
    bool isUpload = false;
    int32_t requestType = 0;
    int32_t score = 0;
    int32_t rangeStart = 0;
    int32_t rangeEnd = 0;
    int32_t requestId = -1;  // download: its asynchronous request
    std::unique_ptr<PendingLeaderboardRequest> next;
    int32_t postId = 0;
    std::unique_ptr<int32_t[]> details;
    int32_t detailsCount = 0;
};

class CLeaderboardFindHandler;

std::vector<LeaderboardSlot> s_slots;
std::unique_ptr<PendingLeaderboardRequest> s_pending;
// The finds under way or waiting to be resent, owned here so shutdown can free them.
std::vector<std::unique_ptr<CLeaderboardFindHandler>> s_finds;
int32_t s_postId = 1;

bool SameName(const char* a, const char* b) { return std::strncmp(a, b, kLeaderboardNameBytes) == 0; }

LeaderboardSlot* FindSlot(const char* name)
{
    for (LeaderboardSlot& slot : s_slots)
        if (SameName(slot.name, name)) return &slot;
    return nullptr;
}

LeaderboardSlot& AddSlot(const char* name, bool createRequested)
{
    if (s_slots.size() == s_slots.capacity()) s_slots.reserve(s_slots.capacity() + kSlotGrowth);
    LeaderboardSlot& slot = s_slots.emplace_back();
    Leaderboard_CopyName(slot.name, name);
    slot.createRequested = createRequested;
    return slot;
}

void RemoveSlot(LeaderboardSlot* slot)
{
    *slot = s_slots.back();
    s_slots.pop_back();
}

class CLeaderboardUploadHandler final : public SteamCallOwner<CLeaderboardUploadHandler, LeaderboardScoreUploaded_t> {
public:
    explicit CLeaderboardUploadHandler(int32_t postId) : m_postId(postId) {}

protected:
    void OnResult(LeaderboardScoreUploaded_t* result, bool ioFailure) override
    {
        steam::ISteamUserStats* stats = Steam_UserStats();
        const char* name = stats ? stats->GetLeaderboardName(result->m_hSteamLeaderboard) : "";
        const int32_t score = result->m_nScore;
        bool success = false;
        bool updated = false;
        if (ioFailure) {
            g_DebugLog->Output("IO Error uploading score %d to \"%s\"\n", score, name);
        } else if (!result->m_bSuccess) {
            g_DebugLog->Output("Failed to upload score %d to \"%s\"\n", score, name);
        } else {
            success = true;
            updated = result->m_bScoreChanged != 0;
            g_DebugLog->Output("uploaded score %d to lb %s - score was %s\n", score, name,
                               updated ? "updated" : "not updated");
        }
        Async_PostMapEvent(DsMap_CreateWithPairs({{"event_type", 0, "leaderboard_upload"},
                                                  {"lb_name", 0, name},
                                                  {"success", success ? 1.0 : 0.0, nullptr},
                                                  {"updated", updated ? 1.0 : 0.0, nullptr},
                                                  {"post_id", double(m_postId), nullptr},
                                                  {"score", double(score), nullptr}}),
                           ASYNC_EVENT_STEAM);
    }

private:
    int32_t m_postId;
};

class CLeaderboardDownloadHandler final
    : public SteamCallOwner<CLeaderboardDownloadHandler, LeaderboardScoresDownloaded_t> {
public:
    explicit CLeaderboardDownloadHandler(int32_t requestId) : m_requestId(requestId) {}

protected:
    void OnResult(LeaderboardScoresDownloaded_t* result, bool ioFailure) override
    {
        HTTP_REQ_CONTEXT* request = Async_FindRequest(m_requestId);
        if (!request) {
            g_DebugLog->Output("ERROR: failed to identify context for leaderboard download result\n");
            return;
        }
        if (ioFailure) {
            g_DebugLog->Output("Download leaderboard scores: IO Failure\n");
            Async_CompleteRequest(m_requestId, -1);
            return;
        }
        steam::ISteamUserStats* stats = Steam_UserStats();
        auto record = std::make_unique<LeaderboardDownloadRecord>();
        std::memset(record.get(), 0, sizeof *record);
        record->count = std::clamp(result->m_cEntryCount, 0, kLeaderboardEntriesKept);
        record->board = result->m_hSteamLeaderboard;
        Leaderboard_CopyName(record->name, stats ? stats->GetLeaderboardName(result->m_hSteamLeaderboard) : "");
        g_DebugLog->Output("got scores for lb:%s %d entries\n", record->name, record->count);
        for (int32_t i = 0; i < record->count && stats; ++i) {
            stats->GetDownloadedLeaderboardEntry(result->m_hSteamLeaderboardEntries, i, &record->entries[i],
                                                 record->details[i].values, steam::kLeaderboardDetailsMax);
            record->details[i].count = std::clamp(record->entries[i].m_cDetails, 0, steam::kLeaderboardDetailsMax);
        }
        std::memcpy(request->data, record.get(), sizeof *record);
        Async_CompleteRequest(m_requestId, 1);
    }

private:
    int32_t m_requestId;
};

void FailBoard(const char* name);
void SendReadyRequests();

// A find of one board name; kept on I/O failure and resent after a growing wait.
class CLeaderboardFindHandler {
public:
    CLeaderboardFindHandler(const char* name, bool create, int32_t sort, int32_t display)
        : m_create(create), m_sort(sort), m_display(display)
    {
        Leaderboard_CopyName(m_name, name);
    }

    void Send()
    {
        steam::ISteamUserStats* stats = Steam_UserStats();
        const steam::SteamAPICall_t call =
            !stats ? steam::k_uAPICallInvalid
            : m_create ? stats->FindOrCreateLeaderboard(m_name, steam::ELeaderboardSortMethod(m_sort),
                                                        steam::ELeaderboardDisplayType(m_display))
                       : stats->FindLeaderboard(m_name);
        m_result.Set(call, this, &CLeaderboardFindHandler::OnResult);
    }
    bool Due(int64_t now) const { return m_retryAt != 0 && now >= m_retryAt; }
    void Resend()
    {
        m_retryAt = 0;
        Send();
    }

private:
    void OnResult(LeaderboardFindResult_t* result, bool ioFailure)
    {
        LeaderboardSlot* slot = FindSlot(m_name);
        if (!slot) {
            g_DebugLog->Output("ERROR: failed to find entry for leaderboard: %s\n", m_name);
            return Release();
        }
        if (ioFailure && ++m_failures < kLeaderboardFindAttempts) {
            g_DebugLog->Output("IO Error finding leaderboard \"%s\" - retrying\n", m_name);
            m_retryAt = Timing_GetMicros() + (kLeaderboardFirstRetryMicros << (m_failures - 1));
            return;
        }
        if (ioFailure || !result->m_bLeaderboardFound) {
            FailBoard(m_name);
            return Release();
        }
        g_DebugLog->Output("found leaderboard: %s\n", m_name);
        slot->handle = result->m_hSteamLeaderboard;
        slot->found = true;
        SendReadyRequests();
        Release();
    }
    // Deletes this handler; nothing of it may be touched after.
    void Release()
    {
        std::erase_if(s_finds, [this](const std::unique_ptr<CLeaderboardFindHandler>& f) { return f.get() == this; });
    }

    char m_name[kLeaderboardNameBytes] = {};
    bool m_create;
    int32_t m_sort;
    int32_t m_display;
    int m_failures = 0;
    int64_t m_retryAt = 0;
    CCallResult<CLeaderboardFindHandler, LeaderboardFindResult_t> m_result;
};

void StartFind(const char* name, bool create, int32_t sort, int32_t display)
{
    s_finds.push_back(std::make_unique<CLeaderboardFindHandler>(name, create, sort, display));
    s_finds.back()->Send();
}

void SendPending(PendingLeaderboardRequest& request, SteamLeaderboard_t handle)
{
    steam::ISteamUserStats* stats = Steam_UserStats();
    if (!stats) return;
    const char* name = stats->GetLeaderboardName(handle);
    if (request.isUpload) {
        g_DebugLog->Output("Sending queued LB post: %s, %d \n", name, request.score);
        // A queued upload keeps the best score whatever the script asked.
        const steam::SteamAPICall_t call =
            stats->UploadLeaderboardScore(handle, steam::k_ELeaderboardUploadScoreMethodKeepBest, request.score,
                                          request.details.get(), request.detailsCount);
        SteamCallOwner<CLeaderboardUploadHandler, LeaderboardScoreUploaded_t>::Start(
            std::make_unique<CLeaderboardUploadHandler>(request.postId), call);
    } else {
        g_DebugLog->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name, request.requestId, request.requestType,
                           request.rangeStart, request.rangeEnd);
        const steam::SteamAPICall_t call = stats->DownloadLeaderboardEntries(
            handle, steam::ELeaderboardDataRequest(request.requestType), request.rangeStart, request.rangeEnd);
        SteamCallOwner<CLeaderboardDownloadHandler, LeaderboardScoresDownloaded_t>::Start(
            std::make_unique<CLeaderboardDownloadHandler>(request.requestId), call);
    }
}

// Sends and unlinks, from the head, every queued request whose board is found.
void SendReadyRequests()
{
    std::unique_ptr<PendingLeaderboardRequest>* link = &s_pending;
    while (*link) {
        const LeaderboardSlot* slot = FindSlot((*link)->name);
        if (!slot || !slot->found) {
            link = &(*link)->next;
            continue;
        }
        std::unique_ptr<PendingLeaderboardRequest> request = std::move(*link);
        *link = std::move(request->next);
        SendPending(*request, slot->handle);
    }
}

// The board does not exist: its downloads fail, its uploads are dropped, its slot goes.
void FailBoard(const char* name)
{
    g_DebugLog->Output("Failed to find leaderboard \"%s\"\n", name);
    std::unique_ptr<PendingLeaderboardRequest>* link = &s_pending;
    while (*link) {
        if (!SameName((*link)->name, name)) {
            link = &(*link)->next;
            continue;
        }
        std::unique_ptr<PendingLeaderboardRequest> request = std::move(*link);
        *link = std::move(request->next);
        if (!request->isUpload) Async_CompleteRequest(request->requestId, -1);
    }
    if (LeaderboardSlot* slot = FindSlot(name)) RemoveSlot(slot);
}

// The handle, or 0 while the find is under way (started here on the first use of the name).
SteamLeaderboard_t Leaderboard_Find(const char* name)
{
    char field[kLeaderboardNameBytes];
    Leaderboard_CopyName(field, name);
    if (const LeaderboardSlot* slot = FindSlot(field)) return slot->found ? slot->handle : 0;
    AddSlot(field, false);
    StartFind(field, false, 0, 0);
    return 0;
}

std::unique_ptr<PendingLeaderboardRequest> NewPending(const char* name)
{
    auto request = std::make_unique<PendingLeaderboardRequest>();
    Leaderboard_CopyName(request->name, name);
    return request;
}

void PushPending(std::unique_ptr<PendingLeaderboardRequest> request)
{
    request->next = std::move(s_pending);
    s_pending = std::move(request);
}

// JSON string content: the quote and the backslash escaped, control bytes as \u00XX.
void AppendEscaped(std::string& out, const char* text)
{
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
}
}  // namespace

void Leaderboard_CopyName(char (&field)[kLeaderboardNameBytes], const char* name)
{
    std::memset(field, 0, sizeof field);
    if (!name) return;
    size_t length = strnlen(name, kLeaderboardNameBytes);
    if (length == kLeaderboardNameBytes) {
        length = kLeaderboardNameBytes - 1;
        // Back off continuation bytes so no character is left half.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(field, name, length);
}

int32_t Leaderboard_Create(const char* name, int32_t sort, int32_t display)
{
    if (!Steam_LoggedOn()) {
        g_DebugLog->Output("Create leaderboard failed: must be logged on\n");
        return 0;
    }
    char field[kLeaderboardNameBytes];
    Leaderboard_CopyName(field, name);
    if (LeaderboardSlot* slot = FindSlot(field)) {
        if (slot->found || slot->createRequested) return 1;
        slot->createRequested = true;
    } else {
        AddSlot(field, true);
    }
    StartFind(field, true, sort, display);
    return 1;
}

int32_t Leaderboard_Upload(const char* name, int32_t score, int32_t bufferIndex, bool force)
{
    if (!Steam_LoggedOn()) {
        g_DebugLog->Output("Upload score failed: must be logged on\n");
        return -1;
    }
    int32_t details[steam::kLeaderboardDetailsMax] = {};
    int32_t detailsCount = 0;
    if (bufferIndex >= 0) {
        IBuffer* buffer = Buffer_Get(bufferIndex);
        if (!buffer) {
            g_DebugLog->Output("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
        } else if (int32_t bytes = buffer->Position(); bytes > 0) {
            if (bytes > kDetailBytes) {
                g_DebugLog->Output(
                    "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n", bytes);
                bytes = kDetailBytes;
            }
            bytes = std::min(bytes, buffer->Size());
            if (bytes > 0 && buffer->Data()) std::memcpy(details, buffer->Data(), size_t(bytes));
            detailsCount = (bytes + 3) / 4;
        }
    }
    const int32_t postId = s_postId++;
    if (const SteamLeaderboard_t handle = Leaderboard_Find(name)) {
        steam::ISteamUserStats* stats = Steam_UserStats();
        const steam::SteamAPICall_t call = stats->UploadLeaderboardScore(
            handle,
            force ? steam::k_ELeaderboardUploadScoreMethodForceUpdate : steam::k_ELeaderboardUploadScoreMethodKeepBest,
            score, details, detailsCount);
        SteamCallOwner<CLeaderboardUploadHandler, LeaderboardScoreUploaded_t>::Start(
            std::make_unique<CLeaderboardUploadHandler>(postId), call);
    } else {
        std::unique_ptr<PendingLeaderboardRequest> request = NewPending(name);
        request->isUpload = true;
        request->score = score;
        request->postId = postId;
        if (detailsCount > 0) {
            request->details = std::make_unique<int32_t[]>(size_t(detailsCount));
            std::copy_n(details, detailsCount, request->details.get());
        }
        request->detailsCount = detailsCount;
        PushPending(std::move(request));
    }
    return postId;
}

int32_t Leaderboard_Download(const char* name, int32_t requestType, int32_t start, int32_t end)
{
    if (!Steam_LoggedOn()) {
        g_DebugLog->Output("Download scores failed: must be logged on\n");
        return -1;
    }
    const int32_t requestId = Async_StartRequest(std::make_unique<HTTP_REQ_CONTEXT>(
        nullptr, int32_t(sizeof(LeaderboardDownloadRecord)), Leaderboard_BuildDownloadMap, nullptr, nullptr));
    if (const SteamLeaderboard_t handle = Leaderboard_Find(name)) {
        const steam::SteamAPICall_t call = Steam_UserStats()->DownloadLeaderboardEntries(
            handle, steam::ELeaderboardDataRequest(requestType), start, end);
        SteamCallOwner<CLeaderboardDownloadHandler, LeaderboardScoresDownloaded_t>::Start(
            std::make_unique<CLeaderboardDownloadHandler>(requestId), call);
    } else {
        std::unique_ptr<PendingLeaderboardRequest> request = NewPending(name);
        request->requestType = requestType;
        request->rangeStart = start;
        request->rangeEnd = end;
        request->requestId = requestId;
        PushPending(std::move(request));
    }
    return requestId;
}

std::string Leaderboard_EntriesText(const LeaderboardDownloadRecord& record)
{
    steam::ISteamFriends* friends = Steam_Friends();
    std::string text = "{\n\"entries\": [\n";
    const int32_t count = std::clamp(record.count, 0, kLeaderboardEntriesKept);
    for (int32_t i = 0; i < count; ++i) {
        const steam::LeaderboardEntry_t& entry = record.entries[i];
        std::string name;
        AppendEscaped(name, friends ? friends->GetFriendPersonaName(entry.m_steamIDUser) : "");
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "\" , \"score\":%d , \"rank\":%d", entry.m_nScore, entry.m_nGlobalRank);
        text += "{ \"name\":\"" + name + numbers;
        const int32_t details = std::clamp(record.details[i].count, 0, steam::kLeaderboardDetailsMax);
        if (details > 0) {
            std::string data(size_t(4 * ((details * 4 + 2) / 3) + 1), '\0');
            Base64_Encode(record.details[i].values, size_t(details) * 4, data.data());
            text += ", \"data\":\"";
            text += data.c_str();
            text += "\" }";
        } else {
            text += " }";
        }
        text += i + 1 < count ? ",\n" : "\n";
    }
    text += "]}";
    return text;
}

int32_t Leaderboard_BuildDownloadMap(HTTP_REQ_CONTEXT* request, void*, int32_t* mapIndex)
{
    const double id = double(request->id);
    if (request->status.load() < 0) {
        *mapIndex = DsMap_CreateWithPairs({{"event_type", 0, "leaderboard_download"},
                                           {"id", id, nullptr},
                                           {"status", -1, nullptr},
                                           {"lb_name", 0, nullptr},
                                           {"num_entries", 0, nullptr},
                                           {"entries", 0, nullptr}});
        return ASYNC_EVENT_STEAM;
    }
    auto record = std::make_unique<LeaderboardDownloadRecord>();
    std::memcpy(record.get(), request->data, sizeof *record);
    record->name[kLeaderboardNameBytes - 1] = '\0';
    const std::string entries = Leaderboard_EntriesText(*record);
    *mapIndex = DsMap_CreateWithPairs({{"event_type", 0, "leaderboard_download"},
                                       {"id", id, nullptr},
                                       {"status", 0, nullptr},
                                       {"lb_name", 0, record->name},
                                       {"num_entries", double(std::clamp(record->count, 0, kLeaderboardEntriesKept)), nullptr},
                                       {"entries", 0, entries.c_str()}});
    return ASYNC_EVENT_STEAM;
}

void Leaderboard_Init()
{
    s_slots.clear();
    s_slots.reserve(kSlotGrowth);
    s_postId = 1;
}

void Leaderboard_Process()
{
    const int64_t now = Timing_GetMicros();
    // A resend may finish at once and release others, so walk a copy of the due ones.
    std::vector<CLeaderboardFindHandler*> due;
    for (const auto& find : s_finds)
        if (find->Due(now)) due.push_back(find.get());
    for (CLeaderboardFindHandler* find : due) find->Resend();
}

void Leaderboard_Shutdown()
{
    s_finds.clear();
    // The queue is unlinked node by node so a long one cannot overflow the stack.
    while (s_pending) s_pending = std::move(s_pending->next);
    std::vector<LeaderboardSlot>().swap(s_slots);
}

int32_t Leaderboard_SlotCount() { return int32_t(s_slots.size()); }

int32_t Leaderboard_PendingCount()
{
    int32_t n = 0;
    for (const PendingLeaderboardRequest* r = s_pending.get(); r; r = r->next.get()) ++n;
    return n;
}
