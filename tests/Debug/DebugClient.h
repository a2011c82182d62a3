#pragma once
// A debugger as the tests play it: logs in over the engine handshake, sends requests and reads
// replies whole (the reply's size word says how many bytes to wait for), and a reader that
// walks a reply's items the way the debugger parses them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "runner/Debug/Debug_Link.h"
#include "runner/Networking/qbSocket.h"
#include "tests/Networking/SocketTestSupport.h"

namespace debugtest {

using sockettest::Peer;
using sockettest::Word;

// Little-endian items appended to a request's arguments.
struct Args {
    std::string bytes;
    Args& U8(uint8_t v) { return Raw(&v, 1); }
    Args& U32(uint32_t v) { return Raw(&v, 4); }
    Args& S32(int32_t v) { return Raw(&v, 4); }
    Args& U64(uint64_t v) { return Raw(&v, 8); }
    Args& F64(double v) { return Raw(&v, 8); }
    Args& Raw(const void* p, size_t n)
    {
        bytes.append(static_cast<const char*>(p), n);
        return *this;
    }
};

inline std::string Request(uint32_t command, const Args& args = {}, uint32_t sizeWord = 0)
{
    const auto size = uint32_t(16 + args.bytes.size());
    return Word(kDebugPacketMagic) + Word(kDebugPacketMarker) + Word(sizeWord ? sizeWord : size) + Word(command) +
           args.bytes;
}

// Reads a reply's items; every read past the end fails the test.
class Reply {
public:
    explicit Reply(std::string bytes) : m_bytes(std::move(bytes)) {}
    uint8_t U8() { return Take<uint8_t>(); }
    uint16_t U16() { return Take<uint16_t>(); }
    uint32_t U32() { return Take<uint32_t>(); }
    int32_t S32() { return Take<int32_t>(); }
    float F32() { return Take<float>(); }
    double F64() { return Take<double>(); }
    uint64_t U64() { return Take<uint64_t>(); }
    // u32 length with the zero, the bytes, the zero.
    std::string String()
    {
        const uint32_t n = U32();
        if (n == 0 || m_at + n > m_bytes.size()) {
            ADD_FAILURE() << "bad string of " << n << " bytes at " << m_at;
            m_at = m_bytes.size();
            return {};
        }
        std::string s = m_bytes.substr(m_at, n - 1);
        EXPECT_EQ('\0', m_bytes[m_at + n - 1]);
        m_at += n;
        return s;
    }
    void Skip(size_t n) { m_at += n; }
    size_t Left() const { return m_at <= m_bytes.size() ? m_bytes.size() - m_at : 0; }
    size_t Size() const { return m_bytes.size(); }
    const std::string& Bytes() const { return m_bytes; }

private:
    template <class T>
    T Take()
    {
        T v{};
        if (m_at + sizeof v > m_bytes.size()) {
            ADD_FAILURE() << "read past the reply's end at " << m_at;
            m_at = m_bytes.size();
            return v;
        }
        std::memcpy(&v, m_bytes.data() + m_at, sizeof v);
        m_at += sizeof v;
        return v;
    }
    std::string m_bytes;
    size_t m_at = 0;
};

// A value as the link encodes it: kind word and payload; numbers come back as text for checks.
struct WireValue {
    uint32_t kind = 0;
    double number = 0;
    std::string text;
    uint64_t pointer = 0;
    int32_t objectKind = 0;
};
inline WireValue ReadValue(Reply& r)
{
    WireValue v;
    v.kind = r.U32();
    switch (v.kind & 0x00FFFFFF) {
    case 0:
    case 13: v.number = r.F64(); break;
    case 1: v.text = r.String(); break;
    case 2:
    case 3: v.pointer = r.U64(); break;
    case 6:
        v.pointer = r.U64();
        v.objectKind = r.S32();
        break;
    case 7: v.number = r.S32(); break;
    case 10: v.number = double(int64_t(r.U64())); break;
    default: break;
    }
    return v;
}

// The debugger's side of the connection. pump runs the runner's side while the client waits
// (Debug_Tick in-process; nothing when the runner is another process).
class Client {
public:
    Client(uint16_t port, std::function<void()> pump) : m_peer(sockettest::Connect(port)), m_pump(std::move(pump)) {}
    // Over a connection made already.
    Client(Peer peer, std::function<void()> pump) : m_peer(std::move(peer)), m_pump(std::move(pump)) {}

    // Greeting, reply, acceptance.
    void LogIn()
    {
        ASSERT_TRUE(WaitReadable());
        ASSERT_EQ(std::string(kHandshakeGreeting, kHandshakeGreetingSize), m_peer.Read(kHandshakeGreetingSize));
        const HandshakeReply reply;
        m_peer.Write(std::string(reinterpret_cast<const char*>(&reply), sizeof reply));
        ASSERT_TRUE(WaitReadable());
        const HandshakeAccept accept;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(&accept), sizeof accept), m_peer.Read(sizeof accept));
    }
    void Send(const std::string& bytes) { m_peer.Write(bytes); }
    // The next reply whole; its size word must count every byte that arrives for it.
    Reply Next()
    {
        if (!WaitReadable()) {
            ADD_FAILURE() << "no reply";
            return Reply("");
        }
        std::string head = m_peer.Read(8);
        if (head.size() < 8) {
            ADD_FAILURE() << "short reply head";
            return Reply("");
        }
        uint32_t magic, size;
        std::memcpy(&magic, head.data(), 4);
        std::memcpy(&size, head.data() + 4, 4);
        EXPECT_EQ(kDebugPacketMagic, magic);
        std::string rest = size >= 8 ? m_peer.Read(size - 8) : std::string();
        EXPECT_EQ(size - 8, rest.size());
        // Nothing beyond the counted bytes belongs to this reply.
        Pump(5);
        EXPECT_FALSE(m_peer.Ready()) << "bytes beyond the size word";
        Reply r(head + rest);
        r.Skip(8);
        return r;
    }
    // Sends a request and answers its reply, with the command word read and checked.
    Reply Ask(uint32_t command, const Args& args = {})
    {
        Send(Request(command, args));
        Reply r = Next();
        EXPECT_EQ(command, r.U32());
        return r;
    }
    // Gives the runner the turns it needs to take a request that wants no answer.
    void Pump(int turns)
    {
        for (int i = 0; i < turns; ++i)
            if (m_pump) m_pump();
    }
    // Turns until the condition holds, for up to five seconds.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < until) {
            if (m_pump) m_pump();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return done();
    }
    // Up to five seconds: loopback bytes may take a moment to reach the other side.
    bool WaitReadable()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            if (m_peer.Ready()) return true;
            if (m_pump) m_pump();
            std::this_thread::sleep_for(std::chrono::microseconds(m_pump ? 50 : 2000));
        }
        return m_peer.Ready();
    }
    // The runner closed the connection (an orderly end or a reset).
    bool SeesEnd()
    {
        WaitReadable();
        char c;
        return recv(m_peer.fd(), &c, 1, 0) <= 0;
    }
    Peer& peer() { return m_peer; }

private:
    Peer m_peer;
    std::function<void()> m_pump;
};

// A debug server of this process at a free port with a logged-in debugger; Debug_Tick is the
// runner's turn.
struct LinkSession {
    LinkSession()
    {
        port = sockettest::FreePort();
        EXPECT_TRUE(Debug_StartServer(port));
        client = std::make_unique<Client>(port, [] { Debug_Tick(); });
        client->LogIn();
    }
    ~LinkSession()
    {
        client.reset();
        Debug_Shutdown();
    }
    uint16_t port = 0;
    std::unique_ptr<Client> client;
};

}  // namespace debugtest
