/*
 * Lets a test run the network built-ins by name and read back a number, a string or the error
 * raised, with UdpPeer at the far end as a plain datagram socket. NetworkBuiltinsTest registers
 * the built-ins once the base fixture is up and clears them before it goes down, so Call and the
 * helpers over it belong between SetUp and TearDown. Real, Text and Error all dispatch through
 * Call and differ only in what they take from the outcome.
 */
#pragma once
// The network built-ins called by name as a script calls them, over the socket test fixture,
// and plain UDP peers on 127.0.0.1.
#include <sys/socket.h>

#include <string>
#include <vector>

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Network.h"
#include "runner/Function/Function_Registry.h"
#include "tests/Networking/SocketTestSupport.h"
#include "tests/TestSupport/CallBuiltin.h"

namespace sockettest {

inline Value Num(double x) { return Value(RValue_Real(x)); }
inline Value S(const char* text) { return Value(text); }

// A UDP socket on 127.0.0.1 at a port the system picks; reads do not wait.
class UdpPeer {
public:
    UdpPeer() : m_peer(socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in a = Loopback(0);
        bind(m_peer.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The port is known only once bind has chosen it, so it is read back here for tests to use
        // as a destination.
        port = m_peer.LocalPort();
    }
    void SendTo(uint16_t to, const std::string& bytes) const
    {
        sockaddr_in a = Loopback(to);
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
                  sendto(m_peer.fd(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a));
    }
    // Every datagram waiting, with the port each came from.
    std::vector<std::pair<std::string, uint16_t>> ReceiveAll() const
    {
        std::vector<std::pair<std::string, uint16_t>> out;
        // Larger than any UDP payload over IPv4 (65507 bytes), so no datagram is cut short.
        char bytes[65536];
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t got =
                recvfrom(m_peer.fd(), bytes, sizeof bytes, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
            // With nothing waiting, MSG_DONTWAIT makes recvfrom return -1, which ends the loop. An
            // empty datagram returns 0 and is kept as an empty string.
            if (got < 0) break;
            out.emplace_back(std::string(bytes, static_cast<size_t>(got)), ntohs(from.sin_port));
        }
        return out;
    }
    int fd() const { return m_peer.fd(); }

    uint16_t port = 0;

private:
    Peer m_peer;
};

class NetworkBuiltinsTest : public SocketTest {
protected:
    void SetUp() override
    {
        SocketTest::SetUp();
        Function_Clear();
        Network_Register();
    }
    void TearDown() override
    {
        Function_Clear();
        ArgScratch_Reset();
        // The address is a global that outlives the fixture, so a test that changes it must not
        // pass the change on.
        g_NetworkBroadcastAddress = kNetBroadcast;
        SocketTest::TearDown();
    }

    Value Call(const char* name, std::vector<Value> args)
    {
        Value result;
        // An empty vector has no element 0 to point at, so a call without arguments passes null
        // and a count of 0.
        CallBuiltinByName(name, &result.v, nullptr, nullptr, static_cast<int>(args.size()),
                          args.empty() ? nullptr : &args[0].v);
        return result;
    }
    double Real(const char* name, std::vector<Value> args)
    {
        const Value result = Call(name, std::move(args));
        return RValue_ToReal(&result.v);
    }
    std::string Text(const char* name, std::vector<Value> args)
    {
        const Value result = Call(name, std::move(args));
        return RValue_GetStringOrEmpty(&result.v);
    }
    std::string Error(const char* name, std::vector<Value> args)
    {
        return ErrorOf([&] { Call(name, std::move(args)); });
    }

    // A fixed buffer holding the bytes.
    int32_t BufferOf(const std::string& bytes)
    {
        const int32_t buffer = Buffer_Create(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
        std::memcpy(Buffer_Get(buffer)->Data(), bytes.data(), bytes.size());
        return buffer;
    }
};

}  // namespace sockettest
