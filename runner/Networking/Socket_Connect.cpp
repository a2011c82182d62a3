// Client connections: the connect wrapper, the per-frame tick and the client handshake.
#include <cstring>

#include "runner/Networking/Network_Table.h"
#include "runner/Networking/Socket_Layer.h"
#include "runner/Networking/qbSocket.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Script/ScriptError.h"

namespace {

bool TimedOut(int64_t since, int64_t now) { return now - since > int64_t{NetworkConnectTimeout} * 1000; }

void FailHandshakeStep(qbSocket* socket, int step)
{
    g_ReleaseLog->Output("Socket(%d): Handshake step %d failed (format mismatch).\n", socket->id, step);
}

int HandshakeGreeting(qbSocket* socket)
{
    uint8_t greeting[kHandshakeGreetingSize];
    const int read = socket->ReadExact(greeting, kHandshakeGreetingSize);
    if (read == 0 || (read == 2 && std::memcmp(greeting, kHandshakeGreeting, kHandshakeGreetingSize) != 0)) {
        FailHandshakeStep(socket, 1);
        return 0;
    }
    if (read == 2) {
        const HandshakeReply reply;
        socket->Send(&reply, sizeof reply);
        g_ReleaseLog->Output("Socket(%d): Handshake step 1 completed.\n", socket->id);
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

int ProcessCLSHandshakeData2(qbSocket* socket)
{
    switch (socket->handshakeStep) {
    case 0:
        socket->handshakeStart = Timing_GetMicros();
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

int ConnectWrap(qbSocket* socket, const char* host, int port, bool handshakeWanted)
{
    if (socket->kind == eSocketType_ws || socket->kind == eSocketType_wss) {
        VM_Error("not implemented: %s", "WebSocket client");
        return -1;
    }
    socket->handshakeWanted = handshakeWanted;
    socket->handshakeRequested = handshakeWanted;
    socket->connectStart = Timing_GetMicros();
    const int result = socket->Connect(host, port);
    if (result != 0) {
        g_ReleaseLog->Output("Socket ConnectWrap failed error:%d\n", result);
        return result > 0 ? -1 : result;
    }
    if (g_network_async_connect) {
        g_ReleaseLog->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                             handshakeWanted ? 1 : 0, socket->id);
        return 0;
    }
    if (handshakeWanted) {
        socket->handshakeStep = 0;
        for (;;) {
            const int step = ProcessCLSHandshakeData2(socket);
            if (step == 2) break;
            if (step == 0) {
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

void qbSocket::Tick()
{
    const int64_t now = Timing_GetMicros();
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
            if (handshakeWanted) {
                handshakeStep = 0;
                handshakeRunning = true;
            } else {
                Network_PostConnectResult(id, true);
            }
        }
    }
    if (handshakeRunning) {
        const int step = ProcessCLSHandshakeData2(this);
        if (step == 2) {
            handshakeRunning = false;
            Network_PostConnectResult(id, true);
        } else if (step == 0) {
            CloseSocket();
            handshakeRunning = false;
            Network_PostConnectResult(id, false);
        }
    }
}
