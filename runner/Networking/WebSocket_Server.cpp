// The server side of WebSocket: the upgrade request, frames from clients, frames to them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "runner/Networking/Network_Table.h"
#include "runner/Networking/WebSocketClient.h"
#include "runner/Networking/WebSocket_Frames.h"
#include "runner/Networking/qbServer.h"
#include "runner/Networking/qbSocket.h"
#include "runner/Platform/Console.h"

namespace {

// An upgrade request may arrive in pieces, but not grow past this before its blank line.
constexpr size_t kMaxUpgradeRequest = 8192;

// Where the request's blank line ends, or 0 while it has not come.
size_t RequestEnd(const std::vector<uint8_t>& bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const size_t crlf = text.find("\r\n\r\n");
    const size_t lf = text.find("\n\n");
    // Takes whichever blank line comes first, so bare line feeds are accepted too: "GET /
    // HTTP/1.1\n\n" gives 16.
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf)) return crlf + 4;
    return lf == std::string_view::npos ? 0 : lf + 2;
}

void LogHandshakeFailure(const qbSocket* client, const char* reason)
{
    g_ReleaseLog->Output("Socket(%d): WS handshake failed (%s).\n", client->id, reason);
}

}  // namespace

// Sends one message from either kind of socket. A client's socket hands it to webSocketClient,
// which masks and queues it; a server's socket frames it unmasked and sends it directly. Success
// returns the caller's size, not that of the frame.
int qbSocket::SendWebSocket(const void* data, int size, bool withHeader)
{
    if (size < 0 || (!owningServer && !webSocketClient)) return -1;
    int length = 0;
    const void* bytes = Outgoing(data, size, withHeader, &length);
    if (!owningServer) return webSocketClient->Send(bytes, length) ? size : -1;
    WebSocket_EncodeFrame(&frameScratch, bytes, length, false);
    const int sent = Send(frameScratch.data(), static_cast<int>(frameScratch.size()));
    return sent == static_cast<int>(frameScratch.size()) ? size : -1;
}

// Finds the next whole message between *start and end, moving *start past the frames it uses and
// answering pings on the way. A message in one frame is handed out where it lies, without a copy;
// fragments are gathered in messageBuffer across calls. False means that these bytes hold no
// further message.
bool qbSocket::NextWebSocketMessage(const uint8_t** start, const uint8_t* end, const uint8_t** message, int64_t* size)
{
    // The last message was handed out from messageBuffer, so it could not be emptied before the
    // caller came back.
    if (messageHandedOut) {
        messageBuffer.clear();
        messageHandedOut = false;
    }
    while (*start < end) {
        // The bytes lie in this socket's own buffers, so payloads are unmasked where they are.
        uint8_t* at = const_cast<uint8_t*>(*start);
        const int64_t available = end - at;
        WebSocketFrameHeader header;
        if (!WebSocket_ReadHeader(at, available, &header)) break;
        const bool data = header.opcode <= 2;
        const uint64_t total = header.length + (header.opcode == 0 ? messageBuffer.size() : 0);
        if (total > static_cast<uint64_t>(g_WebSocketMaxMessageSize)) {
            g_ReleaseLog->Output("Socket(%d): WebSocket message of %llu bytes is over the limit of %lld bytes, closing\n",
                                 id, static_cast<unsigned long long>(total), static_cast<long long>(g_WebSocketMaxMessageSize));
            const uint8_t status[2] = {kWebSocketTooBig >> 8, kWebSocketTooBig & 0xFF};
            WebSocket_EncodeFrame(&frameScratch, status, sizeof status, false, kWebSocketClose);
            Send(frameScratch.data(), static_cast<int>(frameScratch.size()));
            // ReceiveWebSocket turns this into WebSocketReceipt::close. The rest of the bytes is
            // dropped, since *start is set to end.
            webSocketFault = true;
            partialFrame.kept.clear();
            *start = end;
            return false;
        }
        // Leaving before the unmasking matters: the partial frame is kept as it came and is
        // unmasked once, when it is whole. A second pass would mask it again.
        if (static_cast<uint64_t>(available - header.headerSize) < header.length) break;
        uint8_t* payload = at + header.headerSize;
        const auto length = static_cast<int64_t>(header.length);
        if (header.masked) WebSocket_Unmask(payload, header.length, header.key);
        *start = payload + length;
        if (data) {
            if (header.fin && header.opcode != 0) {
                // A new message drops the fragments of one that was not finished.
                messageBuffer.clear();
                *message = payload;
                *size = length;
                return true;
            }
            if (header.opcode != 0) messageBuffer.clear();
            messageBuffer.insert(messageBuffer.end(), payload, payload + length);
            // Control frames may come between fragments, so the gathered part waits in
            // messageBuffer for the final frame.
            if (!header.fin) continue;
            messageHandedOut = true;
            *message = messageBuffer.data();
            *size = static_cast<int64_t>(messageBuffer.size());
            return true;
        }
        switch (header.opcode) {
        case 8:
            // The status, if there is one, comes high byte first: 0x03 0xE8 is 1000.
            if (length >= 2)
                g_ReleaseLog->Output("Socket(%d): Connection closed, error code %d.\n", id, payload[0] << 8 | payload[1]);
            else
                g_ReleaseLog->Output("Socket(%d): Connection closed, no error.\n", id);
            *start = end;
            return false;
        case 9:
            WebSocket_EncodeFrame(&frameScratch, payload, length, false, kWebSocketPong);
            Send(frameScratch.data(), static_cast<int>(frameScratch.size()));
            continue;
        case 10:
            continue;
        default:
            g_ReleaseLog->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", id,
                                 header.opcode, at[0], static_cast<int>(available));
            *start = end;
            return false;
        }
    }
    // *start is still at the header of the incomplete frame, so header and payload are kept
    // together for the next bytes.
    if (*start < end) partialFrame.Keep(*start, end);
    *start = end;
    return false;
}

// Checks the request and answers it with 101, or removes and frees the client. After false the
// client pointer is dead and the caller must not use it.
bool qbServer::UpgradeWebSocket(qbServer* server, qbSocket* client, const uint8_t* bytes, int64_t size)
{
    auto fail = [&](const char* reason) {
        LogHandshakeFailure(client, reason);
        server->RemoveClient(client);
        server->FreeClient(client);
        return false;
    };
    if (size < 4 || std::memcmp(bytes, "GET", 3) != 0) {
        LogHandshakeFailure(client, "first packet isn't a HTTP request");
        std::string dump = "Request data:";
        for (int64_t i = 0; i < size; ++i) {
            char text[8];
            // Control characters are shown in hex, so a line feed becomes " 0a" and does not break
            // up the log line.
            std::snprintf(text, sizeof text, bytes[i] >= 0x20 ? " %c" : " %02x", bytes[i]);
            dump += text;
        }
        g_ReleaseLog->Output("%s\n", dump.c_str());
        server->RemoveClient(client);
        server->FreeClient(client);
        return false;
    }
    bool upgrade = false, connection = false, haveKey = false;
    const char* failure = nullptr;
    std::string key;
    const std::string_view head(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    WebSocket_ForEachHeader(head, [&](std::string_view name, std::string_view value) {
        if (WebSocket_SameText(name, "Upgrade")) {
            upgrade = true;
            // Compares the first nine characters only, so text after "websocket" is accepted.
            if (!WebSocket_SameText(value.substr(0, 9), "websocket")) failure = "'Upgrade' is not 'websocket'";
        } else if (WebSocket_SameText(name, "Connection")) {
            connection = true;
            if (!WebSocket_ContainsText(value, "Upgrade")) failure = "'Connection' does not contain 'Upgrade'";
        } else if (WebSocket_SameText(name, "Sec-WebSocket-Key")) {
            key = value;
            haveKey = true;
        }
        // Stops at the first bad header, so its reason is logged rather than that of a header not
        // yet reached.
        return failure == nullptr;
    });
    if (failure) return fail(failure);
    if (!haveKey) return fail("'Sec-WebSocket-Key' was not sent");
    if (!connection) return fail("'Connection' was not sent");
    if (!upgrade) return fail("'Upgrade' was not sent");
    const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Accept: " + WebSocket_AcceptKey(key) + "\r\n\r\n";
    // Goes out before anything else, since the client expects frames only after this answer.
    client->Send(answer.data(), static_cast<int>(answer.size()));
    g_ReleaseLog->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->id);
    // A raw server has no handshake of its own, so the client counts as connected at once.
    // Otherwise the greeting goes out as the first frame and the state waits at handshake.
    if (server->raw) {
        client->state = eSocketState_connected;
        Network_PostConnectEvent(server->id, client->id, client->port, client->otherPort, client->ipText, true);
    } else {
        client->state = eSocketState_handshake;
        client->SendWebSocket(kHandshakeGreeting, kHandshakeGreetingSize, false);
    }
    return true;
}

// Takes the bytes just received from a client through the upgrade, if that is still due, and then
// through the frames. On freed the client no longer exists; on close it does, and closing it is
// left to the caller.
WebSocketReceipt qbServer::ReceiveWebSocket(qbSocket* client, const uint8_t* bytes, int64_t count)
{
    std::vector<uint8_t> rest;
    if (client->state == eSocketState_upgrade) {
        std::vector<uint8_t>& request = client->upgradeRequest;
        request.insert(request.end(), bytes, bytes + count);
        // Needs three bytes to judge, so a lone "GE" is kept until more comes.
        const bool notGet = request.size() >= 3 && std::memcmp(request.data(), "GET", 3) != 0;
        // What does not start with GET is passed on whole to be refused now, as its blank line
        // might not come at all.
        const size_t end = notGet ? request.size() : RequestEnd(request);
        if (end == 0) {
            // Reached only while the blank line is missing; exactly 8192 bytes may still wait.
            if (request.size() <= kMaxUpgradeRequest) return WebSocketReceipt::kept;
            LogHandshakeFailure(client, "request is larger than 8192 bytes");
            RemoveClient(client);
            FreeClient(client);
            return WebSocketReceipt::freed;
        }
        if (!UpgradeWebSocket(this, client, request.data(), static_cast<int64_t>(end))) return WebSocketReceipt::freed;
        // Bytes behind the request are the client's first frames. They are copied because the
        // request buffer is given up next, and rest lives to the end of the function, so bytes can
        // point into it.
        rest.assign(request.begin() + static_cast<std::ptrdiff_t>(end), request.end());
        // Swapping with an empty vector frees the memory, which clear() would hold on to for the
        // life of the connection.
        std::vector<uint8_t>().swap(client->upgradeRequest);
        if (rest.empty()) return WebSocketReceipt::kept;
        bytes = rest.data();
        count = static_cast<int64_t>(rest.size());
    }
    const uint8_t* start = bytes;
    const uint8_t* end = bytes + count;
    client->partialFrame.Join(start, end);
    const uint8_t* message = nullptr;
    int64_t size = 0;
    while (client->NextWebSocketMessage(&start, end, &message, &size)) {
        // False means that the client was freed while its packets were handled, so return without
        // touching it again.
        if (!DispatchPackets(client, this, message, size)) return WebSocketReceipt::freed;
        if (client->packetFault) return WebSocketReceipt::close;
    }
    // Waits until the loop is over, as start, end and message may point into this buffer.
    client->partialFrame.joined.clear();
    return client->webSocketFault ? WebSocketReceipt::close : WebSocketReceipt::kept;
}
