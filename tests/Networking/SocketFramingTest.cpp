// Packet framing against an in-test peer: cutting, waiting for the rest, the data event, the
// traffic dump, and size words that must not be trusted.
#include <random>

#include "tests/Networking/SocketTestSupport.h"

namespace sockettest {
namespace {

using SocketFramingTest = SocketTest;

// Takes the payload of each recorded event whatever its type, so tests clear g_events after
// connecting and before they write.
std::vector<std::string> Payloads()
{
    std::vector<std::string> out;
    for (const NetEvent& e : g_events) out.push_back(e.payload);
    return out;
}

TEST_F(SocketFramingTest, CutsPacketsOutOfTheByteStream)
{
    // The header promises 100 bytes of payload and only 8 follow, so no event may come.
    const std::string waiting = Word(kPacketMagic) + Word(12) + Word(100) + std::string(8, 'x');
    // 20 bytes with the header. The case below cuts it after 5, inside the header, and after 15,
    // three bytes into the payload, so only the last write completes it.
    const std::string split = Packet("split-me");
    struct Case {
        const char* name;
        std::vector<std::string> writes;
        // A running total with one entry for each write, not the number of new events.
        std::vector<size_t> eventsAfterEachWrite;
        std::vector<std::string> payloads;
    };
    const Case cases[] = {
        {"two packets in one write", {Packet("first") + Packet("second")}, {2}, {"first", "second"}},
        {"a packet across writes", {split.substr(0, 5), split.substr(5, 10), split.substr(15)}, {0, 0, 1}, {"split-me"}},
        {"no header", {"hello"}, {1}, {"hello"}},
        {"payload still to come", {waiting}, {0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer;
        const int32_t index = ConnectedClient(&peer);
        g_events.clear();
        for (size_t i = 0; i < c.writes.size(); ++i) {
            peer.Write(c.writes[i]);
            // Where no event is due the count holds from the start, so the socket must also have
            // no bytes left to read. The extra frame after it would bring out a surplus event.
            PumpUntil([&] { return g_events.size() >= c.eventsAfterEachWrite[i] && SocketAt(index)->Available() == 0; });
            Frame();
            EXPECT_EQ(c.eventsAfterEachWrite[i], g_events.size()) << "after write " << i;
        }
        EXPECT_EQ(c.payloads, Payloads());
        Network_FreeSocket(index);
    }
}

TEST_F(SocketFramingTest, AnySplitOfAStreamGivesTheSamePackets)
{
    Peer peer;
    ConnectedClient(&peer);
    // The empty payload is a bare 12-byte header and must still give an event of its own.
    const std::vector<std::string> payloads = {"alpha", std::string(300, 'b'), ""};
    std::string stream;
    for (const std::string& p : payloads) stream += Packet(p);
    // A fixed seed gives the same series of cuts for each run with the same library, so a failure
    // can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 40; ++round) {
        g_events.clear();
        std::uniform_int_distribution<size_t> cut(1, stream.size() - 1);
        size_t a = cut(random), b = cut(random);
        // Keeps b - a from wrapping around. When both cuts are equal the middle piece is empty and
        // is not written.
        if (a > b) std::swap(a, b);
        for (const std::string& piece : {stream.substr(0, a), stream.substr(a, b - a), stream.substr(b)}) {
            if (!piece.empty()) peer.Write(piece);
            Frame();
        }
        ASSERT_TRUE(PumpUntilEvents(3)) << "cuts at " << a << " and " << b;
        EXPECT_EQ(payloads, Payloads()) << "cuts at " << a << " and " << b;
    }
}

TEST_F(SocketFramingTest, DataEventCarriesTheSocketAndItsBufferGoesAfterTheEvent)
{
    Peer peer;
    const int32_t index = ConnectedClient(&peer);
    peer.Write(Packet("abc"));
    ASSERT_TRUE(PumpUntilEvents(1));
    const NetEvent& e = g_events[0];
    EXPECT_EQ(3, e.type);
    EXPECT_EQ(index, e.id);
    EXPECT_EQ(3, e.size);
    EXPECT_EQ("abc", e.payload);
    EXPECT_EQ("127.0.0.1", e.ip);
    EXPECT_EQ(peer.LocalPort(), e.port);
    // The buffer is gone once the event has been delivered, so the payload checked above is a copy
    // taken during delivery.
    EXPECT_EQ(nullptr, Buffer_Get(e.buffer));
}

TEST_F(SocketFramingTest, NetworkDebugDumpsWhatIsWrittenAndReceived)
{
    g_RunnerOptions.networkDebug = true;
    Peer peer;
    const int32_t index = ConnectedClient(&peer);
    EXPECT_EQ(17, SocketAt(index)->SendPacket("Hello", 5));
    EXPECT_EQ(Packet("Hello"), peer.Read(17));
    peer.Write(Packet("Hi!"));
    ASSERT_TRUE(PumpUntilEvents(1));
    // The dump of a write shows the 5 payload bytes without their header, while the dump of a read
    // shows all 15 bytes, header included. In the text column unprintable bytes appear as dots,
    // and so does the "!" (21).
    EXPECT_NE(std::string::npos, log.text.find("WRI : 00000000 ::  48 65 6c 6c 6f\t H e l l o\n"));
    EXPECT_NE(std::string::npos,
              log.text.find("RCV : 00000000 ::  de c0 ad de 0c 00 00 00 03 00 00 00 48 69 21\t . . . . . . . . . . . . H i .\n"));
}

TEST_F(SocketFramingTest, UntrustworthySizeWordsCloseTheConnection)
{
    struct Case {
        const char* name;
        std::string bytes;
        // The totals are compared in 64 bits. 0xFFFFFFF8 plus the 12-byte header is 4294967300,
        // which in 32 bits would wrap to 4 and pass as a tiny packet. The second case gives 2000 +
        // 12 = 2012 against a limit of 1024.
        int64_t limit;
        const char* logged;
    };
    const Case cases[] = {
        {"size word near 4 GiB", Word(kPacketMagic) + Word(12) + Word(0xFFFFFFF8u) + "tail", kNetworkDefaultMaxPacketSize,
         "packet of 4294967300 bytes is over the limit"},
        {"over the limit", Word(kPacketMagic) + Word(12) + Word(2000) + "tail", 1024,
         "packet of 2012 bytes is over the limit of 1024 bytes"},
        {"empty debugger head", Word(kDebugPacketMagic) + Word(kDebugPacketMarker) + Word(0) + "tail",
         kNetworkDefaultMaxPacketSize, "debugger packet of 0 bytes is shorter than its head"},
        {"short debugger head", Word(kDebugPacketMagic) + Word(kDebugPacketMarker) + Word(15) + "tail....",
         kNetworkDefaultMaxPacketSize, "debugger packet of 15 bytes is shorter than its head"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_NetworkMaxPacketSize = c.limit;
        // Cleared for each case so that a message logged by an earlier one cannot satisfy the
        // search below.
        log.text.clear();
        g_events.clear();
        Peer peer;
        const int32_t index = ConnectedClient(&peer);
        peer.Write(c.bytes);
        // Closing invalidates the handle but leaves the socket's entry in place, so its state and
        // kept bytes can be checked until Network_FreeSocket.
        EXPECT_TRUE(PumpUntil([&] { return SocketAt(index)->handle == kNetInvalidHandle; }));
        EXPECT_EQ(eSocketState_closed, SocketAt(index)->state);
        EXPECT_NE(std::string::npos, log.text.find("Socket(" + std::to_string(index) + "): " + c.logged));
        EXPECT_TRUE(SocketAt(index)->partialPacket.kept.empty());
        EXPECT_TRUE(g_events.empty());
        Network_FreeSocket(index);
    }
}

TEST_F(SocketFramingTest, APeerResetDuringSendsLeavesTheProcessRunning)
{
    Peer peer;
    const int32_t index = ConnectedClient(&peer);
    // Lingering switched on with a time of 0 makes close send a reset instead of an orderly end.
    // Writing to a reset connection raises SIGPIPE by default, which would end the whole process.
    linger hard{1, 0};
    setsockopt(peer.fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    peer.Close();
    const std::string payload(1000, 'z');
    int failures = 0;
    // The first sends may still succeed, before the reset is noticed, so the test asks for at
    // least one failure in 50 and not for all to fail.
    for (int i = 0; i < 50; ++i) failures += SocketAt(index)->SendPacket(payload.data(), 1000) < 0;
    EXPECT_GT(failures, 0);
}

// Data event maps as a script walks them: the keys in the order a map built from the same
// texts gives, a key and the "ip" text kept past the event and the socket, and a new peer
// address in the next event.
std::vector<std::string> s_keysSeen;
// Two values for each event, the first key and the "ip" text. The copies belong to the test, which
// must free them.
std::vector<RValue> s_kept;

void WalkEventMap(int32_t)
{
    CDS_Map* m = g_DsMaps.Get(async_load);
    ASSERT_NE(m, nullptr);
    for (RValue* k = m->FindFirst(); k; k = m->FindNext(k)) s_keysSeen.push_back(RValue_GetStringOrEmpty(k));
    Value ip("ip");
    // The result of Find is used without a check, so the map must hold an "ip" entry.
    for (const RValue* kept : {m->FindFirst(), &m->Find(&ip.v)->value}) {
        s_kept.push_back(RValue_Undefined());
        // The address is taken after push_back, since growing the vector may move its elements.
        RValue_Copy(&s_kept.back(), kept);
    }
}

TEST_F(SocketFramingTest, DataEventMapsWalkAsMapsOfTheSameTextsAndTheirStringsOutliveThem)
{
    // The expected order comes from walking a real map with the same keys, so the test does not
    // fix any order by hand. The values play no part.
    CDS_Map byText;
    RValue zero = RValue_Real(0);
    for (const char* key : {"type", "id", "buffer", "size", "ip", "port"}) {
        Value k(key);
        byText.Add(&k.v, &zero);
    }
    std::vector<std::string> expected;
    for (RValue* k = byText.FindFirst(); k; k = byText.FindNext(k)) expected.push_back(RValue_GetStringOrEmpty(k));

    s_keysSeen.clear();
    Async_SetDeliveryHook(WalkEventMap);
    Peer peer;
    const int32_t index = ConnectedClient(&peer);
    peer.Write(Packet("one"));
    PumpUntil([&] { return s_kept.size() >= 2; });
    std::strcpy(SocketAt(index)->ipText, "10.0.0.9");
    peer.Write(Packet("two"));
    PumpUntil([&] { return s_kept.size() >= 4; });
    // The socket and the maps go before the kept values are read, which is what shows that the
    // strings outlive both.
    Network_FreeSocket(index);
    DS_FreeAll();

    ASSERT_EQ(4u, s_kept.size());
    std::vector<std::string> twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    EXPECT_EQ(twice, s_keysSeen);
    // In the order WalkEventMap stored them: first key and address of the first event, then of the
    // second.
    const char* const texts[] = {expected[0].c_str(), "127.0.0.1", expected[0].c_str(), "10.0.0.9"};
    for (size_t i = 0; i < s_kept.size(); ++i) {
        EXPECT_STREQ(texts[i], RValue_GetStringOrEmpty(&s_kept[i])) << i;
        RValue_Free(&s_kept[i]);
    }
    s_kept.clear();
}

}  // namespace
}  // namespace sockettest
