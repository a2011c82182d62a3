// A debugger driving a writer-built game that runs as a child process: the test is the
// debugger, on a thread of its own, while the child runs the frame loop with "-debugserver".
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <chrono>
#include <set>
#include <thread>

#include "platform/dialogs/Dialogs.h"
#include "runner/Debug/Debug_Link.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Object/Instance.h"
#include "tests/Debug/DebugClient.h"
#include "tests/Run/MainTestGame.h"
#include "tests/TestSupport/ChildProcess.h"

namespace maingame {
namespace {

using debugtest::Args;
using debugtest::Client;
using debugtest::Reply;

constexpr uint32_t kFrameData = 1, kPause = 3, kResume = 4, kInstances = 7, kState = 11, kDataStructures = 13,
                   kRestart = 14, kQuit = 20, kDebugInfo = 21;

// Waits until the child listens, then logs in.
std::unique_ptr<Client> ConnectToChild(uint16_t port)
{
    // The server takes one debugger: the first connection that goes through is the one.
    for (int i = 0; i < 600; ++i) {
        sockettest::Peer peer(socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in a = sockettest::Loopback(port);
        if (connect(peer.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            auto client = std::make_unique<Client>(std::move(peer), nullptr);
            client->LogIn();
            return client;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the child never listened";
    return nullptr;
}

// The x of an instance as the instance record gives it (the record's third field).
float InstanceX(Client& client, uint32_t id)
{
    Reply r = client.Ask(kInstances, Args().U32(1).U32(id));
    r.U32();
    r.U32();
    if (r.U32() != 1) return -1.0f;
    r.U32();
    r.U32();
    return r.F32();
}

// The events of one frame-data reply (the game is of the newer format).
std::vector<std::pair<uint16_t, std::string>> Events(Client& client)
{
    Reply r = client.Ask(kFrameData, Args().U32(0).S32(2));
    r.U32();
    r.U32();
    const uint32_t k = r.U32();
    r.Skip(size_t(k) * 4 + 4 + 4 + 8);
    std::vector<std::pair<uint16_t, std::string>> events;
    const uint16_t n = r.U16();
    for (uint16_t i = 0; i < n; ++i) {
        const uint16_t kind = r.U16();
        events.emplace_back(kind, r.String());
    }
    return events;
}

class DebugLinkGameTest : public MainGameTest {
protected:
    // ctrl's Step moves it right one pixel per step and ends the game once a debugger has come
    // and gone (or after a long while, so that a fault cannot hang the tests).
    void EndWhenTheDebuggerLeaves(std::function<void(ksl::Frame&)> step = {})
    {
        game->hook = [step](ksl::Frame& c, const std::string& object, const std::string& event) {
            if (object != "ctrl" || event != "Step") return;
            static bool seen = false;
            c.selfInstance()->x += 1.0f;
            if (step) step(c);
            if (Debug_IsConnected()) seen = true;
            if ((seen && !Debug_IsConnected()) || g_game->frame > 100000) GameEnd(c);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        };
    }
    ChildResult RunGame(uint16_t port, const std::function<void(Client&)>& debugger)
    {
        const std::string path = WriteGame("game.win", "DebugTest", 2);
        // The debugger's thread starts only once the child is forked.
        StartedChild started = StartInChild([&] {
            alarm(60);
            Run({"-game", path, "-debugserver", std::to_string(port)});
        });
        std::thread client([&] {
            std::unique_ptr<Client> c = ConnectToChild(port);
            if (c) debugger(*c);
        });
        const ChildResult child = started.Wait();
        client.join();
        return child;
    }
};

TEST_F(DebugLinkGameTest, PauseResumeRestartEventsAndQuit)
{
    EndWhenTheDebuggerLeaves([](ksl::Frame& c) {
        if (g_game->frame == 3) CallByName(c, "show_debug_message", {ksl::Value("hello debugger")});
        if (g_game->frame == 4) RoomGoto(c, 1);
    });
    const uint16_t port = sockettest::FreePort();
    float before = 0, pausedA = 0, pausedB = 0, after = 0;
    std::set<std::pair<uint16_t, std::string>> seen;
    const ChildResult child = RunGame(port, [&](Client& client) {
        for (int i = 0; i < 100 && InstanceX(client, kCtrlId) < 10; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        before = InstanceX(client, kCtrlId);
        client.Send(debugtest::Request(kPause));
        // The link answers while no step runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pausedA = InstanceX(client, kCtrlId);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pausedB = InstanceX(client, kCtrlId);
        client.Send(debugtest::Request(kResume));
        for (int i = 0; i < 100 && (after = InstanceX(client, kCtrlId)) <= pausedB; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        client.Send(debugtest::Request(kRestart));
        for (int i = 0; i < 100 && !seen.count({2, "Game restarted"}); ++i) {
            for (auto& e : Events(client)) seen.insert(e);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        client.Send(debugtest::Request(kQuit));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    EXPECT_TRUE(child.exited) << child.out << child.err;
    EXPECT_EQ(0, child.exitCode) << child.out << child.err;
    EXPECT_GE(before, 10.0f);
    EXPECT_GE(pausedA, before);
    EXPECT_EQ(pausedA, pausedB);
    EXPECT_GT(after, pausedB);
    EXPECT_TRUE(seen.count({1, "hello debugger"}));
    EXPECT_TRUE(seen.count({2, "Room switch from rm_first to rm_second"}));
    EXPECT_TRUE(seen.count({2, "Game restarted"}));
    const std::string out = child.out + child.err;
    EXPECT_NE(std::string::npos, out.find("Debugger connected\n")) << out;
    EXPECT_EQ(std::string::npos, out.find("DebuggerDestroyIPSocket"));
    EXPECT_NE(std::string::npos, out.find("Got Debugger quit command\n"));
    EXPECT_NE(std::string::npos, out.find("Debugger disconnected\n"));
    EXPECT_NE(std::string::npos, out.find("Killing debug server\n"));
}

// A modal dialog holds the main thread: the "Debugger Thread" answers until it closes. An
// uncaught runtime error then waits for the debugger instead of showing its dialog.
TEST_F(DebugLinkGameTest, ServiceThreadDuringADialogAndThePendingError)
{
    std::atomic<int> phase{0};
    EndWhenTheDebuggerLeaves([&phase](ksl::Frame& c) {
        if (!Debug_IsConnected() || phase.load() != 0) return;
        phase = 1;
        CallByName(c, "show_question", {ksl::Value("hold")});
        CallByName(c, "show_error", {ksl::Value("broken on purpose"), ksl::Value(0.0)});
    });
    // The question dialog stays open a while; the child prints every dialog it shows.
    dialogs::SetResponder([](const dialogs::Request& r) {
        std::printf("dialog shown: %s\n", r.prompt.c_str());
        if (r.prompt == "hold") std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return dialogs::Answer{};
    });
    const uint16_t port = sockettest::FreePort();
    bool answeredDuringDialog = false;
    std::string errorText, errorAgain;
    const ChildResult child = RunGame(port, [&](Client& client) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        Reply r = client.Ask(kFrameData, Args().U32(99).S32(2));
        r.U32();
        answeredDuringDialog = r.U32() == 99;
        // The error: the game pauses, the state carries the error once.
        for (int i = 0; i < 200 && errorText.empty(); ++i) {
            Reply s = client.Ask(kState, Args().S32(0));
            if (s.U32() == 1) {
                s.U32();
                s.U64();
                const uint64_t frame = s.U64();
                if (frame != ~uint64_t{0}) break;
                s.U32();
                s.String();
                s.Skip(24);
                s.U32();
                s.U32();
                s.U32();
                s.U32();
                errorText = s.String();
                Reply again = client.Ask(kState, Args().S32(0));
                again.Skip(4 + 4 + 8 + 8 + 4);
                again.String();
                again.Skip(24 + 4 + 4 + 8);
                errorAgain = again.String();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        client.Send(debugtest::Request(kResume));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    dialogs::SetResponder(nullptr);
    // The uncaught error still ends the game once the debugger lets it go on.
    EXPECT_TRUE(child.exited) << child.out << child.err;
    EXPECT_EQ(1, child.exitCode);
    EXPECT_TRUE(answeredDuringDialog);
    EXPECT_EQ(0u, errorText.find("\r\n___________________________________________\r\n")) << errorText;
    EXPECT_NE(std::string::npos, errorText.find("broken on purpose"));
    EXPECT_EQ("", errorAgain);
    EXPECT_NE(std::string::npos, child.out.find("dialog shown: hold\n")) << child.out;
    EXPECT_EQ(std::string::npos, child.out.find("dialog shown: \r\n___")) << child.out;
}

// The main thread holds the data-structure lock through an asynchronous event; a dialog there
// leaves the map requests of the "Debugger Thread" to answer as missing instead of waiting.
TEST_F(DebugLinkGameTest, MapRequestsDuringADialogInAnAsynchronousEvent)
{
    httpEvent = true;
    EndWhenTheDebuggerLeaves([](ksl::Frame& c) {
        static bool posted = false;
        if (!Debug_IsConnected() || posted) return;
        posted = true;
        CallByName(c, "ds_map_create", {});
        Async_PostMapEvent(int32_t(CallByName(c, "ds_map_create", {}).real()), 62);
    });
    const Hook step = game->hook;
    game->hook = [step](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object == "ctrl" && event == "Http") CallByName(c, "show_question", {ksl::Value("hold")});
        step(c, object, event);
    };
    dialogs::SetResponder([](const dialogs::Request& r) {
        std::printf("dialog shown: %s\n", r.prompt.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return dialogs::Answer{};
    });
    const uint16_t port = sockettest::FreePort();
    uint32_t during = 0, after = 0;
    // Map 0, which the game made first: its size, or 0xFFFFFFFF when answered as missing.
    auto firstMap = [](Client& client) {
        Reply r = client.Ask(kDataStructures, Args().U32(1).U32(1).U32(0).S32(0));
        r.Skip(16);
        return r.U32();
    };
    const ChildResult child = RunGame(port, [&](Client& client) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        during = firstMap(client);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        after = firstMap(client);
    });
    dialogs::SetResponder(nullptr);
    EXPECT_TRUE(child.exited) << child.out << child.err;
    EXPECT_EQ(0, child.exitCode);
    EXPECT_NE(std::string::npos, child.out.find("dialog shown: hold\n")) << child.out;
    EXPECT_EQ(0xFFFFFFFFu, during);
    EXPECT_NE(0xFFFFFFFFu, after);
}

// The side file beside the game goes out whole after the reply's head, which has no command word.
TEST_F(DebugLinkGameTest, DebugInformationSendsTheSideFile)
{
    EndWhenTheDebuggerLeaves();
    datawriter::DataWriter w;
    w.BeginChunk("DBGI");
    w.Word(1);
    w.Word(0);
    w.Word(1);
    w.Word(0);
    w.EndChunk();
    const std::vector<uint8_t> side = w.Finish();
    std::ofstream(dir + "/game.qbdebug", std::ios::binary)
        .write(reinterpret_cast<const char*>(side.data()), std::streamsize(side.size()));
    const uint16_t port = sockettest::FreePort();
    std::string got;
    const ChildResult child = RunGame(port, [&](Client& client) {
        client.Send(debugtest::Request(kDebugInfo));
        got = client.Next().Bytes();
    });
    EXPECT_TRUE(child.exited) << child.out << child.err;
    ASSERT_EQ(8 + side.size(), got.size());
    EXPECT_EQ(std::string(side.begin(), side.end()), got.substr(8));
    EXPECT_NE(std::string::npos, (child.out + child.err).find("Debug_SendQBDebug: packet size " +
                                                              std::to_string(got.size()) + "\n"));
}

}  // namespace
}  // namespace maingame
