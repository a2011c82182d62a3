#pragma once
// A server: its own listening (stream) or receiving (datagram) socket and the clients it
// accepted, served once per frame by the network pump.
#include <cstdint>
#include <memory>
#include <vector>

class IBuffer;
class qbSocket;

// What a debugger server hands its debugger to, installed by the debugger link when it opens
// one: each debug packet (reply is the connection's packet buffer), the handshake done, the
// connection lost. A null hook does nothing.
struct DebuggerServerHooks {
    void (*packet)(qbSocket* connection, IBuffer* reply, const void* packet, int32_t byteCount);
    void (*connected)();
    void (*disconnected)();
};
void qbServer_SetDebuggerHooks(const DebuggerServerHooks& hooks);

// What became of a WebSocket client after its bytes were handled.
enum class WebSocketReceipt { kept, freed, close };

// The sockets a server watches: its own and its clients, in stable slots.
class SocketSet {
public:
    static constexpr int kCapacity = 1024;

    // False when the set is full.
    bool Add(qbSocket* socket);
    void Remove(qbSocket* socket);
    bool Contains(const qbSocket* socket) const;
    int Count() const { return m_count; }
    qbSocket* const* Slots() const { return m_slots; }

private:
    int m_count = 0;
    qbSocket* m_slots[kCapacity] = {};
};

class qbServer {
public:
    explicit qbServer(bool raw);
    ~qbServer();
    qbServer(const qbServer&) = delete;
    qbServer& operator=(const qbServer&) = delete;

    // A debugger server listens on loopback only: its link is unauthenticated and reaches
    // into game state. Others bind every interface. 0 or negative.
    int Open(int32_t kind, int port, int maxClients, bool debugger);
    void SetId(int32_t serverId);
    // One pass: accept, read, report.
    void Process();
    // Takes a client out of the set; the count drops when it was there.
    void RemoveClient(qbSocket* client);
    // Every client this server accepted outside the table (the debugger's) is destroyed.
    void Close();

    // The server side of a packet on a client: answers false when the client was freed.
    static bool HandlePacket(qbServer* server, qbSocket* client, const uint8_t* packet, int64_t size);
    // The upgrade request of a client of a ws server: answers false when the client was freed.
    static bool UpgradeWebSocket(qbServer* server, qbSocket* client, const uint8_t* bytes, int64_t size);
    // Bytes read from a client of a ws server: the upgrade request, gathered across reads, then
    // frames, whose messages are cut into packets.
    WebSocketReceipt ReceiveWebSocket(qbSocket* client, const uint8_t* bytes, int64_t count);

    std::unique_ptr<qbSocket> ownSocket;
    std::unique_ptr<SocketSet> set;
    std::vector<uint8_t> receiveBuffer;
    int32_t packetBufferSize = 131072;
    int32_t id = -1;
    bool raw = false;
    bool debugger = false;
    int32_t kind = 0;
    int32_t maxClients = 1014;
    int32_t clientCount = 0;

private:
    void ProcessStream();
    void ProcessDatagrams();
    void AcceptClient();
    void Refuse(qbSocket* client);
    void ClientReadable(qbSocket* client);
    // Frees a client: the debugger's is destroyed, others leave the table.
    void FreeClient(qbSocket* client);

    // Clients without a table entry (the debugger's), owned here.
    std::vector<std::unique_ptr<qbSocket>> m_untabled;
};
