// Servers of kind ws: the upgrade, frames from clients, frames to them, and the engine
// handshake inside messages; with python3-websockets, curl and in-test peers as clients.
#include "tests/Networking/WebSocketTestSupport.h"

namespace sockettest {
namespace {

using WebSocketServerTest = WebSocketTest;

// Runs runner servers of kind ws against clients inside and outside the process, and checks
// events, log text and bytes on the wire. Each test opens a server on a free port, lets a client
// upgrade, then runs frames until the wanted event or output appears. The tests read g_events by
// number: 1 for a new client, 2 for one that left, 3 for data. Tests that loop over cases share
// one server, so what a case leaves in the events or the log must not satisfy the wait of the
// next.
std::string Bytes(const HandshakeReply& reply) { return std::string(reinterpret_cast<const char*>(&reply), sizeof reply); }
std::string Bytes(const HandshakeAccept& accept) { return std::string(reinterpret_cast<const char*>(&accept), sizeof accept); }

// The peer's script mirrors the handshake of a non-raw server: it receives the greeting, sends the
// reply, receives the accept, and then trades one packet each way. Its printed lines fix the order
// of what the server sent.
TEST_F(WebSocketServerTest, PythonClientHandshakesAndExchangesPacketsWithANonRawServer)
{
    uint16_t port = 0;
    ASSERT_GE(WsServer(false, &port), 0);
    auto python = PythonPeer({"client", "ws://127.0.0.1:" + std::to_string(port) + "/", "recv",
                              "send:" + Hex(Bytes(HandshakeReply{})), "recv", "send:" + Hex(Packet("from python")), "recv"});
    ASSERT_TRUE(PumpFor([&] { return !EventsOfType(1).empty(); })) << python->Output();
    const int32_t client = EventsOfType(1)[0].socket;
    // The result counts the 11 bytes of text alone, although the peer receives them wrapped as
    // Packet("from runner").
    ASSERT_EQ(11, SocketAt(client)->SendWebSocket("from runner", 11, true));
    // The peer's last line and the server's data event come from two processes in either order, so
    // the wait needs both.
    ASSERT_TRUE(PumpFor([&] { return python->Printed("done\n") && !EventsOfType(3).empty(); })) << python->Output();

    // The explicit size keeps the string independent of where a zero byte stands in the greeting.
    const std::string greeting(kHandshakeGreeting, kHandshakeGreetingSize);
    EXPECT_EQ("recv " + Hex(greeting) + "\nrecv " + Hex(Bytes(HandshakeAccept{})) + "\nrecv " + Hex(Packet("from runner")) +
                  "\ndone\n",
              python->Output());
    EXPECT_EQ("from python", EventsOfType(3)[0].payload);
    EXPECT_EQ(client, EventsOfType(3)[0].id);
}

TEST_F(WebSocketServerTest, RawServerReportsTheClientRightAfterTheUpgrade)
{
    uint16_t port = 0;
    ASSERT_GE(WsServer(true, &port), 0);
    auto python = PythonPeer({"client", "ws://127.0.0.1:" + std::to_string(port) + "/", "send:" + Hex("hello"), "recv"});
    ASSERT_TRUE(PumpFor([&] { return !EventsOfType(3).empty(); })) << python->Output();
    // The exact count shows that a raw server reports nothing between the new client and its first
    // data. It is an assertion because the next lines index both events.
    ASSERT_EQ(2u, g_events.size());
    EXPECT_EQ(1, g_events[0].type);
    EXPECT_EQ(port, g_events[0].port);
    EXPECT_EQ("hello", g_events[1].payload);
    // With false as the last argument the text goes out without the packet wrapper, so the peer
    // prints the hex of "back" alone.
    EXPECT_EQ(4, SocketAt(g_events[0].socket)->SendWebSocket("back", 4, false));
    ASSERT_TRUE(PumpFor([&] { return python->Printed("done\n"); })) << python->Output();
    EXPECT_EQ("recv " + Hex("back") + "\ndone\n", python->Output());
}

TEST_F(WebSocketServerTest, CurlProbeGetsTheSwitchAndTheAcceptKey)
{
    uint16_t port = 0;
    ASSERT_GE(WsServer(false, &port), 0);
    // After the switch the connection stays open and curl would go on waiting, so its time is
    // capped at 5 seconds. -N stops it from buffering, which lets the test see the head while curl
    // still runs, and -i puts the headers into the output.
    Helper curl("/usr/bin/curl", {"-s", "-i", "-N", "--http1.1", "--max-time", "5", "-H", "Connection: Upgrade", "-H",
                                  "Upgrade: websocket", "-H", "Sec-WebSocket-Key: " + kSampleKey, "-H",
                                  "Sec-WebSocket-Version: 13", "http://127.0.0.1:" + std::to_string(port) + "/"});
    // The blank line ends the response head, so both checks below look at a complete one.
    ASSERT_TRUE(PumpFor([&] { return curl.Printed("\r\n\r\n"); })) << curl.Output();
    EXPECT_TRUE(curl.Printed("HTTP/1.1 101 Switching Protocols\r\n")) << curl.Output();
    EXPECT_TRUE(curl.Printed("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n")) << curl.Output();
}

TEST_F(WebSocketServerTest, DecodesClientFrames)
{
    uint16_t port = 0;
    ASSERT_GE(WsServer(true, &port), 0);
    // Opcode 2 without the final bit starts the message, 0x00 continues it and 0x80 ends it. The
    // server must report one payload of 10 + 20 + 5 = 35 bytes, not three.
    const std::string fragments = ClientFrame(0x02, std::string(10, 'a'), kTestMask) +
                                  ClientFrame(0x00, std::string(20, 'b'), kTestMask) +
                                  ClientFrame(0x80, std::string(5, 'c'), kTestMask);
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> payloads;
        std::string peerGets;  // what the server answers on the wire
        std::string logLine;   // "%d" stands for the client's id
    };
    // The ping 0x89 must come back as the pong 0x8a with the same four bytes, and the frame behind
    // it must still be decoded. The close code is big-endian: 03 e8 is 1000. The length 9 logged
    // for opcode 3 is the whole frame: 2 header bytes, 4 of mask and 3 of payload.
    const Case cases[] = {
        {"fragments", fragments, {std::string(10, 'a') + std::string(20, 'b') + std::string(5, 'c')}, "", ""},
        {"ping, then a frame in the same read", ClientFrame(0x89, "ping", kTestMask) + ClientFrame(0x82, "after", kTestMask),
         {"after"}, "\x8a\x04ping", ""},
        {"unmasked frame", ClientFrame(0x82, "bare"), {"bare"}, "", ""},
        {"close with a code", ClientFrame(0x88, "\x03\xe8", kTestMask), {}, "", "Socket(%d): Connection closed, error code 1000.\n"},
        {"close without one", ClientFrame(0x88, "", kTestMask), {}, "", "Socket(%d): Connection closed, no error.\n"},
        {"opcode 3", ClientFrame(0x83, "xyz", kTestMask), {}, "",
         "Socket(%d): Unknown WebSocket opcode 3 (header is 0x83, length is 9)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the wait for a new client would end at once on the event of the previous
        // case.
        g_events.clear();
        log.text.clear();
        Peer peer = UpgradedPeer(port);
        ASSERT_TRUE(PumpUntil([&] { return !EventsOfType(1).empty(); }));
        const int32_t client = EventsOfType(1)[0].socket;
        g_events.clear();
        peer.Write(c.bytes);
        char line[256] = "";
        // An empty logLine gives an empty line, which Logged finds in any text, so such cases ask
        // nothing of the log.
        std::snprintf(line, sizeof line, c.logLine.c_str(), client);
        // The result is dropped because the checks below tell which part is missing. The wait
        // accepts surplus payloads, and comparing the whole list then catches them.
        PumpUntil([&] { return EventsOfType(3).size() >= c.payloads.size() && Logged(line) && SocketAt(client)->Available() == 0; });
        std::vector<std::string> payloads;
        for (const NetEvent& e : EventsOfType(3)) payloads.push_back(e.payload);
        EXPECT_EQ(c.payloads, payloads);
        EXPECT_TRUE(Logged(line)) << log.text;
        if (!c.peerGets.empty()) { EXPECT_EQ(c.peerGets, peer.Read(c.peerGets.size())); }
        peer.Close();
        // A disconnect reported late could end this same wait too early in the next case.
        PumpUntil([&] { return !EventsOfType(2).empty(); });
    }
}

TEST_F(WebSocketServerTest, FramesToClientsUseTheShortestLengthForm)
{
    uint16_t port = 0;
    ASSERT_GE(WsServer(true, &port), 0);
    Peer peer = UpgradedPeer(port);
    ASSERT_TRUE(PumpUntil([&] { return !EventsOfType(1).empty(); }));
    qbSocket* client = SocketAt(EventsOfType(1)[0].socket);
    // 0x82 is a final binary frame, and the length byte has no mask bit. 125 fits in that byte;
    // 126 needs the marker 0x7e and two bytes, 00 7e; 65536 needs 0x7f and eight bytes. The
    // strings are given their sizes because the headers contain zero bytes.
    const struct {
        int size;
        std::string header;
    } cases[] = {
        {125, std::string("\x82\x7d", 2)},
        {126, std::string("\x82\x7e\x00\x7e", 4)},
        {65536, std::string("\x82\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string payload(static_cast<size_t>(c.size), 'p');
        ASSERT_EQ(c.size, client->SendWebSocket(payload.data(), c.size, false));
        // All cases use one connection, so each must read its header and payload to the last byte
        // or the next header would be compared with leftovers.
        EXPECT_EQ(c.header, peer.Read(c.header.size()));
        EXPECT_EQ(payload, peer.Read(payload.size()));
    }
}

TEST_F(WebSocketServerTest, BadUpgradeRequestsFreeTheClient)
{
    uint16_t port = 0;
    const int32_t server = WsServer(false, &port);
    ASSERT_GE(server, 0);
    const std::string key = "Sec-WebSocket-Key: " + kSampleKey + "\r\n";
    // Apart from the POST, each request has one header missing or wrong, so the logged reason can
    // only be about that one. In the dump of the POST, printable bytes stand as themselves and the
    // line ends as 0d 0a, with a space between bytes; the space after POST therefore shows as
    // three.
    const struct {
        const char* name;
        std::string request;
        std::vector<std::string> logLines;
    } cases[] = {
        {"no key", UpgradeRequest("Upgrade: websocket\r\nConnection: Upgrade\r\n"),
         {"WS handshake failed ('Sec-WebSocket-Key' was not sent).\n"}},
        {"not GET", "POST /\r\n\r\n", {"WS handshake failed (first packet isn't a HTTP request).\n", "Request data: P O S T   / 0d 0a 0d 0a\n"}},
        {"other upgrade", UpgradeRequest("Upgrade: h2c\r\nConnection: Upgrade\r\n" + key), {"('Upgrade' is not 'websocket')"}},
        {"no upgrade in the connection", UpgradeRequest("Upgrade: websocket\r\nConnection: keep-alive\r\n" + key),
         {"('Connection' does not contain 'Upgrade')"}},
        {"no connection", UpgradeRequest("Upgrade: websocket\r\n" + key), {"('Connection' was not sent)"}},
        {"no upgrade", UpgradeRequest("Connection: Upgrade\r\n" + key), {"('Upgrade' was not sent)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.text.clear();
        Peer peer = Connect(port);
        peer.Write(c.request);
        ASSERT_TRUE(PumpUntil([&] { return peer.Ready(); }));
        EXPECT_TRUE(peer.SeesEnd());
        for (const std::string& line : c.logLines) EXPECT_TRUE(Logged(line)) << log.text;
        // The one entry still in use is the server's own.
        EXPECT_EQ(1, UsedEntries());
        EXPECT_EQ(0, ServerAt(server)->clientCount);
    }
    // The events are not cleared between cases, so this covers them all: a client refused during
    // the upgrade is reported neither as new nor as gone.
    EXPECT_TRUE(g_events.empty());
}

TEST_F(WebSocketServerTest, UpgradeMayComeInPiecesAndInLowerCase)
{
    uint16_t port = 0;
    ASSERT_GE(WsServer(true, &port), 0);
    // The first 20 bytes are exactly the request line with its line end, so the first piece holds
    // no header at all.
    const std::string request = UpgradeRequest(kGoodHeaders);
    // The values are in lower case too, and the key follows its colon without a space.
    const std::string lower = UpgradeRequest("upgrade: websocket\r\nconnection: upgrade\r\nsec-websocket-key:" + kSampleKey + "\r\n");
    const struct {
        const char* name;
        std::vector<std::string> writes;
    } cases[] = {
        {"split over two writes", {request.substr(0, 20), request.substr(20)}},
        {"lower-case names", {lower}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer = Connect(port);
        for (const std::string& piece : c.writes) {
            peer.Write(piece);
            // Running frames between the writes lets the server read the first piece by itself;
            // written back to back, both could arrive in one read.
            for (int i = 0; i < 20; ++i) Frame();
        }
        ASSERT_TRUE(PumpUntil([&] { return peer.Ready(); }));
        const std::string head = ReadHead(peer);
        EXPECT_EQ(0u, head.find("HTTP/1.1 101 Switching Protocols\r\n")) << head;
        EXPECT_NE(std::string::npos, head.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n")) << head;
    }
}

TEST_F(WebSocketServerTest, OversizedFramesAndMessagesCloseWith1009)
{
    uint16_t port = 0;
    ASSERT_GE(WsServer(true, &port), 0);
    // The first case sends 1000 bytes of a declared 2^40, so the server has to refuse on the
    // header instead of waiting for the rest. In the second each frame is under the limit of 16,
    // but together they make 20.
    const struct {
        const char* name;
        int64_t limit;
        std::string bytes;
    } cases[] = {
        {"a frame declaring 2^40 bytes", kWebSocketDefaultMaxMessageSize,
         ClientFrame(0x82, std::string(1000, 'x'), kTestMask, uint64_t{1} << 40)},
        {"fragments past the limit", 16,
         ClientFrame(0x02, std::string(10, 'a'), kTestMask) + ClientFrame(0x80, std::string(10, 'b'), kTestMask)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is global; the fixture's TearDown puts the default back.
        g_WebSocketMaxMessageSize = c.limit;
        g_events.clear();
        Peer peer = UpgradedPeer(port);
        peer.Write(c.bytes);
        ASSERT_TRUE(PumpUntil([&] { return !EventsOfType(2).empty(); }));
        // A close frame with a two-byte payload: 03 f1 is 1009.
        EXPECT_EQ(std::string("\x88\x02\x03\xf1", 4), peer.Read(4));
        EXPECT_TRUE(peer.SeesEnd());
        EXPECT_TRUE(EventsOfType(3).empty());
        EXPECT_TRUE(Logged("over the limit")) << log.text;
    }
}

}  // namespace
}  // namespace sockettest
