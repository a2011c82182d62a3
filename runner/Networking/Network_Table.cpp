/*
 * Keeps sockets and servers in one fixed table, whose index is the id used everywhere else, and
 * turns network activity into asynchronous networking events. An entry is allocated, filled with a
 * socket or a server, advanced by Network_Update and given back by Network_FreeSocket, which also
 * cuts the ties that servers and the reliable UDP state have to it. The posting functions build
 * one map per event and queue it. Public functions that walk the table take SocketMutex themselves
 * and call one another while holding it, so the mutex has to stay re-entrant.
 */
#include "runner/Networking/Network_Table.h"

#include <algorithm>
#include <iterator>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/RefString.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Networking/ReliableUdp.h"
#include "runner/Networking/Socket_Layer.h"
#include "runner/Networking/qbServer.h"
#include "runner/Networking/qbSocket.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Mutex.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/Support_Buffer.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Map.h"

namespace {

SocketTableEntry s_table[kSocketTableSize];

// Lower than kSocketTableSize, so one full server with its own entry takes at most 1 + 1014 = 1015
// of the 1024 entries.
constexpr int32_t kMaxServerClients = 1014;

// The keys of the event maps, hashed once: a data event is made per packet.
struct EventKeys {
    DsMapKey type{"type"}, id{"id"}, socket{"socket"}, port{"port"}, otherPort{"other_port"}, ip{"ip"},
        buffer{"buffer"}, size{"size"}, succeeded{"succeeded"};
};

// Built on the first event rather than at program start, then shared by every later one.
const EventKeys& Keys()
{
    static const EventKeys keys;
    return keys;
}

// Destroys whatever the entry owns and makes its index available again. It does no closing or
// unlinking of its own; Network_FreeSocket does that first.
void ClearEntry(SocketTableEntry& entry)
{
    entry.used = false;
    entry.serverClient = false;
    entry.socket.reset();
    entry.server.reset();
}

}  // namespace

Mutex& SocketMutex()
{
    // Allocated and never deleted, so the mutex still exists while other static objects are
    // destroyed at exit.
    static Mutex* mutex = new Mutex("SocketMutex");
    return *mutex;
}

// Takes no lock. The pointer stays inside the static table, but what it points to can be freed by
// another thread unless the caller holds SocketMutex for as long as it uses the entry.
SocketTableEntry* Network_Entry(int32_t index)
{
    if (index < 0 || index >= kSocketTableSize || !s_table[index].used) return nullptr;
    return &s_table[index];
}

// Picks the lowest free index, so an id just freed can be handed out again at once. State kept
// elsewhere under that id must therefore be gone before the entry is released.
int32_t Network_AllocSocket()
{
    ScopedLock hold(SocketMutex());
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        if (s_table[i].used) continue;
        ClearEntry(s_table[i]);
        s_table[i].used = true;
        return i;
    }
    return -1;
}

int32_t FreeSocket(qbSocket* socket)
{
    ScopedLock hold(SocketMutex());
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        if (!s_table[i].used || s_table[i].socket.get() != socket) continue;
        Network_FreeSocket(i);
        return i;
    }
    return -1;
}

// Accepts an unused index silently, which lets Network_Shutdown call it for the whole table; only
// an index out of range is logged.
void Network_FreeSocket(int32_t index)
{
    ScopedLock hold(SocketMutex());
    if (index < 0 || index >= kSocketTableSize) {
        g_ReleaseLog->Output("FreeSocket: Specified socket %d invalid\n", index);
        return;
    }
    SocketTableEntry& entry = s_table[index];
    if (!entry.used) return;
    if (qbServer* server = entry.server.get()) {
        // The server's set decides which accepted sockets belong to it. Each is taken out of the
        // set before ClearEntry destroys it, so the set is not left with a pointer to a deleted
        // socket.
        for (SocketTableEntry& other : s_table) {
            if (!other.used || !other.serverClient || !other.socket || !server->set->Contains(other.socket.get())) continue;
            server->set->Remove(other.socket.get());
            ClearEntry(other);
        }
        server->Close();
    }
    // Peers and unacknowledged datagrams are filed under the index, and the next socket to get
    // this index would inherit them.
    ReliableUdp_ForgetSocket(index);
    if (qbSocket* socket = entry.socket.get()) {
        // This socket may itself be a client of some server, so every server drops it before it is
        // destroyed.
        for (SocketTableEntry& other : s_table) {
            if (other.used && other.server) other.server->RemoveClient(socket);
        }
        socket->CloseSocket();
        socket->state = eSocketState_closed;
    }
    ClearEntry(entry);
}

void Network_Shutdown()
{
    ScopedLock hold(SocketMutex());
    // Freeing a server also clears its clients, so a later index may already be unused when the
    // loop reaches it.
    for (int32_t i = 0; i < kSocketTableSize; ++i) Network_FreeSocket(i);
    ReliableUdp_Shutdown();
}

void Network_ClearTable()
{
    ScopedLock hold(SocketMutex());
    for (SocketTableEntry& entry : s_table) ClearEntry(entry);
}

void Network_Update()
{
    ScopedLock hold(SocketMutex());
    // Tick comes first and the entry's pointers are read after it, so what Tick changed is seen in
    // the same pass. A server entry ends at Process, and accepted clients are ticked but not read
    // here.
    for (SocketTableEntry& entry : s_table) {
        if (!entry.used) continue;
        if (entry.socket) entry.socket->Tick();
        if (entry.server) {
            entry.server->Process();
            continue;
        }
        qbSocket* socket = entry.socket.get();
        if (!socket || socket->receiveBuffer.empty() || entry.serverClient) continue;
        // While a connect or handshake is under way, incoming bytes are not yet script data and
        // must not be unpacked as packets.
        if (socket->connectPending || socket->webSocketConnectPending || socket->handshakeRunning) continue;
        if (Socket_IsStreamKind(socket->kind))
            UnpackCLS(socket, nullptr);
        else if (Socket_IsDatagramKind(socket->kind))
            socket->ReceiveDatagrams();
    }
    ReliableUdp_Update();
}

void Network_PumpServers()
{
    ScopedLock hold(SocketMutex());
    for (SocketTableEntry& entry : s_table) {
        if (entry.used && entry.server) entry.server->Process();
    }
}

// Event type 1 is a connect and 2 a disconnect; a null ip becomes an empty string.
void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, int32_t otherPort, const char* ip,
                              bool connected)
{
    const EventKeys& k = Keys();
    const int32_t map = DsMap_CreateWithPairs({
        {k.type, connected ? 1.0 : 2.0, nullptr},
        {k.id, static_cast<double>(serverId), nullptr},
        {k.socket, static_cast<double>(socketId), nullptr},
        {k.port, static_cast<double>(port), nullptr},
        {k.otherPort, static_cast<double>(otherPort), nullptr},
        {k.ip, 0, ip ? ip : ""},
    });
    Async_PostMapEvent(map, ASYNC_EVENT_NETWORKING);
}

void Network_PostDataEvent(int32_t socketId, int32_t buffer, int32_t size, const qbSocket* fallback)
{
    const NetworkDataEvent event{buffer, size};
    Network_PostDataEvents(socketId, &event, 1, fallback);
}

void Network_PostDataEvents(int32_t socketId, const NetworkDataEvent* events, int32_t count, const qbSocket* fallback)
{
    // Leaves before IpRecord is called, since with no map to take it over the count on that string
    // would be lost.
    if (count <= 0) return;
    ScopedLock hold(SocketMutex());
    const qbSocket* source = fallback;
    // An existing entry overrides the fallback. With no source at all the events carry port 0 and
    // an empty ip.
    if (SocketTableEntry* entry = Network_Entry(socketId)) {
        if (entry->server)
            source = entry->server->ownSocket.get();
        else if (entry->socket)
            source = entry->socket.get();
    }
    const EventKeys& k = Keys();
    const double port = source ? static_cast<double>(source->port) : 0.0;
    // One look at the address for the lot; each map takes a count on its string.
    RefCountedString* ip = source ? source->IpRecord() : nullptr;
    constexpr int32_t kChunk = 64;
    CDS_Map* maps[kChunk];
    int32_t buffers[kChunk];
    // Works in chunks so that the arrays can stay on the stack: 150 events go out as 64, 64 and
    // 22, still in order.
    for (int32_t first = 0; first < count; first += kChunk) {
        const int32_t n = std::min(kChunk, count - first);
        for (int32_t i = 0; i < n; ++i) {
            const NetworkDataEvent& e = events[first + i];
            // The first map uses up the count that came with IpRecord and every later map needs
            // one of its own, so 3 events add 2.
            if (ip && (first > 0 || i > 0)) RefCountedString_AddRef(ip);
            const DsMapPair pairs[] = {
                {k.type, 3, nullptr},
                {k.id, static_cast<double>(socketId), nullptr},
                {k.buffer, static_cast<double>(e.buffer), nullptr},
                {k.size, static_cast<double>(e.size), nullptr},
                {k.ip, 0, "", ip},
                {k.port, port, nullptr},
            };
            maps[i] = DsMap_BuildWithPairs(static_cast<int32_t>(std::size(pairs)), pairs);
            buffers[i] = e.buffer;
        }
        Async_PostBuiltMaps(n, maps, buffers, ASYNC_EVENT_NETWORKING);
    }
}

void Network_PostConnectResult(int32_t socketId, bool succeeded)
{
    ScopedLock hold(SocketMutex());
    SocketTableEntry* entry = Network_Entry(socketId);
    const qbSocket* socket = entry ? entry->socket.get() : nullptr;
    const EventKeys& k = Keys();
    // Type 4 reports the outcome of a connect, with the same socket id under both "id" and
    // "socket". Without a socket the ip is empty and the port 0.
    const int32_t map = DsMap_CreateWithPairs({
        {k.type, 4, nullptr},
        {k.socket, static_cast<double>(socketId), nullptr},
        {k.id, static_cast<double>(socketId), nullptr},
        {k.succeeded, succeeded ? 1.0 : 0.0, nullptr},
        {k.ip, 0, socket ? socket->ipText : ""},
        {k.port, socket ? static_cast<double>(socket->port) : 0.0, nullptr},
    });
    Async_PostMapEvent(map, ASYNC_EVENT_NETWORKING);
}

// Arguments are checked before an entry is taken, so these failures leave the table untouched.
int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maxClients, bool raw)
{
    Socket_StartWinsock();
    if (maxClients > kMaxServerClients) {
        VM_Error("Maximum number of clients for server must be less than %d on this platform", kMaxServerClients);
        return -1;
    }
    if (maxClients < 1) {
        VM_Error("Maximum number of clients for server cannot be less than 1");
        return -1;
    }
    if (kind == eSocketType_bluetooth) {
        VM_Error("Error: Bluetooth not yet implemented");
        return -1;
    }
    if (kind == eSocketType_wss) {
        VM_Error("Error: WSS not yet implemented");
        return -1;
    }
    ScopedLock hold(SocketMutex());
    const int32_t index = Network_AllocSocket();
    if (index < 0) {
        VM_Error("Cannot allocate anymore sockets");
        return -1;
    }
    SocketTableEntry& entry = s_table[index];
    entry.server = std::make_unique<qbServer>(raw);
    if (entry.server->Open(kind, port, maxClients, false) < 0) {
        // Gives the reserved entry back, otherwise each failed open would use up an index.
        ClearEntry(entry);
        return -1;
    }
    entry.server->SetId(index);
    return index;
}

int32_t Network_SendUdp(int32_t socket, const char* host, int32_t port, int32_t buffer, int32_t size, bool withHeader)
{
    ScopedLock hold(SocketMutex());
    SocketTableEntry* entry = Network_Entry(socket);
    IBuffer* bytes = Buffer_Get(buffer);
    if (!entry || !bytes) return -1;
    qbSocket* from = entry->server ? entry->server->ownSocket.get() : entry->socket.get();
    // The size must fit the buffer, because the send reads that many bytes straight from its data.
    if (!from || size < 0 || size > bytes->Size()) return -1;
    if (withHeader && !entry->server && from->reliableUdp) {
        const int sent = ReliableUdp_Send(from, host, port, bytes->Data(), size);
        // The reliable send counts its own header, which is taken off here: header size + 20 sent
        // answers 20. Negative results pass through, and anything from 0 up to the header size
        // becomes -4.
        if (sent > kReliableUdpHeaderSize) return sent - kReliableUdpHeaderSize;
        return sent < 0 ? sent : -4;
    }
    return from->SendDatagram(host, port, bytes->Data(), size, withHeader);
}
