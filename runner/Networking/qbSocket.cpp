/*
 * Wraps a network handle with opening, binding, connecting, sending and closing, and owns the
 * buffers of its connection. The server side runs Open, Bind, Listen and Accept, where Accept
 * yields a bare handle for the caller to wrap in a new qbSocket. The client side runs Connect,
 * which resolves the host and passes the address to ConnectTo. A foreground connect waits for the
 * outcome; a background one leaves resolvePending or connectPending set, and PollConnected tells
 * how the connect stands. A negative handle means closed throughout.
 */
#include "runner/Networking/qbSocket.h"

#include <cstdio>
#include <cstring>

#include "runner/Code/RefString.h"
#include "runner/Networking/Socket_Layer.h"
#include "runner/Networking/WebSocketClient.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Support/Support_Buffer.h"

namespace {

constexpr int kAcceptedReceiveSize = 4096;

// Log lines print handles in the width of the old 32-bit codes.
unsigned ErrorWord() { return static_cast<unsigned>(Net_LastError()); }

}  // namespace

qbSocket::qbSocket(int32_t socketKind) : kind(socketKind) { SocketLastError = 0; }

qbSocket::qbSocket(int acceptedHandle, int32_t socketKind) : handle(acceptedHandle), kind(socketKind)
{
    SocketLastError = 0;
    receiveBuffer.resize(kAcceptedReceiveSize);
}

qbSocket::~qbSocket()
{
    // Destroy leaves ipRecord alone, so the socket's own reference to it is released here.
    Destroy();
    if (ipRecord) RefCountedString_Release(ipRecord);
}

// The socket keeps one reference for itself and adds one for the caller, who must release it. When
// ipText has changed, the old string is let go and lives on only while others hold it.
RefCountedString* qbSocket::IpRecord() const
{
    if (!ipRecord || std::strcmp(ipRecord->text, ipText) != 0) {
        if (ipRecord) RefCountedString_Release(ipRecord);
        ipRecord = RefCountedString_Create(ipText);
    }
    RefCountedString_AddRef(ipRecord);
    return ipRecord;
}

int qbSocket::Open()
{
    // The reserved kinds make no working socket.
    if (kind != eSocketType_tcp && kind != eSocketType_udp && kind != eSocketType_ws && kind != eSocketType_wss)
        return -1;
    // The argument picks the protocol: true for a datagram socket, false for a stream.
    handle = Net_Open(kind == eSocketType_udp);
    if (handle < 0) {
        g_ReleaseLog->Output("Error: Can't create socket\n");
        return -1;
    }
    // No-delay and linger are set on stream kinds only, being TCP matters. A failure here returns
    // -1 but leaves the handle open.
    if (kind != eSocketType_udp) {
        if (Net_SetNoDelay(handle, true) != 0) {
            g_ReleaseLog->Output("Error (0x%8x): Could not set socket option\n", ErrorWord());
            return -1;
        }
        // For a debugger socket, linger is on with zero time, so closing resets the connection at
        // once instead of leaving it in TIME_WAIT.
        if (Net_SetLinger(handle, debugger, 0) != 0) {
            g_ReleaseLog->Output("Error (0x%08x): Could not set socket option\n", ErrorWord());
            return -1;
        }
    }
    if (Net_SetNonBlocking(handle, true) != 0) g_ReleaseLog->Output("Error: Can't put socket into ASYNC mode\n");
    // Both time-outs are tried even if the first fails; the receive error is the one reported when
    // both do.
    const int receive = Net_SetReceiveTimeout(handle, receiveTimeout);
    const int send = Net_SetSendTimeout(handle, sendTimeout);
    return receive != 0 ? receive : send;
}

// Makes the bare handle, with none of the options or the kind check of Open.
int qbSocket::CreateSocket()
{
    handle = Net_Open(kind == eSocketType_udp);
    return handle;
}

int qbSocket::Bind(const NetAddress& address)
{
    // The first try goes without SO_REUSEADDR; the flag is set only after a failure, so that
    // remains of old connections in TIME_WAIT need not block the port.
    int result = Net_Bind(handle, address);
    if (result == 0) return 0;
    g_ReleaseLog->Output("Error (0x%8x): Can't bind port\n", ErrorWord());
    g_ReleaseLog->Output("Setting SO_REUSEADDR and retrying...");
    Net_SetReuseAddress(handle, true);
    result = Net_Bind(handle, address);
    if (result != 0) g_ReleaseLog->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", ErrorWord());
    return result;
}

int qbSocket::Listen(int backlog)
{
    const int result = Net_Listen(handle, backlog);
    if (result != 0) g_ReleaseLog->Output("Error: Can't listen to socket\n");
    return result;
}

int qbSocket::Accept(NetAddress* peer)
{
    const int accepted = Net_Accept(handle, peer);
    if (accepted < 0) Socket_LogWsaError(Net_LastError());
    return accepted;
}

int qbSocket::Connect(const char* host, int remotePort, bool background)
{
    NetAddress address;
    // The global switch can turn a foreground request into a background one, never the reverse.
    background = background || g_network_async_connect;
    if (!background) {
        if (!Socket_ResolveAddress(host, &address)) return -1;
    } else {
        // The time-out counts from here, the lookup included.
        connectStart = Timing_GetMicros();
        // Three outcomes: negative failed, 0 still looking up, positive means address is already
        // filled in and the connect can start now.
        const int resolved = Socket_StartResolve(host, &address, &lookup);
        if (resolved < 0) return -1;
        if (resolved == 0) {
            port = remotePort;
            resolvePending = true;
            return 0;
        }
    }
    address.port = static_cast<uint16_t>(remotePort);
    port = remotePort;
    return ConnectTo(address, background);
}

int qbSocket::ConnectTo(NetAddress address, bool background)
{
    Socket_FormatIP(address.ip, ipText, 16);

    // Reached with no handle after CloseSocket or when Open was not called; a stream socket is
    // made on the spot.
    if (handle < 0) {
        handle = Net_Open(false);
        if (handle < 0) return -1;
    }
    Net_SetNoDelay(handle, true);
    if (Net_SetLinger(handle, true, 0) != 0)
        g_ReleaseLog->Output("Error (0x%08x): Could not set socket option\n", ErrorWord());
    if (Net_SetNonBlocking(handle, true) != 0)
        g_ReleaseLog->Output("ioctlsocket failed with error: %ld\n", static_cast<long>(Net_LastError()));

    const int result = Net_Connect(handle, address);
    // On a non-blocking socket, "in progress" is the normal answer and not a failure.
    if (result != 0 && !Net_ConnectInProgress(Net_LastError())) {
        CloseSocket();
        return result;
    }
    if (background) {
        connectPending = true;
        return 0;
    }
    // This wait is real time: the kernel's connect does not run on the engine clock.
    if (Net_Wait(handle, true, true, NetworkConnectTimeout) == 1) {
        // A failed connect also makes the socket ready, so readiness alone proves nothing; the
        // pending error decides.
        const int error = Net_PendingError(handle);
        if (error == 0) {
            // A foreground connect ends in blocking mode, while a background one is left
            // non-blocking.
            Net_SetNonBlocking(handle, false);
            return 0;
        }
        CloseSocket();
        return -1;
    }
    g_ReleaseLog->Output("Socket timeout connecting\n");
    CloseSocket();
    return -1;
}

// Asks without waiting. It neither closes the handle on failure nor clears connectPending; both
// are left to the caller.
int qbSocket::PollConnected()
{
    const int ready = Net_Wait(handle, false, true, 0);
    if (ready == 0) return 0;
    if (ready < 0) return -1;
    return Net_PendingError(handle) == 0 ? 1 : -1;
}

// A closed handle and a failed query both answer 0, so callers cannot tell them from an empty
// socket.
int qbSocket::Available()
{
    if (handle < 0) return 0;
    const int n = Net_Available(handle);
    return n < 0 ? 0 : n;
}

int qbSocket::Recv(void* buffer, int size) { return Net_Recv(handle, buffer, size); }
// May send fewer bytes than asked, so callers compare the result with length.
int qbSocket::Send(const void* data, int length) { return Net_Send(handle, data, length); }

int qbSocket::RecvFrom(void* buffer, int size, char* senderIp, int* senderPort)
{
    NetAddress from;
    const int got = Net_RecvFrom(handle, buffer, size, &from);
    if (got >= 0) {
        if (senderIp) Socket_FormatIP(from.ip, senderIp, 16);
        if (senderPort) *senderPort = from.port;
    }
    return got;
}

namespace {

// 0 when the whole datagram went out, -2 on a network error, -3 when only part was taken. Nothing
// is retried.
int SendWhole(int handle, const NetAddress& to, const void* data, int length)
{
    const int sent = Net_SendTo(handle, to, data, length);
    if (sent < 0) {
        Socket_LogWsaError(Net_LastError());
        return -2;
    }
    return sent == length ? 0 : -3;
}

}  // namespace

// Adds -1, host not resolved, to the results of SendWhole. The name is resolved again on each
// call.
int qbSocket::SendTo(const char* host, int remotePort, const void* data, int length)
{
    NetAddress to;
    if (!Socket_ResolveAddress(host, &to)) return -1;
    to.port = static_cast<uint16_t>(remotePort);
    return SendWhole(handle, to, data, length);
}

int qbSocket::Broadcast(int remotePort, const void* data, int length)
{
    // Broadcasts use a datagram handle of their own, opened on first use and kept until Destroy.
    // If the option fails it is closed again, so the next call starts afresh.
    if (broadcastHandle < 0) {
        broadcastHandle = Net_Open(true);
        if (broadcastHandle < 0) return kNetInvalidHandle;
        if (Net_SetBroadcast(broadcastHandle, true) != 0) {
            Net_Close(broadcastHandle);
            broadcastHandle = kNetInvalidHandle;
            return kNetInvalidHandle;
        }
    }
    NetAddress to;
    to.ip = g_NetworkBroadcastAddress;
    to.port = static_cast<uint16_t>(remotePort);
    return SendWhole(broadcastHandle, to, data, length);
}

int qbSocket::SetTimeouts(uint32_t receiveMs, uint32_t sendMs)
{
    // Stored as well as applied, so a later Open uses the same values.
    receiveTimeout = receiveMs;
    sendTimeout = sendMs;
    const int receive = Net_SetReceiveTimeout(handle, receiveMs);
    const int send = Net_SetSendTimeout(handle, sendMs);
    return receive != 0 ? receive : send;
}

int qbSocket::SetHardClose()
{
    // Closing then discards unsent data and resets the connection.
    const int result = Net_SetLinger(handle, true, 0);
    if (result != 0) g_ReleaseLog->Output("Error (0x%08x): Could not set socket option\n", ErrorWord());
    return result;
}

void qbSocket::ReadPeerName()
{
    NetAddress peer;
    // On failure the earlier address and port stay as they were.
    if (Net_PeerName(handle, &peer) != 0) return;
    Socket_FormatIP(peer.ip, ipText, 16);
    otherPort = peer.port;
}

void qbSocket::CloseSocket()
{
    Net_Close(handle);
    // Marks the socket closed for the handle tests elsewhere, such as those in Available and
    // qbServer::Process. State, ports and ipText are kept.
    handle = kNetInvalidHandle;
}

void qbSocket::Destroy()
{
    CloseSocket();
    Net_Close(broadcastHandle);
    broadcastHandle = kNetInvalidHandle;
    lookup.reset();
    resolvePending = false;
    webSocketClient.reset();
    webSocketUrl.reset();
    delete packetBuffer;
    // Destroy runs again from the destructor after an explicit call, so the pointer must be null
    // to avoid a second delete.
    packetBuffer = nullptr;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(receiveBuffer);
    std::vector<uint8_t>().swap(sendScratch);
    partialPacket = PacketAccumulator{};
    partialFrame = PacketAccumulator{};
    std::vector<uint8_t>().swap(messageBuffer);
    std::vector<uint8_t>().swap(upgradeRequest);
}

void qbSocket::GrowReceiveBuffer(int size)
{
    // Never shrinks: 4096 asked for 10000 becomes 10000, and a later 500 changes nothing. Growing
    // may move the bytes, so pointers into the buffer must be taken again.
    if (static_cast<int>(receiveBuffer.size()) < size) receiveBuffer.resize(static_cast<size_t>(size));
}

void qbSocket::EnsurePacketBuffer(int size)
{
    // Only the first call's size counts; an existing buffer is kept whatever size is asked. The
    // socket owns it until Destroy.
    if (!packetBuffer) packetBuffer = new IBuffer(size, BUFFER_GROW, 1);
}
