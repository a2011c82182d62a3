#pragma once
// Shared by the socket tests: an in-test peer over plain POSIX sockets on 127.0.0.1, and a
// fixture that records every network event with its map and buffer bytes, on a fake clock.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Clock.h"
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/RValue.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Networking/Network_Table.h"
#include "runner/Networking/Socket_Layer.h"
#include "runner/Networking/qbServer.h"
#include "runner/Networking/qbSocket.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Run/StartUp_CommandLine.h"
#include "runner/Support/Support_Buffer.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace sockettest {

// A peer socket that closes itself. Reads give up after a few seconds so a fault cannot hang
// the test program.
class Peer {
public:
    explicit Peer(int fd = -1) : m_fd(fd)
    {
        if (m_fd < 0) return;
        timeval tv{5, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~Peer() { Close(); }
    Peer(Peer&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Peer& operator=(Peer&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int fd() const { return m_fd; }
    void Close()
    {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    void Write(const std::string& bytes) const
    {
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()), send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    }
    // Exactly n bytes, or fewer when the connection ends first.
    std::string Read(size_t n) const
    {
        std::string out;
        char chunk[4096];
        while (out.size() < n) {
            const ssize_t got = recv(m_fd, chunk, std::min(sizeof chunk, n - out.size()), 0);
            if (got <= 0) break;
            out.append(chunk, static_cast<size_t>(got));
        }
        return out;
    }
    // Bytes (or the end) are waiting to be read.
    bool Ready() const
    {
        pollfd p{m_fd, POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    }
    // True when the peer has closed: a read answers 0 bytes.
    bool SeesEnd() const
    {
        char c;
        return recv(m_fd, &c, 1, 0) == 0;
    }
    uint16_t LocalPort() const
    {
        sockaddr_in a{};
        socklen_t length = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length);
        return ntohs(a.sin_port);
    }

private:
    int m_fd;
};

inline sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// A listener on 127.0.0.1 at a port the system picks.
inline Peer Listen(uint16_t* port, int backlog = 16)
{
    Peer listener(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a = Loopback(0);
    bind(listener.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener.fd(), backlog);
    *port = listener.LocalPort();
    return listener;
}

inline Peer Accept(const Peer& listener) { return Peer(accept(listener.fd(), nullptr, nullptr)); }

inline Peer Connect(uint16_t port)
{
    Peer peer(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a = Loopback(port);
    EXPECT_EQ(0, connect(peer.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a));
    return peer;
}

// A port that was free a moment ago, for servers whose events report the port they were given.
inline uint16_t FreePort()
{
    uint16_t port = 0;
    Listen(&port);
    return port;
}

inline std::string Word(uint32_t v)
{
    std::string out(4, '\0');
    Socket_WriteWord(reinterpret_cast<uint8_t*>(out.data()), v);
    return out;
}

// An engine packet: header and payload.
inline std::string Packet(const std::string& payload)
{
    return Word(kPacketMagic) + Word(kPacketHeaderSize) + Word(static_cast<uint32_t>(payload.size())) + payload;
}

inline std::string Bytes(const void* data, size_t n) { return std::string(static_cast<const char*>(data), n); }

// One network event as a script would see it in async_load.
struct NetEvent {
    int type = -1;
    int id = -1;
    int socket = -1;
    int port = -1;
    int otherPort = -1;
    int succeeded = -1;
    int size = -1;
    int buffer = -1;
    std::string ip;
    std::string payload;  // the buffer's bytes during the event
};

inline std::vector<NetEvent> g_events;

inline std::vector<NetEvent> EventsOfType(int type)
{
    std::vector<NetEvent> out;
    for (const NetEvent& e : g_events)
        if (e.type == type) out.push_back(e);
    return out;
}

inline const RValue* MapValue(int32_t map, const char* key)
{
    CDS_Map* m = g_DsMaps.Get(map);
    if (!m) return nullptr;
    Value k(key);
    CDS_MapEntry* entry = m->Find(&k.v);
    return entry ? &entry->value : nullptr;
}

inline int MapInt(int32_t map, const char* key)
{
    const RValue* v = MapValue(map, key);
    return v ? static_cast<int>(RValue_ToReal(v)) : -1;
}

inline void RecordEvent(int32_t eventNumber)
{
    ASSERT_EQ(ASYNC_EVENT_NETWORKING, eventNumber);
    NetEvent e;
    e.type = MapInt(async_load, "type");
    e.id = MapInt(async_load, "id");
    e.socket = MapInt(async_load, "socket");
    e.port = MapInt(async_load, "port");
    e.otherPort = MapInt(async_load, "other_port");
    e.succeeded = MapInt(async_load, "succeeded");
    e.size = MapInt(async_load, "size");
    e.buffer = MapInt(async_load, "buffer");
    if (const RValue* ip = MapValue(async_load, "ip")) e.ip = RValue_GetStringOrEmpty(ip);
    if (IBuffer* b = Buffer_Get(e.buffer); b && e.size >= 0) e.payload = Bytes(b->Data(), static_cast<size_t>(e.size));
    g_events.push_back(e);
}

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedLog = g_ReleaseLog;
        g_ReleaseLog = &log;
        Timing_SetClock(&clock);
        Async_SetDeliveryHook(RecordEvent);
        g_events.clear();
        m_savedTimeout = NetworkConnectTimeout;
        m_savedAsync = g_network_async_connect;
    }
    void TearDown() override
    {
        Network_Shutdown();
        Async_Shutdown();
        Async_SetDeliveryHook(nullptr);
        Buffer_FreeAll();
        DS_FreeAll();
        Timing_SetClock(nullptr);
        NetworkConnectTimeout = m_savedTimeout;
        g_network_async_connect = m_savedAsync;
        g_NetworkMaxPacketSize = kNetworkDefaultMaxPacketSize;
        g_RunnerOptions.networkDebug = false;
        Net_SetLookupHook(nullptr);
        g_ReleaseLog = m_savedLog;
    }

    // One frame's network work and event delivery.
    void Frame()
    {
        Network_Update();
        Async_ProcessQueue();
    }
    // Frames until the condition holds; loopback traffic needs no wait, only passes.
    bool PumpUntil(const std::function<bool()>& done, int passes = 2000)
    {
        for (int i = 0; i < passes; ++i) {
            Frame();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    bool PumpUntilEvents(size_t count)
    {
        return PumpUntil([count] { return g_events.size() >= count; });
    }

    // A table socket of the kind, made as the socket built-ins make it.
    int32_t NewSocket(int32_t kind)
    {
        const int32_t index = Network_AllocSocket();
        SocketTableEntry* entry = Network_Entry(index);
        entry->socket = std::make_unique<qbSocket>(kind);
        entry->socket->id = index;
        entry->socket->receiveBuffer.resize(65536);
        if (kind == eSocketType_udp) entry->socket->Open();
        return index;
    }
    qbSocket* SocketAt(int32_t index) { return Network_Entry(index)->socket.get(); }
    qbServer* ServerAt(int32_t index) { return Network_Entry(index)->server.get(); }
    // A raw client socket connected (synchronously) to a fresh in-test listener; peer is the
    // listener's end of it.
    int32_t ConnectedClient(Peer* peer)
    {
        uint16_t port = 0;
        Peer listener = Listen(&port);
        const int32_t index = NewSocket(eSocketType_tcp);
        EXPECT_EQ(0, SocketAt(index)->Connect("127.0.0.1", port));
        *peer = Accept(listener);
        return index;
    }
    // An in-test client that completes the handshake with a runner server.
    Peer LoggedInPeer(uint16_t port)
    {
        Peer peer = Connect(port);
        EXPECT_TRUE(PumpUntil([&] { return peer.Ready(); }));
        EXPECT_EQ(std::string(kHandshakeGreeting, kHandshakeGreetingSize), peer.Read(kHandshakeGreetingSize));
        const HandshakeReply reply;
        peer.Write(std::string(reinterpret_cast<const char*>(&reply), sizeof reply));
        return peer;
    }
    int32_t UsedEntries()
    {
        int32_t n = 0;
        for (int32_t i = 0; i < kSocketTableSize; ++i) n += Network_Entry(i) != nullptr;
        return n;
    }

    CaptureConsole log;
    os::ManualClock clock;

private:
    tagIConsole* m_savedLog = nullptr;
    int32_t m_savedTimeout = 0;
    bool m_savedAsync = false;
};

}  // namespace sockettest
