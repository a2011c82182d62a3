// Reliable UDP between two runner sockets through an in-test relay that can drop, repeat or
// damage chosen datagrams, on the fake clock.
#include "runner/Networking/ReliableUdp.h"

#include "runner/Base/Crc32.h"
#include "tests/Networking/NetworkBuiltinsTest.h"

using namespace sockettest;

namespace {

// The search goes on one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// There is no bounds check: the caller must know that the four bytes from offset on are in the
// string.
uint32_t WordAt(const std::string& bytes, size_t offset)
{
    return Socket_ReadWord(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

class ReliableUdpTest : public NetworkBuiltinsTest {
protected:
    void SetUp() override
    {
        NetworkBuiltinsTest::SetUp();
        // The port is chosen before anything listens on it, so a test can send first and bring the
        // receiver up later with StartReceiver.
        receiverPort = FreePort();
        sender = Real("network_create_socket", {Num(1)});
        Call("network_set_config", {Num(2), Num(sender)});
    }

    // The receiver coming up on its port.
    void StartReceiver()
    {
        receiver = Real("network_create_socket_ext", {Num(1), Num(receiverPort)});
        ASSERT_GE(receiver, 0);
        Call("network_set_config", {Num(2), Num(receiver)});
    }

    // Addresses the relay, never the receiver, so nothing gets across until the test calls Relay.
    // The result counts payload bytes only: 5 for "hello", though the datagram has 17.
    double Send(const std::string& payload)
    {
        const double buffer = BufferOf(payload);
        return Real("network_send_udp", {Num(sender), S("127.0.0.1"), Num(relay.port), Num(buffer), Num(payload.size())});
    }

    // Everything waiting at the relay, passed on (the sender's to the receiver, the receiver's
    // back) as fate chooses: nothing drops it, two copies repeat it, a changed copy damages it.
    using Fate = std::function<std::vector<std::string>(const std::string&)>;
    static std::vector<std::string> Pass(const std::string& d) { return {d}; }
    static std::vector<std::string> Drop(const std::string&) { return {}; }
    static std::vector<std::string> Twice(const std::string& d) { return {d, d}; }
    std::vector<std::string> Relay(const Fate& fate = Pass)
    {
        std::vector<std::string> seen;
        for (const auto& [bytes, from] : relay.ReceiveAll()) {
            // The sender was given no port of its own, so its port is learned from its datagrams.
            // Whatever does not come from receiverPort is taken as the sender's.
            if (from != receiverPort) senderPort = from;
            // Recorded before fate is applied, so the result lists dropped datagrams as well, and
            // a repeated one once.
            seen.push_back(bytes);
            // Copies leave from the relay's own socket, so each end sees the other at relay.port
            // and answers there.
            for (const std::string& copy : fate(bytes)) relay.SendTo(from == receiverPort ? senderPort : receiverPort, copy);
        }
        return seen;
    }

    std::vector<std::string> DataPayloads()
    {
        std::vector<std::string> out;
        for (const NetEvent& e : g_events)
            if (e.type == 3) out.push_back(e.payload);
        return out;
    }

    UdpPeer relay;
    uint16_t receiverPort = 0;
    uint16_t senderPort = 0;
    double sender = -1;
    double receiver = -1;
};

TEST_F(ReliableUdpTest, DatagramsCarryTheHeaderAndDuplicatesAndDamageAreDropped)
{
    StartReceiver();
    EXPECT_EQ(5, Send("hello"));
    const std::vector<std::string> sent = Relay(Twice);
    ASSERT_EQ(1u, sent.size());
    const std::string& d = sent[0];
    // 12 bytes of header and 5 of payload. The checksum in the first word covers everything after
    // itself, so it is computed from offset 4.
    ASSERT_EQ(17u, d.size());
    EXPECT_EQ(Crc32_Buffer(d.data() + 4, d.size() - 4), WordAt(d, 0));
    EXPECT_EQ(1u, WordAt(d, 4));
    EXPECT_EQ(1u, WordAt(d, 8));
    EXPECT_EQ("hello", d.substr(12));
    Frame();
    // Both copies reached the receiver, but only the first becomes a data event; the second leaves
    // just the log line.
    EXPECT_EQ(std::vector<std::string>{"hello"}, DataPayloads());
    const std::string from = "127.0.0.1:" + std::to_string(relay.port);
    EXPECT_EQ(1u, Occurrences(log.text, "Already received packet 1 from " + from + "\n")) << log.text;

    EXPECT_EQ(3, Send("abc"));
    Relay([](const std::string& d) {
        std::string damaged = d;
        // Byte 13 is the "b" of "abc", the second byte after the header. Flipping one bit makes it
        // "r" while the checksum word stays as sent, so the two no longer agree.
        damaged[13] ^= 0x10;
        return std::vector<std::string>{damaged};
    });
    Frame();
    EXPECT_EQ(1u, DataPayloads().size());
    EXPECT_EQ(1u, Occurrences(log.text, "RELY: crc on incoming packet from " + from + " does not match, discarding!\n"));

    // Shorter than the header: dropped before any field is read.
    relay.SendTo(receiverPort, std::string(7, '\x01'));
    Frame();
    EXPECT_EQ(1u, DataPayloads().size());
    EXPECT_NE(std::string::npos, log.text.find("RELY: malformed packet from " + from + " (too short).  discarding!\n"));
}

TEST_F(ReliableUdpTest, UnacknowledgedDatagramsAreResentEveryThreeSecondsUntilTheReceiverIsUp)
{
    EXPECT_EQ(3, Send("one"));
    EXPECT_EQ(3, Send("two"));
    EXPECT_EQ(2u, Relay(Drop).size());
    // The clock counts microseconds. 2.9 seconds is short of the resend time, and the 0.2 added
    // next makes 3.1, when both datagrams go out again.
    clock.Advance(2900000);
    Frame();
    EXPECT_EQ(0u, Relay(Drop).size()) << "not yet three seconds";
    clock.Advance(200000);
    Frame();
    EXPECT_EQ(2u, Relay(Drop).size());
    clock.Advance(3100000);
    Frame();
    EXPECT_EQ(2u, Relay(Drop).size());

    StartReceiver();
    clock.Advance(3100000);
    Frame();
    // Four datagrams go on to the receiver, but Relay reports the two it took in. Earlier rounds
    // were all dropped, so these resends are the first the receiver hears, and each payload must
    // still appear once.
    EXPECT_EQ(2u, Relay(Twice).size());
    Frame();
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), DataPayloads());
}

TEST_F(ReliableUdpTest, AFullRingIsAcknowledgedAtOnceAndTheAcknowledgementIsAcknowledged)
{
    StartReceiver();
    // One byte each, with the values 0 to 253. The string is built with an explicit length so that
    // the zero byte counts as payload.
    for (int i = 0; i < 254; ++i) ASSERT_EQ(1, Send(std::string(1, static_cast<char>(i))));
    EXPECT_EQ(254u, Relay().size());
    Frame();
    EXPECT_EQ(254u, DataPayloads().size());
    // Within the same second: the receiver's acknowledgement of all 254.
    const std::vector<std::string> acks = Relay();
    ASSERT_EQ(1u, acks.size());
    EXPECT_EQ(kReliableUdpAck, WordAt(acks[0], 4));
    // The acknowledgement has a packet number of its own, which follows on from the sender's 254.
    EXPECT_EQ(255u, WordAt(acks[0], 8));
    // One word for each acknowledged packet after the header, 1 to 254 in order: 12 + 1016 = 1028
    // bytes.
    ASSERT_EQ(12u + 254 * 4, acks[0].size());
    for (uint32_t i = 0; i < 254; ++i) EXPECT_EQ(i + 1, WordAt(acks[0], 12 + i * 4));
    EXPECT_EQ(255u, ReliableUdp_PendingCount()) << "the sender's 254 and the acknowledgement";
    // Relay has already passed the acknowledgement on. In this frame the sender reads it and drops
    // its 254 waiting datagrams, leaving 1 of 255.
    Frame();
    EXPECT_EQ(1u, ReliableUdp_PendingCount()) << "only the acknowledgement waits";

    // Over one second, so the sender acknowledges even a single packet, but under three, so the
    // receiver does not resend its own. That is why the relay sees exactly one datagram.
    clock.Advance(1100000);
    Frame();
    const std::vector<std::string> ackOfAck = Relay();
    ASSERT_EQ(1u, ackOfAck.size());
    EXPECT_EQ(kReliableUdpAck, WordAt(ackOfAck[0], 4));
    EXPECT_EQ(std::string(ackOfAck[0].substr(12)), Word(255));
    // The receiver drops its acknowledgement 255 and, its last being over a second old,
    // acknowledges 256 at once: the two newest wait.
    Frame();
    EXPECT_EQ(2u, ReliableUdp_PendingCount());
}

TEST_F(ReliableUdpTest, DestroyedSocketsTakeTheirPeersAndPendingDatagramsAlong)
{
    StartReceiver();
    EXPECT_EQ(4, Send("data"));
    Relay();
    Frame();
    EXPECT_EQ(1u, ReliableUdp_PeerCount(static_cast<int32_t>(receiver)));
    // The receiver has "data" but has not acknowledged it yet, so the sender's copy still waits
    // and goes only with the sender. The receiver's peer record stays until the receiver itself is
    // destroyed.
    EXPECT_EQ(1u, ReliableUdp_PendingCount());
    Call("network_destroy", {Num(sender)});
    EXPECT_EQ(0u, ReliableUdp_PendingCount());
    Call("network_destroy", {Num(receiver)});
    EXPECT_EQ(0u, ReliableUdp_PeerCount(static_cast<int32_t>(receiver)));
}

// Spoofed senders cannot grow a socket's peers without bound; the one heard from least recently
// is forgotten, so a peer that keeps talking keeps its record of what it sent.
TEST_F(ReliableUdpTest, PeersAreCappedForgettingTheLeastRecentlyHeard)
{
    const int32_t socket = static_cast<int32_t>(sender);
    // Accept is called directly, with no datagrams involved. It returns true for a packet number
    // that is new from that address and port, and false for one already seen.
    ASSERT_TRUE(ReliableUdp_Accept(socket, "10.0.0.1", 1, 77));
    for (int i = 0; i < 5000; ++i) {
        ASSERT_TRUE(ReliableUdp_Accept(socket, "10.0.0.2", 1000 + i, 1));
        if (i % 1000 == 0) { ASSERT_TRUE(ReliableUdp_Accept(socket, "10.0.0.1", 1, 100 + i)); }
    }
    EXPECT_EQ(kReliableUdpMaxPeers, ReliableUdp_PeerCount(socket));
    EXPECT_FALSE(ReliableUdp_Accept(socket, "10.0.0.1", 1, 77)) << "the talking peer is remembered";
    // Port 1000 was used at i = 0 and not again, so its record is gone and packet 1 counts as new.
    EXPECT_TRUE(ReliableUdp_Accept(socket, "10.0.0.2", 1000, 1)) << "the oldest spoofed one was forgotten";
    EXPECT_EQ(0u, ReliableUdp_PeerCount(socket + 1));
}

}  // namespace
