#pragma once
// One engine socket: a POSIX handle plus the state of its connection, its engine handshake
// and the bytes of a packet not yet complete. Used on the main thread under "SocketMutex".
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/net/Net.h"

class IBuffer;
struct RefCountedString;
class qbServer;
class WebSocketClient;
struct WebSocketUrl;

enum SocketType : int32_t {
    eSocketType_tcp = 0,
    eSocketType_udp = 1,
    eSocketType_bluetooth = 2,
    eSocketType_ws = 6,
    eSocketType_wss = 7,
};

// Kinds 3 to 5 are reserved: the pumps treat 3 as a stream and 4 and 5 as datagrams.
inline bool Socket_IsStreamKind(int32_t kind) { return kind == 0 || kind == 3 || kind == 6 || kind == 7; }
inline bool Socket_IsDatagramKind(int32_t kind) { return kind == 1 || kind == 4 || kind == 5; }
inline bool Socket_IsWebSocketKind(int32_t kind) { return kind == eSocketType_ws || kind == eSocketType_wss; }

enum SocketState : int32_t {
    eSocketState_none = 0,
    eSocketState_handshake = 1,  // server side: waiting for the client's HandshakeReply
    eSocketState_connected = 2,
    eSocketState_closed = 3,
    eSocketState_upgrade = 4,    // server side: waiting for the WebSocket upgrade request
};

// Bytes of an incomplete packet, kept until the next read completes it.
struct PacketAccumulator {
    std::vector<uint8_t> kept;
    std::vector<uint8_t> joined;

    // Puts the kept bytes in front of [start, end); the range then lies in joined.
    void Join(const uint8_t*& start, const uint8_t*& end);
    void Keep(const uint8_t* start, const uint8_t* end);
};

class qbSocket {
public:
    explicit qbSocket(int32_t kind);
    // An accepted handle, with a 4096-byte receive buffer.
    qbSocket(int handle, int32_t kind);
    ~qbSocket();
    qbSocket(const qbSocket&) = delete;
    qbSocket& operator=(const qbSocket&) = delete;

    int Open();
    int CreateSocket();
    int Bind(const NetAddress& address);
    int Listen(int backlog);
    int Accept(NetAddress* peer);
    // In the background (asked, or every connect while g_network_async_connect is on) it returns
    // at once, a host name still being looked up, and the pump finishes it; otherwise it waits
    // up to NetworkConnectTimeout.
    int Connect(const char* host, int port, bool background = false);
    // The connect once the address (with the port) is known.
    int ConnectTo(NetAddress address, bool background);
    // 0 not yet, 1 connected, -1 failed.
    int PollConnected();
    int Available();
    int Recv(void* buffer, int size);
    int Send(const void* data, int length);
    int RecvFrom(void* buffer, int size, char* ipText, int* port);
    int SendTo(const char* host, int port, const void* data, int length);
    int Broadcast(int port, const void* data, int length);
    int SetTimeouts(uint32_t receiveMs, uint32_t sendMs);
    int SetHardClose();
    void ReadPeerName();
    void CloseSocket();
    void Destroy();

    // 1 fewer than n bytes waiting, 2 exactly n read, 0 otherwise.
    int ReadExact(void* buffer, int n);
    // The header and payload into the send scratch.
    void FramePacket(const void* payload, int size);
    // What goes out: the payload itself, or header and payload in the send scratch.
    const void* Outgoing(const void* payload, int size, bool withHeader, int* length);
    int SendPacket(const void* payload, int size);
    int SendDatagram(const char* host, int port, const void* data, int size, bool withHeader);
    void ReceiveDatagrams();
    // Cuts the next packet from [*start, end): false when nothing is left or the rest waits
    // for more bytes. A size word beyond the limit sets packetFault and answers false.
    bool NextPacket(const uint8_t** start, const uint8_t* end, const uint8_t** packet, int64_t* size);
    void DeliverPacket(const uint8_t* packet, int64_t size);
    // The packet's payload copied into a new fixed buffer: its index (-1: none made) and, through
    // payloadBytes, its size. The first half of DeliverPacket.
    int32_t PacketBuffer(const uint8_t* packet, int64_t size, int32_t* payloadBytes);
    // Drives an asynchronous connect and the client handshake; posts the connect result.
    void Tick();

    // One binary message: a server's client writes one unmasked frame, a client socket hands it
    // to its WebSocket client. size, or -1.
    int SendWebSocket(const void* data, int size, bool withHeader);
    // A server's client: the next whole message of the frames in [*start, end), answering pings
    // on the way. False when none is complete; a frame or message over the limit sets
    // webSocketFault after sending a 1009 close.
    bool NextWebSocketMessage(const uint8_t** start, const uint8_t* end, const uint8_t** message, int64_t* size);
    // The client for the parsed URL; it starts connecting at once.
    void StartWebSocketClient();

    // A counted reference to a string of ipText for an event map. The string is kept while the
    // text stays the same, so the events of one peer make no new string each.
    RefCountedString* IpRecord() const;

    // Makes sure the receive buffer holds at least size bytes.
    void GrowReceiveBuffer(int size);
    void EnsurePacketBuffer(int size);

    int handle = kNetInvalidHandle;
    int broadcastHandle = kNetInvalidHandle;
    int32_t kind = eSocketType_tcp;
    int32_t state = eSocketState_none;
    bool debugger = false;
    bool connectPending = false;
    // A background connect waits for its host name's lookup.
    bool resolvePending = false;
    NetLookupPtr lookup;
    bool webSocketConnectPending = false;
    bool handshakeWanted = false;
    bool handshakeRequested = false;
    bool handshakeRunning = false;
    bool reliableUdp = false;
    // The last packet's size word was out of bounds; the connection is to be closed.
    bool packetFault = false;
    int32_t handshakeStep = 0;
    int64_t handshakeStart = 0;
    int64_t connectStart = 0;
    IBuffer* packetBuffer = nullptr;
    std::vector<uint8_t> receiveBuffer;
    std::vector<uint8_t> sendScratch;
    PacketAccumulator partialPacket;
    int32_t id = -1;
    char ipText[64] = {};
    mutable RefCountedString* ipRecord = nullptr;
    int32_t port = 0;
    int32_t otherPort = 0;
    uint32_t receiveTimeout = 120;
    uint32_t sendTimeout = 120;
    qbServer* owningServer = nullptr;

    std::unique_ptr<WebSocketUrl> webSocketUrl;
    std::unique_ptr<WebSocketClient> webSocketClient;
    // A server's client: the bytes of an incomplete frame, the message being assembled from
    // fragments, and the upgrade request gathered across reads.
    PacketAccumulator partialFrame;
    std::vector<uint8_t> messageBuffer;
    bool messageHandedOut = false;
    std::vector<uint8_t> upgradeRequest;
    std::vector<uint8_t> frameScratch;
    bool webSocketFault = false;
};

// The engine packet header in front of every packet of a non-raw socket.
constexpr uint32_t kPacketMagic = 0xDEADC0DE;
constexpr uint32_t kPacketHeaderSize = 12;
// Debugger packets: first word, second word; the third is the whole packet's size.
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;
constexpr uint32_t kDebugPacketMarker = 44;
// The debugger's request head; a debugger packet shorter than it is refused.
constexpr uint32_t kDebugRequestHeadSize = 16;

// The engine handshake: the server greets, the client replies, the server accepts. The marker
// words are this engine's own; the receiver ignores the reply's fourth word, written 0.
constexpr char kHandshakeGreeting[] = "CL:Pelmor-Connect";  // sent with its zero byte: 18 bytes
constexpr int kHandshakeGreetingSize = static_cast<int>(sizeof kHandshakeGreeting);
constexpr uint32_t kHandshakeReplyMarker1 = 0x50524D31;
constexpr uint32_t kHandshakeReplyMarker2 = 0x56414C45;
constexpr uint32_t kHandshakeAcceptMarker1 = 0x50524D41;
constexpr uint32_t kHandshakeAcceptMarker2 = 0x4343504B;
struct HandshakeReply {
    uint32_t marker1 = kHandshakeReplyMarker1;
    uint32_t marker2 = kHandshakeReplyMarker2;
    uint32_t size = 16;
    uint32_t reserved = 0;
};
struct HandshakeAccept {
    uint32_t marker1 = kHandshakeAcceptMarker1;
    uint32_t marker2 = kHandshakeAcceptMarker2;
    uint32_t size = 12;
};
constexpr char kServerRefusal[] = "CL:BYE";  // sent without its zero byte

// Little-endian word at p.
inline uint32_t Socket_ReadWord(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline void Socket_WriteWord(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The client-side connect: 0 or a negative value. In the background (as qbSocket::Connect) the
// outcome comes later as the connect result event.
int ConnectWrap(qbSocket* socket, const char* host, int port, bool handshakeWanted, bool background = false);
// One step of the client handshake: 0 failed, 1 in progress, 2 completed.
int ProcessCLSHandshakeData2(qbSocket* socket);
// Cuts every packet out of the bytes and dispatches it. False when the socket was freed on the
// way (a failed login) and must not be touched again.
bool DispatchPackets(qbSocket* socket, qbServer* server, const uint8_t* bytes, int64_t count);
// Reads and dispatches everything waiting on a stream socket; false when nothing was waiting.
bool UnpackCLS(qbSocket* socket, qbServer* server);
