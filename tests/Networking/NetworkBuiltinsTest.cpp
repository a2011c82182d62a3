// The 17 network built-ins: their runtime errors, their refusals of indices and sizes that name
// nothing, and each end to end against in-test peers on 127.0.0.1.
#include "tests/Networking/NetworkBuiltinsTest.h"

#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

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

// A listener whose queue of waiting connections is full: the kernel drops further connection
// requests, so a connect to it stays in progress for as long as this lives.
class FullListener {
public:
    FullListener()
    {
        m_listener = Listen(&port, 0);
        for (int i = 0; i < 8; ++i) {
            Peer filler(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
            sockaddr_in a = Loopback(port);
            connect(filler.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a);
            pollfd p{filler.fd(), POLLOUT, 0};
            const bool connected = poll(&p, 1, 200) == 1;
            m_fillers.push_back(std::move(filler));
            if (!connected) return;
        }
    }
    uint16_t port = 0;

private:
    Peer m_listener;
    std::vector<Peer> m_fillers;
};

// Waits (real time) for a call to come back; when it has held the thread for seconds, moves the
// engine clock past the connect time-out so that a wait on that clock ends and the case fails
// instead of hanging.
class HeldCallGuard {
public:
    HeldCallGuard(os::ManualClock& clock, int64_t timeoutMicros)
        : m_thread([this, &clock, timeoutMicros] {
              std::unique_lock<std::mutex> hold(m_lock);
              if (!m_changed.wait_for(hold, std::chrono::seconds(4), [this] { return m_returned; })) {
                  m_held = true;
                  clock.Advance(2 * timeoutMicros);
              }
          })
    {
    }
    // True when the call held the thread.
    bool Returned()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_returned = true;
        }
        m_changed.notify_all();
        m_thread.join();
        return m_held;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_returned = false;
    bool m_held = false;
    std::thread m_thread;
};

// Waits (real time, at most 5 s) for the lookup threads to end.
void WaitForLookups()
{
    for (int i = 0; i < 5000 && Net_LookupsRunning() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A resolver that holds "slow.test" until the test lets it answer (127.0.0.1), or for at most
// 6 s of real time, so that a lookup made on the frame's thread fails the case instead of
// hanging it. Other names are unknown at once.
class SlowResolver {
public:
    SlowResolver()
    {
        s_released = false;
        Net_SetLookupHook(Lookup);
    }
    ~SlowResolver()
    {
        Release();
        // No lookup thread may outlive the case.
        WaitForLookups();
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> hold(s_lock);
            s_released = true;
        }
        s_changed.notify_all();
    }

private:
    static int Lookup(const char* name, uint32_t* ip)
    {
        if (std::strcmp(name, "slow.test") != 0) return EAI_NONAME;
        std::unique_lock<std::mutex> hold(s_lock);
        s_changed.wait_for(hold, std::chrono::seconds(6), [] { return s_released; });
        *ip = kNetLoopback;
        return 0;
    }
    static inline std::mutex s_lock;
    static inline std::condition_variable s_changed;
    static inline bool s_released = false;
};

// The asynchronous connects hold no frame with asynchronous connects off (the setting's
// default): they answer the socket id at once, frames go on, and the outcome comes as one
// connect result event, a failure within the connect time-out. The frames run on the engine
// clock, one 16 ms frame apart. A host name is looked up in the background as well: a slow
// resolver holds no frame, and one that has not answered within the time-out fails the connect.
TEST_F(NetworkBuiltinsTest, AsynchronousConnectsHoldNoFrameAndEndInAnEvent)
{
    enum class Server { silent, full, runner };
    enum class Host { dotted, slow, slowNeverAnswers, unknown };
    enum class Ends { early, atTimeout };
    struct Case {
        const char* label;
        const char* builtin;
        int32_t kind;
        Server server;
        int succeeded;
        Host host = Host::dotted;
        Ends ends = Ends::atTimeout;
    };
    const Case cases[] = {
        {"handshake, silent server", "network_connect_async", eSocketType_tcp, Server::silent, 0},
        {"handshake, full server", "network_connect_async", eSocketType_tcp, Server::full, 0},
        {"handshake, runner server", "network_connect_async", eSocketType_tcp, Server::runner, 1, Host::dotted, Ends::early},
        {"raw, full server", "network_connect_raw_async", eSocketType_tcp, Server::full, 0},
        {"raw, silent server", "network_connect_raw_async", eSocketType_tcp, Server::silent, 1, Host::dotted, Ends::early},
        {"ws, silent server", "network_connect_async", eSocketType_ws, Server::silent, 0},
        {"ws raw, full server", "network_connect_raw_async", eSocketType_ws, Server::full, 0},
        {"wss, silent server", "network_connect_async", eSocketType_wss, Server::silent, 0},
        {"wss raw, full server", "network_connect_raw_async", eSocketType_wss, Server::full, 0},
        {"handshake, runner server, slow name", "network_connect_async", eSocketType_tcp, Server::runner, 1, Host::slow, Ends::early},
        {"raw, silent server, slow name", "network_connect_raw_async", eSocketType_tcp, Server::silent, 1, Host::slow, Ends::early},
        {"raw, name not answered", "network_connect_raw_async", eSocketType_tcp, Server::silent, 0, Host::slowNeverAnswers},
        {"handshake, unknown name", "network_connect_async", eSocketType_tcp, Server::silent, 0, Host::unknown, Ends::early},
        {"ws, runner server, slow name", "network_connect_async", eSocketType_ws, Server::runner, 1, Host::slow, Ends::early},
        {"ws raw, name not answered", "network_connect_raw_async", eSocketType_ws, Server::silent, 0, Host::slowNeverAnswers},
        {"wss, unknown name", "network_connect_async", eSocketType_wss, Server::silent, 0, Host::unknown, Ends::early},
    };
    constexpr int64_t kFrameMicros = 16000;
    constexpr int64_t kAnswerFrame = 3;
    NetworkConnectTimeout = 2000;
    const int64_t timeoutFrames = int64_t{NetworkConnectTimeout} * 1000 / kFrameMicros;
    g_network_async_connect = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        g_events.clear();
        SlowResolver resolver;
        uint16_t port = 0;
        Peer silent;
        std::unique_ptr<FullListener> full;
        if (c.server == Server::silent) silent = Listen(&port);
        if (c.server == Server::full) port = (full = std::make_unique<FullListener>())->port;
        if (c.server == Server::runner) {
            port = FreePort();
            ASSERT_GE(Real("network_create_server", {Num(c.kind), Num(port), Num(4)}), 0);
        }
        const double socket = Real("network_create_socket", {Num(c.kind)});
        const std::string host = c.host == Host::dotted    ? "127.0.0.1"
                                 : c.host == Host::unknown ? "no.such.host"
                                                           : "slow.test";
        const std::string address = c.kind == eSocketType_tcp ? host
                                    : c.kind == eSocketType_ws ? "ws://" + host + "/"
                                                               : "wss://" + host + "/";
        const int64_t before = clock.NowMicros();
        HeldCallGuard guard(clock, int64_t{NetworkConnectTimeout} * 1000);
        const double answer = Real(c.builtin, {Num(socket), S(address.c_str()), Num(port)});
        EXPECT_FALSE(guard.Returned()) << "the connect held the frame";
        EXPECT_EQ(before, clock.NowMicros()) << "the connect waited on the engine clock";
        EXPECT_EQ(socket, answer);

        int64_t frames = 0;
        while (EventsOfType(4).empty() && frames < timeoutFrames + 10) {
            if (c.host == Host::slow && frames == kAnswerFrame) {
                // The answer comes between two frames.
                resolver.Release();
                WaitForLookups();
            }
            clock.Advance(kFrameMicros);
            Frame();
            ++frames;
        }
        const std::vector<NetEvent> results = EventsOfType(4);
        Call("network_destroy", {Num(socket)});
        EXPECT_EQ(1u, results.size()) << log.text;
        if (results.size() != 1) continue;
        EXPECT_EQ(c.succeeded, results[0].succeeded);
        EXPECT_EQ(socket, results[0].socket);
        if (c.succeeded) {
            EXPECT_EQ("127.0.0.1", results[0].ip);
        }
        if (c.ends == Ends::early) {
            EXPECT_LE(frames, kAnswerFrame + 10);
        } else {
            EXPECT_GE(frames, timeoutFrames) << "a connect still in progress failed early";
        }
    }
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
