/*
 * Runs requests on one worker thread and gives their results back on the thread that pumps the
 * queue. Async_StartRequest queues a request and wakes the worker, which runs its work and marks
 * it with state 7. Async_ProcessQueue then takes finished requests, runs their process step,
 * deletes them and may queue an event with a map for Async_TakeEvent. One lock guards the shared
 * queue, and it is never held while a request's own code runs.
 */
#include "runner/Buffer/Buffer_Requests.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "runner/Platform/Thread.h"
#include "runner/Support/DS_Tables.h"

namespace {
// A request stays in requests from its start until the pump erases it, but leaves work as soon as
// the worker picks it up. The same pointer can therefore sit in both deques, and deletion goes by
// requests alone. Each events pair holds the event number first and the map index second.
struct RequestQueue {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<HTTP_REQ_CONTEXT*> requests;  // every unprocessed request, oldest first
    std::deque<HTTP_REQ_CONTEXT*> work;      // those whose work has not started
    std::deque<std::pair<int32_t, int32_t>> events;
    // Covers the time when the worker has popped a request but not finished it; without it
    // Async_WaitIdle would take an empty work deque for idle.
    bool running = false;
    bool stop = false;
    Thread* thread = nullptr;
};

std::atomic<int32_t> s_nextId{0};
// Made on first use and never destroyed, so no static destructor races the worker at exit.
RequestQueue& Queue()
{
    static RequestQueue* queue = new RequestQueue;
    return *queue;
}

void WorkerMain(Thread*)
{
    RequestQueue& q = Queue();
    std::unique_lock<std::mutex> hold(q.lock);
    for (;;) {
        q.wake.wait(hold, [&] { return q.stop || !q.work.empty(); });
        // Tested before the work deque, so a stop leaves unstarted requests unrun for
        // Async_Shutdown to delete.
        if (q.stop) break;
        HTTP_REQ_CONTEXT* request = q.work.front();
        q.work.pop_front();
        q.running = true;
        // The lock is dropped so other threads can start requests during long work. State 7 is set
        // only after it is taken again, since the pump may delete the request once it sees that
        // state.
        hold.unlock();
        if (request->work) request->work(request);
        hold.lock();
        request->state = 7;
        q.running = false;
        q.idle.notify_all();
    }
}
}  // namespace

int32_t Async_StartRequest(HTTP_REQ_CONTEXT* request)
{
    RequestQueue& q = Queue();
    request->id = s_nextId.fetch_add(1);
    request->state = 1;
    std::unique_lock<std::mutex> hold(q.lock);
    if (!q.thread) {
        q.stop = false;
        q.thread = new Thread;
        // After a failed start the pointer goes back to null, so this request runs on the caller's
        // thread and the next one tries to start a worker again.
        if (!q.thread->Start(WorkerMain, nullptr, "AsyncRequests", 1)) {
            delete q.thread;
            q.thread = nullptr;
        }
    }
    q.requests.push_back(request);
    if (q.thread) {
        q.work.push_back(request);
        q.wake.notify_one();
        return request->id;
    }
    // Without a worker the work runs here; the result still waits for the pump.
    hold.unlock();
    if (request->work) request->work(request);
    hold.lock();
    request->state = 7;
    return request->id;
}

void Async_ProcessQueue()
{
    RequestQueue& q = Queue();
    // Each pass searches again from the front, because process runs without the lock and the deque
    // may have changed meanwhile.
    for (;;) {
        HTTP_REQ_CONTEXT* done = nullptr;
        {
            std::lock_guard<std::mutex> hold(q.lock);
            for (auto it = q.requests.begin(); it != q.requests.end(); ++it) {
                if ((*it)->state == 7) {
                    done = *it;
                    q.requests.erase(it);
                    break;
                }
            }
        }
        if (!done) return;
        int32_t map = -1;
        const int32_t event = done->process ? done->process(done, &map) : 0;
        // An event number of 60 or more, such as 72, passes the map on to the event queue. With a
        // lower number nothing will deliver the map, so it is destroyed here.
        if (event >= 60) Async_PostMapEvent(map, event);
        else if (map >= 0) DsMap_DestroyIndex(map);
        delete done;
    }
}

void Async_PostMapEvent(int32_t mapIndex, int32_t eventNumber)
{
    RequestQueue& q = Queue();
    std::lock_guard<std::mutex> hold(q.lock);
    q.events.emplace_back(eventNumber, mapIndex);
}

bool Async_TakeEvent(int32_t* eventNumber, int32_t* mapIndex)
{
    RequestQueue& q = Queue();
    std::lock_guard<std::mutex> hold(q.lock);
    if (q.events.empty()) return false;
    *eventNumber = q.events.front().first;
    *mapIndex = q.events.front().second;
    q.events.pop_front();
    return true;
}

// Waits for the worker's part only: finished requests may still be waiting in requests for
// Async_ProcessQueue.
void Async_WaitIdle()
{
    RequestQueue& q = Queue();
    std::unique_lock<std::mutex> hold(q.lock);
    q.idle.wait(hold, [&] { return q.work.empty() && !q.running; });
}

void Async_Shutdown()
{
    RequestQueue& q = Queue();
    Thread* thread;
    {
        std::lock_guard<std::mutex> hold(q.lock);
        q.stop = true;
        thread = q.thread;
        // The pointer is taken under the lock but waited on outside it, since the worker needs the
        // lock to wake and leave its loop.
        q.thread = nullptr;
        q.wake.notify_all();
    }
    if (thread) {
        thread->Wait();
        delete thread;
    }
    std::deque<HTTP_REQ_CONTEXT*> requests;
    std::deque<std::pair<int32_t, int32_t>> events;
    {
        std::lock_guard<std::mutex> hold(q.lock);
        requests.swap(q.requests);
        events.swap(q.events);
        q.work.clear();
        q.running = false;
        // With stop cleared and thread null, a later Async_StartRequest can make a new worker.
        q.stop = false;
    }
    for (HTTP_REQ_CONTEXT* request : requests) delete request;
    for (const auto& event : events)
        if (event.second >= 0) DsMap_DestroyIndex(event.second);
}
