// Sockets of kinds ws and wss as clients: URLs, a python3-websockets echo server, a runner ws
// server in the same process, TLS with a test authority, and servers that answer wrongly.
#include "tests/Networking/WebSocketTestSupport.h"
#include "tests/TestSupport/ChildProcess.h"

#include <filesystem>

namespace sockettest {
namespace {

TEST(WebSocketUrlTest, ParsesWsAndWssUrls)
{
    const struct {
        const char* text;
        bool secureByDefault;
        int secure;
        const char* host;
        int port;
        const char* path;
    } good[] = {
        {"ws://host", true, 0, "host", 80, "/"},
        {"wss://host/a/b?c", false, 1, "host", 443, "/a/b?c"},
        {"host:9000/x", false, 0, "host", 9000, "/x"},
        {"host:9000/x", true, 1, "host", 9000, "/x"},
        {"ws://host:8080", true, 0, "host", 8080, "/"},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        WebSocketUrl url;
        std::string error;
        ASSERT_TRUE(WebSocketUrl::Parse(c.text, c.secureByDefault, &url, &error)) << error;
        EXPECT_EQ(c.secure, url.secure);
        EXPECT_EQ(c.host, url.host);
        EXPECT_EQ(c.port, url.port);
        EXPECT_EQ(c.path, url.path);
    }
    // One fault each: a foreign scheme, an empty port, a port above 65535, no host, and a number
    // too large for 64 bits, which must be refused and not wrap round to a valid port.
    for (const char* text : {"http://host", "ws://host:", "ws://host:70000", "ws://", "ws://host:99999999999999999999"}) {
        SCOPED_TRACE(text);
        WebSocketUrl url;
        std::string error;
        EXPECT_FALSE(WebSocketUrl::Parse(text, false, &url, &error));
        EXPECT_EQ(std::string("Invalid WebSocket URL '") + text + "'", error);
    }
}

// A server of our own that answers the upgrade request as told, for answers no real server gives.
class ScriptedServer {
public:
    // answer: what to write once the request is read, given its key.
    explicit ScriptedServer(std::function<std::string(const std::string& key)> answer, size_t readAfter = 0)
    {
        // The port is filled in before the thread starts, so the caller can build its URL as soon
        // as the constructor returns.
        m_listener = Listen(&port);
        // The thread writes to this object's members, so the object must stay in place until the
        // thread is joined. The answer function is copied, so the caller's may go out of scope.
        m_thread = std::thread([this, answer, readAfter] {
            Peer peer = Accept(m_listener);
            request = ReadHead(peer);
            const size_t at = request.find("Sec-WebSocket-Key: ");
            // 19 is the length of "Sec-WebSocket-Key: ", so this takes the text from there to the
            // end of the line. Without the header the key is empty.
            const std::string key = at == std::string::npos ? "" : request.substr(at + 19, request.find("\r\n", at) - at - 19);
            const std::string bytes = answer(key);
            send(peer.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            // With the default of 0 this returns at once without touching the socket.
            after = peer.Read(readAfter);
            // Open until the client has judged the answer and gone.
            peer.Read(1);
        });
    }
    // A std::thread destroyed while still joinable ends the program, so the join cannot be left to
    // the caller.
    ~ScriptedServer() { Join(); }
    void Join()
    {
        // The check lets a test call Join itself and the destructor call it again.
        if (m_thread.joinable()) m_thread.join();
    }

    uint16_t port = 0;
    // Both strings are written by the thread without a lock, so read them only after Join.
    std::string request;
    std::string after;  // bytes the client sent after the upgrade

private:
    Peer m_listener;
    std::thread m_thread;
};

// Builds the upgrade response around whatever accept value it is given, right or wrong. It ends
// with the blank line, so a frame can be appended directly behind it.
std::string Switch(const std::string& accept)
{
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept +
           "\r\n\r\n";
}

// Adds a certificate authority made once for the whole suite, and helpers for connecting and
// echoing. Its Connect hides the free function of the same name that makes a plain peer, so inside
// these tests Connect means a runner socket.
class WebSocketClientTest : public WebSocketTest {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/prismvale-wss-XXXXXX";
        s_dir = mkdtemp(pattern);
        const std::string ext = s_dir + "/ext.cnf";
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before openssl reads it. The certificate is good for the name localhost only, which the
        // wrong host name case relies on.
        std::ofstream(ext) << "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n";
        // The order matters: the authority's key and certificate come first, then the server's key
        // and request, and last the signing, which reads the files of both.
        const std::vector<std::vector<std::string>> steps = {
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             s_dir + "/ca.key", "-out", s_dir + "/ca.pem", "-days", "2", "-subj", "/CN=Prismvale Test Authority"},
            {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", s_dir + "/server.key",
             "-out", s_dir + "/server.csr", "-subj", "/CN=localhost"},
            {"x509", "-req", "-in", s_dir + "/server.csr", "-CA", s_dir + "/ca.pem", "-CAkey", s_dir + "/ca.key",
             "-CAcreateserial", "-out", s_dir + "/server.pem", "-days", "2", "-extfile", ext},
        };
        // After a failed step the && skips the remaining ones. The flag is only asserted by the
        // tests that need TLS, so the others still run without certificates.
        for (const auto& args : steps) s_certificatesMade = s_certificatesMade && RunProgram("/usr/bin/openssl", args).exitCode == 0;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_dir); }

    // A ws or wss table socket connected to the URL with network_connect's or
    // network_connect_async's handshake (or none): ConnectWrap's result, and for an asynchronous
    // connect the type 4 event's "succeeded".
    int Connect(int32_t kind, const std::string& url, bool handshake, bool async, int* succeeded = nullptr)
    {
        g_network_async_connect = async;
        const int32_t index = NewSocket(kind);
        // The port argument is 0 because the URL carries the port.
        const int result = ConnectWrap(SocketAt(index), url.c_str(), 0, handshake);
        // Waits for any event at all and then reads the newest, so callers that connect more than
        // once must clear g_events in between.
        if (async && result == 0 && succeeded) {
            EXPECT_TRUE(PumpFor([] { return !g_events.empty(); }));
            *succeeded = g_events.empty() ? -1 : g_events.back().succeeded;
        }
        // Returns the table index and not ConnectWrap's 0. An asynchronous connect that fails
        // later still gives an index, so its outcome must be read from succeeded.
        return result == 0 ? index : -1;
    }
    std::unique_ptr<Helper> EchoServer(bool secure, std::string* url)
    {
        std::vector<std::string> args{"serve"};
        // The certificate and key turn the helper into a TLS server. Its URL then says localhost,
        // the name in the certificate, where the plain one uses 127.0.0.1.
        if (secure) args.insert(args.end(), {s_dir + "/server.pem", s_dir + "/server.key"});
        auto python = PythonPeer(args);
        // The helper's port reads as 0 until it is known, so no URL can be built before this.
        EXPECT_TRUE(PumpFor([&] { return python->Port() != 0; })) << python->Output();
        *url = std::string(secure ? "wss://localhost:" : "ws://127.0.0.1:") + std::to_string(python->Port()) + "/";
        return python;
    }
    // Takes the data events only, in order of arrival, so connect events do not disturb the
    // comparisons.
    std::vector<std::string> Payloads()
    {
        std::vector<std::string> out;
        for (const NetEvent& e : EventsOfType(3)) out.push_back(e.payload);
        return out;
    }

    static inline std::string s_dir;
    // Starts as true because each step in SetUpTestSuite is combined with it.
    static inline bool s_certificatesMade = true;
};

TEST_F(WebSocketClientTest, ConnectRefusesBadUrlsAndMakesInsecureOnesSecure)
{
    g_network_async_connect = true;
    const int32_t ws = NewSocket(eSocketType_ws);
    EXPECT_EQ(-1, ConnectWrap(SocketAt(ws), "http://host", 0, true));
    EXPECT_TRUE(Logged("Unable to parse WebSocket URL 'http://host'\n")) << log.text;

    const int32_t wss = NewSocket(eSocketType_wss);
    // Nothing has to listen on port 443: the asynchronous connect returns 0 before any outcome is
    // known, and the test looks only at what was parsed.
    EXPECT_EQ(0, ConnectWrap(SocketAt(wss), "ws://127.0.0.1", 0, true));
    EXPECT_TRUE(Logged("Socket type is eSocketType_wss, but URL (ws://127.0.0.1) is insecure - upgrading to wss://\n"));
    EXPECT_EQ(1, SocketAt(wss)->webSocketUrl->secure);
    // The URL names no port, so the upgrade must also move the default from 80 to 443, in the URL
    // and in the socket alike.
    EXPECT_EQ(443, SocketAt(wss)->webSocketUrl->port);
    EXPECT_EQ(443, SocketAt(wss)->port);
}

// A server that takes the connection and never answers the upgrade: the asynchronous connect
// comes back at once, frames go on (on the engine's clock, any wait for it would never end) and
// the failure comes as the connect event once the time-out has passed.
TEST_F(WebSocketClientTest, AnAsynchronousConnectToASilentServerFailsAsAnEventWithoutHoldingAFrame)
{
    uint16_t port = 0;
    // Nobody calls accept, but the kernel completes the TCP connection from the listener's
    // backlog. The client therefore gets as far as waiting for the upgrade answer.
    Peer listener = Listen(&port);
    NetworkConnectTimeout = 1000;
    g_network_async_connect = true;
    const int32_t socket = NewSocket(eSocketType_ws);
    const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/";
    ASSERT_EQ(0, ConnectWrap(SocketAt(socket), url.c_str(), 0, true));
    // The fake clock does not move during these frames, so the attempt must stay pending.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_TRUE(EventsOfType(4).empty());
    // 1000 ms are 1000000 microseconds, and one more passes the limit.
    clock.Advance(int64_t{NetworkConnectTimeout} * 1000 + 1);
    Frame();
    Frame();
    ASSERT_EQ(1u, EventsOfType(4).size());
    EXPECT_EQ(0, EventsOfType(4)[0].succeeded);
    EXPECT_TRUE(Logged("Socket(" + std::to_string(socket) + "): WebSocket connection timed out")) << log.text;
}

TEST_F(WebSocketClientTest, CarriesMessagesToAnEchoServerUntilItCloses)
{
    std::string url;
    auto python = EchoServer(false, &url);
    // Synchronous and without the engine handshake, so the connect itself posts no event on this
    // side and g_events will hold only what the echo server returns.
    const int32_t socket = Connect(eSocketType_ws, url, false, false);
    ASSERT_GE(socket, 0) << log.text;
    qbSocket* client = SocketAt(socket);

    std::string big(10000, '\0');
    // Multiplying by 7 runs through all 256 byte values, zero included, so a message treated as
    // text would come back damaged. The length is past 125, which needs the longer form of the
    // frame's length field.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    ASSERT_EQ(10000, client->SendWebSocket(big.data(), 10000, false));
    ASSERT_TRUE(PumpFor([&] { return !g_events.empty(); }));
    // Extra frames give a message that was wrongly split time to show a second event before the
    // exact comparison.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(std::vector<std::string>{big}, Payloads());

    g_events.clear();
    // Sent back to back, the messages may arrive in one read, yet each must give its own event, in
    // order.
    for (const char* message : {"one", "two", "three"}) ASSERT_EQ(static_cast<int>(std::strlen(message)), client->SendWebSocket(message, static_cast<int>(std::strlen(message)), false));
    ASSERT_TRUE(PumpFor([&] { return g_events.size() >= 3; }));
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), Payloads());

    // The message "close" makes the echo server end the connection. The client learns of it only
    // through frames, so the test pumps until IsClosed.
    ASSERT_EQ(5, client->SendWebSocket("close", 5, false));
    ASSERT_TRUE(PumpFor([&] { return client->webSocketClient->IsClosed(); }));
    // The table entry outlives the connection, so the socket can still be called and must refuse
    // by itself.
    EXPECT_EQ(-1, client->SendWebSocket("late", 4, false));
    EXPECT_TRUE(Logged("Attempted to send packet on closed WebSocket\n")) << log.text;
}

TEST_F(WebSocketClientTest, RunnerClientHandshakesWithARunnerServer)
{
    for (const bool async : {true, false}) {
        SCOPED_TRACE(async ? "asynchronous" : "synchronous");
        g_events.clear();
        log.text.clear();
        uint16_t port = 0;
        const int32_t server = WsServer(false, &port);
        ASSERT_GE(server, 0);
        int succeeded = -1;
        const int32_t socket = Connect(eSocketType_ws, "ws://127.0.0.1:" + std::to_string(port), true, async, &succeeded);
        ASSERT_GE(socket, 0) << log.text;
        // The two modes report success differently: the asynchronous one through its event, the
        // synchronous one through its return value and the log.
        if (async) EXPECT_EQ(1, succeeded);
        else EXPECT_TRUE(Logged("Synchronous connection completed\n")) << log.text;
        // The client may finish before the server's own event is delivered, so this is waited for
        // separately.
        ASSERT_TRUE(PumpFor([&] { return !EventsOfType(1).empty(); }));
        const NetEvent connected = EventsOfType(1)[0];
        EXPECT_EQ(server, connected.id);

        // The result counts the message only, 9 bytes, without the frame around it.
        ASSERT_EQ(9, SocketAt(socket)->SendWebSocket("to server", 9, true));
        ASSERT_EQ(9, SocketAt(connected.socket)->SendWebSocket("to client", 9, true));
        ASSERT_TRUE(PumpFor([&] { return EventsOfType(3).size() >= 2; }));
        // The two messages may arrive in either order, so each is matched by its id, the socket
        // that received it.
        for (const NetEvent& e : EventsOfType(3)) EXPECT_EQ(e.id == socket ? "to client" : "to server", e.payload);
        Network_FreeSocket(socket);
        Network_FreeSocket(server);
    }
}

TEST_F(WebSocketClientTest, SecureConnectionTrustsTheTestAuthority)
{
    ASSERT_TRUE(s_certificatesMade);
    std::string url;
    auto python = EchoServer(true, &url);
    // The authority has to be set before the connect, because the certificate is judged while the
    // connection is being made.
    NetTls_SetTestAuthority(s_dir + "/ca.pem");
    const int32_t socket = Connect(eSocketType_wss, url, false, false);
    ASSERT_GE(socket, 0) << log.text;
    ASSERT_EQ(6, SocketAt(socket)->SendWebSocket("secure", 6, false));
    ASSERT_TRUE(PumpFor([&] { return !g_events.empty(); }));
    EXPECT_EQ(std::vector<std::string>{"secure"}, Payloads());
}

TEST_F(WebSocketClientTest, ConnectFailsOnUntrustedOrWrongAnswers)
{
    ASSERT_TRUE(s_certificatesMade);
    std::string url;
    auto python = EchoServer(true, &url);
    const std::string port = std::to_string(python->Port());
    // The greeting inside is the right one and only the masking is wrong. The WebSocket protocol
    // lets clients mask their frames but forbids it to servers, so the client must reject the
    // frame without looking at its contents.
    const std::string greetingMasked = ClientFrame(kWebSocketBinary, std::string(kHandshakeGreeting, kHandshakeGreetingSize), kTestMask);
    // Each case breaks one thing. The wrong host name case trusts the authority, so only the name
    // can fail, and the wrong accept value has the proper form but does not belong to the key of
    // this request.
    const struct {
        const char* name;
        std::string url;  // empty: a scripted server's
        bool trustTestAuthority;
        std::function<std::string(const std::string&)> answer;
        const char* logLine;
    } cases[] = {
        {"untrusted certificate", "wss://localhost:" + port + "/", false, nullptr, "certificate rejected"},
        {"wrong host name", "wss://127.0.0.1:" + port + "/", true, nullptr, "certificate rejected"},
        {"not 101", "", false, [](const std::string&) { return std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"); },
         "Bad response (error code 200)"},
        {"wrong accept", "", false, [](const std::string&) { return Switch("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="); },
         "WebSocket upgrade failed"},
        {"masked server frame", "", false,
         [&](const std::string& key) { return Switch(WebSocket_AcceptKey(key)) + greetingMasked; },
         "masked frame from the server"},
    };
    for (const auto& c : cases) {
        for (const bool async : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (async ? ", asynchronous" : ", synchronous"));
            g_events.clear();
            log.text.clear();
            // Set again for every run, so that the trust given in one case does not carry over
            // into the next.
            NetTls_SetTestAuthority(c.trustTestAuthority ? s_dir + "/ca.pem" : "");
            std::unique_ptr<ScriptedServer> scripted;
            std::string target = c.url;
            if (c.answer) {
                // A scripted server takes a single connection, so each run needs a new one.
                scripted = std::make_unique<ScriptedServer>(c.answer);
                target = "ws://127.0.0.1:" + std::to_string(scripted->port) + "/";
            }
            int succeeded = -1;
            const int32_t socket = Connect(c.url.empty() ? eSocketType_ws : eSocketType_wss, target, true, async, &succeeded);
            // An asynchronous failure comes after ConnectWrap has returned 0, so it shows as
            // succeeded 0. A synchronous one shows as the missing index.
            if (async)
                EXPECT_EQ(0, succeeded) << log.text;
            else
                EXPECT_EQ(-1, socket) << log.text;
            EXPECT_TRUE(Logged(c.logLine)) << log.text;
            // Closes the client while the scripted server still exists. Its thread is waiting in a
            // last read, which ends with the connection, so the join at the end of this pass need
            // not sit out the read's time-out.
            Network_Shutdown();
        }
    }
}

TEST_F(WebSocketClientTest, UpgradeRequestAndMaskKeys)
{
    // Each frame is 2 bytes of header, 4 of mask key and 5 of payload, so two messages give 22
    // bytes to collect.
    ScriptedServer server([](const std::string& key) { return Switch(WebSocket_AcceptKey(key)); }, 2 * (6 + 5));
    const int32_t socket = Connect(eSocketType_ws, "ws://127.0.0.1:" + std::to_string(server.port) + "/a?b", false, false);
    ASSERT_GE(socket, 0) << log.text;
    ASSERT_EQ(5, SocketAt(socket)->SendWebSocket("first", 5, false));
    ASSERT_EQ(5, SocketAt(socket)->SendWebSocket("again", 5, false));
    // Closing the client ends the server thread's last read. Only after the Join below may its
    // strings be examined.
    Network_FreeSocket(socket);
    server.Join();

    EXPECT_EQ(0u, server.request.find("GET /a?b HTTP/1.1\r\n")) << server.request;
    for (const char* line : {"\r\nHost: 127.0.0.1:", "\r\nUpgrade: websocket\r\n", "\r\nConnection: Upgrade\r\n",
                             "\r\nSec-WebSocket-Version: 13\r\n", "\r\nUser-Agent: Craftloom\r\n"})
        EXPECT_NE(std::string::npos, server.request.find(line)) << line;
    const size_t key = server.request.find("Sec-WebSocket-Key: ");
    ASSERT_NE(std::string::npos, key);
    // Base64 turns every 3 bytes, or the rest of them, into 4 characters: 16 bytes make 6 groups
    // and so 24 characters, after the 19 of the header's name.
    EXPECT_EQ(key + 19 + 24, server.request.find("\r\n", key)) << "16 bytes in Base64";

    // This must stop the test on a short read, since the substr calls below count on two whole
    // frames.
    ASSERT_EQ(22u, server.after.size());
    std::string keys[2], payloads[2];
    for (int i = 0; i < 2; ++i) {
        const std::string frame = server.after.substr(static_cast<size_t>(i) * 11, 11);
        // 0x82 is a final frame with the binary opcode, and 0x85 is the mask bit with a length of
        // 5.
        EXPECT_EQ("\x82\x85", frame.substr(0, 2));
        keys[i] = frame.substr(2, 4);
        // Unmasks by XOR with the four key bytes in turn, so payload byte 4 uses key byte 0 again.
        for (size_t b = 0; b < 5; ++b) payloads[i] += static_cast<char>(frame[6 + b] ^ keys[i][b % 4]);
    }
    // Every frame needs a fresh mask key, so two in a row must differ.
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_EQ("first", payloads[0]);
    EXPECT_EQ("again", payloads[1]);
}

}  // namespace
}  // namespace sockettest
