/*
 * Puts IPv4 sockets and name lookups behind free functions that work on plain descriptors.
 * Addresses pass through ToSockaddr and FromSockaddr, which keep the IP in network byte order and
 * convert just the port. Failures leave their reason in errno, so Net_LastError has to be read
 * before another call overwrites it. A lookup either blocks its caller or runs on a detached
 * thread that shares a reference-counted answer with the caller's handle. For the second kind the
 * order is start, wait until answered, read the result, end.
 */
#include "platform/net/Net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

NetLookupHook s_lookupHook = nullptr;
// Counts lookup threads, not handles: an abandoned lookup stays counted until its resolver call
// returns.
std::atomic<int> s_lookupsRunning{0};

// What the caller and the lookup's thread share; the last of them to let go frees it.
struct LookupAnswer {
    std::mutex lock;
    std::condition_variable answered;
    // Set under the lock together with result and ip, so a waiter that sees it true sees the
    // finished answer.
    bool done = false;
    int result = 0;
    uint32_t ip = 0;
};

// The IP is copied unswapped, the port goes from host to network order: 8080 (0x1F90) is stored as
// the bytes 1F 90.
sockaddr_in ToSockaddr(const NetAddress& address)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = address.ip;
    out.sin_port = htons(address.port);
    return out;
}

void FromSockaddr(const sockaddr_in& in, NetAddress* out)
{
    // Callers that do not want the address pass null.
    if (!out) return;
    out->ip = in.sin_addr.s_addr;
    out->port = ntohs(in.sin_port);
}

int SetInt(int handle, int level, int option, int value)
{
    return setsockopt(handle, level, option, &value, sizeof value) == 0 ? 0 : -1;
}

// Splits the time because tv_usec must stay below one million: 1500 ms becomes 1 s and 500000 us.
// Zero ms gives a zero timeval, which means no timeout at all, so calls block without limit.
int SetTimeout(int handle, int option, uint32_t ms)
{
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = static_cast<suseconds_t>(ms % 1000) * 1000;
    return setsockopt(handle, SOL_SOCKET, option, &tv, sizeof tv) == 0 ? 0 : -1;
}

int SystemLookup(const char* name, uint32_t* ip)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(name, nullptr, &hints, &found);
    if (result != 0) return result;
    // Stands when the list holds no usable IPv4 entry, so 0 is returned just when *ip has been
    // written.
    int answer = EAI_NONAME;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr) continue;
        *ip = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        answer = 0;
        break;
    }
    freeaddrinfo(found);
    return answer;
}

}  // namespace

// The caller's handle. It holds one reference to the answer and the lookup's thread holds another,
// so either side may finish first.
struct NetLookup {
    std::shared_ptr<LookupAnswer> answer;
};

int Net_LastError() { return errno; }
// The connect of a non-blocking socket is still under way; its outcome comes later, by waiting for
// writability with Net_Wait and then reading Net_PendingError.
bool Net_ConnectInProgress(int error) { return error == EINPROGRESS || error == EWOULDBLOCK || error == EAGAIN; }
// An interrupted call moved no data either, so EINTR is treated as "try again".
bool Net_WouldBlock(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EINTR; }

// Loops because getrandom may deliver fewer bytes than asked or be interrupted by a signal. On
// false the buffer may be partly filled; a length of zero succeeds without touching it.
bool Net_RandomBytes(void* bytes, int length)
{
    auto* at = static_cast<uint8_t*>(bytes);
    while (length > 0) {
        const ssize_t got = getrandom(at, static_cast<size_t>(length), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        length -= static_cast<int>(got);
    }
    return true;
}

int Net_Open(bool datagram)
{
    return socket(AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM, datagram ? IPPROTO_UDP : IPPROTO_TCP);
}

void Net_Close(int handle)
{
    if (handle >= 0) close(handle);
}

int Net_SetNoDelay(int handle, bool on) { return SetInt(handle, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

// Switched on with 0 seconds, closing a TCP socket discards unsent data and resets the connection.
int Net_SetLinger(int handle, bool on, int seconds)
{
    linger value{};
    value.l_onoff = on ? 1 : 0;
    value.l_linger = seconds;
    return setsockopt(handle, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0 ? 0 : -1;
}

int Net_SetNonBlocking(int handle, bool on)
{
    // F_SETFL replaces the whole set of status flags, so the current ones are read first and just
    // O_NONBLOCK is changed.
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0) return -1;
    return fcntl(handle, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0 ? 0 : -1;
}

int Net_SetReceiveTimeout(int handle, uint32_t ms) { return SetTimeout(handle, SO_RCVTIMEO, ms); }
int Net_SetSendTimeout(int handle, uint32_t ms) { return SetTimeout(handle, SO_SNDTIMEO, ms); }
int Net_SetReuseAddress(int handle, bool on) { return SetInt(handle, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
int Net_SetBroadcast(int handle, bool on) { return SetInt(handle, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }

// Reading SO_ERROR also clears it, so a second call no longer reports the same error. Returns 0
// when none is pending, -1 when the query itself fails.
int Net_PendingError(int handle)
{
    int value = 0;
    socklen_t length = sizeof value;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &value, &length) != 0) return -1;
    return value;
}

int Net_Bind(int handle, const NetAddress& address)
{
    const sockaddr_in a = ToSockaddr(address);
    return bind(handle, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

int Net_Listen(int handle, int backlog) { return listen(handle, backlog); }

int Net_Accept(int handle, NetAddress* peer)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    const int accepted = accept(handle, reinterpret_cast<sockaddr*>(&a), &length);
    // The peer is written on success alone. On Linux the new socket does not inherit O_NONBLOCK
    // from the listening one.
    if (accepted >= 0) FromSockaddr(a, peer);
    return accepted;
}

int Net_Connect(int handle, const NetAddress& address)
{
    const sockaddr_in a = ToSockaddr(address);
    return connect(handle, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

int Net_PeerName(int handle, NetAddress* peer)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&a), &length) != 0) return -1;
    FromSockaddr(a, peer);
    return 0;
}

int Net_LocalName(int handle, NetAddress* local)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&a), &length) != 0) return -1;
    FromSockaddr(a, local);
    return 0;
}

int Net_Available(int handle)
{
    int count = 0;
    if (ioctl(handle, FIONREAD, &count) != 0) return -1;
    return count;
}

// May send fewer bytes than asked; the caller continues from the returned count. MSG_NOSIGNAL
// makes a closed connection an EPIPE error instead of a SIGPIPE, whose default action ends the
// process.
int Net_Send(int handle, const void* data, int length)
{
    return static_cast<int>(send(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL));
}

// On a stream socket 0 means the peer has closed its side, provided length was not zero.
int Net_Recv(int handle, void* data, int length) { return static_cast<int>(recv(handle, data, static_cast<size_t>(length), 0)); }

int Net_SendTo(int handle, const NetAddress& to, const void* data, int length)
{
    const sockaddr_in a = ToSockaddr(to);
    return static_cast<int>(sendto(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&a), sizeof a));
}

int Net_RecvFrom(int handle, void* data, int length, NetAddress* from)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    const int got = static_cast<int>(recvfrom(handle, data, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&a), &size));
    // Zero is a valid result here, an empty datagram, and it has a sender too.
    if (got >= 0) FromSockaddr(a, from);
    return got;
}

// Returns 1 when ready, 0 on timeout and -1 on error; a negative timeout waits without limit.
int Net_Wait(int handle, bool read, bool write, int timeoutMs)
{
    pollfd p{};
    p.fd = handle;
    p.events = static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0));
    int result;
    do {
        result = poll(&p, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    if (result <= 0) return result;
    // Hang-ups and errors count as ready even though they were not asked for, so the caller goes
    // on to the call that reports them.
    return (p.revents & (p.events | POLLHUP | POLLERR | POLLNVAL)) ? 1 : 0;
}

int Net_PollReadable(const int* handles, uint8_t* ready, int count)
{
    std::vector<pollfd> polled(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        polled[i].fd = handles[i];  // poll skips negative descriptors
        polled[i].events = POLLIN;
        ready[i] = 0;
    }
    // The zero timeout makes this a snapshot that does not block. The flags were cleared above, so
    // they are also valid when poll finds nothing or fails.
    const int result = poll(polled.data(), static_cast<nfds_t>(count), 0);
    if (result <= 0) return result;
    for (int i = 0; i < count; ++i) ready[i] = (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
    return result;
}

// inet_aton also takes short forms, such as "127.1" for 127.0.0.1. The result is in network byte
// order, and *ip is left alone on failure.
bool Net_ParseDotted(const char* text, uint32_t* ip)
{
    in_addr a{};
    if (!text || inet_aton(text, &a) == 0) return false;
    *ip = a.s_addr;
    return true;
}

int Net_LookupIPv4(const char* name, uint32_t* ip) { return s_lookupHook ? s_lookupHook(name, ip) : SystemLookup(name, ip); }

void Net_SetLookupHook(NetLookupHook hook) { s_lookupHook = hook; }

// Returns a handle the caller must release with Net_EndLookup, or null when no thread could be
// started.
NetLookup* Net_StartLookup(const char* name)
{
    auto lookup = std::make_unique<NetLookup>();
    lookup->answer = std::make_shared<LookupAnswer>();
    // Read here on the calling thread, because the hook is a plain pointer that the new thread
    // must not read while another sets it.
    const NetLookupHook hook = s_lookupHook;
    // Raised before the thread exists, so the thread's own decrement cannot come first; the catch
    // below takes it back.
    ++s_lookupsRunning;
    try {
        // The name is copied because the caller's text may be gone before the thread runs.
        std::thread([answer = lookup->answer, name = std::string(name ? name : ""), hook] {
            // The resolver fills a local, so the lock is not held during a slow lookup and a timed
            // wait can still end.
            uint32_t ip = 0;
            const int result = hook ? hook(name.c_str(), &ip) : SystemLookup(name.c_str(), &ip);
            {
                std::lock_guard<std::mutex> hold(answer->lock);
                answer->result = result;
                answer->ip = ip;
                answer->done = true;
            }
            answer->answered.notify_all();
            // Comes after the notification, so a waiter may have its answer while this thread is
            // still counted.
            --s_lookupsRunning;
        }).detach();
    } catch (const std::system_error&) {
        --s_lookupsRunning;
        return nullptr;
    }
    return lookup.release();
}

// Checks the flag before sleeping, so an answer that came earlier returns at once and a timeout of
// 0 is a plain poll. False means not answered yet; the lookup goes on and can be waited for again.
bool Net_LookupWait(NetLookup* lookup, int timeoutMs)
{
    LookupAnswer& answer = *lookup->answer;
    std::unique_lock<std::mutex> hold(answer.lock);
    if (timeoutMs < 0) {
        answer.answered.wait(hold, [&] { return answer.done; });
        return true;
    }
    return answer.answered.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return answer.done; });
}

// Call it after Net_LookupWait has returned true: until then result still has its initial 0, which
// reads as success.
int Net_LookupResult(NetLookup* lookup, uint32_t* ip)
{
    LookupAnswer& answer = *lookup->answer;
    std::lock_guard<std::mutex> hold(answer.lock);
    if (answer.result == 0) *ip = answer.ip;
    return answer.result;
}

// Cancels nothing: a thread still resolving keeps the answer alive through its own reference and
// frees it when done.
void Net_EndLookup(NetLookup* lookup) { delete lookup; }

int Net_LookupsRunning() { return s_lookupsRunning.load(); }
