#include "runner/Networking/Async_Requests.h"

#include <cstring>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/RefString.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Class.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Mutex.h"
#include "runner/Run/Run_Events.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"

namespace {

struct Queue {
    HTTP_REQ_CONTEXT* head = nullptr;
    HTTP_REQ_CONTEXT* tail = nullptr;
    int32_t count = 0;
    // Counts passes, so a request raises its progress event once per pass.
    uint64_t pass = 0;
};
Queue s_queue;
std::atomic<int32_t> s_nextId{0};
int32_t s_budget = 4096;
AsyncDeliveryHook s_deliveryHook = nullptr;
void (*s_reaper)() = nullptr;

// The user data of a posted map event.
struct MapEventRecord {
    int32_t map;
    int32_t event;
    int32_t buffer;
    // The pump destroys the map after the event; the completion only when it never ran.
    bool delivered;
};

int32_t MapEventProcess(HTTP_REQ_CONTEXT*, void* userData, int32_t* mapIndex)
{
    auto* record = static_cast<MapEventRecord*>(userData);
    record->delivered = true;
    *mapIndex = record->map;
    return record->event;
}

void MapEventCompletion(HTTP_REQ_CONTEXT* request)
{
    auto* record = static_cast<MapEventRecord*>(request->userData);
    if (!record) return;
    if (!record->delivered && record->map >= 0) DsMap_DestroyIndex(record->map);
    if (record->buffer >= 0) Buffer_Free(record->buffer);
    delete record;
    request->userData = nullptr;
}

// Unlinks r, whose predecessor is previous (null at the head). Under "HttpMutex".
void Unlink(HTTP_REQ_CONTEXT* previous, HTTP_REQ_CONTEXT* r)
{
    if (previous) previous->next = r->next;
    else s_queue.head = r->next;
    if (s_queue.tail == r) s_queue.tail = previous;
    r->next = nullptr;
    s_queue.count -= 1;
}

void RaiseProgress(HTTP_REQ_CONTEXT* r)
{
    async_load = -1;
    const int32_t map = DsMap_CreateWithPairs({
        {"id", double(r->id), nullptr},
        {"status", 1.0, nullptr},
        {"url", 0.0, r->url ? r->url : ""},
        {"contentLength", double(r->contentLength.load(std::memory_order_acquire)), nullptr},
        {"sizeDownloaded", double(r->received.load(std::memory_order_acquire)), nullptr},
    });
    async_load = map;
    Async_PerformEvent(ASYNC_EVENT_HTTP);
    if (map >= 0) DsMap_DestroyIndex(map);
    async_load = -1;
}

void Deliver(HTTP_REQ_CONTEXT* r)
{
    async_load = -1;
    int32_t event = 0;
    if (r->process) event = r->process(r, r->userData, &async_load);
    if (event >= 60) Async_PerformEvent(event);
    if (async_load >= 0) DsMap_DestroyIndex(async_load);
    async_load = -1;
    if (r->completion) r->completion(r);
    delete r;
}

bool Skipped(CInstance* instance, int64_t stamp) { return !instance->IsLive() || instance->creationStamp > stamp; }

}  // namespace

Mutex& HttpMutex()
{
    // Made on first use and never destroyed: workers may still post while the process ends.
    static Mutex* mutex = new Mutex("HttpMutex");
    return *mutex;
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* urlText, int32_t capacityBytes, AsyncProcessRoutine processRoutine,
                                   AsyncCompletionRoutine completionRoutine, void* user)
    : userData(user), process(processRoutine), completion(completionRoutine)
{
    url = String_Duplicate(urlText);
    if (capacityBytes > 0) {
        data = static_cast<uint8_t*>(MEM_ALLOC(size_t(capacityBytes)));
        std::memset(data, 0xFF, size_t(capacityBytes));
        capacity = capacityBytes;
    }
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    ScopedLock hold(HttpMutex());
    if (data) MEM_FREE(data);
    if (url) MEM_FREE(url);
    data = nullptr;
    url = nullptr;
    if (headersMap >= 0) DsMap_DestroyIndex(headersMap);
    headersMap = -1;
}

int32_t Async_NextId() { return s_nextId.load(); }

int32_t Async_StartRequest(HTTP_REQ_CONTEXT* request, bool append)
{
    ScopedLock http(HttpMutex());
    ScopedLock ds(DsMutex());
    request->next = nullptr;
    if (append && s_queue.tail) {
        s_queue.tail->next = request;
        s_queue.tail = request;
    } else {
        request->next = s_queue.head;
        s_queue.head = request;
        if (!s_queue.tail) s_queue.tail = request;
    }
    s_queue.count += 1;
    request->id = s_nextId.fetch_add(1);
    if (request->withHeadersMap && request->headersMap < 0) request->headersMap = g_DsMaps.Add(new CDS_Map);
    return request->id;
}

bool Async_CompleteRequest(int32_t id, int32_t status)
{
    ScopedLock hold(HttpMutex());
    for (HTTP_REQ_CONTEXT* r = s_queue.head; r; r = r->next) {
        if (r->id != id) continue;
        r->status.store(status, std::memory_order_release);
        r->state.store(ASYNC_STATE_FINISHED, std::memory_order_release);
        return true;
    }
    return false;
}

HTTP_REQ_CONTEXT* Async_PostMapEventWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t eventNumber)
{
    auto* record = new MapEventRecord{mapIndex, eventNumber, bufferIndex, false};
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, MapEventProcess, MapEventCompletion, record);
    request->state.store(ASYNC_STATE_FINISHED, std::memory_order_relaxed);
    Async_StartRequest(request, true);
    return request;
}

HTTP_REQ_CONTEXT* Async_PostMapEvent(int32_t mapIndex, int32_t eventNumber)
{
    return Async_PostMapEventWithBuffer(mapIndex, -1, eventNumber);
}

void Async_ProcessQueue()
{
    if (s_reaper) s_reaper();
    // Handlers run under both locks; a script error that leaves the pass releases them.
    ScopedLock http(HttpMutex());
    ScopedLock ds(DsMutex());
    const uint64_t pass = ++s_queue.pass;
    int32_t budget = s_budget;
    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* r = s_queue.head;
    while (r) {
        if (!r->active) {
            previous = r;
            r = r->next;
            continue;
        }
        if (r->frameCallback) r->frameCallback(r);
        const int32_t state = r->state.load(std::memory_order_acquire);
        if (state == ASYNC_STATE_RECEIVING && r->process) {
            // The walk starts again at the head after every delivery: without the pass mark a
            // request near the head would raise its progress event once per delivery.
            if (r->progressPass != pass) {
                r->progressPass = pass;
                RaiseProgress(r);
            }
        } else if (state == ASYNC_STATE_FINISHED) {
            // A handler that posts its own event again each time would keep the pass going
            // for ever: past the budget the rest waits for the next frame.
            if (budget == 0) {
                g_ReleaseLog->Output("Async_ProcessQueue: %d events delivered this frame, the rest wait for the next\n",
                                     s_budget);
                break;
            }
            --budget;
            Unlink(previous, r);
            Deliver(r);
            previous = nullptr;
            r = s_queue.head;
            continue;
        }
        previous = r;
        r = r->next;
    }
}

void Async_PerformEvent(int32_t eventNumber)
{
    if (eventNumber < 60 || eventNumber > 75 || eventNumber == 65) return;
    if (s_deliveryHook) {
        s_deliveryHook(eventNumber);
        return;
    }
    // The room event of sequences goes here once sequences exist.
    const int64_t stamp = g_InstanceCreationStamp++;
    const EventObjectList* list = Event_GetObjectList(EVENT_OTHER, eventNumber);
    if (!list) return;
    std::vector<CInstance*> instances;
    for (int32_t k = 0; k < list->count; ++k) {
        const int32_t objectIndex = list->items[k];
        CObject* object = Object_Get(objectIndex);
        if (!object) continue;
        // Handlers add instances to these lists; the snapshot and the stamp leave them out.
        instances.clear();
        for (auto* n = object->instances.First(); n; n = n->next)
            if (n->item) instances.push_back(n->item);
        for (CInstance* instance : instances)
            if (!Skipped(instance, stamp))
                PerformEvent_Unchecked(instance, instance, objectIndex, EVENT_OTHER, eventNumber);
    }
}

void Async_SetDeliveryBudget(int32_t budget) { s_budget = budget < 1 ? 1 : budget; }
void Async_SetDeliveryHook(AsyncDeliveryHook hook) { s_deliveryHook = hook; }
void Async_SetHttpReaper(void (*reap)()) { s_reaper = reap; }

int32_t Async_QueuedCount()
{
    ScopedLock hold(HttpMutex());
    return s_queue.count;
}

void Async_Shutdown()
{
    ScopedLock http(HttpMutex());
    ScopedLock ds(DsMutex());
    while (HTTP_REQ_CONTEXT* r = s_queue.head) {
        Unlink(nullptr, r);
        if (r->completion) r->completion(r);
        delete r;
    }
    async_load = -1;
}

bool Async_TakeEvent(int32_t* eventNumber, int32_t* mapIndex)
{
    HTTP_REQ_CONTEXT* r = nullptr;
    {
        ScopedLock hold(HttpMutex());
        HTTP_REQ_CONTEXT* previous = nullptr;
        r = s_queue.head;
        while (r && r->process != MapEventProcess) {
            previous = r;
            r = r->next;
        }
        if (r) Unlink(previous, r);
    }
    if (!r) return false;
    auto* record = static_cast<MapEventRecord*>(r->userData);
    *eventNumber = record->event;
    *mapIndex = record->map;
    record->delivered = true;
    if (r->completion) r->completion(r);
    delete r;
    return true;
}
