/*
 * Connects to a ws or wss server over a non-blocking socket, makes the HTTP upgrade and then
 * trades framed messages. Advance steps m_stage from resolving through connecting, tls (for wss),
 * request and response to open; Poll, WaitConnected and Receive call it, so repeated calls to them
 * are what move the connection on. Outgoing frames pass through m_sendQueue and FlushSends, while
 * incoming bytes gather in m_in, from which NextMessage builds m_message. A start that fails ends
 * in Stage::failed; a connection lost after that sets m_closed and leaves m_stage at open.
 */
#include "runner/Networking/WebSocketClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/net/Tls.h"
#include "runner/Networking/Socket_Layer.h"
#include "runner/Networking/WebSocket_Frames.h"
#include "runner/Platform/Base64.h"
#include "runner/Platform/Console.h"

namespace {

// The answer's header may not grow past this before its blank line.
constexpr size_t kMaxResponseHeader = 8192;
constexpr int kReadChunk = 16384;
constexpr uint16_t kWebSocketProtocolError = 1002;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool WebSocketUrl::Parse(const char* text, bool secureByDefault, WebSocketUrl* url, std::string* error)
{
    const std::string s = text ? text : "";
    auto fail = [&] {
        if (error) *error = "Invalid WebSocket URL '" + s + "'";
        return false;
    };
    // Filled on the side, so a text that fails halfway leaves the caller's url as it was.
    WebSocketUrl out;
    out.secure = secureByDefault ? 1 : 0;
    size_t at = 0;
    const size_t scheme = s.size() < 3 ? std::string::npos : s.find("://");
    if (scheme != std::string::npos) {
        const std::string name = s.substr(0, scheme);
        if (name == "ws")
            out.secure = 0;
        else if (name == "wss")
            out.secure = 1;
        else
            return fail();
        at = scheme + 1;
        while (at < s.size() && s[at] == '/') ++at;
    }
    // npos is the largest size_t, so std::min picks whichever separator exists, and gives npos
    // when the host runs to the end of the text.
    const size_t hostEnd = std::min(s.find(':', at), s.find('/', at));
    out.host = s.substr(at, hostEnd == std::string::npos ? std::string::npos : hostEnd - at);
    if (out.host.empty()) return fail();
    at = hostEnd == std::string::npos ? s.size() : hostEnd;
    out.port = out.secure ? 443 : 80;
    if (at < s.size() && s[at] == ':') {
        ++at;
        if (at >= s.size() || !IsDigit(s[at])) return fail();
        int64_t port = 0;
        while (at < s.size() && IsDigit(s[at])) {
            port = port * 10 + (s[at] - '0');
            // Tested after every digit, so a long run of digits is refused before the sum could
            // overflow.
            if (port >= 65536) return fail();
            ++at;
        }
        out.port = static_cast<int32_t>(port);
    }
    if (at == s.size()) {
        out.path = "/";
    } else {
        if (s[at] != '/') return fail();
        out.path = s.substr(at);
    }
    *url = out;
    return true;
}

// A pending lookup (0) leaves m_stage at resolving for a later Advance to finish. When the address
// is known at once, the connect starts here and Advance takes it as far as it will go; after a
// failed StartConnect that call returns straight away.
NetWebSocketClient::NetWebSocketClient(int32_t socketId, const WebSocketUrl& url) : m_id(socketId), m_url(url)
{
    const int resolved = Socket_StartResolve(m_url.host.c_str(), &m_address, &m_lookup);
    if (resolved < 0) {
        Fail("cannot resolve " + m_url.host);
        return;
    }
    if (resolved == 0) return;
    StartConnect();
    Advance();
}

void NetWebSocketClient::StartConnect()
{
    // The lookup is given the host name alone, so the port from the URL is put in just before
    // connecting.
    m_address.port = static_cast<uint16_t>(m_url.port);
    m_handle = Net_Open(false);
    if (m_handle < 0) {
        Fail("cannot make a socket");
        return;
    }
    Net_SetNoDelay(m_handle, true);
    // Must come before Net_Connect, or the connect itself would hold up the calling thread.
    Net_SetNonBlocking(m_handle, true);
    // A non-blocking connect normally reports that it is in progress. Any other error ends the
    // attempt here; the real outcome is read in the connecting stage of Advance.
    if (Net_Connect(m_handle, m_address) != 0 && !Net_ConnectInProgress(Net_LastError())) {
        Fail("cannot connect");
        return;
    }
    m_stage = Stage::connecting;
}

NetWebSocketClient::~NetWebSocketClient() { CloseTransport(); }

// Drops the TLS session before the socket it was made on. Resetting the handle matters because the
// destructor calls this again after a failure or a close, when the old number may already belong
// to another socket.
void NetWebSocketClient::CloseTransport()
{
    m_tls.reset();
    Net_Close(m_handle);
    m_handle = kNetInvalidHandle;
}

// Ends the start for good: Advance does nothing more in Stage::failed. m_closed is not touched, so
// callers learn of this from Poll or WaitConnected returning 2, not from IsClosed.
void NetWebSocketClient::Fail(const std::string& reason)
{
    g_ReleaseLog->Output("Socket(%d): %s\n", m_id, reason.c_str());
    g_ReleaseLog->Output("Socket(%d): WebSocket connection failed\n", m_id);
    CloseTransport();
    m_stage = Stage::failed;
}

// Gives a plain socket that is not ready the same result as TLS, so callers test for
// kNetTlsWouldBlock whichever transport is in use. TransportRecv does the same for reading.
int NetWebSocketClient::TransportSend(const void* data, int length)
{
    if (m_tls) return m_tls->Send(data, length);
    const int sent = Net_Send(m_handle, data, length);
    if (sent < 0 && Net_WouldBlock(Net_LastError())) return kNetTlsWouldBlock;
    return sent;
}

int NetWebSocketClient::TransportRecv(void* data, int length)
{
    if (m_tls) return m_tls->Recv(data, length);
    const int got = Net_Recv(m_handle, data, length);
    if (got < 0 && Net_WouldBlock(Net_LastError())) return kNetTlsWouldBlock;
    return got;
}

void NetWebSocketClient::StartRequest()
{
    uint8_t nonce[16];
    if (!Net_RandomBytes(nonce, sizeof nonce)) {
        Fail("no random bytes for the key");
        return;
    }
    // 16 bytes become 24 characters of Base64; with the terminator that the assignment to m_key
    // relies on, they fit in 32.
    char key[32];
    Base64_Encode(nonce, sizeof nonce, key);
    m_key = key;
    // The Host header names the port only when it differs from the scheme's own: wss on 443 gives
    // "example.com", wss on 8443 gives "example.com:8443".
    const bool defaultPort = m_url.port == (m_url.secure ? 443 : 80);
    const std::string host = defaultPort ? m_url.host : m_url.host + ":" + std::to_string(m_url.port);
    m_request = "GET " + m_url.path + " HTTP/1.1\r\nHost: " + host +
                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key +
                "\r\nSec-WebSocket-Version: 13\r\nUser-Agent: Craftloom\r\n\r\n";
    m_requestSent = 0;
    m_stage = Stage::request;
}

// Reads what has come of the answer; true once it is judged (the stage then says how).
bool NetWebSocketClient::ReadResponse()
{
    for (;;) {
        uint8_t chunk[1024];
        const int got = TransportRecv(chunk, sizeof chunk);
        if (got == kNetTlsWouldBlock) return false;
        if (got <= 0) {
            Fail("connection ended before the upgrade answer");
            return true;
        }
        m_in.insert(m_in.end(), chunk, chunk + got);
        // The search runs over everything read so far, so a blank line split between two reads is
        // still found.
        const std::string seen(m_in.begin(), m_in.end());
        const size_t end = seen.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (m_in.size() > kMaxResponseHeader) {
                Fail("upgrade answer is too long");
                return true;
            }
            continue;
        }
        // Keeps the line end of the last header and leaves out the blank line.
        const std::string head = seen.substr(0, end + 2);
        // Bytes behind the blank line are already the server's first frames. They stay in m_in,
        // where NextMessage looks before the socket is read again.
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(end + 4));
        int status = 0;
        // In "HTTP/1.1 101" the status starts at offset 9. An answer that is too short or of
        // another kind leaves 0, which is refused like any status but 101.
        if (head.compare(0, 7, "HTTP/1.") == 0 && head.size() > 12) status = std::atoi(head.c_str() + 9);
        if (status != 101) {
            g_ReleaseLog->Output("Socket(%d): Bad response (error code %u)\n", m_id, static_cast<unsigned>(status));
            Fail("the server did not switch protocols");
            return true;
        }
        std::string upgrade, connection, accept;
        WebSocket_ForEachHeader(head, [&](std::string_view name, std::string_view value) {
            if (WebSocket_SameText(name, "Upgrade")) upgrade = value;
            else if (WebSocket_SameText(name, "Connection")) connection = value;
            else if (WebSocket_SameText(name, "Sec-WebSocket-Accept")) accept = value;
            return true;
        });
        // A missing header leaves its string empty, which fails the test. Connection may list
        // several words, so it is searched, while the accept value must equal exactly the one
        // computed from m_key.
        if (!WebSocket_SameText(upgrade, "websocket") || !WebSocket_ContainsText(connection, "upgrade") ||
            accept != WebSocket_AcceptKey(m_key)) {
            g_ReleaseLog->Output("Socket(%d): WebSocket upgrade failed (error code %u)\n", m_id, 101u);
            Fail("the upgrade answer does not match the request");
            return true;
        }
        g_ReleaseLog->Output("Socket(%d): WebSocket connection established\n", m_id);
        m_stage = Stage::open;
        return true;
    }
}

// Runs as many stages as it can in one call. A break goes round the loop to look at m_stage again;
// a return means that the network is not ready yet or that the connection is open or failed.
void NetWebSocketClient::Advance()
{
    for (;;) {
        switch (m_stage) {
        case Stage::resolving: {
            const int resolved = Socket_FinishResolve(&m_lookup, 0, &m_address);
            if (resolved == 0) return;
            if (resolved < 0) {
                Fail("cannot resolve " + m_url.host);
                return;
            }
            StartConnect();
            break;
        }
        case Stage::connecting: {
            // A socket turns writable when its connect has ended, well or badly, so the pending
            // error has to be asked for as well.
            const int ready = Net_Wait(m_handle, false, true, 0);
            if (ready == 0) return;
            if (ready < 0 || Net_PendingError(m_handle) != 0) {
                Fail("cannot connect to " + m_url.host);
                return;
            }
            if (!m_url.secure) {
                StartRequest();
                break;
            }
            m_tls = NetTls_NewClient(m_handle, m_url.host.c_str());
            if (!m_tls) {
                Fail("cannot start TLS");
                return;
            }
            m_stage = Stage::tls;
            break;
        }
        case Stage::tls: {
            const int done = m_tls->Handshake();
            if (done == 0) return;
            if (done < 0) {
                Fail("TLS: " + m_tls->Error());
                return;
            }
            StartRequest();
            break;
        }
        case Stage::request: {
            const int sent = TransportSend(m_request.data() + m_requestSent, static_cast<int>(m_request.size() - m_requestSent));
            if (sent == kNetTlsWouldBlock) return;
            if (sent <= 0) {
                Fail("cannot send the upgrade request");
                return;
            }
            m_requestSent += static_cast<size_t>(sent);
            // After a partial send the stage stays at request, and the loop sends on from
            // m_requestSent until the socket takes no more.
            if (m_requestSent == m_request.size()) m_stage = Stage::response;
            break;
        }
        case Stage::response:
            if (!ReadResponse()) return;
            break;
        case Stage::open:
        case Stage::failed:
            return;
        }
    }
}

int NetWebSocketClient::Poll()
{
    Advance();
    if (m_stage == Stage::open) return 1;
    return m_stage == Stage::failed ? 2 : 0;
}

// Polls, then sleeps until the lookup or the socket may have news, and polls again. With ms at 0
// it polls once and returns; with a negative ms the deadline is not looked at and wait stays -1.
int NetWebSocketClient::WaitConnected(int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const int state = Poll();
        if (state != 0) return state;
        int wait = -1;
        if (ms >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return 0;
            wait = static_cast<int>(left.count());
        }
        // There is no socket yet in this stage, so the wait is on the lookup.
        if (m_stage == Stage::resolving) {
            Net_LookupWait(m_lookup.get(), wait);
            continue;
        }
        // Waiting in the wrong direction could sleep through the event needed: connecting and
        // request need a writable socket, response a readable one, and during the handshake TLS
        // says which.
        const bool write = m_stage == Stage::connecting || m_stage == Stage::request ||
                           (m_stage == Stage::tls && m_tls->WantsWrite());
        Net_Wait(m_handle, !write, write, wait);
    }
}

// Encodes a masked frame and puts it behind those already waiting, without sending. When no key
// can be had the queue stays as it was, which is how Send notices the failure.
void NetWebSocketClient::Queue(const void* bytes, int64_t size, uint8_t first)
{
    std::vector<uint8_t> frame;
    // Without an unpredictable key the frame cannot be sent as the protocol demands.
    if (!WebSocket_EncodeFrame(&frame, bytes, size, true, first)) {
        g_ReleaseLog->Output("Socket(%d): no random bytes for a mask key\n", m_id);
        return;
    }
    m_sendQueue.push_back(std::move(frame));
}

// Sends the queue in order. True means that the connection still stands, not that everything has
// gone: what the socket does not take stays queued for the next call.
bool NetWebSocketClient::FlushSends()
{
    while (!m_sendQueue.empty() && m_handle >= 0) {
        const std::vector<uint8_t>& front = m_sendQueue.front();
        const int sent = TransportSend(front.data() + m_frontSent, static_cast<int>(front.size() - m_frontSent));
        if (sent == kNetTlsWouldBlock) return true;
        if (sent <= 0) {
            g_ReleaseLog->Output("Socket(%d) - Lost connection to %s\n", m_id, m_url.host.c_str());
            // The queue and the offset into its first frame are reset together, as m_frontSent has
            // no meaning without that frame.
            m_sendQueue.clear();
            m_frontSent = 0;
            m_closed = true;
            CloseTransport();
            return false;
        }
        m_frontSent += static_cast<size_t>(sent);
        // The rest must follow before any other frame, or the server would read the next header as
        // payload.
        if (m_frontSent < front.size()) return true;
        m_sendQueue.pop_front();
        m_frontSent = 0;
    }
    return true;
}

bool NetWebSocketClient::Send(const void* bytes, int size)
{
    // m_stage stays at open after a loss, so m_closed needs its own test.
    if (m_stage != Stage::open) return false;
    if (m_closed) {
        g_ReleaseLog->Output("Attempted to send packet on closed WebSocket\n");
        return false;
    }
    const size_t before = m_sendQueue.size();
    Queue(bytes, size, kWebSocketBinary);
    if (m_sendQueue.size() == before) return false;
    return FlushSends();
}

// Makes one attempt to send the status and closes whether or not it got out. The status goes high
// byte first: 1002 is 0x03EA, sent as 0x03 0xEA.
void NetWebSocketClient::CloseWith(uint16_t status)
{
    const uint8_t code[2] = {static_cast<uint8_t>(status >> 8), static_cast<uint8_t>(status)};
    Queue(code, sizeof code, kWebSocketClose);
    FlushSends();
    m_closed = true;
    CloseTransport();
}

// Decodes frames from the front of m_in until one completes a message, the bytes run out or the
// connection closes. The index at moves past whole frames only, and the used bytes are erased in
// one go at the end, so payload pointers hold during the loop.
bool NetWebSocketClient::NextMessage()
{
    size_t at = 0;
    bool complete = false;
    while (!complete && !m_closed) {
        WebSocketFrameHeader header;
        const int64_t available = static_cast<int64_t>(m_in.size() - at);
        if (!WebSocket_ReadHeader(m_in.data() + at, available, &header)) break;
        if (header.masked) {
            g_ReleaseLog->Output("Socket(%d): masked frame from the server, closing\n", m_id);
            CloseWith(kWebSocketProtocolError);
            break;
        }
        const bool data = header.opcode <= 2;
        // A continuation (opcode 0) is counted with the fragments before it: 10 MiB gathered and 7
        // MiB announced make 17 MiB, over the default limit of 16. The test needs just the header,
        // so it comes before waiting for the payload.
        const uint64_t total = header.length + (data && header.opcode == 0 ? m_message.size() : 0);
        if (total > static_cast<uint64_t>(g_WebSocketMaxMessageSize)) {
            g_ReleaseLog->Output("Socket(%d): WebSocket message of %llu bytes is over the limit of %lld bytes, closing\n",
                                 m_id, static_cast<unsigned long long>(total), static_cast<long long>(g_WebSocketMaxMessageSize));
            CloseWith(kWebSocketTooBig);
            break;
        }
        // An incomplete frame is left whole in m_in, and its header is read again once more bytes
        // are in.
        if (static_cast<uint64_t>(available - header.headerSize) < header.length) break;
        const uint8_t first = m_in[at];
        const uint8_t* payload = m_in.data() + at + header.headerSize;
        at += static_cast<size_t>(header.headerSize + static_cast<int64_t>(header.length));
        switch (header.opcode) {
        case 0:
        case 1:
        case 2:
            // Opcodes 1 and 2 start a message and 0 adds to it. Control frames between fragments
            // leave m_message alone.
            if (header.opcode != 0) m_message.clear();
            m_message.insert(m_message.end(), payload, payload + header.length);
            complete = header.fin;
            break;
        case 8:
            g_ReleaseLog->Output("Socket(%d) - Lost connection to %s\n", m_id, m_url.host.c_str());
            m_closed = true;
            CloseTransport();
            break;
        case 9:
            // Only queued here; Receive sends it by calling FlushSends.
            Queue(payload, static_cast<int64_t>(header.length), kWebSocketPong);
            break;
        case 10:
            break;
        default:
            g_ReleaseLog->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", m_id,
                                 header.opcode, first,
                                 static_cast<int>(available));
            CloseWith(kWebSocketProtocolError);
            break;
        }
    }
    if (m_closed) {
        m_in.clear();
    } else {
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // When this is false, m_message may hold the first fragments of an unfinished message, which
    // the next call must find intact.
    m_messageReady = complete;
    return complete;
}

// Hands out one message per call, so a caller drains the connection by calling until it gets
// false. False also covers a connection that is not open yet or has closed.
bool NetWebSocketClient::Receive(const uint8_t** bytes, int* size)
{
    // Cleared now rather than on return, since the caller may use the bytes of the last message
    // until this call. Fragments of an unfinished message are kept.
    if (m_messageReady) {
        m_message.clear();
        m_messageReady = false;
    }
    Advance();
    if (m_stage != Stage::open || m_closed) return false;
    if (!FlushSends()) return false;
    // Decodes before reading, because m_in may already hold further messages from an earlier read
    // and the socket would not report those again.
    while (!NextMessage()) {
        if (m_closed) return false;
        uint8_t chunk[kReadChunk];
        const int got = TransportRecv(chunk, sizeof chunk);
        if (got == kNetTlsWouldBlock) {
            FlushSends();  // a pong may be waiting
            return false;
        }
        if (got <= 0) {
            g_ReleaseLog->Output("Socket(%d) - Lost connection to %s\n", m_id, m_url.host.c_str());
            m_closed = true;
            CloseTransport();
            return false;
        }
        m_in.insert(m_in.end(), chunk, chunk + got);
    }
    // The result is ignored on purpose: a break found here does not touch m_message, so the
    // finished message is still delivered.
    FlushSends();
    *bytes = m_message.data();
    *size = static_cast<int>(m_message.size());
    return true;
}
