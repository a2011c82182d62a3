// The 17 network built-ins: their runtime errors, their refusals of indices and sizes that name
// nothing, and each end to end against in-test peers on 127.0.0.1.
#include "tests/Networking/NetworkBuiltinsTest.h"

using namespace sockettest;

namespace {

struct ErrorCase {
    const char* name;
    std::vector<double> args;
    const char* text;
};

TEST_F(NetworkBuiltinsTest, ArgumentErrorsRaiseTheirTextsExactly)
{
    const double port = FreePort();
    const double server = Real("network_create_server", {Num(1), Num(port), Num(4)});
    const double socket = Real("network_create_socket", {Num(1)});
    ASSERT_GE(server, 0);
    ASSERT_GE(socket, 0);
    const ErrorCase cases[] = {
        {"network_create_socket", {2}, "Error: Bluetooth not yet implemented"},
        {"network_create_server", {2, port, 4}, "Error: Bluetooth not yet implemented"},
        {"network_create_server", {7, port, 4}, "Error: WSS not yet implemented"},
        {"network_create_server", {0, port, 1015}, "Maximum number of clients for server must be less than 1014 on this platform"},
        {"network_create_server", {0, port, 0}, "Maximum number of clients for server cannot be less than 1"},
        {"network_connect", {socket, port}, "Illegal argument count"},
        {"network_connect", {-1, 0, port}, "Illegal socket index"},
        {"network_connect_raw_async", {-1, 0, port}, "Illegal socket index"},
        {"network_send_broadcast", {socket, port, 9999, 1}, "Illegal Buffer ID"},
        {"network_set_config", {2, server}, "unable to enable reliable UDP on a server it must be a socket"},
        {"network_set_config", {3, server}, "unable to disable reliable UDP on a server it must be a socket"},
        {"network_set_config", {5, 0}, "network_set_config : unknown parameter"},
    };
    for (const ErrorCase& c : cases) {
        std::vector<Value> args;
        for (double a : c.args) args.push_back(Num(a));
        EXPECT_EQ(c.text, Error(c.name, args)) << c.name;
    }
    SuppressErrors quiet;
    EXPECT_EQ(-1, Real("network_set_config", {Num(5), Num(0)}));
}

TEST_F(NetworkBuiltinsTest, AFullTableRaisesEachSpellingAndMaxClients1014Works)
{
    const double port = FreePort();
    const double server = Real("network_create_server", {Num(0), Num(port), Num(1014)});
    ASSERT_GE(server, 0);
    EXPECT_EQ(1014, ServerAt(static_cast<int32_t>(server))->maxClients);
    while (Network_AllocSocket() >= 0) {
    }
    EXPECT_EQ("Cannot allocate any more sockets", Error("network_create_socket", {Num(0)}));
    EXPECT_EQ("Cannot allocate anymore sockets", Error("network_create_server", {Num(0), Num(FreePort()), Num(4)}));
}

// Indices that hold no socket and sizes beyond the buffer answer -1 and touch nothing (the ASan
// build checks the second half).
TEST_F(NetworkBuiltinsTest, IndicesAndSizesThatNameNothingAreRefused)
{
    const double server = Real("network_create_server", {Num(0), Num(FreePort()), Num(4)});
    const double socket = Real("network_create_socket", {Num(1)});
    const double unused = 700;
    ASSERT_EQ(nullptr, Network_Entry(700));
    const double buffer = BufferOf("12345678");
    const struct {
        const char* name;
        std::vector<Value> args;
    } cases[] = {
        {"network_connect", {Num(1024), S("127.0.0.1"), Num(1)}},
        {"network_connect", {Num(unused), S("127.0.0.1"), Num(1)}},
        {"network_connect", {Num(server), S("127.0.0.1"), Num(1)}},
        {"network_connect_raw", {Num(server), S("127.0.0.1"), Num(1)}},
        {"network_connect_async", {Num(5000), S("127.0.0.1"), Num(1)}},
        {"network_send_packet", {Num(1024), Num(buffer), Num(4)}},
        {"network_send_packet", {Num(unused), Num(buffer), Num(4)}},
        {"network_send_packet", {Num(socket), Num(buffer), Num(-1)}},
        {"network_send_packet", {Num(socket), Num(buffer), Num(9)}},
        {"network_send_raw", {Num(socket), Num(buffer), Num(-1)}},
        {"network_send_raw", {Num(socket), Num(buffer), Num(1 << 30)}},
        {"network_send_raw", {Num(socket), Num(buffer + 1), Num(1)}},
        {"network_send_broadcast", {Num(socket), Num(1), Num(buffer), Num(-1)}},
        {"network_send_broadcast", {Num(socket), Num(1), Num(buffer), Num(9)}},
        {"network_send_broadcast", {Num(unused), Num(1), Num(buffer), Num(1)}},
        {"network_send_udp", {Num(socket), S("127.0.0.1"), Num(1), Num(buffer), Num(9)}},
        {"network_send_udp_raw", {Num(socket), S("127.0.0.1"), Num(1), Num(buffer), Num(-1)}},
        {"network_send_udp_raw", {Num(-3), S("127.0.0.1"), Num(1), Num(buffer), Num(1)}},
        {"network_set_config", {Num(2), Num(unused)}},
        {"network_set_config", {Num(4), Num(2000)}},
    };
    for (const auto& c : cases) EXPECT_EQ(-1, Real(c.name, c.args)) << c.name << " " << &c - cases;
    EXPECT_EQ(0, Real("network_set_timeout", {Num(unused), Num(10), Num(10)}));
    // Kinds 3 to 5 make no working socket.
    for (double kind : {3, 4, 5}) EXPECT_EQ(-1, Real("network_create_socket", {Num(kind)})) << kind;
    Call("network_destroy", {Num(unused)});
    Call("network_destroy", {Num(1024)});
    EXPECT_EQ(2, UsedEntries());
}

TEST_F(NetworkBuiltinsTest, AsynchronousConnectsReportTheirResultLater)
{
    const double port = FreePort();
    ASSERT_GE(Real("network_create_server", {Num(0), Num(port), Num(4)}), 0);
    Call("network_set_config", {Num(1), Value(RValue_Bool(true))});
    const double good = Real("network_create_socket", {Num(0)});
    const double bad = Real("network_create_socket", {Num(0)});
    EXPECT_EQ(0, Real("network_connect", {Num(good), S("127.0.0.1"), Num(port)}));
    const double closedPort = FreePort();
    EXPECT_EQ(0, Real("network_connect", {Num(bad), S("127.0.0.1"), Num(closedPort)}));
    // The server's type 1 and both results.
    ASSERT_TRUE(PumpUntil([&] {
        int results = 0;
        for (const NetEvent& e : g_events) results += e.type == 4;
        return results == 2;
    }));
    for (const NetEvent& e : g_events) {
        if (e.type != 4) continue;
        EXPECT_EQ(e.socket == good ? 1 : 0, e.succeeded) << e.socket;
        EXPECT_EQ(e.socket, e.id);
    }
}

TEST_F(NetworkBuiltinsTest, ConnectAsyncWithAsynchronousConnectsOffConnectsAtOnce)
{
    Peer peer;
    uint16_t port = 0;
    Peer listener = Listen(&port);
    g_network_async_connect = false;
    const double socket = Real("network_create_socket", {Num(0)});
    EXPECT_EQ(socket, Real("network_connect_raw_async", {Num(socket), S("127.0.0.1"), Num(port)}));
    peer = Accept(listener);
    EXPECT_FALSE(SocketAt(static_cast<int32_t>(socket))->connectPending);

    // With the handshake, against a runner server served between the waits.
    const double serverPort = FreePort();
    ASSERT_GE(Real("network_create_server", {Num(0), Num(serverPort), Num(4)}), 0);
    const double client = Real("network_create_socket", {Num(0)});
    EXPECT_EQ(client, Real("network_connect_async", {Num(client), S("127.0.0.1"), Num(serverPort)}));
    EXPECT_FALSE(SocketAt(static_cast<int32_t>(client))->connectPending);
}

TEST_F(NetworkBuiltinsTest, SendsAnswerWhatTheyWroteAndArrive)
{
    Peer peer;
    const double socket = ConnectedClient(&peer);
    const double buffer = BufferOf("hello world");
    EXPECT_EQ(5 + 12, Real("network_send_packet", {Num(socket), Num(buffer), Num(5)}));
    EXPECT_EQ(Packet("hello"), peer.Read(17));
    EXPECT_EQ(11, Real("network_send_raw", {Num(socket), Num(buffer), Num(11)}));
    EXPECT_EQ("hello world", peer.Read(11));
    EXPECT_EQ(0, Real("network_set_timeout", {Num(socket), Num(200), Num(200)}));
    EXPECT_EQ(0, Real("network_set_config", {Num(4), Num(socket)}));

    // A UDP server sends from its own port.
    const double serverPort = FreePort();
    const double server = Real("network_create_server", {Num(1), Num(serverPort), Num(4)});
    UdpPeer udp;
    EXPECT_EQ(3 + 12, Real("network_send_udp", {Num(server), S("127.0.0.1"), Num(udp.port), Num(buffer), Num(3)}));
    EXPECT_EQ(4, Real("network_send_udp_raw", {Num(server), S("127.0.0.1"), Num(udp.port), Num(buffer), Num(4)}));
    const auto got = udp.ReceiveAll();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(Packet("hel"), got[0].first);
    EXPECT_EQ("hell", got[1].first);
    EXPECT_EQ(serverPort, got[0].second);
    EXPECT_EQ(serverPort, got[1].second);

    // A broadcast reaches a receiver on that port (the loopback broadcast address in tests).
    g_NetworkBroadcastAddress = Net_IPv4(127, 255, 255, 255);
    Peer receiver(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in any{};
    any.sin_family = AF_INET;
    ASSERT_EQ(0, bind(receiver.fd(), reinterpret_cast<sockaddr*>(&any), sizeof any));
    const double udpSocket = Real("network_create_socket", {Num(1)});
    EXPECT_EQ(6, Real("network_send_broadcast", {Num(udpSocket), Num(receiver.LocalPort()), Num(buffer), Num(6)}));
    EXPECT_EQ("hello ", receiver.Read(6));
}

TEST_F(NetworkBuiltinsTest, ResolveAndBoundSocketsAndDestroy)
{
    EXPECT_EQ("127.0.0.1", Text("network_resolve", {S("localhost")}));
    Net_SetLookupHook([](const char*, uint32_t*) { return 1; });
    EXPECT_EQ("", Text("network_resolve", {S("no.such.host")}));

    // A socket bound to a port receives there; a second bind of the same port fails and frees
    // its entry.
    const uint16_t port = FreePort();
    const double socket = Real("network_create_socket_ext", {Num(1), Num(port)});
    ASSERT_GE(socket, 0);
    UdpPeer udp;
    udp.SendTo(port, "ping");
    ASSERT_TRUE(PumpUntilEvents(1));
    EXPECT_EQ("ping", g_events[0].payload);
    EXPECT_EQ(socket, g_events[0].id);
    EXPECT_EQ(udp.port, g_events[0].port);
    const int32_t before = UsedEntries();
    EXPECT_EQ(-1, Real("network_create_socket_ext", {Num(1), Num(port)}));
    EXPECT_EQ(before, UsedEntries());
    Call("network_destroy", {Num(socket)});
    EXPECT_EQ(nullptr, Network_Entry(static_cast<int32_t>(socket)));
}

}  // namespace
