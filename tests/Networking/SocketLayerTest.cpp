// The socket layer: the table, resolving, binding, the synchronous connect, the error texts.
#include <cerrno>

#include "tests/Networking/SocketTestSupport.h"

namespace sockettest {
namespace {

using SocketLayerTest = SocketTest;

// Every index is handed out in order, so after the loop the table has no free entry and the next
// request must answer -1.
TEST_F(SocketLayerTest, TableGivesMinusOneWhenFullAndReusesAFreedIndex)
{
    for (int32_t i = 0; i < kSocketTableSize; ++i) ASSERT_EQ(i, Network_AllocSocket());
    EXPECT_EQ(-1, Network_AllocSocket());
    // 700 is now the only free entry, so the next allocation has to find it and the one after that
    // has to fail again.
    Network_FreeSocket(700);
    EXPECT_EQ(700, Network_AllocSocket());
    EXPECT_EQ(-1, Network_AllocSocket());
    // The valid indexes are 0 to 1023, so the table size itself is the first one out of range.
    // Freeing it must only log.
    Network_FreeSocket(kSocketTableSize);
    EXPECT_NE(std::string::npos, log.text.find("FreeSocket: Specified socket 1024 invalid\n"));
}

int s_lookups = 0;
// Replaces the system's resolver so that the test needs no network. It counts its calls, knows one
// exact spelling, and leaves *ip untouched when it answers -2.
int CountingLookup(const char* name, uint32_t* ip)
{
    ++s_lookups;
    if (std::strcmp(name, "LocalHost") != 0) return -2;
    *ip = Net_IPv4(10, 0, 0, 7);
    return 0;
}

TEST_F(SocketLayerTest, ResolvesLocalhostAndDottedTextWithoutALookup)
{
    Net_SetLookupHook(CountingLookup);
    struct Case {
        const char* host;
        const char* text;  // null: unresolved
        int lookups;
    };
    // "localhost" and dotted text are settled before the hook is reached. "LocalHost" differs in
    // case, so it does reach the hook and takes the hook's address instead of 127.0.0.1.
    const Case cases[] = {
        {"localhost", "127.0.0.1", 0},
        {"LocalHost", "10.0.0.7", 1},
        {"192.168.4.20", "192.168.4.20", 0},
        {"no-such-host.invalid", nullptr, 1},
    };
    for (const Case& c : cases) {
        s_lookups = 0;
        // 16 bytes hold the longest dotted address, 15 characters, and its terminator.
        char text[16] = {};
        const bool resolved = Socket_ResolveText(c.host, text, sizeof text);
        EXPECT_EQ(c.text != nullptr, resolved) << c.host;
        if (c.text) {
            EXPECT_STREQ(c.text, text) << c.host;
        }
        EXPECT_EQ(c.lookups, s_lookups) << c.host;
    }
    // The code left behind is the hook's own -2, from the unresolved last case.
    EXPECT_EQ(-2, SocketLastError);
}

TEST_F(SocketLayerTest, DatagramToAnUnresolvableNameSendsNothing)
{
    Net_SetLookupHook(CountingLookup);
    const int32_t index = NewSocket(eSocketType_udp);
    const char data[] = "ping";
    EXPECT_EQ(-1, SocketAt(index)->SendTo("nowhere", 9, data, 4));
    EXPECT_EQ(-1, SocketAt(index)->SendDatagram("nowhere", 9, data, 4, true));
}

TEST_F(SocketLayerTest, BindingAPortInTimeWaitSucceedsWithReuseOnTheSecondTry)
{
    const uint16_t port = FreePort();
    const int32_t server = Network_CreateServer(eSocketType_tcp, port, 4, true);
    Peer client = Connect(port);
    // The server is raw, so accepting the peer is enough to post the connect event, whose socket
    // field names the accepted entry.
    ASSERT_TRUE(PumpUntilEvents(1));
    // The side that closes first keeps the port in TIME_WAIT.
    Network_FreeSocket(g_events[0].socket);
    EXPECT_TRUE(client.SeesEnd());
    client.Close();
    Network_FreeSocket(server);
    qbSocket socket(eSocketType_tcp);
    ASSERT_EQ(0, socket.Open());
    NetAddress address;
    address.ip = kNetLoopback;
    address.port = port;
    EXPECT_EQ(0, socket.Bind(address));
    // This line proves that the first bind really failed. Without it the test could pass on a port
    // that was never in TIME_WAIT.
    EXPECT_NE(std::string::npos, log.text.find("): Can't bind port\n"));
    EXPECT_NE(std::string::npos, log.text.find("Setting SO_REUSEADDR and retrying..."));
    EXPECT_EQ(std::string::npos, log.text.find("even with SO_REUSEADDR"));
}

TEST_F(SocketLayerTest, SynchronousConnectToAFullAcceptQueueTimesOut)
{
    uint16_t port = 0;
    Peer listener = Listen(&port, 0);
    // Fill the accept queue; nobody accepts.
    std::vector<Peer> waiting;
    // The sockets are non-blocking because the connects that find the queue full cannot finish,
    // and a blocking one would hold the test here.
    for (int i = 0; i < 4; ++i) {
        Peer p(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        sockaddr_in a = Loopback(port);
        connect(p.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Each peer must stay open, since destroying it would close its descriptor and give up its
        // attempt.
        waiting.push_back(std::move(p));
    }
    // This wait is the kernel's and real: 200 ms.
    NetworkConnectTimeout = 200;
    g_network_async_connect = false;
    const int32_t index = NewSocket(eSocketType_tcp);
    EXPECT_EQ(-1, SocketAt(index)->Connect("127.0.0.1", port));
    EXPECT_NE(std::string::npos, log.text.find("Socket timeout connecting\n"));
    // A failed connect must not leave a handle behind on the table socket.
    EXPECT_EQ(kNetInvalidHandle, SocketAt(index)->handle);
}

TEST_F(SocketLayerTest, ErrorTextsAreKeyedByErrno)
{
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {ECONNREFUSED, "Error (WSAECONNREFUSED): Connection refused.\n"},
        {EMSGSIZE, "Error (WSAEDESTADDRREQ): message too long\n"},
        {ENOPROTOOPT, "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n"},
        {EWOULDBLOCK, "Error (WSAEWOULDBLOCK): operation would block\n"},
        {ENOENT, ""},
    };
    for (const Case& c : cases) {
        // The comparison is with the whole log, so text from the case before must go first. For
        // ENOENT this shows that nothing at all is written.
        log.text.clear();
        Socket_LogWsaError(c.code);
        EXPECT_EQ(c.text, log.text) << c.code;
    }
}

}  // namespace
}  // namespace sockettest
