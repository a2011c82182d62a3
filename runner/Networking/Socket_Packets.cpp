// Packet framing: cutting received bytes into packets, handing them to the game, and sending.
#include <algorithm>
#include <cstring>

#include "runner/Support/Support_Buffer.h"
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Networking/Network_Table.h"
#include "runner/Networking/ReliableUdp.h"
#include "runner/Networking/Socket_Layer.h"
#include "runner/Networking/WebSocketClient.h"
#include "runner/Networking/qbServer.h"
#include "runner/Networking/qbSocket.h"
#include "runner/Platform/Console.h"
#include "runner/Base/RunnerOptions.h"

namespace {

// Room added beyond what is waiting when the receive buffer grows.
constexpr int kReceiveGrowth = 16384;

// Asks for 12 bytes although it compares only 8, so that after a true answer the size word at
// offset 8 can be read.
bool StartsWith(const uint8_t* p, int64_t size, uint32_t first, uint32_t second)
{
    return size >= 12 && Socket_ReadWord(p) == first && Socket_ReadWord(p + 4) == second;
}

// Fewer than 12 bytes that begin a packet or debugger header: the rest of the header is still
// on its way, so they must wait rather than be handed out as a packet of their own.
bool BeginsHeader(const uint8_t* p, int64_t size)
{
    if (size >= 12) return false;
    uint8_t packet[8], debug[8];
    Socket_WriteWord(packet, kPacketMagic);
    Socket_WriteWord(packet + 4, kPacketHeaderSize);
    Socket_WriteWord(debug, kDebugPacketMagic);
    Socket_WriteWord(debug + 4, kDebugPacketMarker);
    // Only the two fixed words can be recognised; bytes of the size word may be anything. With 5
    // bytes all 5 are compared, with 10 only the first 8. Plain data that happens to begin like a
    // header is therefore held back until more arrives.
    const size_t n = static_cast<size_t>(std::min<int64_t>(size, 8));
    return std::memcmp(p, packet, n) == 0 || std::memcmp(p, debug, n) == 0;
}

}  // namespace

// Puts the bytes kept from the last read in front of the new ones and points start and end at the
// result. With nothing kept, the caller's range is used without a copy. The result lives in
// joined, apart from kept, because NextPacket may call Keep with a range inside it.
void PacketAccumulator::Join(const uint8_t*& start, const uint8_t*& end)
{
    if (kept.empty()) return;
    joined.swap(kept);
    kept.clear();
    joined.insert(joined.end(), start, end);
    start = joined.data();
    end = joined.data() + joined.size();
}

// Replaces whatever was kept, so the range must not lie in kept itself.
void PacketAccumulator::Keep(const uint8_t* start, const uint8_t* end) { kept.assign(start, end); }

// Cuts one packet from the front of the range and moves *start past it. The packet points into the
// caller's bytes and its size includes the header. False means that the range is used up, that an
// unfinished tail was kept for the next read, or that packetFault was set and the stream can no
// longer be followed.
bool qbSocket::NextPacket(const uint8_t** start, const uint8_t* end, const uint8_t** packet, int64_t* size)
{
    const uint8_t* at = *start;
    if (at >= end) return false;
    const int64_t remaining = end - at;
    int64_t need = -1;
    if (StartsWith(at, remaining, kPacketMagic, kPacketHeaderSize)) {
        // This size word counts the payload alone: 100 needs 100 bytes beyond the header. The sum
        // is taken in 64 bits so that a huge word cannot wrap to a small one.
        need = int64_t{kPacketHeaderSize} + Socket_ReadWord(at + 8);
    } else if (StartsWith(at, remaining, kDebugPacketMagic, kDebugPacketMarker)) {
        need = Socket_ReadWord(at + 8);
        // The debugger's size word counts the whole packet. A size of 0 would leave *start where
        // it was, and the caller's loop would never end.
        if (need < kDebugRequestHeadSize) {
            g_ReleaseLog->Output("Socket(%d): debugger packet of %lld bytes is shorter than its head, closing\n", id,
                                 static_cast<long long>(need));
            packetFault = true;
            return false;
        }
    }
    if (need < 0 && BeginsHeader(at, remaining)) {
        partialPacket.Keep(at, end);
        *start = end;
        return false;
    }
    // Data without a known header has no length of its own, so all that remains is handed out as
    // one packet.
    if (need < 0) {
        *packet = at;
        *size = remaining;
        *start = end;
        return true;
    }
    // Tested before the check for missing bytes, so an oversized packet is refused on its header
    // alone instead of being collected first.
    if (need > g_NetworkMaxPacketSize) {
        g_ReleaseLog->Output("Socket(%d): packet of %lld bytes is over the limit of %lld bytes, closing\n", id,
                             static_cast<long long>(need), static_cast<long long>(g_NetworkMaxPacketSize));
        packetFault = true;
        return false;
    }
    if (remaining < need) {
        // Kept from the header onwards, so the next read parses the packet again from its start.
        partialPacket.Keep(at, end);
        *start = end;
        return false;
    }
    *packet = at;
    *size = need;
    *start = at + need;
    return true;
}

// Copies the payload into a new game buffer and gives its index, or -1 when none could be made.
// Only the packet header is stripped; data without one is copied whole.
int32_t qbSocket::PacketBuffer(const uint8_t* packet, int64_t size, int32_t* payloadBytes)
{
    if (g_RunnerOptions.networkDebug) {
        g_ReleaseLog->Output("RCV : ");
        Socket_HexDump(packet, size);
    }
    const uint8_t* payload = packet;
    int64_t payloadSize = size;
    if (StartsWith(packet, size, kPacketMagic, kPacketHeaderSize)) {
        payload = packet + kPacketHeaderSize;
        // A datagram is not cut by its size word, so the word may claim more than arrived.
        payloadSize = std::min<int64_t>(Socket_ReadWord(packet + 8), size - kPacketHeaderSize);
    }
    // An empty payload still gets a buffer, so the packet is reported with size 0 and only the
    // copy is skipped.
    const int32_t buffer = Buffer_Create(static_cast<int32_t>(payloadSize), BUFFER_FIXED, 1);
    if (buffer < 0) return -1;
    if (payloadSize > 0) std::memcpy(Buffer_Get(buffer)->Data(), payload, static_cast<size_t>(payloadSize));
    *payloadBytes = static_cast<int32_t>(payloadSize);
    return buffer;
}

void qbSocket::DeliverPacket(const uint8_t* packet, int64_t size)
{
    int32_t payloadSize = 0;
    const int32_t buffer = PacketBuffer(packet, size, &payloadSize);
    if (buffer >= 0) Network_PostDataEvent(id, buffer, payloadSize, this);
}

// Builds the packet in sendScratch, overwriting the one before. The payload must not point into
// sendScratch, since the resize may move it.
void qbSocket::FramePacket(const void* payload, int size)
{
    sendScratch.resize(kPacketHeaderSize + static_cast<size_t>(size));
    Socket_WriteWord(sendScratch.data(), kPacketMagic);
    Socket_WriteWord(sendScratch.data() + 4, kPacketHeaderSize);
    Socket_WriteWord(sendScratch.data() + 8, static_cast<uint32_t>(size));
    if (size > 0) std::memcpy(sendScratch.data() + kPacketHeaderSize, payload, static_cast<size_t>(size));
}

int qbSocket::SendPacket(const void* payload, int size)
{
    // Refused here because FramePacket would turn a negative size into an enormous unsigned one.
    if (size < 0) return -1;
    if (g_RunnerOptions.networkDebug) {
        g_ReleaseLog->Output("WRI : ");
        Socket_HexDump(static_cast<const uint8_t*>(payload), size);
    }
    FramePacket(payload, size);
    return Send(sendScratch.data(), static_cast<int>(sendScratch.size()));
}

// Gives either the caller's own bytes or sendScratch, so with a header the result must be used
// before the next packet is framed.
const void* qbSocket::Outgoing(const void* payload, int size, bool withHeader, int* length)
{
    *length = size;
    if (!withHeader) return payload;
    FramePacket(payload, size);
    *length = static_cast<int>(sendScratch.size());
    return sendScratch.data();
}

int qbSocket::SendDatagram(const char* host, int remotePort, const void* data, int size, bool withHeader)
{
    if (size < 0) return -1;
    int length = 0;
    const void* bytes = Outgoing(data, size, withHeader, &length);
    const int result = SendTo(host, remotePort, bytes, length);
    // Success reports the length handed to SendTo, header included, and not the value SendTo gave.
    return result < 0 ? result : length;
}

// Reads exactly n bytes without waiting: 2 when read, 1 when they are not there yet, 0 on failure.
// The handshake steps are built on these three answers.
int qbSocket::ReadExact(void* buffer, int n)
{
    if (webSocketClient) {
        const uint8_t* bytes = nullptr;
        int size = 0;
        // A closed connection will bring nothing more: the step fails rather than waits.
        if (!webSocketClient->Receive(&bytes, &size)) return webSocketClient->IsClosed() ? 0 : 1;
        // A WebSocket message arrives whole, so one of another size can never be completed and
        // fails the read.
        if (size != n) return 0;
        std::memcpy(buffer, bytes, static_cast<size_t>(n));
        return 2;
    }
    // A partial arrival stays in the socket untouched, so a later call can still read all n bytes
    // together.
    if (Available() < n) return 1;
    return Recv(buffer, n) == n ? 2 : 0;
}

void qbSocket::ReceiveDatagrams()
{
    while (handle >= 0) {
        const int waiting = Available();
        // At least one byte of room is asked for even when nothing waits, so RecvFrom gets a real
        // buffer and its result ends the loop.
        GrowReceiveBuffer(std::max(waiting, 1));
        const int got = RecvFrom(receiveBuffer.data(), static_cast<int>(receiveBuffer.size()), ipText, &port);
        if (got <= 0) break;
        otherPort = port;
        const uint8_t* start = receiveBuffer.data();
        if (reliableUdp) {
            // Runs after RecvFrom, which fills in the sender's address that the filter goes by. A
            // dropped datagram moves on to the next one.
            start = ReliableUdp_Filter(id, start, got, ipText, port);
            if (!start) continue;
        }
        // What the filter skipped is taken off the size: 112 bytes with a 12 byte header deliver
        // 100.
        DeliverPacket(start, got - (start - receiveBuffer.data()));
    }
}

// Cuts the bytes into packets for the server's handler or, without a server, for the game. False
// means only that the handler refused a packet; a framing error is left in packetFault for the
// caller to test.
bool DispatchPackets(qbSocket* socket, qbServer* server, const uint8_t* bytes, int64_t count)
{
    const uint8_t* start = bytes;
    const uint8_t* end = bytes + count;
    socket->partialPacket.Join(start, end);
    const uint8_t* packet = nullptr;
    int64_t size = 0;
    if (server) {
        while (socket->NextPacket(&start, end, &packet, &size))
            if (!qbServer::HandlePacket(server, socket, packet, size)) return false;
    } else {
        // The packets of one read are posted together: one hold of the locks per batch, not
        // per packet.
        constexpr int32_t kBatch = 64;
        NetworkDataEvent events[kBatch];
        int32_t waiting = 0;
        while (socket->NextPacket(&start, end, &packet, &size)) {
            NetworkDataEvent& e = events[waiting];
            e.buffer = socket->PacketBuffer(packet, size, &e.size);
            // The count moves on only when a buffer was made, so the slot of a failed packet is
            // reused by the next.
            if (e.buffer >= 0 && ++waiting == kBatch) {
                Network_PostDataEvents(socket->id, events, waiting, socket);
                waiting = 0;
            }
        }
        // Posts what is left after the full batches: 130 packets make two batches of 64 and 2
        // here.
        Network_PostDataEvents(socket->id, events, waiting, socket);
    }
    socket->partialPacket.joined.clear();
    return true;
}

namespace {

// A client socket's messages: one packet from each, the rest of the message dropped.
bool UnpackWebSocketMessages(qbSocket* socket, qbServer* server)
{
    // Turns true for a dropped message as well, since the connection did bring something.
    bool any = false;
    const uint8_t* bytes = nullptr;
    int count = 0;
    while (socket->webSocketClient && socket->webSocketClient->Receive(&bytes, &count)) {
        any = true;
        const uint8_t* start = bytes;
        const uint8_t* packet = nullptr;
        int64_t size = 0;
        // Each message is parsed on its own, so one that ends inside a packet is not continued by
        // the next.
        if (!socket->NextPacket(&start, bytes + count, &packet, &size)) {
            g_ReleaseLog->Output("Got a WebSocket message, but UnpackCLS() didn't like it, dropping!\n");
            socket->partialPacket = PacketAccumulator{};
            // The fault concerns this message alone. Unlike a byte stream, the next message starts
            // at a known border, so the connection can go on.
            socket->packetFault = false;
            continue;
        }
        if (!server) {
            socket->DeliverPacket(packet, size);
        } else if (!qbServer::HandlePacket(server, socket, packet, size)) {
            break;
        }
    }
    return any;
}

}  // namespace

// Reads what is waiting on a socket and passes it on. False means that nothing was read or that
// the server should close this client.
bool UnpackCLS(qbSocket* socket, qbServer* server)
{
    // A WebSocket that belongs to a server takes the raw byte path below, where the server unwraps
    // its frames.
    if (socket->webSocketClient && !socket->owningServer) return UnpackWebSocketMessages(socket, server);
    if (socket->handle < 0 || socket->receiveBuffer.empty()) return false;
    int waiting = socket->Available();
    if (waiting <= 0) return false;
    const int first = waiting;
    int used = 0;
    while (waiting > 0) {
        int room = static_cast<int>(socket->receiveBuffer.size()) - used;
        if (room < waiting) {
            // With a buffer of 65536 bytes, none used and 70000 waiting, 4464 are lacking and
            // 86384 are asked for. The extra room saves growing again for the next small arrival.
            socket->GrowReceiveBuffer(static_cast<int>(socket->receiveBuffer.size()) + (waiting - room) + kReceiveGrowth);
            room = static_cast<int>(socket->receiveBuffer.size()) - used;
        }
        const int got = socket->Recv(socket->receiveBuffer.data() + used, std::min(waiting, room));
        if (got < 1) break;
        used += got;
        // When one read takes everything that was waiting at the start, the loop ends without
        // asking again. After a shorter read it asks how much is left and appends it.
        if (got == first) break;
        waiting = socket->Available();
    }
    if (used == 0) return false;
    if (server && socket->kind == eSocketType_ws) {
        const WebSocketReceipt receipt = server->ReceiveWebSocket(socket, socket->receiveBuffer.data(), used);
        return receipt != WebSocketReceipt::close;
    }
    // A refusal by the handler still counts as data read, and the socket is not looked at again
    // after it.
    if (!DispatchPackets(socket, server, socket->receiveBuffer.data(), used)) return true;
    if (!socket->packetFault) return true;
    socket->partialPacket = PacketAccumulator{};
    // A server's client is closed by the server pump, which reports the disconnection.
    if (server) return false;
    socket->CloseSocket();
    socket->state = eSocketState_closed;
    return true;
}
