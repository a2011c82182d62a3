// Sprites added from a URL: the slot is there at once and the image arrives with event 60. The
// HTTP client is a fake that finishes requests with the bytes and status a test gives, except
// where the real client fetches from the local peer.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>

#include "runner/Networking/LoadSave_Http.h"
#include "runner/Sprite/Sprite_Download.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/IO/HttpPeer.h"
#include "tests/Sprite/SpriteRuntimeFixture.h"

namespace {

using spritetest::SpriteRuntimeTest;

// Follows an image download from sprite_add to its async event. FakeGet queues a request without
// any network and notes its id in g_pending, Finish completes the oldest of these, and
// Async_ProcessQueue delivers the outcome, which RecordEvent copies into g_events for the test to
// compare. A test therefore goes through the same order each time: call, Finish, process the
// queue, then look at the events and the sprite.
std::vector<int32_t> g_pending;
std::vector<std::map<std::string, std::string>> g_events;

int32_t FakeGet(const char* url, AsyncProcessRoutine process, AsyncCompletionRoutine release, void* user)
{
    // The queue takes ownership of the request here, so only the id is kept and the request is
    // looked up again when it is finished.
    const int32_t id = Async_StartRequest(std::make_unique<HTTP_REQ_CONTEXT>(url, 0, process, release, user), true);
    g_pending.push_back(id);
    return id;
}

// Finishes the oldest pending request with this body and status.
void Finish(const std::vector<uint8_t>& body, int32_t status)
{
    // At least one request must be pending, as front() on an empty vector is undefined. Taking the
    // front makes successive calls finish requests in the order they were started.
    HTTP_REQ_CONTEXT* r = Async_FindRequest(g_pending.front());
    g_pending.erase(g_pending.begin());
    // An empty body leaves the request's buffer fields as they were, which stands for an answer
    // without content.
    if (!body.empty()) {
        r->data = static_cast<uint8_t*>(MEM_ALLOC(body.size()));
        std::memcpy(r->data, body.data(), body.size());
        r->capacity = int32_t(body.size());
        r->received = uint32_t(body.size());
    }
    Async_CompleteRequest(r->id, status);
}

// Flattens the event into strings, with the event number under "#", so that a test can compare the
// whole map at once. The copy is needed because the test looks only after delivery is over.
// Numbers go through int, so 200.0 becomes "200", and without an async_load map just "#" is
// recorded.
void RecordEvent(int32_t number)
{
    std::map<std::string, std::string> event{{"#", std::to_string(number)}};
    CDS_Map* map = DsMap_Get(async_load);
    for (RValue* key = map ? map->FindFirst() : nullptr; key; key = map->FindNext(key)) {
        const RValue& v = map->Find(key)->value;
        event[RValue_GetStringOrEmpty(key)] =
            RValue_GetKind(&v) == KIND_STRING ? RValue_GetStringOrEmpty(&v) : std::to_string(int(v.val));
    }
    g_events.push_back(event);
}

class SpriteDownload : public SpriteRuntimeTest {
protected:
    void SetUp() override
    {
        SpriteRuntimeTest::SetUp();
        g_pending.clear();
        g_events.clear();
        LoadSave_SetHttpGetRequest(FakeGet);
        Async_SetDeliveryHook(RecordEvent);
    }
    void TearDown() override
    {
        // The queue is shut down first, while the hook and the fake getter are still installed and
        // the sprite table of the base fixture still stands.
        Async_Shutdown();
        Async_SetDeliveryHook(nullptr);
        LoadSave_SetHttpGetRequest(nullptr);
        SpriteRuntimeTest::TearDown();
    }
};

TEST_F(SpriteDownload, TheIndexComesAtOnceAndTheImageWithEventSixty)
{
    const char* url = "http://example.test/a.png";
    const int32_t s = int32_t(Call("sprite_add", {url, 2, false, false, 1, 0}).real());
    ASSERT_GE(s, 0);
    EXPECT_EQ(Call("sprite_exists", {s}).real(), 1);
    EXPECT_EQ(Call("sprite_get_number", {s}).real(), 0);
    Async_ProcessQueue();
    EXPECT_TRUE(g_events.empty()) << "nothing before the request finishes";

    // A 4 x 1 strip for two frames, so the width read back below is 4 / 2 = 2.
    Finish(pngtest::EncodeTexels(4, 1, std::vector<uint32_t>(4, 0xFF0000FFu)), 200);
    Async_ProcessQueue();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0], (std::map<std::string, std::string>{
                               {"#", "60"}, {"filename", url}, {"id", std::to_string(s)}, {"http_status", "200"},
                               {"status", "0"}}));
    EXPECT_EQ(Call("sprite_get_number", {s}).real(), 2);
    EXPECT_EQ(Call("sprite_get_width", {s}).real(), 2);
    EXPECT_EQ(Call("sprite_get_xoffset", {s}).real(), 1);
    EXPECT_STREQ(Call("sprite_get_name", {s}).text(), ("__newsprite" + std::to_string(s)).c_str());
}

// A caller that starts the download itself gets the empty slot and the record that fills it.
TEST_F(SpriteDownload, ASlotMadeForAnAsynchronousImageIsFilledByItsRequest)
{
    int32_t index = -1;
    // The origin 1, 0 and the frame count 2 are given here and held in the record until the image
    // comes; the checks at the end find them on the sprite.
    SpriteImageRequest* r = Sprite_CreateAsync(&index, 1, 0, 2, SPRITE_REQUEST_SMOOTH);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->index, index);
    EXPECT_EQ(Call("sprite_exists", {index}).real(), 1);
    EXPECT_EQ(Call("sprite_get_number", {index}).real(), 0);
    // The record belongs to the request once it is passed as user data, and this routine deletes
    // it. Having no capture, the lambda converts to the plain function pointer that the call
    // takes.
    auto release = [](HTTP_REQ_CONTEXT* q) { delete static_cast<SpriteImageRequest*>(q->userData); };
    ASSERT_GE(LoadSave_HttpGetRequest("http://example.test/b.png", Sprite_OnImageLoaded, release, r), 0);

    Finish(pngtest::EncodeTexels(4, 1, std::vector<uint32_t>(4, 0xFF0000FFu)), 200);
    Async_ProcessQueue();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0]["id"], std::to_string(index));
    EXPECT_EQ(Call("sprite_get_number", {index}).real(), 2);
    EXPECT_EQ(Call("sprite_get_xoffset", {index}).real(), 1);
}

TEST_F(SpriteDownload, AFailedOrUndecodableDownloadStillFiresAndLeavesTheSpriteEmpty)
{
    struct Case {
        std::vector<uint8_t> body;
        int32_t status;
        const char* statusField;
        bool decodeLogged;
    };
    // The status field and the decoding are separate matters. Bytes that are no image still report
    // "0" when they came with 200, and so does the 500 that has a body, yet its valid PNG is not
    // decoded and logs no decode failure. Only the empty 404 reports "-1".
    const Case cases[] = {
        {{'<', 'h', 't', 'm', 'l', '>'}, 200, "0", true},
        {{0x89, 'P', 'N', 'G', 0, 0}, 200, "0", true},
        {{}, 404, "-1", false},
        {pngtest::EncodeTexels(1, 1, {0xFF0000FFu}), 500, "0", false},
    };
    for (const Case& c : cases) {
        g_events.clear();
        log.text.clear();
        const int32_t s = int32_t(Call("sprite_add", {"https://example.test/x", 1, false, false, 0, 0}).real());
        Finish(c.body, c.status);
        Async_ProcessQueue();
        ASSERT_EQ(g_events.size(), 1u) << c.status;
        EXPECT_EQ(g_events[0]["status"], c.statusField) << c.status;
        EXPECT_EQ(g_events[0]["http_status"], std::to_string(c.status));
        EXPECT_EQ(log.text.find("Failed to decode data in Sprite_Add https://example.test/x\n") != std::string::npos,
                  c.decodeLogged)
            << c.status << " " << log.text;
        EXPECT_EQ(Call("sprite_get_number", {s}).real(), 0) << c.status;
        // An empty slot has width 1 although it has no frames, so the frame count is what tells
        // that no image arrived.
        EXPECT_EQ(Call("sprite_get_width", {s}).real(), 1) << c.status;
    }
}

TEST_F(SpriteDownload, ADeletedSlotOrNoClientLeavesNothingBehind)
{
    const int32_t s = int32_t(Call("sprite_add", {"http://example.test/a.png", 1, false, false, 0, 0}).real());
    Call("sprite_delete", {s});
    Finish(pngtest::EncodeTexels(1, 1, {0xFF0000FFu}), 200);
    Async_ProcessQueue();
    // The event is delivered even though its sprite was deleted in the meantime.
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(Call("sprite_exists", {s}).real(), 0) << "the download does not bring the slot back";

    // Replacing from a URL answers 0 at once.
    const int32_t r = int32_t(Call("sprite_add", {"http://example.test/b.png", 1, false, false, 0, 0}).real());
    Finish(pngtest::EncodeTexels(1, 1, {0xFF0000FFu}), 200);
    EXPECT_EQ(Call("sprite_replace", {r, "http://example.test/c.png", 1, false, false, 0, 0}).real(), 0);
    // Finish had emptied g_pending, so the one id counted here is the request that sprite_replace
    // started despite answering 0.
    EXPECT_EQ(g_pending.size(), 1u);

    LoadSave_SetHttpGetRequest(nullptr);
    const int32_t orphan = int32_t(Call("sprite_add", {"http://127.0.0.1:1/d.png", 1, false, false, 0, 0}).real());
    EXPECT_EQ(Call("sprite_exists", {orphan}).real(), 1);
}

TEST_F(SpriteDownload, TheHttpClientFetchesTheImageFromThePeer)
{
    // Undoes the fake set in SetUp, so that the request goes out through the real client.
    LoadSave_SetHttpGetRequest(nullptr);
    const std::string folder = httptest::MakeTempDir();
    const std::vector<uint8_t> png = pngtest::EncodeTexels(6, 3, std::vector<uint32_t>(18, 0xFF00FF00u));
    std::ofstream(folder + "/a.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                              std::streamsize(png.size()));
    httptest::Peer peer(folder);
    ASSERT_GT(peer.Port(), 0);
    const std::string url = peer.Url("/file/a.png");
    const int32_t s = int32_t(Call("sprite_add", {url.c_str(), 1, false, false, 0, 0}).real());
    // Progress events (62, status 1) may come first while the body arrives.
    auto done = [] { return !g_events.empty() && g_events.back()["#"] == "60"; };
    // The body arrives in its own time, so the queue is polled with a limit: 5000 rounds of 2 ms
    // are about ten seconds.
    for (int i = 0; i < 5000 && !done(); ++i) {
        Async_ProcessQueue();
        usleep(2000);
    }
    ASSERT_TRUE(done()) << log.text;
    // Looks at every event but the last. Writing i + 1 < size() avoids the wrap of size() - 1 on
    // an empty vector.
    for (size_t i = 0; i + 1 < g_events.size(); ++i) {
        EXPECT_EQ(g_events[i]["#"], "62");
        EXPECT_EQ(g_events[i]["status"], "1");
    }
    EXPECT_EQ(g_events.back(), (std::map<std::string, std::string>{
                               {"#", "60"}, {"filename", url}, {"id", std::to_string(s)}, {"http_status", "200"},
                               {"status", "0"}}));
    EXPECT_EQ(Call("sprite_get_width", {s}).real(), 6);
    EXPECT_EQ(Call("sprite_get_height", {s}).real(), 3);

    // A transfer that breaks off is a failed download: nothing of it is decoded.
    g_events.clear();
    // Both records start afresh for the second transfer: a 60 left in g_events would make done()
    // true at once, and the log is searched below for a decode message.
    log.text.clear();
    const std::string cut = peer.Url("/truncated");
    const int32_t t = int32_t(Call("sprite_add", {cut.c_str(), 1, false, false, 0, 0}).real());
    for (int i = 0; i < 5000 && !done(); ++i) {
        Async_ProcessQueue();
        usleep(2000);
    }
    ASSERT_TRUE(done()) << log.text;
    // The peer did answer with 200, so only the status field shows that the body was cut short.
    EXPECT_EQ(g_events.back()["status"], "-1");
    EXPECT_EQ(g_events.back()["http_status"], "200");
    EXPECT_EQ(log.text.find("Failed to decode"), std::string::npos) << log.text;
    EXPECT_EQ(Call("sprite_get_number", {t}).real(), 0);
    std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace
