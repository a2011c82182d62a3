#include "runner/Networking/Async_Requests.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/RefString.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Class.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Mutex.h"
#include "runner/Object/Object_Events.h"
#include "runner/Code/ScriptError.h"
#include "runner/VM/UnhandledException.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"

namespace {

struct Queue {
    // Owns the first request; each request owns the one behind it.
    std::unique_ptr<HTTP_REQ_CONTEXT> head;
    HTTP_REQ_CONTEXT* tail = nullptr;
    int32_t count = 0;
    // Counts passes, so a request raises its progress event once per pass.
    uint64_t pass = 0;
};
std::atomic<int32_t> s_nextId{0};
int32_t s_budget = 4096;
AsyncDeliveryHook s_deliveryHook = nullptr;
void (*s_sequenceEvent)(int32_t eventNumber) = nullptr;
void (*s_reaper)() = nullptr;
void (*s_httpStop)() = nullptr;

// Never destroyed, like its lock: workers may still post while the process ends.
Queue& TheQueue()
{
    static Queue* queue = new Queue;
    return *queue;
}

int32_t MapEventProcess(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);
void MapEventCompletion(HTTP_REQ_CONTEXT* request);

// A posted map event.
struct MapEventRequest final : HTTP_REQ_CONTEXT {
    MapEventRequest(int32_t mapIndex, int32_t eventNumber, int32_t bufferIndex)
        : HTTP_REQ_CONTEXT(nullptr, 0, MapEventProcess, MapEventCompletion, nullptr), map(mapIndex),
          event(eventNumber), buffer(bufferIndex)
    {
    }
    int32_t map;
    int32_t event;
    int32_t buffer;
    // The pump destroys the map after the event; the completion only when it never ran.
    bool delivered = false;
};

int32_t MapEventProcess(HTTP_REQ_CONTEXT* request, void*, int32_t* mapIndex)
{
    auto* posted = static_cast<MapEventRequest*>(request);
    posted->delivered = true;
    *mapIndex = posted->map;
    return posted->event;
}

void MapEventCompletion(HTTP_REQ_CONTEXT* request)
{
    auto* posted = static_cast<MapEventRequest*>(request);
    if (!posted->delivered && posted->map >= 0) DsMap_DestroyIndex(posted->map);
    if (posted->buffer >= 0) Buffer_Free(posted->buffer);
}

// Takes the request behind previous (the head for null) out of the queue. Under "HttpMutex".
std::unique_ptr<HTTP_REQ_CONTEXT> Unlink(HTTP_REQ_CONTEXT* previous)
{
    Queue& queue = TheQueue();
    std::unique_ptr<HTTP_REQ_CONTEXT>& link = previous ? previous->next : queue.head;
    std::unique_ptr<HTTP_REQ_CONTEXT> r = std::move(link);
    link = std::move(r->next);
    if (queue.tail == r.get()) queue.tail = previous;
    queue.count -= 1;
    return r;
}

void DropLoadedMap()
{
    if (async_load >= 0) DsMap_DestroyIndex(async_load);
    async_load = -1;
}

// Performs the event (none below 60) with the map in async_load, then destroys the map, also
// when a handler raises a script error.
void PerformWithLoadedMap(int32_t event)
{
    try {
        if (event >= 60) Async_PerformEvent(event);
    } catch (...) {
        DropLoadedMap();
        throw;
    }
    DropLoadedMap();
}

void RaiseProgress(HTTP_REQ_CONTEXT* r)
{
    async_load = DsMap_CreateWithPairs({
        {"id", double(r->id), nullptr},
        {"status", 1.0, nullptr},
        {"url", 0.0, r->url ? r->url : ""},
        {"contentLength", double(r->contentLength.load(std::memory_order_acquire)), nullptr},
        {"sizeDownloaded", double(r->received.load(std::memory_order_acquire)), nullptr},
    });
    PerformWithLoadedMap(ASYNC_EVENT_HTTP);
}

// The request is done with once its event has run, or a handler raised in it.
void Deliver(std::unique_ptr<HTTP_REQ_CONTEXT> r)
{
    async_load = -1;
    int32_t event = 0;
    if (r->process) event = r->process(r.get(), r->userData, &async_load);
    try {
        PerformWithLoadedMap(event);
    } catch (...) {
        if (r->completion) r->completion(r.get());
        throw;
    }
    if (r->completion) r->completion(r.get());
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
    // Posted events own none of these, and one is deleted per packet.
    if (!data && !url && headersMap < 0) return;
    ScopedLock hold(HttpMutex());
    if (data) MEM_FREE(data);
    if (url) MEM_FREE(url);
    data = nullptr;
    url = nullptr;
    if (headersMap >= 0) DsMap_DestroyIndex(headersMap);
    headersMap = -1;
}

int32_t Async_NextId() { return s_nextId.load(); }

std::atomic<int32_t>* Async_IdCounter() { return &s_nextId; }

int32_t Async_TakeId() { return s_nextId.fetch_add(1); }

namespace {
// Async_StartRequest's work, under both locks.
int32_t LinkRequest(std::unique_ptr<HTTP_REQ_CONTEXT> request, bool append)
{
    Queue& queue = TheQueue();
    HTTP_REQ_CONTEXT* r = request.get();
    if (append && queue.tail) {
        queue.tail->next = std::move(request);
        queue.tail = r;
    } else {
        r->next = std::move(queue.head);
        queue.head = std::move(request);
        if (!queue.tail) queue.tail = r;
    }
    queue.count += 1;
    r->id = s_nextId.fetch_add(1);
    if (r->withHeadersMap && r->headersMap < 0) r->headersMap = g_DsMaps.Add(new CDS_Map);
    return r->id;
}
}  // namespace

int32_t Async_StartRequest(std::unique_ptr<HTTP_REQ_CONTEXT> request, bool append)
{
    ScopedLock http(HttpMutex());
    ScopedLock ds(DsMutex());
    return LinkRequest(std::move(request), append);
}

bool Async_CompleteRequest(int32_t id, int32_t status)
{
    ScopedLock hold(HttpMutex());
    for (HTTP_REQ_CONTEXT* r = TheQueue().head.get(); r; r = r->next.get()) {
        if (r->id != id) continue;
        r->status.store(status, std::memory_order_release);
        r->state.store(ASYNC_STATE_FINISHED, std::memory_order_release);
        return true;
    }
    return false;
}

std::unique_ptr<HTTP_REQ_CONTEXT> Async_TakeRequest(HTTP_REQ_CONTEXT* request)
{
    ScopedLock hold(HttpMutex());
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* r = TheQueue().head.get(); r; previous = r, r = r->next.get())
        if (r == request) return Unlink(previous);
    return nullptr;
}

HTTP_REQ_CONTEXT* Async_FindRequest(int32_t id)
{
    ScopedLock hold(HttpMutex());
    for (HTTP_REQ_CONTEXT* r = TheQueue().head.get(); r; r = r->next.get())
        if (r->id == id) return r;
    return nullptr;
}

HTTP_REQ_CONTEXT* Async_PostMapEventWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t eventNumber)
{
    auto request = std::make_unique<MapEventRequest>(mapIndex, eventNumber, bufferIndex);
    request->state.store(ASYNC_STATE_FINISHED, std::memory_order_relaxed);
    HTTP_REQ_CONTEXT* posted = request.get();
    Async_StartRequest(std::move(request), true);
    return posted;
}

namespace {
// Posts made[0..count) with their maps, in order, under one hold of both locks.
void QueueBuiltMaps(int32_t count, CDS_Map* const* maps, std::unique_ptr<MapEventRequest>* made)
{
    ScopedLock http(HttpMutex());
    ScopedLock ds(DsMutex());
    for (int32_t i = 0; i < count; ++i) {
        made[i]->map = g_DsMaps.Add(maps[i]);
        LinkRequest(std::move(made[i]), true);
    }
}

std::unique_ptr<MapEventRequest> FinishedMapEvent(int32_t bufferIndex, int32_t eventNumber)
{
    auto request = std::make_unique<MapEventRequest>(-1, eventNumber, bufferIndex);
    request->state.store(ASYNC_STATE_FINISHED, std::memory_order_relaxed);
    return request;
}
}  // namespace

void Async_PostBuiltMaps(int32_t count, CDS_Map* const* maps, const int32_t* bufferIndices, int32_t eventNumber)
{
    constexpr int32_t kChunk = 64;
    std::unique_ptr<MapEventRequest> made[kChunk];
    for (int32_t first = 0; first < count; first += kChunk) {
        const int32_t n = std::min(kChunk, count - first);
        for (int32_t i = 0; i < n; ++i) made[i] = FinishedMapEvent(bufferIndices[first + i], eventNumber);
        QueueBuiltMaps(n, maps + first, made);
    }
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
    Queue& queue = TheQueue();
    const uint64_t pass = ++queue.pass;
    int32_t budget = s_budget;
    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* r = queue.head.get();
    while (r) {
        if (!r->active) {
            previous = r;
            r = r->next.get();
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
            Deliver(Unlink(previous));
            previous = nullptr;
            r = queue.head.get();
            continue;
        }
        previous = r;
        r = r->next.get();
    }
}

void Async_PerformEvent(int32_t eventNumber)
{
    if (eventNumber < 60 || eventNumber > 75 || eventNumber == 65) return;
    if (s_deliveryHook) {
        s_deliveryHook(eventNumber);
        return;
    }
    try {
        if (s_sequenceEvent) s_sequenceEvent(eventNumber);
    } catch (const QBKSLException& e) {
        VM_HandleUncaughtException(&e.value);
    }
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
        for (CInstance* instance : instances) {
            if (Skipped(instance, stamp)) continue;
            // As in every other event: an error no script catches is reported and ends the game.
            try {
                PerformEvent_Unchecked(instance, instance, objectIndex, EVENT_OTHER, eventNumber);
            } catch (const QBKSLException& e) {
                VM_HandleUncaughtException(&e.value);
            }
        }
    }
}

void Async_SetDeliveryBudget(int32_t budget) { s_budget = budget < 1 ? 1 : budget; }
void Async_SetDeliveryHook(AsyncDeliveryHook hook) { s_deliveryHook = hook; }
void Async_SetSequenceEventHook(void (*hook)(int32_t eventNumber)) { s_sequenceEvent = hook; }
void Async_SetHttpReaper(void (*reap)(), void (*stop)())
{
    s_reaper = reap;
    s_httpStop = stop;
}

int32_t Async_QueuedCount()
{
    ScopedLock hold(HttpMutex());
    return TheQueue().count;
}

void Async_Shutdown()
{
    // Workers write into their requests until they end; they may wait for "DsMutex" meanwhile.
    if (s_httpStop) s_httpStop();
    ScopedLock http(HttpMutex());
    ScopedLock ds(DsMutex());
    while (TheQueue().head) {
        std::unique_ptr<HTTP_REQ_CONTEXT> r = Unlink(nullptr);
        if (r->completion) r->completion(r.get());
    }
    async_load = -1;
}

bool Async_TakeEvent(int32_t* eventNumber, int32_t* mapIndex)
{
    std::unique_ptr<HTTP_REQ_CONTEXT> taken;
    {
        ScopedLock hold(HttpMutex());
        HTTP_REQ_CONTEXT* previous = nullptr;
        HTTP_REQ_CONTEXT* r = TheQueue().head.get();
        while (r && r->process != MapEventProcess) {
            previous = r;
            r = r->next.get();
        }
        if (r) taken = Unlink(previous);
    }
    if (!taken) return false;
    auto* posted = static_cast<MapEventRequest*>(taken.get());
    *eventNumber = posted->event;
    *mapIndex = posted->map;
    posted->delivered = true;
    if (posted->completion) posted->completion(posted);
    return true;
}
