/*
 * Runs a server over one socket of its own and, for stream kinds, the clients accepted through it.
 * After Open, each Process call makes one pass: it polls the SocketSet for a stream server, or
 * drains the own socket for a datagram one. A stream client's packets are delivered once its state
 * is connected, which HandlePacket grants after the engine handshake and AcceptClient grants at
 * once to a raw non-ws client. The set only borrows its pointers: debugger clients are owned by
 * m_untabled, others by their socket table entry, so a client has to leave the set before it is
 * destroyed.
 */
#include "runner/Networking/qbServer.h"

#include <algorithm>
#include <cstring>

#include "runner/Networking/Network_Table.h"
#include "runner/Networking/Socket_Layer.h"
#include "runner/Networking/qbSocket.h"
#include "runner/Platform/Console.h"
#include "runner/Support/Support_Buffer.h"

namespace {

constexpr int kListenBacklog = 5;
constexpr int kServerReceiveSize = 65536;
constexpr int kDatagramGrowth = 32768;

// The size test must come first, as it guards both reads. 12 bytes also take in the third word,
// the packet's size, which is not compared here.
bool IsDebugPacket(const uint8_t* p, int64_t size)
{
    return size >= 12 && Socket_ReadWord(p) == kDebugPacketMagic && Socket_ReadWord(p + 4) == kDebugPacketMarker;
}

// One set of hooks shared by every server. They start out null, so each is tested before it is
// called.
DebuggerServerHooks s_debugger = {};

// Rewinds the connection's packet buffer first, so the hook starts each reply at the beginning.
// Without a buffer the hook receives null for it.
void ToDebugger(qbSocket* socket, const uint8_t* packet, int64_t size)
{
    if (socket->packetBuffer) socket->packetBuffer->Seek(0, 0);
    if (s_debugger.packet) s_debugger.packet(socket, socket->packetBuffer, packet, static_cast<int32_t>(size));
}

}  // namespace

void qbServer_SetDebuggerHooks(const DebuggerServerHooks& hooks) { s_debugger = hooks; }

// Adding a socket twice succeeds without taking a second slot. The lowest free slot is used: with
// 0, 1 and 3 taken, the next socket goes to 2.
bool SocketSet::Add(qbSocket* socket)
{
    if (Contains(socket)) return true;
    for (qbSocket*& slot : m_slots) {
        if (slot) continue;
        slot = socket;
        ++m_count;
        return true;
    }
    return false;
}

// Leaves a hole instead of closing the gap, so the other sockets keep their index. An unknown
// socket changes nothing, and the socket itself is not destroyed.
void SocketSet::Remove(qbSocket* socket)
{
    for (qbSocket*& slot : m_slots) {
        if (slot != socket) continue;
        slot = nullptr;
        --m_count;
        return;
    }
}

bool SocketSet::Contains(const qbSocket* socket) const
{
    return std::find(std::begin(m_slots), std::end(m_slots), socket) != std::end(m_slots);
}

qbServer::qbServer(bool isRaw) : set(std::make_unique<SocketSet>()), raw(isRaw) { Socket_StartWinsock(); }

qbServer::~qbServer() { Close(); }

int qbServer::Open(int32_t serverKind, int port, int clients, bool isDebugger)
{
    if (serverKind == eSocketType_bluetooth) return -1;
    kind = serverKind;
    maxClients = clients;
    debugger = isDebugger;
    ownSocket = std::make_unique<qbSocket>(serverKind);
    // Has to be set before Open, which reads it to choose the linger option.
    ownSocket->debugger = isDebugger;
    ownSocket->Open();
    // The handle is tested, not Open's result, so a socket that opened but refused an option still
    // goes on to Bind.
    if (ownSocket->handle < 0) {
        g_ReleaseLog->Output("Error: Can't open main server socket\n");
        return -1;
    }
    NetAddress address;
    address.ip = isDebugger ? kNetLoopback : kNetAnyAddress;
    address.port = static_cast<uint16_t>(port);
    const int bound = ownSocket->Bind(address);
    if (bound != 0) {
        g_ReleaseLog->Output("cannot bind port ");
        return bound;
    }
    if (Socket_IsStreamKind(serverKind)) {
        if (ownSocket->Listen(kListenBacklog) != 0) {
            g_ReleaseLog->Output("cannot listen on selected port");
            return -1;
        }
    } else {
        // A datagram server has no client sockets; its own socket carries the traffic and so needs
        // the packet buffer.
        ownSocket->EnsurePacketBuffer(packetBufferSize);
    }
    ownSocket->port = port;
    receiveBuffer.resize(kServerReceiveSize);
    // A fresh set forgets sockets from an earlier Open. The own socket lands in slot 0, leaving
    // 1023 slots for clients, above the default maxClients of 1014.
    set = std::make_unique<SocketSet>();
    set->Add(ownSocket.get());
    return 0;
}

void qbServer::SetId(int32_t serverId)
{
    // Call this after Open: Open creates a new own socket and does not pass the id on to it.
    id = serverId;
    if (ownSocket) ownSocket->id = serverId;
}

void qbServer::Process()
{
    if (!ownSocket || ownSocket->handle < 0) return;
    if (Socket_IsStreamKind(kind))
        ProcessStream();
    else
        ProcessDatagrams();
}

void qbServer::RemoveClient(qbSocket* client)
{
    // Guards the count, so removing the same client twice lowers it once.
    if (!set->Contains(client)) return;
    set->Remove(client);
    --clientCount;
}

void qbServer::Close()
{
    for (auto& client : m_untabled) set->Remove(client.get());
    m_untabled.clear();
    ownSocket.reset();
}

void qbServer::ProcessStream()
{
    // A copy: clients may leave the set while the pass runs.
    qbSocket* slots[SocketSet::kCapacity];
    int handles[SocketSet::kCapacity];
    uint8_t ready[SocketSet::kCapacity];
    std::copy_n(set->Slots(), SocketSet::kCapacity, slots);
    // Empty slots are passed as kNetInvalidHandle, not skipped, so that index i means the same
    // socket in all three arrays.
    for (int i = 0; i < SocketSet::kCapacity; ++i) handles[i] = slots[i] ? slots[i]->handle : kNetInvalidHandle;
    const int count = Net_PollReadable(handles, ready, SocketSet::kCapacity);
    if (count < 0) Socket_LogWsaError(Net_LastError());
    if (count <= 0) return;
    for (int i = 0; i < SocketSet::kCapacity; ++i) {
        if (!ready[i]) continue;
        // A readable own socket means a waiting connection. One is accepted per pass, and as it is
        // not in the copy, its first bytes are read in a later pass.
        if (slots[i] == ownSocket.get())
            AcceptClient();
        else
            ClientReadable(slots[i]);
    }
}

void qbServer::Refuse(qbSocket* client)
{
    client->ReadPeerName();
    g_ReleaseLog->Output("Client Refused: %s\n", client->ipText);
    if (client->Send(kServerRefusal, 6) != 6) g_ReleaseLog->Output("send error");
}

void qbServer::AcceptClient()
{
    NetAddress peer;
    const int handle = ownSocket->Accept(&peer);
    if (handle < 0) return;
    // The connection's TIME_WAIT remains then let a later server on this port bind on its
    // retry with SO_REUSEADDR (Linux wants the flag on both sides).
    Net_SetReuseAddress(handle, true);
    auto accepted = std::make_unique<qbSocket>(handle, kind);
    accepted->owningServer = this;
    // On this and the next refusal the unique_ptr still owns the socket, so returning destroys it
    // and closes the connection.
    if (clientCount >= maxClients) {
        Refuse(accepted.get());
        return;
    }
    // Stays valid after the moves below, which hand over ownership but leave the object where it
    // is.
    qbSocket* client = accepted.get();
    int32_t entry = -1;
    if (debugger) {
        client->debugger = true;
        m_untabled.push_back(std::move(accepted));
    } else {
        entry = Network_AllocSocket();
        if (entry < 0) {
            Refuse(client);
            return;
        }
        SocketTableEntry* e = Network_Entry(entry);
        e->serverClient = true;
        e->socket = std::move(accepted);
    }
    client->id = entry;
    ++clientCount;
    set->Add(client);
    client->ReadPeerName();
    g_ReleaseLog->Output("Client(%d) Connected: %s\n", entry, client->ipText);
    client->port = ownSocket->port;
    // A ws client, raw or not, must send its upgrade request first. Other non-raw clients are
    // greeted and wait for HandlePacket to check their reply.
    if (kind == eSocketType_ws) {
        client->state = eSocketState_upgrade;
    } else if (!raw) {
        client->state = eSocketState_handshake;
        if (client->Send(kHandshakeGreeting, kHandshakeGreetingSize) != kHandshakeGreetingSize) {
            g_ReleaseLog->Output("send error");
            RemoveClient(client);
            FreeClient(client);
            return;
        }
    }
    if (debugger) client->EnsurePacketBuffer(packetBufferSize);
    if (raw && kind != eSocketType_ws) {
        client->state = eSocketState_connected;
        Network_PostConnectEvent(id, client->id, client->port, client->otherPort, client->ipText, true);
    }
}

void qbServer::FreeClient(qbSocket* client)
{
    // Table clients go through FreeSocket; the debugger's is destroyed by erasing its owner.
    // Either way the caller must not use the pointer afterwards.
    if (!client->debugger) {
        FreeSocket(client);
        return;
    }
    set->Remove(client);
    std::erase_if(m_untabled, [client](const std::unique_ptr<qbSocket>& s) { return s.get() == client; });
}

void qbServer::ClientReadable(qbSocket* client)
{
    // The poll said readable, so false, nothing waiting, is taken as the peer having closed the
    // connection.
    if (UnpackCLS(client, this)) return;
    g_ReleaseLog->Output("Client(%d) Disconnected: %s\n", client->id, client->ipText);
    // The event is posted after FreeClient, so what it needs is copied out while the client still
    // exists.
    const int32_t clientId = client->id;
    const int32_t port = client->port;
    const int32_t otherPort = client->otherPort;
    char ip[sizeof client->ipText];
    std::memcpy(ip, client->ipText, sizeof ip);
    const int32_t stateBefore = client->state;
    if (client->debugger && s_debugger.disconnected) s_debugger.disconnected();
    RemoveClient(client);
    client->CloseSocket();
    client->state = eSocketState_closed;
    FreeClient(client);
    if (stateBefore >= eSocketState_connected) Network_PostConnectEvent(id, clientId, port, otherPort, ip, false);
}

void qbServer::ProcessDatagrams()
{
    qbSocket* own = ownSocket.get();
    if (Net_Wait(own->handle, true, false, 0) != 1) return;
    for (;;) {
        // Grows in steps until the waiting bytes fit: for 100000 bytes, 65536 becomes 98304, then
        // 131072.
        const int waiting = own->Available();
        while (static_cast<int>(receiveBuffer.size()) < waiting) receiveBuffer.resize(receiveBuffer.size() + kDatagramGrowth);
        int senderPort = 0;
        const int got = own->RecvFrom(receiveBuffer.data(), static_cast<int>(receiveBuffer.size()), own->ipText, &senderPort);
        if (got <= 0) break;
        // The own socket stands in for the sender: its address and both ports are overwritten by
        // each datagram.
        own->port = senderPort;
        own->otherPort = senderPort;
        if (own->debugger && IsDebugPacket(receiveBuffer.data(), got))
            ToDebugger(own, receiveBuffer.data(), got);
        else
            own->DeliverPacket(receiveBuffer.data(), got);
    }
}

bool qbServer::HandlePacket(qbServer* server, qbSocket* client, const uint8_t* packet, int64_t size)
{
    const bool datagrams = Socket_IsDatagramKind(server->kind);
    if (client->state == eSocketState_handshake && !datagrams) {
        // A reply passes with at least 12 bytes, both markers and a size word of 16, the size of
        // HandshakeReply. The 12-byte test comes first because it guards the three reads.
        const bool valid = size >= 12 && Socket_ReadWord(packet) == kHandshakeReplyMarker1 &&
                           Socket_ReadWord(packet + 4) == kHandshakeReplyMarker2 && Socket_ReadWord(packet + 8) == 16;
        if (!valid) {
            g_ReleaseLog->Output("ERROR: login failed\n");
            server->RemoveClient(client);
            server->FreeClient(client);
            return false;
        }
        const HandshakeAccept accept;
        if (server->kind == eSocketType_ws)
            client->SendWebSocket(&accept, sizeof accept, false);
        else
            client->Send(&accept, sizeof accept);
        if (client->debugger) {
            if (s_debugger.connected) s_debugger.connected();
        } else {
            Network_PostConnectEvent(server->id, client->id, client->port, client->otherPort, client->ipText, true);
        }
        client->state = eSocketState_connected;
        return true;
    }
    // A stream client that is not connected has its packet dropped, but true is returned since it
    // still exists. Datagram kinds have no handshake and pass in any state.
    if (client->state != eSocketState_connected && !datagrams) return true;
    if (client->debugger && IsDebugPacket(packet, size))
        ToDebugger(client, packet, size);
    else
        client->DeliverPacket(packet, size);
    return true;
}
