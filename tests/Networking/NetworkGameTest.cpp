// A game built by the data writer talks to itself over 127.0.0.1 through the network built-ins:
// its Create event makes a server and connects a client, and its networking event sees the
// connection, the connect result and a packet, as a script would in async_load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Network.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Networking/Network_Table.h"
#include "runner/Networking/Socket_Layer.h"
#include "runner/Support/Support_Buffer.h"
#include "tests/Networking/SocketTestSupport.h"
#include "tests/Room/RoomTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"

using namespace datawriter;
using namespace roomtest;

namespace {

// The object in the test ties these codes to its Create and networking events. The hook receives
// the code of the running event and chooses its branch by it.
constexpr int32_t kCreate = 1;
constexpr int32_t kNetworking = 2;

// Takes the address of args[0] without a check, so it needs at least one argument.
double CallReal(const char* name, std::vector<Value> args)
{
    Value result;
    CallBuiltinByName(name, &result.v, nullptr, nullptr, static_cast<int>(args.size()), &args[0].v);
    return RValue_ToReal(&result.v);
}

Value Num(double x) { return Value(RValue_Real(x)); }

class NetworkGameTest : public RoomGame {
protected:
    void SetUp() override
    {
        RoomGame::SetUp();
        Function_Clear();
        Network_Register();
        // Kept so that TearDown can put the flag back and a change made by one test does not reach
        // the next.
        m_async = g_network_async_connect;
    }
    void TearDown() override
    {
        Network_Shutdown();
        Async_Shutdown();
        Function_Clear();
        ArgScratch_Reset();
        g_network_async_connect = m_async;
        RoomGame::TearDown();
    }

private:
    bool m_async = false;
};

TEST_F(NetworkGameTest, TheNetworkingEventSeesConnectionResultAndPacket)
{
    GameDesc g;
    g.header.roomOrder = {0};
    g.objects = {Obj("net", {{0, 0, kCreate}, {7, 68, kNetworking}})};
    RoomDesc room;
    room.name = "rm";
    room.instances = {At(0, 100001)};
    g.rooms = {room};
    ASSERT_TRUE(Load(g)) << log.text;

    const uint16_t port = sockettest::FreePort();
    // Statics can be used in the hook without being captured. They also keep their values if the
    // test runs again in the same process, which is why s_seen is cleared.
    static double s_server, s_client;
    static std::vector<std::string> s_seen;
    s_seen.clear();
    g_hook = [port](CInstance*, int32_t code) {
        if (code == kCreate) {
            s_server = CallReal("network_create_server", {Num(0), Num(port), Num(4)});
            CallReal("network_set_config", {Num(1), Num(1)});
            s_client = CallReal("network_create_socket", {Num(0)});
            // The 0 here does not yet tell whether the connection was made. That comes later as an
            // event of type 4 with its "succeeded" entry.
            EXPECT_EQ(0, CallReal("network_connect", {Num(s_client), Value("127.0.0.1"), Num(port)}));
            return;
        }
        // Create has returned above, so async_load is read only while a networking event is being
        // delivered.
        const int type = sockettest::MapInt(async_load, "type");
        std::string seen = "type " + std::to_string(type);
        if (type == 4) seen += " succeeded " + std::to_string(sockettest::MapInt(async_load, "succeeded"));
        if (type == 1) {
            // The server's side answers its new client with a packet.
            const double socket = sockettest::MapInt(async_load, "socket");
            const int32_t buffer = Buffer_Create(5, BUFFER_FIXED, 1);
            std::memcpy(Buffer_Get(buffer)->Data(), "hello", 5);
            // 17 is the 12-byte packet header plus the 5 bytes of "hello".
            EXPECT_EQ(17, CallReal("network_send_packet", {Num(socket), Num(buffer), Num(5)}));
        }
        if (type == 3) {
            IBuffer* b = Buffer_Get(sockettest::MapInt(async_load, "buffer"));
            // The bytes in the buffer have no terminator, so the length is given. The comparison
            // turns into 1 or 0, so "on 1" means that the packet arrived on the client's socket
            // and not on the server's side.
            seen += " " + std::string(reinterpret_cast<const char*>(b->Data()), 5) + " on " +
                    std::to_string(sockettest::MapInt(async_load, "id") == s_client);
        }
        s_seen.push_back(seen);
    };
    Run_GameStart();
    ASSERT_GE(s_server, 0);
    // The frames' network and asynchronous-event steps.
    for (int i = 0; i < 2000 && s_seen.size() < 3; ++i) {
        Network_Update();
        Async_ProcessQueue();
    }
    // The test does not depend on whether the server's connection or the client's result is
    // delivered first, so the texts are sorted before they are compared.
    std::sort(s_seen.begin(), s_seen.end());
    EXPECT_EQ((std::vector<std::string>{"type 1", "type 3 hello on 1", "type 4 succeeded 1"}), s_seen) << log.text;
}

}  // namespace
