/*
 * Adds acknowledgement, resending and duplicate removal to UDP datagrams. Outgoing datagrams get a
 * header with a CRC and a sequence number and wait in s_pending until an ack names them, a resend
 * fails or their socket is forgotten. Incoming ones pass through ReliableUdp_Filter, which checks
 * them, notes their sequence per peer and hands back the payload. Noted sequences are acknowledged
 * in batches, from ReliableUdp_Update or as soon as a peer's ring is full. All sockets share this
 * state, which is keyed by table index and guarded by SocketMutex.
 */
#include "runner/Networking/ReliableUdp.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "runner/Networking/Network_Table.h"
#include "runner/Networking/qbServer.h"
#include "runner/Networking/qbSocket.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Mutex.h"
#include "runner/Platform/Timing.h"
#include "runner/Base/Crc32.h"

namespace {

// Ring positions run from 0 to 254 and so fit the uint8_t head and tail.
constexpr int kRingSize = 255;
// Both intervals are in microseconds, as Timing_GetMicros counts: acks after 1 second, resends
// after 3.
constexpr int64_t kAckInterval = 1000000;
constexpr int64_t kResendInterval = 3000000;

// One remote address as seen by one local socket. Sequences from head up to tail still await an
// ack; the other slots keep older ones, so that duplicates are recognised after they were
// acknowledged. Equal head and tail mean nothing is waiting.
struct Peer {
    std::string ip;
    int port = 0;
    int32_t socketId = -1;
    uint32_t ring[kRingSize] = {};
    uint8_t head = 0;
    uint8_t tail = 0;
    int64_t lastAck = 0;
    std::string key;
};

struct Pending {
    uint32_t sequence = 0;
    std::vector<uint8_t> datagram;
    std::string host;
    int port = 0;
    int32_t socketId = -1;
    int64_t sent = 0;
};

// Peers in the order they were last heard from, oldest first, so the one to forget when a
// socket has too many is its first.
std::list<Peer> s_peers;
// Holding iterators works because splicing or erasing other list nodes leaves them valid.
std::unordered_map<std::string, std::list<Peer>::iterator> s_peerIndex;
std::unordered_map<int32_t, size_t> s_peerCounts;
// Unacknowledged datagrams, oldest first.
std::list<Pending> s_pending;
// One counter serves all sockets and peers, and acks draw from it as well as data. It starts at 1,
// since 0 is what an unused ring slot holds.
uint32_t s_nextSequence = 1;

// Socket 3 and port 6510 give "3/", the ip text, then ":6510", so the same remote address is a
// separate peer for each local socket.
std::string PeerKey(int32_t socketId, const char* ip, int port)
{
    return std::to_string(socketId) + '/' + ip + ':' + std::to_string(port);
}

void ErasePeer(std::list<Peer>::iterator it)
{
    // The index and the count are updated first, because both read the node that the last line
    // destroys.
    s_peerIndex.erase(it->key);
    if (--s_peerCounts[it->socketId] == 0) s_peerCounts.erase(it->socketId);
    s_peers.erase(it);
}

void ForgetOldestPeer(int32_t socketId)
{
    for (auto it = s_peers.begin(); it != s_peers.end(); ++it) {
        if (it->socketId != socketId) continue;
        ErasePeer(it);
        return;
    }
}

// The whole datagram: header with its CRC, then the payload.
std::vector<uint8_t> BuildDatagram(uint32_t type, uint32_t sequence, const uint8_t* payload, size_t size)
{
    // Bytes 0 to 3 hold the CRC, 4 to 7 the type and 8 to 11 the sequence. The CRC covers
    // everything after itself, so it has to be written last.
    std::vector<uint8_t> out(kReliableUdpHeaderSize + size);
    Socket_WriteWord(out.data() + 4, type);
    Socket_WriteWord(out.data() + 8, sequence);
    if (size > 0) std::copy(payload, payload + size, out.data() + kReliableUdpHeaderSize);
    Socket_WriteWord(out.data(), Crc32_Buffer(out.data() + 4, out.size() - 4));
    return out;
}

int SendRaw(int32_t socketId, const char* host, int port, const std::vector<uint8_t>& datagram)
{
    // Looked up by index on each send, so a resend never relies on a stored socket pointer; a
    // freed entry gives -1.
    SocketTableEntry* entry = Network_Entry(socketId);
    qbSocket* from = !entry ? nullptr : entry->server ? entry->server->ownSocket.get() : entry->socket.get();
    if (!from) return -1;
    return from->SendDatagram(host, port, datagram.data(), static_cast<int>(datagram.size()), false);
}

// Sends and keeps the datagram until it is acknowledged.
int SendKept(int32_t socketId, const char* host, int port, uint32_t type, const uint8_t* payload, size_t size)
{
    Pending pending;
    pending.sequence = s_nextSequence++;
    pending.datagram = BuildDatagram(type, pending.sequence, payload, size);
    pending.host = host ? host : "";
    pending.port = port;
    pending.socketId = socketId;
    pending.sent = Timing_GetMicros();
    const int result = SendRaw(socketId, pending.host.c_str(), port, pending.datagram);
    // Kept even when the send failed: the caller sees the error, and ReliableUdp_Update tries once
    // more before dropping it.
    s_pending.push_back(std::move(pending));
    return result;
}

void SendAcks(Peer& peer)
{
    // The difference goes negative once tail has wrapped: head 250 and tail 3 give -247 + 255 = 8
    // sequences.
    int waiting = peer.tail - peer.head;
    if (peer.tail < peer.head) waiting += kRingSize;
    // lastAck stays old while nothing is waiting, so the first packet after a quiet second is
    // acknowledged at the next update.
    if (waiting == 0) return;
    std::vector<uint8_t> list(static_cast<size_t>(waiting) * 4);
    for (int i = 0; i < waiting; ++i)
        Socket_WriteWord(list.data() + i * 4, peer.ring[(peer.head + i) % kRingSize]);
    SendKept(peer.socketId, peer.ip.c_str(), peer.port, kReliableUdpAck, list.data(), list.size());
    // Only the waiting range is emptied; the slots keep their sequences for the duplicate check.
    peer.head = peer.tail;
    peer.lastAck = Timing_GetMicros();
}

void DropPending(uint32_t sequence)
{
    for (auto it = s_pending.begin(); it != s_pending.end(); ++it) {
        if (it->sequence != sequence) continue;
        s_pending.erase(it);
        return;
    }
}

void LogMalformed(const char* ip, int port, const char* why)
{
    g_ReleaseLog->Output("RELY: malformed packet from %s:%d (%s).  discarding!\n", ip, port, why);
}

}  // namespace

int ReliableUdp_Send(qbSocket* socket, const char* host, int port, const uint8_t* payload, int size)
{
    ScopedLock hold(SocketMutex());
    if (size < 0) return -1;
    return SendKept(socket->id, host, port, kReliableUdpData, payload, static_cast<size_t>(size));
}

// Notes a sequence and answers false if it is among the last 255 from this peer. It takes no lock;
// ReliableUdp_Filter calls it with SocketMutex held.
bool ReliableUdp_Accept(int32_t socketId, const char* ip, int port, uint32_t sequence)
{
    std::string key = PeerKey(socketId, ip, port);
    auto found = s_peerIndex.find(key);
    Peer* peer = nullptr;
    if (found == s_peerIndex.end()) {
        if (s_peerCounts[socketId] >= kReliableUdpMaxPeers) ForgetOldestPeer(socketId);
        Peer& made = s_peers.emplace_back();
        made.ip = ip;
        made.port = port;
        made.socketId = socketId;
        made.lastAck = Timing_GetMicros();
        made.key = std::move(key);
        s_peerIndex.emplace(made.key, std::prev(s_peers.end()));
        ++s_peerCounts[socketId];
        peer = &made;
    } else {
        // Any packet, even a duplicate, makes the peer the most recently heard, which keeps the
        // list in the order ForgetOldestPeer relies on.
        s_peers.splice(s_peers.end(), s_peers, found->second);
        peer = &*found->second;
        for (uint32_t held : peer->ring) {
            if (held != sequence) continue;
            g_ReleaseLog->Output("Already received packet %d from %s:%d\n", static_cast<int>(sequence), ip, port);
            return false;
        }
    }
    peer->ring[peer->tail] = sequence;
    peer->tail = static_cast<uint8_t>((peer->tail + 1) % kRingSize);
    int waiting = peer->tail - peer->head;
    if (peer->tail < peer->head) waiting += kRingSize;
    // At 254 waiting, one more would bring tail round to head and the full ring would look empty,
    // so the acks go out now.
    if (waiting == kRingSize - 1) SendAcks(*peer);
    return true;
}

// Answers a pointer into data where the payload starts, or null when there is nothing to deliver:
// a bad packet, a duplicate or an ack.
const uint8_t* ReliableUdp_Filter(int32_t socketId, const uint8_t* data, int size, const char* ip, int port)
{
    ScopedLock hold(SocketMutex());
    // The CRC and type words take 8 bytes, so shorter input cannot be read at all.
    if (size < 8) {
        LogMalformed(ip, port, "too short");
        return nullptr;
    }
    if (Crc32_Buffer(data + 4, static_cast<size_t>(size) - 4) != Socket_ReadWord(data)) {
        g_ReleaseLog->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", ip, port);
        return nullptr;
    }
    const uint32_t type = Socket_ReadWord(data + 4) & 0xFF;
    // Type 0 has no sequence word: its payload starts at byte 8 and it is neither noted nor
    // acknowledged.
    if (type == 0) return data + 8;
    if (type != kReliableUdpData && type != kReliableUdpAck) {
        LogMalformed(ip, port, "unknown type");
        return nullptr;
    }
    if (size < kReliableUdpHeaderSize) {
        LogMalformed(ip, port, "too short");
        return nullptr;
    }
    // Acks are noted like data, so they are acknowledged in turn and a repeated one stops here.
    if (!ReliableUdp_Accept(socketId, ip, port, Socket_ReadWord(data + 8))) return nullptr;
    if (type == kReliableUdpData) return data + kReliableUdpHeaderSize;
    // Whole words only: 10 bytes after the header name 2 datagrams and the last 2 bytes are
    // ignored.
    const int count = (size - kReliableUdpHeaderSize) / 4;
    for (int i = 0; i < count; ++i) DropPending(Socket_ReadWord(data + kReliableUdpHeaderSize + i * 4));
    return nullptr;
}

void ReliableUdp_Update()
{
    ScopedLock hold(SocketMutex());
    const int64_t now = Timing_GetMicros();
    for (Peer& peer : s_peers) {
        if (now - peer.lastAck > kAckInterval) SendAcks(peer);
    }
    // Resent datagrams go to the end; stop before reaching them again.
    for (size_t n = s_pending.size(); n > 0 && !s_pending.empty(); --n) {
        auto it = s_pending.begin();
        // The front is the oldest, so if it is not yet due the ones behind it can wait too.
        if (now - it->sent <= kResendInterval) break;
        if (SendRaw(it->socketId, it->host.c_str(), it->port, it->datagram) < 0) {
            s_pending.erase(it);
            continue;
        }
        it->sent = now;
        s_pending.splice(s_pending.end(), s_pending, it);
    }
}

// Unacknowledged datagrams of the socket are dropped without another send, and acks still waiting
// for its peers are not sent.
void ReliableUdp_ForgetSocket(int32_t socketId)
{
    ScopedLock hold(SocketMutex());
    for (auto it = s_peers.begin(); it != s_peers.end();) {
        // Taken before ErasePeer destroys the node.
        auto next = std::next(it);
        if (it->socketId == socketId) ErasePeer(it);
        it = next;
    }
    s_pending.remove_if([socketId](const Pending& p) { return p.socketId == socketId; });
}

void ReliableUdp_Shutdown()
{
    ScopedLock hold(SocketMutex());
    s_peers.clear();
    s_peerIndex.clear();
    s_peerCounts.clear();
    s_pending.clear();
    s_nextSequence = 1;
}

size_t ReliableUdp_PeerCount(int32_t socketId)
{
    // Uses find because operator[] would add a zero count for every socket asked about.
    auto it = s_peerCounts.find(socketId);
    return it == s_peerCounts.end() ? 0 : it->second;
}

size_t ReliableUdp_PendingCount() { return s_pending.size(); }
