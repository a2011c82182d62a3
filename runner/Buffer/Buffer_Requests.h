#pragma once
// A local request worker with the interface of the runner's asynchronous request queue, until
// that queue exists: requests run their work on one worker thread in the order queued; the main
// thread's pump then runs each finished request's process routine, whose event and map go into
// a small event queue that the frame loop drains.
#include <cstdint>

struct HTTP_REQ_CONTEXT;

// On the request worker.
using AsyncWorkRoutine = void (*)(HTTP_REQ_CONTEXT* request);
// On the main thread once the work is done: answers the event number (below 60: no event) and
// stores the event map's index (-1 for none).
using AsyncProcessRoutine = int32_t (*)(HTTP_REQ_CONTEXT* request, int32_t* mapIndex);

struct HTTP_REQ_CONTEXT {
    HTTP_REQ_CONTEXT() = default;
    virtual ~HTTP_REQ_CONTEXT() = default;
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* next = nullptr;
    int32_t id = -1;
    // 1 queued or running, 7 finished; read and written under the queue's lock.
    int32_t state = 1;
    AsyncWorkRoutine work = nullptr;
    AsyncProcessRoutine process = nullptr;
};

constexpr int32_t ASYNC_EVENT_SAVE_LOAD = 72;

// Takes the request (deleted after it is processed), gives it the next id of the process-wide
// counter and hands it to the worker. Answers the id.
int32_t Async_StartRequest(HTTP_REQ_CONTEXT* request);
// Main thread: processes every finished request in the order queued.
void Async_ProcessQueue();
// Hands a filled map to the event queue; the queue's taker owns it from then on.
void Async_PostMapEvent(int32_t mapIndex, int32_t eventNumber);
// The oldest posted event; false when there is none.
bool Async_TakeEvent(int32_t* eventNumber, int32_t* mapIndex);
// Blocks until the worker has finished the work of every queued request.
void Async_WaitIdle();
// Stops the worker and drops unprocessed requests and events (their maps are destroyed).
void Async_Shutdown();
