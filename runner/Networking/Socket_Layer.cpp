/*
 * Holds the socket layer's shared settings and turns host names into IPv4 addresses, either
 * blocking or in the background. Both ways first try the names that need no resolver, then hand
 * the rest to the platform lookup and leave a failed lookup's code in SocketLastError. A
 * background lookup is begun by Socket_StartResolve and then polled with Socket_FinishResolve
 * until it gives a non-zero answer. The remaining functions format addresses, error texts and
 * packet dumps for the log.
 */
#include "runner/Networking/Socket_Layer.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runner/Platform/Console.h"

int32_t NetworkConnectTimeout = 50000;
bool g_network_async_connect = false;
int32_t SocketLastError = 0;
int64_t g_NetworkMaxPacketSize = kNetworkDefaultMaxPacketSize;
uint32_t g_NetworkBroadcastAddress = kNetBroadcast;

namespace {

bool s_started = false;

struct ErrorText {
    int code;
    const char* text;
};

// The texts stay as players' logs have always shown them, slips included.
const ErrorText kErrorTexts[] = {
    {EINTR, "Error (WSAEINTR): interrupted system call\n"},
    {EBADF, "Error (WSAEBADF): bad file number\n"},
    {EACCES, "Error (WSAEACCES): permission denied\n"},
    {EFAULT, "Error (WSAEFAULT): bad address\n"},
    {EINVAL, "Error (WSAEINVAL): invalid argument\n"},
    {EMFILE, "Error (WSAEMFILE): too many open files\n"},
    {EWOULDBLOCK, "Error (WSAEWOULDBLOCK): operation would block\n"},
    {EINPROGRESS, "Error (WSAEINPROGRESS): operation now in progress\n"},
    {EALREADY, "Error (WSAEALREADY): operation already in progress\n"},
    {ENOTSOCK, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
    {EDESTADDRREQ, "Error (WSAEDESTADDRREQ): destination address required\n"},
    {EMSGSIZE, "Error (WSAEDESTADDRREQ): message too long\n"},
    {EPROTOTYPE, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
    {ENOPROTOOPT, "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n"},
    {EPROTONOSUPPORT, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
    {EOPNOTSUPP, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
    {ETIMEDOUT, "Error (WSAETIMEDOUT): Connection timed out.\n"},
    {ECONNREFUSED, "Error (WSAECONNREFUSED): Connection refused.\n"},
};

}  // namespace

void Socket_StartWinsock() { s_started = true; }

namespace {

// "localhost" and dotted text need no resolver.
bool ResolveAtOnce(const char* host, NetAddress* out)
{
    *out = NetAddress{};
    // The match is case-sensitive, so "Localhost" goes on to the dotted parser and then to the
    // resolver.
    if (std::strcmp(host, "localhost") == 0) {
        out->ip = kNetLoopback;
        return true;
    }
    return Net_ParseDotted(host, &out->ip);
}

}  // namespace

bool Socket_ResolveAddress(const char* host, NetAddress* out)
{
    if (!host) return false;
    if (ResolveAtOnce(host, out)) return true;
    const int result = Net_LookupIPv4(host, &out->ip);
    if (result != 0) {
        SocketLastError = result;
        return false;
    }
    return true;
}

// On 1 the address is already in *out and *lookup is left alone. On 0 the caller owns the lookup
// and must keep it until it is finished or dropped.
int Socket_StartResolve(const char* host, NetAddress* out, NetLookupPtr* lookup)
{
    if (!host) return -1;
    if (ResolveAtOnce(host, out)) return 1;
    lookup->reset(Net_StartLookup(host));
    // No lookup exists to supply a result code, so EAGAIN stands for the failure to start one.
    if (!*lookup) {
        SocketLastError = EAGAIN;
        return -1;
    }
    return 0;
}

// Polling must stop at the first non-zero answer, because the lookup is gone by then. Only the IP
// is written; the port is the caller's to fill in.
int Socket_FinishResolve(NetLookupPtr* lookup, int waitMs, NetAddress* out)
{
    if (!Net_LookupWait(lookup->get(), waitMs)) return 0;
    const int result = Net_LookupResult(lookup->get(), &out->ip);
    // The result has been read by now, so the lookup can go on success and failure alike.
    lookup->reset();
    if (result != 0) {
        SocketLastError = result;
        return -1;
    }
    return 1;
}

void Socket_FormatIP(uint32_t ip, char* text, int textSize)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&ip);
    std::snprintf(text, static_cast<size_t>(textSize), "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

bool Socket_ResolveText(const char* host, char* text, int textSize)
{
    NetAddress a;
    if (!Socket_ResolveAddress(host, &a)) return false;
    Socket_FormatIP(a.ip, text, textSize);
    return true;
}

void Socket_LogWsaError(int error)
{
    for (const ErrorText& e : kErrorTexts) {
        if (e.code != error) continue;
        // Each text brings its own newline, so the format adds none.
        g_ReleaseLog->Output("%s", e.text);
        return;
    }
}

// A full row takes 12 characters of offset, 48 of hex, a tab, 32 of text and a newline. That is
// 94, so the 128 byte line has room to spare.
void Socket_HexDump(const uint8_t* bytes, int64_t length)
{
    for (int64_t row = 0; row < length; row += 16) {
        // The last row may be short: 20 bytes give rows of 16 and 4. It is not padded, so its text
        // part starts further left.
        const int64_t n = length - row < 16 ? length - row : 16;
        char line[128];
        int at = std::snprintf(line, sizeof line, "%08x :: ", static_cast<unsigned>(row));
        for (int64_t i = 0; i < n; ++i) at += std::snprintf(line + at, sizeof line - at, " %02x", bytes[row + i]);
        at += std::snprintf(line + at, sizeof line - at, "\t");
        for (int64_t i = 0; i < n; ++i) {
            // The type must be unsigned, because isalnum is undefined for negative values other
            // than EOF. Punctuation and spaces print as dots too.
            const unsigned char c = bytes[row + i];
            at += std::snprintf(line + at, sizeof line - at, " %c", std::isalnum(c) ? c : '.');
        }
        std::snprintf(line + at, sizeof line - at, "\n");
        g_ReleaseLog->Output("%s", line);
    }
}
