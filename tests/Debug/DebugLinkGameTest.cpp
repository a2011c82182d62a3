// A debugger driving a writer-built game that runs as a child process: the test is the
// debugger, on a thread of its own, while the child runs the frame loop with "-debugserver".
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "platform/dialogs/Dialogs.h"
#include "platform/window/WindowTesting.h"
#include "runner/Debug/Debug_Link.h"
#include "runner/Debug/Debug_LinkState.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Object/Instance.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/Debug/DebugClient.h"
#include "tests/Run/MainTestGame.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/TestSupport/SpriteShapes.h"
#include "tools/assembler/Assembler.h"
#include "tools/datawriter/DebugFileWriter.h"

namespace maingame {
namespace {

using debugtest::Args;
using debugtest::Client;
using debugtest::Reply;

constexpr uint32_t kFrameData = 1, kGameData = 2, kPause = 3, kResume = 4, kInstances = 7, kState = 11, kDataStructures = 13,
                   kRestart = 14, kSelected = 15, kQuit = 20, kDebugInfo = 21;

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

// A watch run with no bytecode frame current runs as the link's own instance, which the
// collector frees at shutdown after the object table: the sanitizer build checks that it no
// longer points into that table.
TEST_F(DebugLinkGameTest, AWatchOutsideBytecodeAndThenShutdown)
{
    datawriter::CodeChunksDesc desc;
    assembler::AssembleOptions options;
    options.bytecodeVersion = 17;
    options.name = "watch";
    assembler::AssembleError error;
    ASSERT_GE(assembler::Assemble("pushi.e 7\nconv.i.v\nret.v\n", options, desc, &error), 0) << error.Text();
    const std::vector<uint32_t> code = desc.code.back().words;
    const std::string path = WriteGame("game.win", "DebugTest", 2);
    double value = 0;
    bool ran = false;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step" || g_game->frame != 2) return;
        // The run owns the words.
        auto* words = static_cast<uint32_t*>(MEM_ALLOC(code.size() * 4 + 4));
        std::memcpy(words, code.data(), code.size() * 4);
        RValue out = RValue_Undefined();
        ran = Debug_RunWatchCode("watch", words, int32_t(code.size() * 4), &out);
        value = RValue_ToReal(&out);
        RValue_Free(&out);
        GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(7.0, value);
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

// A left press on an instance while the game is paused selects it; the debugger reads it back.
TEST_F(DebugLinkGameTest, APressWhilePausedSelectsTheInstance)
{
    const std::string pressFile = dir + "/press";
    EndWhenTheDebuggerLeaves([pressFile](ksl::Frame& c) {
        static bool shaped = false;
        CInstance* self = c.selfInstance();
        // The step moves x by hand: the box must follow.
        self->instanceFlags |= INSTANCE_BBOX_DIRTY;
        if (shaped) return;
        shaped = true;
        self->spriteIndex = Sprite_Install(Sprite_Square(32));
        // Window events belong to the main thread: the pump's idle hook presses on ctrl once
        // the debugger has left the file that asks for it.
        window::testing::SetHeadlessIdleHook([pressFile] {
            static bool pressed = false;
            if (pressed || access(pressFile.c_str(), F_OK) != 0) return;
            pressed = true;
            const CInstance* ctrl = Instance_FindById(kCtrlId);
            const int x = int(ctrl->x) + 8, y = int(ctrl->y) + 8;
            Inject(window::EventType::MouseMove, 0, x, y);
            Inject(window::EventType::MouseDown, 0, x, y);
        });
    });
    const uint16_t port = sockettest::FreePort();
    uint32_t before = 0, after = 0;
    bool paused = false;
    const ChildResult child = RunGame(port, [&](Client& client) {
        for (int i = 0; i < 100 && InstanceX(client, kCtrlId) < 5; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        client.Send(debugtest::Request(kPause));
        for (int i = 0; i < 100 && !paused; ++i) {
            paused = client.Ask(kState, Args().S32(0)).U32() == 1;
            if (!paused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        before = client.Ask(kSelected).U32();
        std::ofstream(pressFile) << "press\n";
        for (int i = 0; i < 200 && (after = client.Ask(kSelected).U32()) != uint32_t(kCtrlId); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    EXPECT_TRUE(child.exited) << child.out << child.err;
    EXPECT_EQ(0, child.exitCode) << child.out << child.err;
    EXPECT_TRUE(paused);
    EXPECT_EQ(0xFFFFFFFFu, before);
    EXPECT_EQ(uint32_t(kCtrlId), after);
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


// The game's structure as the debugger learns it: every part under its tag, with the counts of
// the file, names from the side file's instance table and none for code that is missing.
TEST_F(DebugLinkGameTest, GameDataListsTheGameUnderItsTags)
{
    EndWhenTheDebuggerLeaves();
    globalInitIsRoomCreationCode = true;
    const int32_t moment = CodeIndex("ksl_MomentCode"), init = CodeIndex("ksl_GlobalInitCode");
    adjustRooms = [moment](std::vector<datawriter::RoomDesc>& rooms) { rooms[0].instances[0].creationCode = moment; };
    extraChunks = [moment](datawriter::DataWriter& w) {
        datawriter::WriteScpt(w, {{"scr_moment", uint32_t(moment)}, {"scr_none", 99999}});
        datawriter::WriteTmln(w, {{"tl_a", {{5, moment}, {10, moment}}}, {"tl_b", {{3, -1}}}});
    };
    const std::vector<uint8_t> side = datawriter::WriteDebugFile({}, {{kCtrlId, "the_ctrl"}});
    std::ofstream(dir + "/game.qbdebug", std::ios::binary)
        .write(reinterpret_cast<const char*>(side.data()), std::streamsize(side.size()));
    const uint16_t port = sockettest::FreePort();
    std::string bytes;
    const ChildResult child = RunGame(port, [&](Client& client) { bytes = client.Ask(kGameData).Bytes(); });
    EXPECT_TRUE(child.exited) << child.out << child.err;
    const std::string out = child.out + child.err;

    Reply r(bytes);
    r.Skip(12);
    EXPECT_EQ(0x5645525Fu, r.U32());
    EXPECT_EQ(16u, r.U32());
    EXPECT_EQ(0u, r.U32());

    EXPECT_EQ(0x434F4445u, r.U32());
    const uint32_t codes = r.U32();
    std::map<std::string, uint32_t> codeIndex;
    for (uint32_t i = 0; i < codes; ++i) {
        const uint32_t index = r.U32();
        codeIndex[r.String()] = index;
    }
    EXPECT_EQ(uint32_t(CodeIndex(kCtrl, "Step")), codeIndex["ksl_Object_ctrl_Step_0"]);
    EXPECT_NE(std::string::npos, out.find(std::to_string(codes) + " code buffers added (")) << out;

    EXPECT_EQ(0x4F424A5Fu, r.U32());
    // The file's objects, then the one the engine adds for itself.
    const uint32_t objects = r.U32();
    EXPECT_EQ(uint32_t(kObjectCount + 1), objects);
    for (uint32_t i = 0; i < objects; ++i) {
        const auto o = int32_t(r.U32());
        const uint32_t flags = r.U32();
        r.Skip(4 * 4);
        const std::string name = r.String();
        std::vector<std::pair<uint32_t, std::string>> steps;
        size_t handlers = 0;
        for (uint32_t type = 0; type < 15; ++type) {
            const uint32_t n = r.U32();
            for (uint32_t k = 0; k < n; ++k, ++handlers) {
                const uint32_t number = r.U32();
                const uint32_t index = r.U32();
                EXPECT_EQ(0u, r.U64());  // compiled code has no bytecode
                const std::string code = r.String();
                EXPECT_EQ(codeIndex[code], index) << code;
                if (type == 3) steps.emplace_back(number, code);
            }
        }
        if (o >= kObjectCount) continue;
        SCOPED_TRACE(ObjectName(o));
        EXPECT_EQ(uint32_t(i), uint32_t(o));
        EXPECT_EQ(o == kCtrl, (flags & 4) != 0);
        EXPECT_EQ(std::string("obj_") + ObjectName(o), name);
        // The fixture leaves out the events it is not asked for.
        const std::set<std::string> absent = {"SystemEvent", "Broadcast", "AudioRecording", "AudioPlayback",
                                              "AudioGroupLoad", "Http", "GlobalTap"};
        size_t expected = 0;
        for (const EventSpec& e : maingame::Events()) expected += e.object == o && !absent.count(e.label);
        EXPECT_EQ(expected, handlers);
        if (o == kCtrl) {
            EXPECT_EQ(steps, (std::vector<std::pair<uint32_t, std::string>>{{0, "ksl_Object_ctrl_Step_0"},
                                                                            {1, "ksl_Object_ctrl_BeginStep_0"},
                                                                            {2, "ksl_Object_ctrl_EndStep_0"}}));
        }
    }

    EXPECT_EQ(0x53435254u, r.U32());
    ASSERT_EQ(2u, r.U32());
    EXPECT_EQ(uint32_t(moment), r.U32());
    EXPECT_EQ(0u, r.U64());
    EXPECT_EQ(0u, r.U64());
    EXPECT_EQ("scr_moment", r.String());
    EXPECT_EQ(0xFFFFFFFFu, r.U32());
    EXPECT_EQ("scr_none", r.String());

    EXPECT_EQ(0x46554E43u, r.U32());
    const uint32_t functions = r.U32();
    EXPECT_GT(functions, 100u);
    std::set<std::string> functionNames;
    for (uint32_t i = 0; i < functions; ++i) functionNames.insert(r.String());
    EXPECT_TRUE(functionNames.count("show_debug_message"));
    const uint32_t variables = r.U32();
    for (uint32_t i = 0; i < variables; ++i) {
        EXPECT_GE(r.S32(), 100000);
        EXPECT_FALSE(r.String().empty());
    }

    EXPECT_EQ(0x43434F44u, r.U32());
    ASSERT_EQ(2u, r.U32());
    EXPECT_EQ("rm_first", r.String());
    EXPECT_EQ(uint32_t(init), r.U32());
    EXPECT_EQ(0u, r.U64());
    ASSERT_EQ(1u, r.U32());
    EXPECT_EQ(uint32_t(moment), r.U32());
    EXPECT_EQ(0u, r.U64());
    EXPECT_EQ("the_ctrl", r.String());
    EXPECT_EQ(uint32_t(kCtrlId), r.U32());
    EXPECT_EQ("rm_second", r.String());
    EXPECT_EQ(0xFFFFFFFFu, r.U32());
    EXPECT_EQ(0u, r.U32());

    EXPECT_EQ(0x544D4C4Eu, r.U32());
    ASSERT_EQ(2u, r.U32());
    EXPECT_EQ("tl_a", r.String());
    ASSERT_EQ(2u, r.U32());
    for (uint32_t step : {5u, 10u}) {
        EXPECT_EQ(step, r.U32());
        EXPECT_EQ(uint32_t(moment), r.U32());
        EXPECT_EQ(0u, r.U64());
    }
    EXPECT_EQ("tl_b", r.String());
    ASSERT_EQ(1u, r.U32());
    EXPECT_EQ(3u, r.U32());
    EXPECT_EQ(0xFFFFFFFFu, r.U32());
    EXPECT_EQ(0u, r.U64());
    EXPECT_EQ(0u, r.Left());
}

}  // namespace
}  // namespace maingame
