// The asynchronous request queue: delivery order and passes, async_load, the delivery budget,
// progress events, request ids, posting from other threads, and the lock-order check.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Platform/LockOrder.h"
#include "runner/Platform/Mutex.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace {

// One delivered event: its number, async_load during it and the map's "n" (-1 without one).
struct Seen {
    int32_t event;
    int32_t map;
    // Copied while the event runs, because the map is destroyed along with its event and cannot be
    // read afterwards.
    double n;
};
std::vector<Seen> s_seen;
// Runs inside each event, after it is recorded; tests set it.
void (*s_during)(const Seen&) = nullptr;

// Answers -1 both for a map that no longer exists and for a key that is absent, so tests store
// only numbers from 0 up.
double MapNumber(int32_t map, const char* key)
{
    CDS_Map* m = g_DsMaps.Get(map);
    if (!m) return -1;
    Value k(key);
    CDS_MapEntry* entry = m->Find(&k.v);
    return entry ? RValue_ToReal(&entry->value) : -1;
}

// Stands in for the game's handlers as the delivery hook. The event is recorded before s_during
// runs, so it is counted even when s_during throws.
void Record(int32_t event)
{
    const Seen seen{event, async_load, MapNumber(async_load, "n")};
    s_seen.push_back(seen);
    if (s_during) s_during(seen);
}

// Makes a new map on each call. Once posted, the map belongs to its event, so the tests do not
// destroy it themselves; LiveMaps shows whether that happened.
int32_t NumberMap(double n) { return DsMap_CreateWithPairs({{"n", n, nullptr}}); }

class AsyncRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_release = g_ReleaseLog;
        g_ReleaseLog = &log;
        s_seen.clear();
        s_during = nullptr;
        Async_SetDeliveryHook(Record);
    }
    // Requests are shut down before the buffers and maps they may refer to are freed. The budget
    // is set back because one test lowers it to 5, and the console is restored last so that output
    // from the cleanup is still captured.
    void TearDown() override
    {
        Async_Shutdown();
        Async_SetDeliveryHook(nullptr);
        Async_SetDeliveryBudget(4096);
        s_during = nullptr;
        Buffer_FreeAll();
        DS_FreeAll();
        g_ReleaseLog = m_release;
    }
    int32_t LiveMaps()
    {
        int32_t slots = 0;
        return DsMap_CountLive(&slots);
    }

    CaptureConsole log;

private:
    tagIConsole* m_release = nullptr;
};

TEST_F(AsyncRequestsTest, MapEventsArriveInPostOrderOnTheNextPass)
{
    const int32_t first = NumberMap(1);
    const int32_t second = NumberMap(2);
    Async_PostMapEvent(first, 72);
    Async_PostMapEvent(second, 63);
    // Posting only queues: nothing runs and async_load stays at -1 until the queue is processed.
    EXPECT_TRUE(s_seen.empty());
    EXPECT_EQ(-1, async_load);
    Async_ProcessQueue();
    ASSERT_EQ(2u, s_seen.size());
    EXPECT_EQ(72, s_seen[0].event);
    EXPECT_EQ(first, s_seen[0].map);
    EXPECT_EQ(1, s_seen[0].n);
    EXPECT_EQ(63, s_seen[1].event);
    EXPECT_EQ(2, s_seen[1].n);
    // The pass is over: async_load is back to -1, the maps are gone, the queue is empty.
    EXPECT_EQ(-1, async_load);
    EXPECT_EQ(0, LiveMaps());
    EXPECT_EQ(0, Async_QueuedCount());
    Async_ProcessQueue();
    EXPECT_EQ(2u, s_seen.size());
}

TEST_F(AsyncRequestsTest, AnEventPostedByAHandlerRunsInTheSamePass)
{
    s_during = [](const Seen& seen) {
        // Only the first event posts another, so the chain ends at two. Without the condition each
        // delivery would feed the next until the budget stopped the pass.
        if (seen.n == 1) Async_PostMapEvent(NumberMap(2), 75);
    };
    Async_PostMapEvent(NumberMap(1), 75);
    Async_ProcessQueue();
    ASSERT_EQ(2u, s_seen.size());
    EXPECT_EQ(2, s_seen[1].n);
    EXPECT_EQ(0, LiveMaps());
}

TEST_F(AsyncRequestsTest, NumbersOutsideTheAsynchronousRangePerformNothing)
{
    struct Case {
        int32_t event;
        bool performed;
    };
    // The values sit on the edges of what is delivered: 60 to 64 and 66 to 75 go through, while
    // 59, 65 and 76 do not, 65 being a gap inside the range.
    for (const Case c : {Case{59, false}, Case{60, true}, Case{64, true}, Case{65, false}, Case{66, true},
                         Case{75, true}, Case{76, false}}) {
        SCOPED_TRACE(c.event);
        s_seen.clear();
        Async_PostMapEvent(NumberMap(c.event), c.event);
        Async_ProcessQueue();
        EXPECT_EQ(c.performed ? 1u : 0u, s_seen.size());
        // The map is destroyed either way.
        EXPECT_EQ(0, LiveMaps());
    }
}

// A plain request for the tests: process answers what the test says.
struct TestRequest final : HTTP_REQ_CONTEXT {
    TestRequest(int32_t answer, const char* url = nullptr)
        : HTTP_REQ_CONTEXT(url, 16, Process, Completion, nullptr), answer(answer)
    {
    }
    // The answer doubles as the event number. From 60 up, a map holding the request's id is handed
    // out for the event; below that no map is made, so a silent request has nothing to clean up.
    static int32_t Process(HTTP_REQ_CONTEXT* base, void*, int32_t* map)
    {
        // The cast holds because only TestRequest's own constructor passes this function to the
        // base.
        auto* r = static_cast<TestRequest*>(base);
        ++r->processed;
        if (r->answer >= 60) *map = NumberMap(r->id);
        return r->answer;
    }
    static void Completion(HTTP_REQ_CONTEXT*) { ++s_completions; }
    int32_t answer;
    int32_t processed = 0;
    // Static, since the request object is already gone when a test checks that its completion ran.
    static int32_t s_completions;
};
int32_t TestRequest::s_completions = 0;

TEST_F(AsyncRequestsTest, ARequestWhoseProcessAnswersNoEventEndsSilently)
{
    TestRequest::s_completions = 0;
    // The queue takes ownership below, but the raw pointer stays usable until the pass that
    // finishes the request. After that pass the test reads only the static counter.
    auto* request = new TestRequest(0, "http://example.invalid/x");
    EXPECT_EQ(16, request->capacity);
    EXPECT_EQ(0xFF, request->data[15]);
    EXPECT_STREQ("http://example.invalid/x", request->url);
    Async_StartRequest(std::unique_ptr<HTTP_REQ_CONTEXT>(request));
    Async_ProcessQueue();
    EXPECT_EQ(1, Async_QueuedCount());  // still running
    EXPECT_TRUE(Async_CompleteRequest(request->id, 404));
    // An id that no queued request has is refused and changes nothing.
    EXPECT_FALSE(Async_CompleteRequest(request->id + 1000, 200));
    Async_ProcessQueue();
    EXPECT_TRUE(s_seen.empty());
    // The completion callback runs once even though no event was delivered.
    EXPECT_EQ(1, TestRequest::s_completions);
    EXPECT_EQ(0, Async_QueuedCount());
    EXPECT_EQ(0, LiveMaps());
}

TEST_F(AsyncRequestsTest, IdsRiseByOneAcrossEveryKind)
{
    // Reads the coming id without using it up: the first request started below gets exactly this
    // number.
    const int32_t next = Async_NextId();
    auto* plain = new TestRequest(62);
    EXPECT_EQ(next, Async_StartRequest(std::unique_ptr<HTTP_REQ_CONTEXT>(plain)));
    EXPECT_EQ(next + 1, Async_PostMapEvent(NumberMap(0), 72)->id);
    auto* http = new TestRequest(62);
    // Has to be set before the request is started, since headersMap is expected to hold a live map
    // right after that. The plain request keeps -1, and making the headers map uses up no request
    // id.
    http->withHeadersMap = true;
    EXPECT_EQ(next + 2, Async_StartRequest(std::unique_ptr<HTTP_REQ_CONTEXT>(http)));
    EXPECT_GE(http->headersMap, 0);
    EXPECT_NE(nullptr, g_DsMaps.Get(http->headersMap));
    EXPECT_EQ(-1, plain->headersMap);
    EXPECT_EQ(next + 3, Async_NextId());
    Async_CompleteRequest(plain->id, 200);
    Async_CompleteRequest(http->id, 200);
    Async_ProcessQueue();
    EXPECT_EQ(3u, s_seen.size());
    // The headers map went with its request.
    EXPECT_EQ(0, LiveMaps());
}

TEST_F(AsyncRequestsTest, ABufferPostedWithItsEventLivesUntilTheEventHasRun)
{
    const int32_t buffer = Buffer_Create(8, 1, 1);
    ASSERT_GE(buffer, 0);
    // s_during is a plain function pointer, so its lambda cannot capture anything; the buffer's
    // index and the result travel through statics, which are set anew on each run.
    static int32_t s_buffer;
    static bool s_aliveDuring;
    s_buffer = buffer;
    s_aliveDuring = false;
    s_during = [](const Seen&) { s_aliveDuring = Buffer_Get(s_buffer) != nullptr; };
    // The buffer is handed over together with the map, so the test does not free it; the pass does
    // so after the event.
    Async_PostMapEventWithBuffer(NumberMap(1), buffer, 73);
    EXPECT_NE(nullptr, Buffer_Get(buffer));
    Async_ProcessQueue();
    EXPECT_TRUE(s_aliveDuring);
    EXPECT_EQ(nullptr, Buffer_Get(buffer));
}

TEST_F(AsyncRequestsTest, AHandlerThatRepostsStopsAtTheBudgetAndGoesOnNextFrame)
{
    Async_SetDeliveryBudget(5);
    // Each event posts its successor, so the queue never runs empty by itself and only the budget
    // can end the pass.
    s_during = [](const Seen& seen) { Async_PostMapEvent(NumberMap(seen.n + 1), 75); };
    Async_PostMapEvent(NumberMap(0), 75);
    Async_ProcessQueue();
    ASSERT_EQ(5u, s_seen.size());
    // Five deliveries carry 0 to 4. The event with 5 has been posted by then but waits for the
    // next pass.
    EXPECT_EQ(4, s_seen.back().n);
    EXPECT_EQ(1, std::count(log.text.begin(), log.text.end(), '\n')) << log.text;
    EXPECT_NE(std::string::npos, log.text.find("5 events delivered this frame")) << log.text;
    EXPECT_EQ(-1, async_load);
    // The next frame goes on from where the budget stopped.
    Async_ProcessQueue();
    ASSERT_EQ(10u, s_seen.size());
    EXPECT_EQ(5, s_seen[5].n);
    // With reposting off, only the event with 10 is left from the second pass, which makes 11 in
    // total and empties the queue.
    s_during = nullptr;
    Async_ProcessQueue();
    EXPECT_EQ(11u, s_seen.size());
    EXPECT_EQ(0, Async_QueuedCount());
}

// An error that leaves the pass (here raised where the handlers run). The pump's locks must not
// stay held (a worker posting would wait for ever), and the raising event's request and map go
// all the same.
TEST_F(AsyncRequestsTest, AnErrorLeavingThePassReleasesTheLocksAndItsRequest)
{
    s_during = [](const Seen& seen) {
        if (seen.n == 1) VM_Error("handler failed");
    };
    Async_PostMapEvent(NumberMap(1), 72);
    Async_PostMapEvent(NumberMap(2), 72);
    // The error passes out through Async_ProcessQueue itself. The first event is used up by it,
    // while the second stays queued with its map.
    EXPECT_THROW(Async_ProcessQueue(), QBKSLException);
    EXPECT_EQ(-1, async_load);
    EXPECT_EQ(1, Async_QueuedCount());
    EXPECT_EQ(1, LiveMaps()) << "only the waiting event's map is left";

    // The post has to come from another thread, because a thread that already holds these locks
    // can take them again and would notice nothing.
    auto worker = std::async(std::launch::async, [] { Async_PostMapEvent(NumberMap(3), 72); });
    if (worker.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the pump's locks are still held after the error";
        // The failure is already recorded; releasing the locks here lets the worker finish, as
        // worker.get() would otherwise block for ever.
        DsMutex().Unlock();
        HttpMutex().Unlock();
    }
    worker.get();
    s_seen.clear();
    Async_ProcessQueue();
    ASSERT_EQ(2u, s_seen.size());
    EXPECT_EQ(2, s_seen[0].n);
    EXPECT_EQ(3, s_seen[1].n);
    EXPECT_EQ(0, LiveMaps());
}

// Receiving requests: headers in, body under way.
struct ReceivingRequest final : HTTP_REQ_CONTEXT {
    // Process answers 0 and there is no completion callback, so the only events these requests can
    // cause are progress events.
    ReceivingRequest() : HTTP_REQ_CONTEXT("http://example.invalid/big", 0, Process, nullptr, nullptr) {}
    static int32_t Process(HTTP_REQ_CONTEXT*, void*, int32_t*) { return 0; }
};

TEST_F(AsyncRequestsTest, UnfinishedRequestsRaiseOneProgressEventPerPass)
{
    std::vector<ReceivingRequest*> receiving;
    for (int i = 0; i < 3; ++i) {
        auto* r = new ReceivingRequest;
        r->state.store(ASYNC_STATE_RECEIVING);
        r->contentLength.store(1000);
        // The sizes 100, 200 and 300 differ so that each progress event can be matched to its
        // request.
        r->received.store(uint32_t(100 * (i + 1)));
        Async_StartRequest(std::unique_ptr<HTTP_REQ_CONTEXT>(r));
        receiving.push_back(r);
    }
    // Posted behind them: each delivery starts the walk at the head again.
    for (int i = 0; i < 4; ++i) Async_PostMapEvent(NumberMap(i), 72);
    static std::vector<double> s_downloaded;
    s_downloaded.clear();
    s_during = [](const Seen& seen) {
        if (seen.event == 62) s_downloaded.push_back(MapNumber(seen.map, "sizeDownloaded"));
    };
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        s_seen.clear();
        Async_ProcessQueue();
        const auto progress = std::count_if(s_seen.begin(), s_seen.end(), [](const Seen& s) { return s.event == 62; });
        EXPECT_EQ(3, progress);
        // The first pass delivers 3 progress events and the 4 posted ones; the second has only the
        // 3 progress events left.
        EXPECT_EQ(pass == 1 ? 7u : 3u, s_seen.size());
    }
    // Sorted because the order of the progress events is not checked. Each size appearing twice
    // shows that every request reported once per pass, which the count of 3 alone would not prove.
    std::sort(s_downloaded.begin(), s_downloaded.end());
    EXPECT_EQ((std::vector<double>{100, 100, 200, 200, 300, 300}), s_downloaded);
    EXPECT_EQ(0, LiveMaps());
    // The requests are still queued, so the raw pointers are valid here; the next pass removes
    // them.
    for (ReceivingRequest* r : receiving) Async_CompleteRequest(r->id, 200);
    s_seen.clear();
    Async_ProcessQueue();
    EXPECT_TRUE(s_seen.empty());
    EXPECT_EQ(0, Async_QueuedCount());
}

TEST_F(AsyncRequestsTest, FourThreadsPostWhileTheMainThreadPumps)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 10000;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &finished] {
            // The number encodes thread and position: thread 2 at k = 5 posts 20005, which the
            // checks below split into 20005 / 10000 = 2 and 20005 % 10000 = 5.
            for (int k = 0; k < kEach; ++k) Async_PostMapEvent(NumberMap(t * kEach + k), 68);
            // Raised only after the thread's last post, so once all four have counted, nothing
            // more can enter the queue.
            finished.fetch_add(1);
        });
    }
    size_t delivered = 0;
    // The threads are checked before the queue. In the other order, a post could slip in between
    // an empty queue and the last thread's finish, and the loop would end too early.
    while (finished.load() < kThreads || Async_QueuedCount() > 0) {
        Async_ProcessQueue();
        delivered = s_seen.size();
        if (delivered < size_t(kThreads * kEach)) std::this_thread::yield();
    }
    for (std::thread& thread : threads) thread.join();
    Async_ProcessQueue();
    ASSERT_EQ(size_t(kThreads * kEach), s_seen.size());
    // Every event once, and each thread's events in the order it posted them.
    std::vector<int> last(kThreads, -1);
    std::vector<bool> got(kThreads * kEach, false);
    for (const Seen& seen : s_seen) {
        const int n = int(seen.n);
        ASSERT_TRUE(n >= 0 && n < kThreads * kEach);
        // Catches an event delivered twice; together with the exact total checked above, it also
        // rules out a lost one.
        EXPECT_FALSE(got[size_t(n)]) << n;
        got[size_t(n)] = true;
        const int thread = n / kEach;
        // Strictly rising positions prove the order within one thread. The start value of -1 lets
        // position 0 pass, and nothing is asserted about the order between threads.
        EXPECT_LT(last[size_t(thread)], n % kEach);
        last[size_t(thread)] = n % kEach;
    }
    EXPECT_EQ(0, LiveMaps());
}

std::vector<std::string> s_violations;
// The checker passes the label of the lock being taken and of one already held, giving texts such
// as "HttpMutex after DsMutex".
void RecordViolation(const char* taking, const char* holding)
{
    s_violations.push_back(std::string(taking) + " after " + holding);
}

#ifndef NDEBUG
// The checker goes by label: each case takes fresh locks of the ranked names, so the thread
// sanitizer sees no cycle across cases (the wrong orders are the point here).
TEST(LockOrderTest, WorkerThreadsTakeSocketThenHttpThenDs)
{
    // Indices into the locks array below, so the order of the names must match the order there.
    enum { S, H, D, O };
    struct Case {
        const char* name;
        std::vector<int> order;
        std::vector<std::string> violations;
    };
    const Case cases[] = {
        {"in order", {S, H, D}, {}},
        {"skipping one", {S, D}, {}},
        {"ds before http", {D, H}, {"HttpMutex after DsMutex"}},
        {"http before socket", {H, S}, {"SocketMutex after HttpMutex"}},
        {"re-taking a held lock", {H, D, H}, {}},
        {"unranked locks anywhere", {D, O, H}, {"HttpMutex after DsMutex"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_violations.clear();
        Mutex socket("SocketMutex");
        Mutex http("HttpMutex");
        Mutex ds("DsMutex");
        Mutex other("OtherMutex");
        Mutex* locks[] = {&socket, &http, &ds, &other};
        // Runs on a thread of its own because the main thread is allowed an order that workers are
        // not, as the next test shows.
        std::thread worker([&] {
            LockOrder_SetViolationHandler(RecordViolation);
            std::vector<Mutex*> order;
            for (int k : c.order) order.push_back(locks[k]);
            for (Mutex* m : order) m->Lock();
            // Released in reverse, once per Lock, so a lock taken twice is also unlocked twice.
            for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->Unlock();
            // Everything released: the checker holds nothing against a later lock.
            socket.Lock();
            socket.Unlock();
        });
        worker.join();
        LockOrder_SetViolationHandler(nullptr);
        // Read only after the join, so the worker's writes to the unguarded vector are finished
        // and visible.
        EXPECT_EQ(c.violations, s_violations);
    }
}

TEST(LockOrderTest, TheMainThreadMaySendWhileThePumpHoldsItsLocks)
{
    s_violations.clear();
    LockOrder_SetViolationHandler(RecordViolation);
    Mutex socket("SocketMutex");
    // As the pump: both locks for the whole pass; a handler sends a packet.
    HttpMutex().Lock();
    DsMutex().Lock();
    // On a worker this would be reported as "SocketMutex after HttpMutex"; on the main thread it
    // must stay silent.
    socket.Lock();
    socket.Unlock();
    DsMutex().Unlock();
    HttpMutex().Unlock();
    EXPECT_TRUE(s_violations.empty());
    // The main thread is still held to the other rule.
    Mutex http("HttpMutex");
    Mutex ds("DsMutex");
    ds.Lock();
    // Taking http while ds is held is the one violation expected from the whole test.
    http.Lock();
    http.Unlock();
    ds.Unlock();
    LockOrder_SetViolationHandler(nullptr);
    EXPECT_EQ((std::vector<std::string>{"HttpMutex after DsMutex"}), s_violations);
}
#endif

}  // namespace
