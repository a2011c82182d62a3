#pragma once
// The asynchronous request queue: every piece of work that ends outside the game's own flow
// (HTTP, dialogs, buffer save/load groups, posted map events) is a request in one queue under
// "HttpMutex". Once per frame the pump (Async_ProcessQueue) turns finished requests into Other
// events 60-75, performed with their result map in async_load.
#include <atomic>
#include <cstdint>
#include <memory>

class CDS_Map;
class Mutex;
struct DsMapPair;
struct HTTP_REQ_CONTEXT;

// Called once when the request is finished: stores the event map's index through mapIndex and
// answers the event number (below 60: no event).
using AsyncProcessRoutine = int32_t (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);
// After the event, before the request is deleted: releases what the user data holds.
using AsyncCompletionRoutine = void (*)(HTTP_REQ_CONTEXT* request);
// On every pass of the pump while the request is queued.
using AsyncFrameRoutine = void (*)(HTTP_REQ_CONTEXT* request);

// Request states.
constexpr int32_t ASYNC_STATE_RUNNING = 1;
constexpr int32_t ASYNC_STATE_RECEIVING = 3;  // headers in, body being read: progress events
constexpr int32_t ASYNC_STATE_SENT_GET = 5;
constexpr int32_t ASYNC_STATE_SENT_POST = 6;
constexpr int32_t ASYNC_STATE_FINISHED = 7;   // delivered on the next pass
constexpr int32_t ASYNC_STATE_WAIT_FORM = 8;
constexpr int32_t ASYNC_STATE_WAIT_GET = 9;
constexpr int32_t ASYNC_STATE_WAIT_FULL = 10;

// Event numbers (Other subtypes) of the asynchronous events.
constexpr int32_t ASYNC_EVENT_IMAGE_LOADED = 60;
constexpr int32_t ASYNC_EVENT_HTTP = 62;
constexpr int32_t ASYNC_EVENT_DIALOG = 63;
constexpr int32_t ASYNC_EVENT_NETWORKING = 68;
constexpr int32_t ASYNC_EVENT_STEAM = 69;
constexpr int32_t ASYNC_EVENT_SAVE_LOAD = 72;
constexpr int32_t ASYNC_EVENT_AUDIO_RECORDING = 73;
constexpr int32_t ASYNC_EVENT_AUDIO_PLAYBACK = 74;
constexpr int32_t ASYNC_EVENT_SYSTEM = 75;

struct HTTP_REQ_CONTEXT {
    // Fills the fields; the request joins the queue only through Async_StartRequest, so a
    // subclass is complete before the pump or a worker can see it. data gets capacity bytes of
    // 0xFF (none for 0); url is copied (may be null).
    HTTP_REQ_CONTEXT(const char* url, int32_t capacity, AsyncProcessRoutine process, AsyncCompletionRoutine completion,
                     void* userData);
    // Frees data and url and destroys the headers map; the request is out of the queue.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    // The request behind this one in the queue, which owns it through this link.
    std::unique_ptr<HTTP_REQ_CONTEXT> next;
    uint8_t* data = nullptr;
    void* userData = nullptr;
    char* url = nullptr;
    AsyncProcessRoutine process = nullptr;
    AsyncCompletionRoutine completion = nullptr;
    AsyncFrameRoutine frameCallback = nullptr;
    uint8_t active = 1;
    // Written by workers without the queue's lock, read by the pump as they stand.
    std::atomic<int32_t> state{ASYNC_STATE_RUNNING};
    int32_t id = -1;
    std::atomic<int32_t> status{200};
    // Made by Async_StartRequest when withHeadersMap is set (HTTP requests); -1 otherwise.
    int32_t headersMap = -1;
    bool withHeadersMap = false;
    uint32_t dialogFlag = 0;
    int32_t capacity = 0;
    std::atomic<uint32_t> received{0};
    std::atomic<int32_t> contentLength{-1};
    // The pass in which the pump last raised this request's progress event.
    uint64_t progressPass = 0;
};

// "HttpMutex": guards the queue and the fields the main thread reads. Taken before "DsMutex".
Mutex& HttpMutex();

// The id the next request will take (callers that answer an id before the request exists).
int32_t Async_NextId();
// The counter itself, for native extensions that number requests of their own.
std::atomic<int32_t>* Async_IdCounter();
// Takes an id as a request would, for work that answers with a posted map event later.
int32_t Async_TakeId();
// Links the request (append: at the tail, so posted events keep their order; else at the
// head), gives it the next id and, when asked, its headers map. The queue owns it from then
// on. Any thread. Answers the id.
int32_t Async_StartRequest(std::unique_ptr<HTTP_REQ_CONTEXT> request, bool append = false);
// A worker, dialog or service finishing a request: status stored and state 7, under the lock.
// False when no queued request has the id.
bool Async_CompleteRequest(int32_t id, int32_t status);
// Takes the request out of the queue; the caller owns it from then on. Null when it is not queued.
std::unique_ptr<HTTP_REQ_CONTEXT> Async_TakeRequest(HTTP_REQ_CONTEXT* request);
// The queued request with this id, or null. Main thread: only the main thread's pump takes
// requests out of the queue, so the answer stays valid until the next pass.
HTTP_REQ_CONTEXT* Async_FindRequest(int32_t id);

// Hands a filled map to the queue (it owns the map from then on) as a finished request whose
// event is raised on the next pass; the map is destroyed after the event, and with a buffer
// index of 0 or more that buffer is freed too. Any thread that does not hold "DsMutex".
HTTP_REQ_CONTEXT* Async_PostMapEvent(int32_t mapIndex, int32_t eventNumber);
HTTP_REQ_CONTEXT* Async_PostMapEventWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t eventNumber);
// Built maps not yet stored (DsMap_BuildWithPairs), each posted as above with its buffer index
// (-1: none): stored and queued in order under one hold of the locks, so the packets of one
// read cost one hold.
void Async_PostBuiltMaps(int32_t count, CDS_Map* const* maps, const int32_t* bufferIndices, int32_t eventNumber);

// The per-frame pump (main thread, in the step's asynchronous phase). Events posted while it
// runs are delivered in the same pass, up to the pass's delivery budget; what is left waits
// for the next frame. An unfinished request raises at most one progress event per pass.
void Async_ProcessQueue();
// Performs Other event n (60-64, 66-75) on every instance that handles it, except instances
// made while it runs. async_load is set by the caller.
void Async_PerformEvent(int32_t eventNumber);

// Deliveries per pass before the rest waits for the next frame (default 4096; at least 1).
void Async_SetDeliveryBudget(int32_t budget);
// Replaces the instance walk of Async_PerformEvent (tests; null puts the walk back).
using AsyncDeliveryHook = void (*)(int32_t eventNumber);
void Async_SetDeliveryHook(AsyncDeliveryHook hook);
// Runs a delivered event in the current room's sequences before its instances get it; installed
// at start-up. Null: sequences get no asynchronous events.
void Async_SetSequenceEventHook(void (*hook)(int32_t eventNumber));
// Reaps finished HTTP workers and starts waiting requests at the start of each pass; stop
// ends the running workers before Async_Shutdown deletes their requests.
void Async_SetHttpReaper(void (*reap)(), void (*stop)() = nullptr);

// Queued requests (any state).
int32_t Async_QueuedCount();
// Shutdown: every queued request is unlinked, its completion run and it is deleted; no events.
void Async_Shutdown();

// Takes the oldest posted map event off the queue without performing it: its event number and
// map (the caller owns the map from then on). False when none is queued. For tests of code
// that posts events.
bool Async_TakeEvent(int32_t* eventNumber, int32_t* mapIndex);
