// A game written by the data writer runs its frames without a display and fetches from the
// local peer with http_get: its HTTP event sees the result map, which is gone a frame later.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>

#include "runner/Networking/LoadSave_Http.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/IO/HttpPeer.h"
#include "tests/Run/MainTestGame.h"

namespace maingame {
namespace {

class HttpGameTest : public MainGameTest {
protected:
    void SetUp() override
    {
        httpEvent = true;
        MainGameTest::SetUp();
    }
    void TearDown() override
    {
        g_HttpErrorLog = false;
        MainGameTest::TearDown();
    }
};

TEST_F(HttpGameTest, HttpGetGivesOneEventWhoseMapIsGoneTheNextFrame)
{
    httptest::Peer peer(dir);
    ASSERT_GT(peer.Port(), 0);
    const std::string url = peer.Url("/hello");
    double id = -2;
    int events = 0, eventFrame = -1, map = -1, headers = -1;
    bool goneNextFrame = false;
    std::map<std::string, std::string> seen, seenHeaders;
    const std::string path = WriteGame("game.win");
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "Create") id = CallByName(c, "http_get", {ksl::Value(url.c_str())}).real();
        if (event == "Http") {
            auto entries = httptest::MapEntries(async_load);
            if (entries["status"] == "1") return;
            seen = entries;
            ++events;
            eventFrame = g_game->frame;
            map = async_load;
            headers = std::stoi(seen["response_headers"]);
            seenHeaders = httptest::MapEntries(headers);
        }
        if (event != "Step") return;
        if (events > 0 && g_game->frame > eventFrame) {
            goneNextFrame = httptest::MapEntries(map).empty() && httptest::MapEntries(headers).empty();
            GameEnd(c);
        }
        // Frames do not wait: give the worker time to answer.
        usleep(1000);
        if (g_game->frame > 10000) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_GE(id, 0);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(seen["id"], std::to_string(int(id)));
    EXPECT_EQ(seen["url"], url);
    EXPECT_EQ(seen["result"], "hello world");
    EXPECT_EQ(seen["http_status"], "200");
    EXPECT_EQ(seen["status"], "0");
    EXPECT_EQ(seenHeaders["X-Twice"], "first");
    EXPECT_TRUE(goneNextFrame);
}

}  // namespace
}  // namespace maingame
