// The HTTP client against a local Python peer: the http_* built-ins' result and progress
// events, the worker table and its waiting requests, what goes out on the wire, body growth,
// TLS, redirects and time-outs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Networking/LoadSave_Http.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Support/Support_Buffer.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/IO/HttpPeer.h"
#include "tests/IO/SandboxFixture.h"

namespace {

using Fields = std::map<std::string, std::string>;

// One performed event: its number, the pump pass, its map's entries (numbers as integers) and
// the entries of the headers map it names.
struct Seen {
    // The defaults stand until Record fills the entry in.
    int32_t event = 0;
    int64_t pass = 0;
    // The index is kept after the event so that a test can look it up later and find the map gone.
    int32_t map = -1;
    Fields values;
    Fields headers;
    // A missing key gives -999, a value that none of the statuses -1, 0 and 1 used here can be
    // taken for. std::stoi throws on text that does not start with a number, so "result" may be
    // read this way in the buffer form, where it is a byte count, but not in the text form.
    int Int(const char* key) const
    {
        auto it = values.find(key);
        return it == values.end() ? -999 : std::stoi(it->second);
    }
};

// ResultOf and Await hand out pointers into this vector. The next recorded event may move its
// storage, and clear() ends every entry, so look a result up again after pumping for another
// request.
std::vector<Seen> g_seen;
int64_t g_pass = 0;

// The maps last no longer than their event, so their entries are copied here, while async_load
// still names them. Tests then check the copies.
void Record(int32_t event)
{
    Seen s;
    s.event = event;
    s.pass = g_pass;
    s.map = async_load;
    s.values = httptest::MapEntries(async_load);
    // An event that names no headers map must skip this, since Int would give -999 as a map index.
    if (s.values.count("response_headers")) s.headers = httptest::MapEntries(s.Int("response_headers"));
    g_seen.push_back(s);
}

struct GrowthStep {
    int32_t id, from, to;
};
// Growth may be reported by several workers at once, so appending needs the lock. The tests read
// the list without it, after the requests they look at have given their results.
std::mutex g_growthLock;
std::vector<GrowthStep> g_growth;

void RecordGrowth(int32_t id, int32_t from, int32_t to)
{
    std::lock_guard<std::mutex> hold(g_growthLock);
    g_growth.push_back({id, from, to});
}

Value N(double x) { return Value(RValue_Real(x)); }
double Num(const Value& v) { return RValue_ToReal(&v.v); }

class HttpClientTest : public SandboxFixture {
protected:
    FileRowsScope rows;
    // A fatal failure here makes gtest skip the test body but still run TearDown, so TearDown has
    // to cope with a peer that did not start.
    void SetUp() override
    {
        SandboxFixture::SetUp();
        g_seen.clear();
        g_growth.clear();
        g_pass = 0;
        // The copy is taken before the growth hook is set and before a test shortens the stall
        // time, lowers the body cap or names a CA file. TearDown puts it back, so none of these
        // reach the next test.
        m_settings = LoadSave_HttpSettings();
        LoadSave_HttpSettings().onGrowth = RecordGrowth;
        Async_SetDeliveryHook(Record);
        peer = std::make_unique<httptest::Peer>(program);
        ASSERT_GT(peer->Port(), 0) << "the Python peer did not start";
    }
    void TearDown() override
    {
        // A test that stops at an ASSERT can leave requests running or waiting. The client and the
        // event queue are therefore shut down first, before the settings are restored, the peer
        // goes and the maps and buffers are freed.
        LoadSave_HttpShutdown();
        Async_Shutdown();
        Async_SetDeliveryHook(nullptr);
        LoadSave_HttpSettings() = m_settings;
        // The http_* built-ins switch this on, and it is global, so it would otherwise stay on for
        // later tests.
        g_HttpErrorLog = false;
        peer.reset();
        DS_FreeAll();
        SandboxFixture::TearDown();
    }

    Value Call(const char* name, std::initializer_list<Value> args) { return CallFileBuiltin(name, args); }
    // Starts the request and returns its id at once. No event reaches Record until a later Pass
    // performs it.
    int32_t Get(const std::string& path) { return int32_t(Num(Call("http_get", {Value(peer->Url(path).c_str())}))); }

    // One pump pass, as a frame's asynchronous phase runs it.
    static void Pass()
    {
        ++g_pass;
        Async_ProcessQueue();
    }
    // A pass runs before the first check, so even a condition that already holds costs one pass.
    // With a 2 ms sleep between passes, the default 15 seconds allow at most about 7500 of them.
    // False means that the time ran out.
    template <class Done>
    static bool PumpUntil(Done done, int seconds = 15)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            Pass();
            if (done()) return true;
            usleep(2000);
        }
        return false;
    }
    // The result event (not a progress event) of the request.
    static const Seen* ResultOf(int32_t id)
    {
        // Progress events have status 1 and are passed over. An event without an id reads as -999
        // and so matches no request; the events posted by a second thread in a later test are of
        // that kind.
        for (const Seen& s : g_seen)
            if (s.Int("id") == id && s.Int("status") != 1) return &s;
        return nullptr;
    }
    // Returns null when no result came in time, which is why callers check the pointer before they
    // use it.
    static const Seen* Await(int32_t id)
    {
        PumpUntil([id] { return ResultOf(id) != nullptr; });
        return ResultOf(id);
    }
    // Gives -1 once the request has left the table. The state is atomic because a worker can
    // change it while the test reads it.
    static int32_t StateOf(int32_t id)
    {
        HTTP_REQ_CONTEXT* r = Async_FindRequest(id);
        return r ? r->state.load() : -1;
    }
    // A shell command for std::system, which returns once curl has ended. Using a separate process
    // means that the release takes none of the client's own workers, which are all busy when it is
    // needed.
    std::string Release(const std::string& key)
    {
        return "curl -s -o /dev/null '" + peer->Url("/release/" + key) + "'";
    }

    std::unique_ptr<httptest::Peer> peer;

private:
    HttpSettings m_settings;
};

TEST_F(HttpClientTest, GetGivesOneResultEventWithTheFinalResponse)
{
    struct Case {
        const char* path;
        const char* result;
        int httpStatus;
        int status;
        Fields headers;         // must be present with these values
        const char* absentHeader;
    };
    // A 404 has status 0, since status tells whether the transfer worked and http_status what the
    // server answered. For the redirect, the headers must be those of the final response alone:
    // X-Final is there and X-Redirect is not.
    const Case kCases[] = {
        {"/hello", "hello world", 200, 0, {{"X-Twice", "first"}, {"Content-Length", "11"}}, "X-Redirect"},
        {"/redirect", "final", 200, 0, {{"X-Final", "yes"}}, "X-Redirect"},
        {"/bytes/0", "", 200, 0, {{"Content-Length", "0"}}, "X-Final"},
        {"/missing", "missing", 404, 0, {}, "X-Final"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        // Ends the entries of the previous case, so the count of results below covers this
        // request's events alone.
        g_seen.clear();
        const int32_t id = Get(c.path);
        ASSERT_GE(id, 0);
        const Seen* s = Await(id);
        ASSERT_NE(s, nullptr) << log.text;
        EXPECT_EQ(s->event, ASYNC_EVENT_HTTP);
        EXPECT_EQ(s->values.at("url"), peer->Url(c.path));
        EXPECT_EQ(s->values.at("result"), c.result);
        EXPECT_EQ(s->Int("http_status"), c.httpStatus);
        EXPECT_EQ(s->Int("status"), c.status);
        for (const auto& [name, value] : c.headers) {
            // A missing header is compared as "<absent>", so the failure names the header instead
            // of throwing.
            const auto it = s->headers.find(name);
            EXPECT_EQ(it == s->headers.end() ? "<absent>" : it->second, value) << name;
        }
        EXPECT_EQ(s->headers.count(c.absentHeader), 0u);
        // A response's status line must not be stored as if it were a header.
        for (const auto& [name, value] : s->headers) EXPECT_EQ(name.find("HTTP/"), std::string::npos) << name;
        const size_t results = std::count_if(g_seen.begin(), g_seen.end(),
                                             [&](const Seen& e) { return e.Int("id") == id && e.Int("status") != 1; });
        EXPECT_EQ(results, 1u);
        // The map and the headers map go with the event.
        Pass();
        EXPECT_EQ(g_DsMaps.Get(s->map), nullptr);
        EXPECT_EQ(g_DsMaps.Get(s->Int("response_headers")), nullptr);
    }
}

// A whole response without a body is an answer, not a failure, in each result form.
TEST_F(HttpClientTest, ResponsesWithoutABodySucceed)
{
    struct Case {
        const char* verb;
        const char* path;
        int httpStatus;
    };
    // HTTP gives a HEAD response no body whatever its Content-Length says, so the client must not
    // wait for the announced bytes or call the transfer short.
    const Case kCases[] = {{"GET", "/bytes/0", 200}, {"GET", "/no-content", 204}, {"HEAD", "/hello", 200}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.verb) + " " + c.path);
        const Value url(peer->Url(c.path).c_str());
        // The type of the last argument picks the result form: a string asks for text, while the
        // number of an empty buffer asks for the bytes to be put there. One buffer per case is
        // enough, and it is freed after both results are in.
        const int32_t buffer = Buffer_Create(0, BUFFER_GROW, 1);
        const int32_t text = int32_t(Num(Call("http_request", {url, Value(c.verb), N(-1), Value("")})));
        const int32_t bytes = int32_t(Num(Call("http_request", {url, Value(c.verb), N(-1), N(buffer)})));
        for (const int32_t id : {text, bytes}) {
            const Seen* s = Await(id);
            ASSERT_NE(s, nullptr) << log.text;
            EXPECT_EQ(s->Int("http_status"), c.httpStatus);
            EXPECT_EQ(s->Int("status"), 0) << (id == text ? "text" : "buffer");
        }
        EXPECT_EQ(ResultOf(text)->values.at("result"), "");
        EXPECT_EQ(ResultOf(bytes)->Int("sizeDownloaded"), 0);
        Buffer_Free(buffer);
    }
    const int32_t file = int32_t(Num(Call("http_get_file", {Value(peer->Url("/no-content").c_str()), Value("empty.txt")})));
    const Seen* f = Await(file);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Int("status"), 0);
    // The fallback tells a file that was never made from one that is there but empty, which is
    // what is wanted here.
    EXPECT_EQ(Read(save + "/empty.txt").value_or("<none>"), "");
}

TEST_F(HttpClientTest, FailuresEndWithStatusMinusOneAndTheirOperationInTheLog)
{
    struct Case {
        std::string url;
        int httpStatus;
        const char* logged;
        int32_t stallMs;  // short only where the stall is the case: a loaded machine stalls too
    };
    const int32_t stallDefault = LoadSave_HttpSettings().transfer.stallTimeoutMs;
    // The logged operation shows how far the transfer came. A failure before the headers are
    // complete names HttpSendRequest, even when the status line has already given 200, as with the
    // overlong header; a failure in the body names InternetReadFile. Where no connection was made,
    // http_status stays 0, and a redirect that is refused keeps its 302.
    const Case kCases[] = {
        {"http://127.0.0.1:1/x", 0, "HttpError:HttpSendRequest: ", stallDefault},
        {peer->Url("/redirect-ftp"), 302, "HttpError:HttpSendRequest: ", stallDefault},
        {peer->Url("/stall"), 200, "HttpError:InternetReadFile: ", 1000},
        {peer->Url("/big-header"), 200, "HttpError:HttpSendRequest: response header line longer than 102400 bytes\n",
         stallDefault},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.url);
        // Set anew for each case, so the short 1000 ms of the stall case does not carry over to
        // the next one.
        LoadSave_HttpSettings().transfer.stallTimeoutMs = c.stallMs;
        log.text.clear();
        const int32_t id = int32_t(Num(Call("http_get", {Value(c.url.c_str())})));
        const Seen* s = Await(id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Int("http_status"), c.httpStatus);
        EXPECT_EQ(s->Int("status"), -1);
        EXPECT_NE(log.text.find(c.logged), std::string::npos) << log.text;
    }
    // The log line comes only once a built-in has switched it on.
    g_HttpErrorLog = false;
    log.text.clear();
    // The request takes this over: its cleanup callback deletes it, so the test must not.
    auto* user = new int(0);
    // Calls the client directly, because going through http_get would switch the log on again.
    const int32_t id = LoadSave_HttpGet(
        "http://127.0.0.1:1/x", [](HTTP_REQ_CONTEXT*, void*, int32_t*) { return 0; },
        [](HTTP_REQ_CONTEXT* r) { delete static_cast<int*>(r->userData); }, user);
    ASSERT_GE(id, 0);
    // Waits for the request to leave the table rather than for a recorded event, as this request
    // brings its own callback.
    PumpUntil([id] { return Async_FindRequest(id) == nullptr; });
    EXPECT_EQ(log.text.find("HttpError:"), std::string::npos) << log.text;
}

TEST_F(HttpClientTest, ProgressEventsComeAtMostOncePerRequestPerPass)
{
    const std::string path = "/slow/40960";
    // Two requests run side by side, so that one pass can hold progress for both. The limit is one
    // event for each id, not one for the whole pass.
    const int32_t a = Get(path), b = Get(path);
    ASSERT_NE(Await(a), nullptr);
    ASSERT_NE(Await(b), nullptr);
    std::map<std::pair<int32_t, int64_t>, int> perPass;
    int progress = 0;
    for (const Seen& s : g_seen) {
        if (s.Int("status") != 1) continue;
        ++progress;
        const std::pair<int32_t, int64_t> key(s.Int("id"), s.pass);
        // The first event for an id in a pass raises the count from 0 to 1; a second one in the
        // same pass would make it 2 and fail.
        EXPECT_EQ(++perPass[key], 1);
        EXPECT_EQ(s.values.at("url"), peer->Url(path));
        EXPECT_EQ(s.Int("contentLength"), 40960);
        EXPECT_GE(s.Int("sizeDownloaded"), 0);
        EXPECT_LE(s.Int("sizeDownloaded"), 40960);
    }
    EXPECT_GT(progress, 2);
    EXPECT_EQ(ResultOf(a)->values.at("result").size(), 40960u);
}

TEST_F(HttpClientTest, DataGrowsOnceFromContentLengthAndByHalvesWithout)
{
    const int32_t sized = Get("/bytes/307200");
    const Seen* s = Await(sized);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->values.at("result").size(), 307200u);
    const int32_t chunked = Get("/chunked/500000");
    ASSERT_NE(Await(chunked), nullptr);
    EXPECT_EQ(ResultOf(chunked)->values.at("result").size(), 500000u);
    const int32_t huge = Get("/huge-length");
    ASSERT_NE(Await(huge), nullptr);

    std::vector<GrowthStep> ofSized, ofChunked, ofHuge;
    // An id that is neither the sized nor the chunked request belongs to the huge one, the only
    // other request of this test.
    for (const GrowthStep& g : g_growth)
        (g.id == sized ? ofSized : g.id == chunked ? ofChunked : ofHuge).push_back(g);
    ASSERT_EQ(ofSized.size(), 1u);
    // 307200 bytes of body and one for the closing zero, set aside in a single step.
    EXPECT_EQ(ofSized[0].to, 307201);
    ASSERT_GE(ofChunked.size(), 2u);
    // Growing by half from 131072 gives 196608, 294912, 442368 and then 663552, the first of these
    // sizes that holds 500000 bytes. The test asks for two steps or more and checks the ratio of
    // each.
    for (const GrowthStep& g : ofChunked) EXPECT_EQ(g.to, g.from * 3 / 2);
    // 2^40 announced: set aside no more than the preallocation cap, and the 5 bytes arrive (the
    // connection then closes short of the announced length: a failed transfer).
    for (const GrowthStep& g : ofHuge) EXPECT_LE(g.to, 16 << 20);
    EXPECT_EQ(ResultOf(huge)->values.at("result"), "abcde");
    EXPECT_EQ(ResultOf(huge)->Int("status"), -1);
}

// The text takes the body's storage over: a body that leaves data no room for the closing zero
// (chunked bodies start in 128 KiB and grow by half) still arrives whole.
TEST_F(HttpClientTest, TheTextKeepsEveryByteOfABodyThatFillsData)
{
    // 131072 is exactly the starting 128 KiB, and 196608 is that size after one growth by half, so
    // both chunked bodies can end with no byte to spare. The /bytes cases cover the path where the
    // length is announced.
    const struct {
        const char* path;
        size_t length;
        char letter;
    } cases[] = {
        {"/chunked/131072", 131072, 'y'},
        {"/chunked/196608", 196608, 'y'},
        {"/bytes/131072", 131072, 'x'},
        {"/bytes/1", 1, 'x'},
    };
    for (const auto& c : cases) {
        const Seen* s = Await(Get(c.path));
        ASSERT_NE(s, nullptr) << c.path;
        // Comparing the whole text also catches a last byte that was overwritten by the closing
        // zero, which a check of the length would miss.
        EXPECT_EQ(s->values.at("result"), std::string(c.length, c.letter)) << c.path;
    }
}

TEST_F(HttpClientTest, ABodyPastTheCapEndsWithTheBytesSoFar)
{
    // A chunked body announces no length, so the client can find out that 300000 bytes pass the
    // cap only while it is receiving them.
    LoadSave_HttpSettings().maxBodyBytes = 200000;
    const int32_t id = Get("/chunked/300000");
    const Seen* s = Await(id);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(s->values.at("result").size(), 0u);
    EXPECT_LE(s->values.at("result").size(), 200000u);
    EXPECT_NE(log.text.find("HttpError:InternetReadFile: "), std::string::npos) << log.text;
}

// Bytes that arrived before a transfer failed are not the response: every result form says it
// failed, and the file form writes nothing, so what stands under the asked name stays.
TEST_F(HttpClientTest, ATransferThatBreaksOffIsAFailureInEveryForm)
{
    Write(save + "/downloads/kept.txt", "older");
    const int32_t buffer = Buffer_Create(0, BUFFER_GROW, 1);
    const std::string url = peer->Url("/truncated");
    struct Case {
        const char* label;
        // Holds the id that the built-in returned. The requests start while the table is being
        // filled, so they can overlap, and the loop below only waits for them.
        Value call;
        const char* result;
    };
    // "partial" is what arrived before the break. The buffer form reports the same bytes as a
    // count, 7. The file forms have no expected result here and are judged by what is on disk.
    const Case kCases[] = {
        {"text", Call("http_get", {Value(url.c_str())}), "partial"},
        {"buffer", Call("http_request", {Value(url.c_str()), Value("GET"), N(-1), N(buffer)}), "7"},
        {"new file", Call("http_get_file", {Value(url.c_str()), Value("downloads/new.txt")}), nullptr},
        {"existing file", Call("http_get_file", {Value(url.c_str()), Value("downloads/kept.txt")}), nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const Seen* s = Await(int32_t(Num(c.call)));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Int("http_status"), 200);
        EXPECT_EQ(s->Int("status"), -1);
        if (c.result) { EXPECT_EQ(s->values.at("result"), c.result); }
    }
    EXPECT_NE(log.text.find("HttpError:InternetReadFile: "), std::string::npos) << log.text;
    EXPECT_FALSE(Exists(save + "/downloads/new.txt"));
    EXPECT_EQ(Read(save + "/downloads/kept.txt").value_or("<none>"), "older");
    // The one entry is kept.txt, so a leftover under any name would raise the count to 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(save + "/downloads"),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left";
    Buffer_Free(buffer);
}

TEST_F(HttpClientTest, EightRunAndTheOldestWaitingRequestStartsWhenOneFinishes)
{
    std::vector<int32_t> held;
    for (int i = 0; i < 8; ++i) held.push_back(Get("/hold/" + std::to_string(i)));
    // No pass has run yet, so the eight workers must have been started by the calls themselves.
    EXPECT_EQ(LoadSave_RunningHttpWorkers(), 8);
    // One waiting request from each way of starting one, since each has its own waiting state.
    // They are made in the order in which they should later start.
    const int32_t get = Get("/hold/get");
    const int32_t post = int32_t(Num(Call("http_post_string", {Value(peer->Url("/hold/post").c_str()), Value("a=1")})));
    const int32_t full = int32_t(
        Num(Call("http_request", {Value(peer->Url("/hold/full").c_str()), Value("PUT"), N(-1), Value("x")})));
    EXPECT_EQ(StateOf(get), ASYNC_STATE_WAIT_GET);
    EXPECT_EQ(StateOf(post), ASYNC_STATE_WAIT_FORM);
    EXPECT_EQ(StateOf(full), ASYNC_STATE_WAIT_FULL);

    // Releases one from the middle, so the freed place does not depend on the order in which the
    // workers began.
    ASSERT_EQ(std::system(Release("3").c_str()), 0);
    ASSERT_TRUE(PumpUntil([&] { return ResultOf(held[3]) != nullptr; }));
    // Started in the pass that delivered the finished one: the oldest only.
    EXPECT_NE(StateOf(get), ASYNC_STATE_WAIT_GET);
    EXPECT_EQ(StateOf(post), ASYNC_STATE_WAIT_FORM);
    EXPECT_EQ(StateOf(full), ASYNC_STATE_WAIT_FULL);
    // One worker ended and one began, so the table is full again.
    EXPECT_EQ(LoadSave_RunningHttpWorkers(), 8);

    ASSERT_EQ(std::system(Release("all").c_str()), 0);
    for (int32_t id : {get, post, full}) EXPECT_NE(Await(id), nullptr) << id;
    for (int32_t id : held) EXPECT_NE(Await(id), nullptr) << id;
    EXPECT_EQ(ResultOf(post)->values.at("result"), "held");
}

TEST_F(HttpClientTest, AThreadThatCannotStartDeletesTheRequestWithoutAnEvent)
{
    // Makes the start of the worker thread fail. TearDown restores the setting.
    LoadSave_HttpSettings().failThreadStart = true;
    const int32_t queued = Async_QueuedCount();
    Get("/hello");
    EXPECT_NE(log.text.find("Create Http Thread: "), std::string::npos) << log.text;
    EXPECT_EQ(Async_QueuedCount(), queued);
    // A few passes give a wrongly queued event the chance to show up.
    for (int i = 0; i < 5; ++i) Pass();
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(HttpClientTest, ThePeerReceivesTheVerbHeadersAndBodyAsSent)
{
    const std::string url = peer->Url("/echo");
    const int32_t lengthMap = DsMap_Create();
    {
        // The map table is shared with other threads, so it is touched under its mutex. The inner
        // braces let the mutex go before the first request is made.
        ScopedLock hold(DsMutex());
        // This length acts as an upper limit for the body. The 12 characters "0123456789AB" go out
        // as 10, while "abcd" still announces 4, the 4-byte buffer 4 and the empty text 0.
        g_DsMaps.Get(lengthMap)->AddStringKey("Content-Length", 10);
        g_DsMaps.Get(lengthMap)->AddStringKey("X-Custom", 0, "kept");
    }
    const int32_t fourBytes = Buffer_Create(4, BUFFER_FIXED, 1);
    std::memcpy(Buffer_Get(fourBytes)->Data(), "wxyz", 4);
    // The bytes were copied straight into the storage, so the buffer has to be told how many of
    // them are in use.
    Buffer_Get(fourBytes)->SetUsedSize(4);
    struct Case {
        const char* label;
        Value call;
        std::vector<std::string> lines;  // each present once
        std::string body;                // what follows the blank line
        const char* absent = "Expect:";  // a header name that is not sent
    };
    const Value urlValue(url.c_str());
    std::vector<Case> cases;
    cases.push_back({"post", Call("http_post_string", {urlValue, Value("a=1&b=2")}),
                     {"POST /echo HTTP/1.1", "Content-Type: application/x-www-form-urlencoded", "Content-Length: 7"},
                     "a=1&b=2"});
    // HTTP methods are case-sensitive, so the verb must go out as it was given and not be turned
    // into capitals.
    cases.push_back({"lower-case verb", Call("http_request", {urlValue, Value("get"), N(-1), N(-1)}),
                     {"get /echo HTTP/1.1", "Accept: */*", "User-Agent: Craftloom HTTP"},
                     ""});
    cases.push_back({"long string", Call("http_request", {urlValue, Value("POST"), N(lengthMap), Value("0123456789AB")}),
                     {"POST /echo HTTP/1.1", "Content-Length: 10", "X-Custom: kept"},
                     "0123456789"});
    cases.push_back({"short string", Call("http_request", {urlValue, Value("POST"), N(lengthMap), Value("abcd")}),
                     {"Content-Length: 4"},
                     "abcd"});
    cases.push_back({"buffer", Call("http_request", {urlValue, Value("PUT"), N(lengthMap), N(fourBytes)}),
                     {"PUT /echo HTTP/1.1", "Content-Length: 4"},
                     "wxyz"});
    // An empty text is no body (never a buffer index): a POST says its content is empty, a GET
    // says nothing of content.
    cases.push_back({"empty post", Call("http_request", {urlValue, Value("POST"), N(lengthMap), Value("")}),
                     {"POST /echo HTTP/1.1", "Content-Length: 0", "X-Custom: kept"},
                     "",
                     "Content-Type:"});
    cases.push_back({"empty get", Call("http_request", {urlValue, Value("GET"), N(-1), Value("")}),
                     {"GET /echo HTTP/1.1"},
                     "",
                     "Content-Length:"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Seen* s = Await(int32_t(Num(c.call)));
        ASSERT_NE(s, nullptr);
        const std::string& echo = s->values.at("result");
        const size_t blank = echo.find("\r\n\r\n");
        ASSERT_NE(blank, std::string::npos) << echo;
        // With a line break put in front and the last header's own break kept, every line, the
        // first and last included, stands between two breaks. A search can then match whole lines.
        const std::string head = "\r\n" + echo.substr(0, blank + 2);
        for (const std::string& line : c.lines) {
            const size_t at = head.find("\r\n" + line + "\r\n");
            EXPECT_NE(at, std::string::npos) << line << "\n" << echo;
            // Looks further on for the line's first word, such as "Content-Length:", so a second
            // header of that name is found even if its value differs.
            EXPECT_EQ(head.find("\r\n" + line.substr(0, line.find(' ')), at + 2), std::string::npos) << line;
        }
        // Checked for every case, since the last two replace the default absent header with
        // another one.
        EXPECT_EQ(head.find("Expect:"), std::string::npos);
        EXPECT_EQ(head.find(c.absent), std::string::npos) << echo;
        EXPECT_EQ(echo.substr(blank + 4), c.body);
    }
    Buffer_Free(fourBytes);
}

TEST_F(HttpClientTest, AnEmptyBufferReceivesTheResponseAndAFileLandsInTheSaveArea)
{
    const int32_t buffer = Buffer_Create(0, BUFFER_GROW, 1);
    const int32_t id = int32_t(
        Num(Call("http_request", {Value(peer->Url("/hello").c_str()), Value("GET"), N(-1), N(buffer)})));
    // The running request holds a reference to the buffer, and the count is back at 0 after the
    // result event. The test frees the buffer only then.
    EXPECT_EQ(Buffer_Get(buffer)->m_RefCount, 1);
    const Seen* s = Await(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Int("result"), 11);
    EXPECT_EQ(s->Int("contentLength"), 11);
    EXPECT_EQ(s->Int("sizeDownloaded"), 11);
    EXPECT_EQ(s->Int("status"), 0);
    // The length is given because the buffer holds plain bytes, with no closing zero to rely on.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Buffer_Get(buffer)->Data()), 11), "hello world");
    EXPECT_EQ(Buffer_Get(buffer)->m_RefCount, 0);
    Buffer_Free(buffer);

    const int32_t file = int32_t(
        Num(Call("http_get_file", {Value(peer->Url("/hello").c_str()), Value("downloads/hello.txt")})));
    const Seen* f = Await(file);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Int("status"), 0);
    // The file form's result names the file that was written; the content is checked on disk.
    EXPECT_NE(f->values.at("result").find("downloads/hello.txt"), std::string::npos);
    EXPECT_EQ(Read(save + "/downloads/hello.txt").value_or("<none>"), "hello world");
}

TEST_F(HttpClientTest, TlsNeedsATrustedCertificate)
{
    const std::string ca = httptest::MakeTempDir();
    ASSERT_TRUE(httptest::MakeTestCa(ca)) << "openssl could not make the test CA";
    // A second peer that speaks TLS, beside the plain one from SetUp. Its certificate comes from
    // the test CA.
    httptest::Peer tls(program, ca + "/server.pem", ca + "/server.key");
    ASSERT_GT(tls.Port(), 0);
    const std::string url = tls.Url("/hello", "https");

    LoadSave_HttpSettings().transfer.caFile = ca + "/ca.pem";
    const Seen* trusted = Await(int32_t(Num(Call("http_get", {Value(url.c_str())}))));
    ASSERT_NE(trusted, nullptr);
    EXPECT_EQ(trusted->values.at("result"), "hello world") << log.text;

    // The same URL is asked again without the test CA. The handshake now fails before any HTTP
    // response, hence http_status 0 with status -1.
    LoadSave_HttpSettings().transfer.caFile.clear();
    const Seen* untrusted = Await(int32_t(Num(Call("http_get", {Value(url.c_str())}))));
    ASSERT_NE(untrusted, nullptr);
    EXPECT_EQ(untrusted->Int("status"), -1);
    EXPECT_EQ(untrusted->Int("http_status"), 0);
    std::system(("rm -rf '" + ca + "'").c_str());
}

TEST_F(HttpClientTest, EveryReturnedIdIsItsOwnEventsWhileAnotherThreadPosts)
{
    std::atomic<bool> stop{false};
    // Makes maps and posts events from a second thread while the main thread makes requests and
    // pumps, so that ids and events are handed out in a mixed order.
    std::thread poster([&] {
        while (!stop.load()) {
            Async_PostMapEvent(DsMap_CreateWithPairs({{"posted", 1, nullptr}}), ASYNC_EVENT_NETWORKING);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<int32_t> ids;
    // These slow requests can take all eight workers, so the short ones that follow may have to
    // wait while passes already run.
    for (int i = 0; i < 8; ++i) ids.push_back(Get("/slow/16384"));
    for (int i = 0; i < 8; ++i) {
        // Each short request asks for a length of its own, so a result delivered under another
        // request's id would show.
        ids.push_back(Get("/bytes/" + std::to_string(100 + i)));
        Pass();
    }
    for (int32_t id : ids) EXPECT_NE(Await(id), nullptr) << id;
    stop = true;
    // Up to here the checks are EXPECT and not ASSERT: an early return would destroy a thread that
    // is still joinable, which ends the whole program.
    poster.join();
    // The short requests start at index 8, so ids[8] must have 100 bytes and ids[15] 107.
    for (size_t i = 8; i < ids.size(); ++i) EXPECT_EQ(ResultOf(ids[i])->values.at("result").size(), 100 + i - 8);
}

TEST(HttpUrlTest, TheOptionBuilderMakesUrlsCurlAccepts)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Port 443 turns http into https, whatever the case of the scheme. The port has to be read
    // from the host part and in full: the colon in user:pw, the longer 4430 and a ":443" in the
    // query must not count. Spaces, the control byte 7F and bytes above it are escaped one by one,
    // so the two bytes C3 A9 become %C3%A9.
    const Case kCases[] = {
        {"http://h:443/x", "https://h:443/x"},
        {"http://user:pw@h:443/", "https://user:pw@h:443/"},
        {"HTTP://h:443", "https://h:443"},
        {"http://h:4430/x", "http://h:4430/x"},
        {"http://h/x?port=:443", "http://h/x?port=:443"},
        {"https://h:443/x", "https://h:443/x"},
        {"http://h/a b\x7f\xc3\xa9", "http://h/a%20b%7F%C3%A9"},
    };
    for (const Case& c : kCases) EXPECT_EQ(http::EffectiveUrl(c.in), c.out) << c.in;
}

}  // namespace
