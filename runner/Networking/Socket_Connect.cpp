// Client connections: the connect wrapper, the per-frame tick and the client handshake.
#include <cstring>

#include "runner/Networking/Network_Table.h"
#include "runner/Networking/Socket_Layer.h"
#include "runner/Networking/WebSocketClient.h"
#include "runner/Networking/qbSocket.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"

namespace {

// The setting is in milliseconds and the clock in microseconds. The product is taken in 64 bits,
// so a large setting cannot overflow: 50000 becomes 50,000,000. A wait of exactly the limit has
// not timed out yet.
bool TimedOut(int64_t since, int64_t now) { return now - since > int64_t{NetworkConnectTimeout} * 1000; }

void FailHandshakeStep(qbSocket* socket, int step)
{
    g_ReleaseLog->Output("Socket(%d): Handshake step %d failed (format mismatch).\n", socket->id, step);
}

// Waits for the server's greeting and answers it. Gives 0 for a failed handshake and 1 to be
// called again. It never gives 2, because the acceptance must still arrive after the reply.
int HandshakeGreeting(qbSocket* socket)
{
    uint8_t greeting[kHandshakeGreetingSize];
    const int read = socket->ReadExact(greeting, kHandshakeGreetingSize);
    // The bytes are compared only when ReadExact gave 2, since otherwise the greeting array was
    // not filled.
    if (read == 0 || (read == 2 && std::memcmp(greeting, kHandshakeGreeting, kHandshakeGreetingSize) != 0)) {
        FailHandshakeStep(socket, 1);
        return 0;
    }
    if (read == 2) {
        const HandshakeReply reply;
        if (Socket_IsWebSocketKind(socket->kind))
            socket->SendWebSocket(&reply, sizeof reply, false);
        else
            socket->Send(&reply, sizeof reply);
        g_ReleaseLog->Output("Socket(%d): Handshake step 1 completed.\n", socket->id);
        // Restarting the clock gives the wait for the acceptance a full time-out of its own. The
        // check below then measures from this new start and the function returns 1.
        socket->handshakeStart = Timing_GetMicros();
        socket->handshakeStep = 3;
    }
    const int64_t now = Timing_GetMicros();
    if (TimedOut(socket->handshakeStart, now)) {
        g_ReleaseLog->Output("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", socket->id,
                             static_cast<long long>(socket->handshakeStart), static_cast<long long>(now));
        return 0;
    }
    return 1;
}

// The second wait: twelve bytes holding two marker words and a size word that must be 12. Gives 2
// when they match, 1 while they have not arrived and 0 on a mismatch, a failed read or a time-out.
int HandshakeAcceptance(qbSocket* socket)
{
    uint8_t accept[12];
    const int read = socket->ReadExact(accept, sizeof accept);
    if (read == 2) {
        const uint32_t first = Socket_ReadWord(accept), second = Socket_ReadWord(accept + 4),
                       size = Socket_ReadWord(accept + 8);
        if (first == kHandshakeAcceptMarker1 && second == kHandshakeAcceptMarker2 && size == 12) {
            g_ReleaseLog->Output("ProcessCLSHandshakeData2 returning true %d\n", socket->id);
            g_ReleaseLog->Output("Socket(%d): Handshake completed.\n", socket->id);
            return 2;
        }
        g_ReleaseLog->Output("ProcessCLSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", static_cast<int>(first),
                             static_cast<int>(second), static_cast<int>(size));
        FailHandshakeStep(socket, 2);
        return 0;
    }
    if (read == 0) {
        FailHandshakeStep(socket, 2);
        return 0;
    }
    const int64_t now = Timing_GetMicros();
    if (TimedOut(socket->handshakeStart, now)) {
        g_ReleaseLog->Output("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", socket->id,
                             static_cast<long long>(socket->handshakeStart), static_cast<long long>(now));
        return 0;
    }
    return 1;
}

}  // namespace

// One move of the handshake per call: 2 is done, 1 means call again, 0 is failure. The steps run
// 0, 1, 3, and any other value fails at once. It does not wait for bytes itself, so ConnectWrap
// can loop on it and Tick can call it once per frame. Closing the socket after a 0 is left to
// those callers.
int ProcessCLSHandshakeData2(qbSocket* socket)
{
    switch (socket->handshakeStep) {
    case 0:
        socket->handshakeStart = Timing_GetMicros();
        // With no handshake requested there is nothing to wait for, so the connection counts as
        // completed.
        if (!socket->handshakeRequested) {
            g_ReleaseLog->Output("ProcessCLSHandshake shouldn't happen %d\n", socket->id);
            return 2;
        }
        g_ReleaseLog->Output("Starting CLS handshake for socket(%d) at t=%lld\n", socket->id,
                             static_cast<long long>(socket->handshakeStart));
        socket->handshakeStep = 1;
        return 1;
    case 1:
        return HandshakeGreeting(socket);
    case 3:
        return HandshakeAcceptance(socket);
    default:
        return 0;
    }
}

namespace {

// The URL of a ws or wss connect: false (logged) when it does not parse.
bool PrepareWebSocketUrl(qbSocket* socket, const char* address, int port)
{
    WebSocketUrl url;
    const bool secure = socket->kind == eSocketType_wss;
    if (!WebSocketUrl::Parse(address, secure, &url, nullptr)) {
        g_ReleaseLog->Output("Unable to parse WebSocket URL '%s'\n", address);
        return false;
    }
    // A wss socket must not connect in the clear, so the URL is raised to secure. Port 80 moves to
    // 443 with it, while a port such as 8080 stays.
    if (secure && !url.secure) {
        g_ReleaseLog->Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", address);
        url.secure = 1;
        if (url.port == 80) url.port = 443;
    }
    // Applied last, so a port given by the caller wins over both the URL's port and the change to
    // 443. Zero means that the URL decides.
    if (port != 0) url.port = port;
    socket->webSocketUrl = std::make_unique<WebSocketUrl>(url);
    return true;
}

// A connection made in the background: the handshake follows, or the game hears of it now.
void HandshakeOrReport(qbSocket* socket)
{
    // Tick tests handshakeRunning after its connect stages, so the first handshake step runs in
    // the same tick that saw the connection made.
    if (socket->handshakeWanted) {
        socket->handshakeStep = 0;
        socket->handshakeRunning = true;
    } else {
        Network_PostConnectResult(socket->id, true);
    }
}

// The client looks its host up in the background: the address is known once it has connected.
void NoteWebSocketPeer(qbSocket* socket)
{
    Socket_FormatIP(socket->webSocketClient->PeerAddress(), socket->ipText, 16);
}

// The flag must fall together with the client, because Tick polls the client whenever the flag is
// set.
void EndWebSocketClient(qbSocket* socket)
{
    socket->webSocketClient.reset();
    socket->webSocketConnectPending = false;
}

}  // namespace

// Needs webSocketUrl, which PrepareWebSocketUrl fills in. The socket's port is taken from the URL,
// after any override by the caller.
void qbSocket::StartWebSocketClient()
{
    webSocketClient = std::make_unique<NetWebSocketClient>(id, *webSocketUrl);
    NoteWebSocketPeer(this);
    port = webSocketUrl->port;
    webSocketConnectPending = true;
}

// Gives 0 for success and a negative value for failure. In the background 0 only means that the
// attempt has begun, and the outcome is posted later from Tick. Otherwise the call blocks until
// the connection, and the handshake if wanted, has finished or failed.
int ConnectWrap(qbSocket* socket, const char* host, int port, bool handshakeWanted, bool background)
{
    background = background || g_network_async_connect;
    const bool webSocket = Socket_IsWebSocketKind(socket->kind);
    if (webSocket && !PrepareWebSocketUrl(socket, host, port)) return -1;
    socket->handshakeWanted = handshakeWanted;
    socket->handshakeRequested = handshakeWanted;
    // Taken before any connecting starts, so the one time-out covers the name lookup as well as
    // the connection.
    socket->connectStart = Timing_GetMicros();
    if (webSocket) {
        socket->StartWebSocketClient();
    } else {
        const int result = socket->Connect(host, port, background);
        if (result != 0) {
            g_ReleaseLog->Output("Socket ConnectWrap failed error:%d\n", result);
            // Positive error codes become -1, so that a caller can test for a negative result
            // alone.
            return result > 0 ? -1 : result;
        }
    }
    if (background) {
        g_ReleaseLog->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                             handshakeWanted ? 1 : 0, socket->id);
        return 0;
    }
    if (webSocket) {
        g_ReleaseLog->Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", socket->id,
                             socket->webSocketUrl->host.c_str());
        int state = 0;
        // Waiting in short slices lets the servers be pumped in between, so they are not starved
        // while this call blocks. If the time runs out, state is still 0 and the test for 1 below
        // treats it as a failure.
        while (!TimedOut(socket->connectStart, Timing_GetMicros())) {
            state = socket->webSocketClient->WaitConnected(50);
            if (state != 0) break;
            Network_PumpServers();
        }
        // The result goes back through the return value, so Tick must not find the flag set and
        // post a second one.
        socket->webSocketConnectPending = false;
        NoteWebSocketPeer(socket);
        if (state != 1) {
            socket->webSocketClient.reset();
            return -1;
        }
    }
    if (handshakeWanted) {
        socket->handshakeStep = 0;
        // Drives the same steps as Tick, but in place. handshakeRunning is not set here, which
        // leaves the outcome to the return value instead of a posted event.
        for (;;) {
            const int step = ProcessCLSHandshakeData2(socket);
            if (step == 2) break;
            if (step == 0) {
                EndWebSocketClient(socket);
                socket->CloseSocket();
                return -1;
            }
            Network_PumpServers();
            // Lets the peer answer; on a test's fake clock it moves the time-out along instead.
            Timing_SleepMs(1);
        }
    }
    g_ReleaseLog->Output("Socket(%d): Synchronous connection completed\n", socket->handle);
    return 0;
}

// Moves a background connect along by stages: lookup, connection, handshake. Each stage clears its
// own flag before the next takes over, and the blocks stand in that order so one tick can pass
// through several. Every failure clears the stage's flag and posts a single false result.
void qbSocket::Tick()
{
    const int64_t now = Timing_GetMicros();
    if (resolvePending) {
        NetAddress address;
        // A wait of 0 keeps the frame from blocking on the resolver. A lookup that finishes just
        // as the time runs out still counts, since only an unfinished one can time out.
        const int resolved = Socket_FinishResolve(&lookup, 0, &address);
        if (resolved == 0 && TimedOut(connectStart, now)) {
            g_ReleaseLog->Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", id,
                                 static_cast<long long>(connectStart), static_cast<long long>(now));
            resolvePending = false;
            lookup.reset();
            Network_PostConnectResult(id, false);
        } else if (resolved != 0) {
            resolvePending = false;
            // The lookup supplies only the IP, so the port remembered by the socket is added here.
            address.port = static_cast<uint16_t>(port);
            if (resolved < 0 || ConnectTo(address, true) != 0) Network_PostConnectResult(id, false);
        }
    }
    if (connectPending) {
        const int connected = PollConnected();
        if (connected == 0 && TimedOut(connectStart, now)) {
            g_ReleaseLog->Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", id,
                                 static_cast<long long>(connectStart), static_cast<long long>(now));
            connectPending = false;
            CloseSocket();
            Network_PostConnectResult(id, false);
        } else if (connected < 0) {
            connectPending = false;
            CloseSocket();
            Network_PostConnectResult(id, false);
        } else if (connected == 1) {
            connectPending = false;
            HandshakeOrReport(this);
        }
    }
    if (webSocketConnectPending) {
        const int state = webSocketClient->Poll();
        // The address is read from the client, so this must come before the branches below that
        // destroy it.
        if (state != 0) NoteWebSocketPeer(this);
        if (state == 0 && TimedOut(connectStart, now)) {
            g_ReleaseLog->Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", id,
                                 static_cast<long long>(connectStart), static_cast<long long>(now));
            EndWebSocketClient(this);
            Network_PostConnectResult(id, false);
        } else if (state == 2) {
            EndWebSocketClient(this);
            Network_PostConnectResult(id, false);
        } else if (state == 1) {
            webSocketConnectPending = false;
            HandshakeOrReport(this);
        }
    }
    if (handshakeRunning) {
        // One step per frame. A successful handshake takes at least three ticks: the start, the
        // greeting and the acceptance.
        const int step = ProcessCLSHandshakeData2(this);
        if (step == 2) {
            handshakeRunning = false;
            Network_PostConnectResult(id, true);
        } else if (step == 0) {
            // The socket may be of either kind, so both the WebSocket client and the plain handle
            // are let go.
            EndWebSocketClient(this);
            CloseSocket();
            handshakeRunning = false;
            Network_PostConnectResult(id, false);
        }
    }
}
