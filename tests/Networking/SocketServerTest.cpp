// Servers and the engine handshake: runner client against runner server in one process,
// in-test peers against runner servers, the client limit, disconnections, datagram servers,
// the debugger's server and many descriptors.
#include <fcntl.h>
#include <sys/resource.h>

#include "runner/Debug/Debug_Link.h"
#include "tests/Networking/SocketTestSupport.h"

namespace sockettest {
namespace {

using SocketServerTest = SocketTest;

// The size is passed along, so the greeting is compared byte for byte and a zero byte would not
// cut it short.
std::string Greeting() { return Bytes(kHandshakeGreeting, kHandshakeGreetingSize); }

// Both ends live in one socket table on one thread, so every frame of the pump moves the client
// and the server forward together.
TEST_F(SocketServerTest, RunnerClientAndServerCompleteTheHandshake)
{
    const uint16_t port = FreePort();
    const int32_t server = Network_CreateServer(eSocketType_tcp, port, 4, false);
    ASSERT_GE(server, 0);
    // With the asynchronous connect, ConnectWrap's 0 only means that the attempt has started. The
    // outcome arrives later as a type 4 event.
    g_network_async_connect = true;
    const int32_t client = NewSocket(eSocketType_tcp);
    ASSERT_EQ(0, ConnectWrap(SocketAt(client), "127.0.0.1", port, true));
    // The two events are the client's type 4 result and the server's type 1 connection. Their
    // order is not fixed, so they are looked up by type below.
    ASSERT_TRUE(PumpUntilEvents(2));
    Frame();
    ASSERT_EQ(1u, EventsOfType(4).size());
    const NetEvent result = EventsOfType(4)[0];
    EXPECT_EQ(1, result.succeeded);
    EXPECT_EQ(client, result.socket);
    EXPECT_EQ(client, result.id);
    EXPECT_EQ("127.0.0.1", result.ip);
    EXPECT_EQ(port, result.port);
    ASSERT_EQ(1u, EventsOfType(1).size());
    const NetEvent connected = EventsOfType(1)[0];
    EXPECT_EQ(server, connected.id);
    EXPECT_NE(nullptr, Network_Entry(connected.socket));
    EXPECT_EQ("127.0.0.1", connected.ip);
    EXPECT_EQ(port, connected.port);
    NetAddress local;
    Net_LocalName(SocketAt(client)->handle, &local);
    // The server's event carries two ports: "port" is the one it listens on, and "other_port" is
    // the client's own end, which the system picked.
    EXPECT_EQ(local.port, connected.otherPort);

    // Packets then flow both ways.
    g_events.clear();
    // The result counts the header too: 12 bytes of header and 3 of payload make 15. The reply
    // below gives 12 + 4 = 16.
    EXPECT_EQ(15, SocketAt(client)->SendPacket("ask", 3));
    ASSERT_TRUE(PumpUntilEvents(1));
    // A data event's id is the socket that received the data, here the accepted entry and not the
    // listening server.
    EXPECT_EQ(connected.socket, g_events[0].id);
    EXPECT_EQ("ask", g_events[0].payload);
    EXPECT_EQ(port, g_events[0].port);
    EXPECT_EQ(16, SocketAt(connected.socket)->SendPacket("tell", 4));
    // The events were not cleared after the first packet, so the reply is the second entry.
    ASSERT_TRUE(PumpUntilEvents(2));
    EXPECT_EQ(client, g_events[1].id);
    EXPECT_EQ("tell", g_events[1].payload);
}

// A synchronous connect holds the only thread, so the server can answer only if the connect itself
// pumps the servers while it waits.
TEST_F(SocketServerTest, SynchronousConnectsHandshakeWhileServersArePumped)
{
    struct Case {
        const char* name;
        bool rawServer;
        int result;
        const char* logged;
    };
    // The raw server accepts the connection but sends no greeting, so the client's first handshake
    // step can end only by timing out.
    const Case cases[] = {
        {"handshake server", false, 0, "Synchronous connection completed\n"},
        {"raw server", true, -1, "Handshake step 1 timed out"},
    };
    g_network_async_connect = false;
    // Shortens the wait in the raw case. The fixture's TearDown puts the old value back.
    NetworkConnectTimeout = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.text.clear();
        g_events.clear();
        const uint16_t port = FreePort();
        const int32_t server = Network_CreateServer(eSocketType_tcp, port, 4, c.rawServer);
        const int32_t client = NewSocket(eSocketType_tcp);
        EXPECT_EQ(c.result, ConnectWrap(SocketAt(client), "127.0.0.1", port, true));
        EXPECT_NE(std::string::npos, log.text.find(c.logged)) << log.text;
        // The server saw the connection during the connect's own pumping.
        Async_ProcessQueue();
        // No frame has run since the connect, so this event was queued inside it. It is also the
        // only one: a synchronous connect gives its outcome as the return value, with no type 4
        // event, even when it fails.
        ASSERT_EQ(1u, g_events.size());
        EXPECT_EQ(1, g_events[0].type);
        EXPECT_EQ(server, g_events[0].id);
        Network_FreeSocket(client);
        Network_FreeSocket(server);
    }
}

TEST_F(SocketServerTest, AWrongHandshakeReplyIsRefusedWithoutEvents)
{
    const uint16_t port = FreePort();
    const int32_t server = Network_CreateServer(eSocketType_tcp, port, 4, false);
    Peer peer = Connect(port);
    // The server has to be pumped until it has taken the client, because the peer's read below
    // blocks and runs no frames.
    ASSERT_TRUE(PumpUntil([&] { return ServerAt(server)->clientCount == 1; }));
    EXPECT_EQ(Greeting(), peer.Read(kHandshakeGreetingSize));
    // The reply has the full four words and a correct first marker. Only the second word is made
    // up, so the refusal comes from checking the contents and not from a short read.
    peer.Write(Word(kHandshakeReplyMarker1) + Word(0x12345678) + Word(16) + Word(0));
    ASSERT_TRUE(PumpUntil([&] { return ServerAt(server)->clientCount == 0; }));
    EXPECT_NE(std::string::npos, log.text.find("ERROR: login failed\n"));
    EXPECT_TRUE(peer.SeesEnd());
    // The entry left is the server's own. The refused client's entry has been given back.
    EXPECT_EQ(1, UsedEntries());
    Frame();
    // A client that never logged in was never announced, so its removal must not be announced
    // either.
    EXPECT_TRUE(g_events.empty());
}

TEST_F(SocketServerTest, AHandshakingClientAtARawServerTimesOutOnTheEngineClock)
{
    const uint16_t port = FreePort();
    ASSERT_GE(Network_CreateServer(eSocketType_tcp, port, 4, true), 0);
    g_network_async_connect = true;
    const int32_t client = NewSocket(eSocketType_tcp);
    ASSERT_EQ(0, ConnectWrap(SocketAt(client), "127.0.0.1", port, true));
    // Waits for both sides: the client is in step 1, waiting for a greeting, and the raw server
    // has already reported the connection.
    ASSERT_TRUE(PumpUntil([&] { return SocketAt(client)->handshakeStep == 1 && EventsOfType(1).size() == 1; }));
    // The fake clock stands still here, so no number of frames may bring on the time-out.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_TRUE(EventsOfType(4).empty());
    // The limit is in milliseconds and the clock in microseconds. A limit of 100 would advance it
    // by 100001, one past the end.
    clock.Advance(int64_t{NetworkConnectTimeout} * 1000 + 1);
    Frame();
    Frame();
    ASSERT_EQ(1u, EventsOfType(4).size());
    EXPECT_EQ(0, EventsOfType(4)[0].succeeded);
    // The handshake began before the clock was moved, so it starts at 0, and "now" is exactly the
    // amount advanced above.
    const std::string expected = "Socket(" + std::to_string(client) + "): Handshake step 1 timed out (start=0, now=" +
                                 std::to_string(int64_t{NetworkConnectTimeout} * 1000 + 1) + ").\n";
    EXPECT_NE(std::string::npos, log.text.find(expected)) << log.text;
}

TEST_F(SocketServerTest, AClientBeyondTheLimitIsToldGoodbye)
{
    const uint16_t port = FreePort();
    const int32_t server = Network_CreateServer(eSocketType_tcp, port, 2, false);
    Peer first = Connect(port);
    Peer second = Connect(port);
    // Both places must be taken before the third peer connects, otherwise it would not be certain
    // which client is turned away.
    ASSERT_TRUE(PumpUntil([&] { return ServerAt(server)->clientCount == 2; }));
    Peer third = Connect(port);
    ASSERT_TRUE(PumpUntil([&] { return log.text.find("Client Refused: 127.0.0.1\n") != std::string::npos; }));
    // Asks for far more than the six bytes expected, so anything sent after the goodbye, such as a
    // greeting, would show up in the comparison.
    EXPECT_EQ("CL:BYE", third.Read(64));
    EXPECT_EQ(2, ServerAt(server)->clientCount);
    // The refusal must not disturb the clients already inside: their greetings are still there to
    // be read.
    EXPECT_EQ(Greeting(), first.Read(kHandshakeGreetingSize));
    EXPECT_EQ(Greeting(), second.Read(kHandshakeGreetingSize));
}

TEST_F(SocketServerTest, ADisconnectionReportsWhatTheConnectionReported)
{
    struct Case {
        const char* name;
        bool raw;
    };
    for (const Case c : {Case{"raw", true}, Case{"handshake", false}}) {
        SCOPED_TRACE(c.name);
        g_events.clear();
        const uint16_t port = FreePort();
        const int32_t server = Network_CreateServer(eSocketType_tcp, port, 4, c.raw);
        // A raw server reports a connection as soon as it accepts it, but a handshake server only
        // after the login, so that peer has to complete the handshake first.
        Peer peer = c.raw ? Connect(port) : LoggedInPeer(port);
        ASSERT_TRUE(PumpUntilEvents(1));
        peer.Close();
        // Events accumulate, so the connection stays at index 0 and the disconnection follows at
        // index 1.
        ASSERT_TRUE(PumpUntilEvents(2));
        const NetEvent connected = g_events[0], gone = g_events[1];
        EXPECT_EQ(1, connected.type);
        EXPECT_EQ(2, gone.type);
        EXPECT_EQ(connected.id, gone.id);
        EXPECT_EQ(connected.socket, gone.socket);
        EXPECT_EQ(connected.ip, gone.ip);
        EXPECT_EQ(connected.port, gone.port);
        EXPECT_EQ(connected.otherPort, gone.otherPort);
        // The accepted entry is already gone when the event has been delivered, so a script cannot
        // look the address up through the socket and depends on the event's own fields.
        EXPECT_EQ(nullptr, Network_Entry(gone.socket));
        EXPECT_EQ(0, ServerAt(server)->clientCount);
        Network_FreeSocket(server);
    }
}

TEST_F(SocketServerTest, DatagramServerEventsCarryTheSenderAndTheServer)
{
    const uint16_t port = FreePort();
    const int32_t server = Network_CreateServer(eSocketType_udp, port, 4, false);
    ASSERT_GE(server, 0);
    // The sender is never bound. The system gives it a port at the first sendto, so LocalPort is
    // meaningful only after that.
    Peer sender(socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in to = Loopback(port);
    const std::string datagram = Packet("over udp");
    ASSERT_EQ(static_cast<ssize_t>(datagram.size()),
              sendto(sender.fd(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
    ASSERT_TRUE(PumpUntilEvents(1));
    EXPECT_EQ(3, g_events[0].type);
    EXPECT_EQ(server, g_events[0].id);
    // The packet header is taken off: the payload is the text alone.
    EXPECT_EQ("over udp", g_events[0].payload);
    EXPECT_EQ("127.0.0.1", g_events[0].ip);
    EXPECT_EQ(sender.LocalPort(), g_events[0].port);
}

TEST_F(SocketServerTest, DatagramSizeWordsNeverReachPastTheDatagram)
{
    const uint16_t port = FreePort();
    Network_CreateServer(eSocketType_udp, port, 4, false);
    const int32_t client = NewSocket(eSocketType_udp);
    const int32_t buffer = Buffer_Create(4, BUFFER_FIXED, 1);
    Buffer_WriteBytesByIndex(buffer, "abcd", 4);
    // 12 bytes of header and the buffer's 4 bytes make 16.
    EXPECT_EQ(16, Network_SendUdp(client, "127.0.0.1", port, buffer, 4, true));
    // The size word claims 1000 bytes, but only two follow the 12-byte header. The event must be
    // cut to those two and not read on past the 14 bytes received.
    const std::string lying = Word(kPacketMagic) + Word(12) + Word(1000) + "xy";
    SocketAt(client)->SendTo("127.0.0.1", port, lying.data(), static_cast<int>(lying.size()));
    ASSERT_TRUE(PumpUntilEvents(2));
    EXPECT_EQ("abcd", g_events[0].payload);
    EXPECT_EQ("xy", g_events[1].payload);
}

TEST_F(SocketServerTest, DestroyingAServerFreesTheSocketsItAccepted)
{
    const uint16_t port = FreePort();
    const int32_t server = Network_CreateServer(eSocketType_tcp, port, 4, true);
    Peer a = Connect(port);
    Peer b = Connect(port);
    ASSERT_TRUE(PumpUntilEvents(2));
    // One entry for the server and one for each accepted connection.
    EXPECT_EQ(3, UsedEntries());
    Network_FreeSocket(server);
    EXPECT_EQ(0, UsedEntries());
    EXPECT_TRUE(a.SeesEnd());
    EXPECT_TRUE(b.SeesEnd());
    // Allocation starts from index 0 again, which shows that the three entries can be used anew
    // and are not merely empty.
    EXPECT_EQ(0, Network_AllocSocket());
    EXPECT_EQ(1, Network_AllocSocket());
    EXPECT_EQ(2, Network_AllocSocket());
}

TEST_F(SocketServerTest, TheDebuggerServerListensOnLoopbackAndPassesOtherData)
{
    const uint16_t port = FreePort();
    // This server is a local object and not a table entry, so the test calls its Process directly
    // instead of running frames.
    qbServer debugServer(false);
    ASSERT_EQ(0, debugServer.Open(eSocketType_tcp, port, 1, true));
    NetAddress bound;
    ASSERT_EQ(0, Net_LocalName(debugServer.ownSocket->handle, &bound));
    EXPECT_EQ(kNetLoopback, bound.ip);
    EXPECT_EQ(port, bound.port);

    Peer peer = Connect(port);
    // The number of passes is bounded, so a server that never accepts fails the check below
    // instead of hanging the test.
    for (int i = 0; i < 100 && debugServer.clientCount == 0; ++i) debugServer.Process();
    ASSERT_EQ(1, debugServer.clientCount);
    EXPECT_EQ(Greeting(), peer.Read(kHandshakeGreetingSize));
    // A default-built reply already holds the values that the server accepts.
    const HandshakeReply reply;
    peer.Write(Bytes(&reply, sizeof reply));
    const HandshakeAccept accept;
    // Ready only polls and never waits, which leaves the server free to run between the checks.
    for (int i = 0; i < 100 && !peer.Ready(); ++i) debugServer.Process();
    EXPECT_EQ(Bytes(&accept, sizeof accept), peer.Read(sizeof accept));
    // Login on the debugger's connection posts no connect event.
    Async_ProcessQueue();
    EXPECT_TRUE(g_events.empty());

    // A well-formed packet that is no debugger request must come out as an ordinary data event.
    peer.Write(Packet("not a request"));
    for (int i = 0; i < 100 && g_events.empty(); ++i) {
        debugServer.Process();
        Async_ProcessQueue();
    }
    ASSERT_EQ(1u, g_events.size());
    EXPECT_EQ("not a request", g_events[0].payload);
    EXPECT_EQ("127.0.0.1", g_events[0].ip);    // The login connected the link; it goes back to the start-up state.
    Debug_Shutdown();
}

// An fd_set for select holds descriptors 0 to 1023 only, so a connection numbered above that shows
// that the sockets are watched in some other way.
TEST_F(SocketServerTest, ServesConnectionsWithDescriptorsAboveTheOldSelectLimit)
{
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    // A process can raise its soft limit only as far as the hard one, so the test is skipped where
    // 1400 is out of reach.
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 1400) GTEST_SKIP() << "descriptor limit below 1400";
    rlimit raised = saved;
    raised.rlim_cur = 1400;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &raised));
    std::vector<int> held;
    // The system hands out the lowest free number, so 1100 open files push every later socket past
    // 1023.
    for (int i = 0; i < 1100; ++i) held.push_back(open("/dev/null", O_RDONLY));
    ASSERT_GT(held.back(), 1023);

    const uint16_t port = FreePort();
    const int32_t server = Network_CreateServer(eSocketType_tcp, port, 4, false);
    ASSERT_GE(server, 0);
    // From here on the checks are EXPECTs, so a failed one still reaches the clean-up at the end.
    EXPECT_GT(ServerAt(server)->ownSocket->handle, 1023);
    Peer peer = LoggedInPeer(port);
    EXPECT_TRUE(PumpUntilEvents(1));
    peer.Write(Packet("high"));
    EXPECT_TRUE(PumpUntilEvents(2));
    EXPECT_EQ("high", g_events.back().payload);

    Network_FreeSocket(server);
    // Descriptors and their limit belong to the whole process, so both must be put back for the
    // tests that follow.
    for (int fd : held) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
}  // namespace sockettest
