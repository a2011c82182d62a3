#pragma once
// Sockets for the engine's network layer: IPv4 only, POSIX underneath. Handles are plain
// descriptors (-1: none); failures answer -1 with the cause in Net_LastError (errno values).
#include <cstdint>
#include <memory>

constexpr int kNetInvalidHandle = -1;

// An IPv4 endpoint: address in network byte order, port in host order.
struct NetAddress {
    uint32_t ip = 0;
    uint16_t port = 0;
};

// Network byte order of a.b.c.d.
constexpr uint32_t Net_IPv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
           static_cast<uint32_t>(d) << 24;
}
constexpr uint32_t kNetLoopback = Net_IPv4(127, 0, 0, 1);
constexpr uint32_t kNetAnyAddress = 0;
constexpr uint32_t kNetBroadcast = Net_IPv4(255, 255, 255, 255);

int Net_LastError();
// Whether an error of a non-blocking connect means it goes on in the background.
bool Net_ConnectInProgress(int error);
// Whether an error of a non-blocking send or receive only means "not now".
bool Net_WouldBlock(int error);
// Unpredictable bytes from the system (WebSocket keys and masks); false when none are to be had.
bool Net_RandomBytes(void* bytes, int length);

int Net_Open(bool datagram);
void Net_Close(int handle);

// Each answers 0 or -1.
int Net_SetNoDelay(int handle, bool on);
int Net_SetLinger(int handle, bool on, int seconds);
int Net_SetNonBlocking(int handle, bool on);
int Net_SetReceiveTimeout(int handle, uint32_t ms);
int Net_SetSendTimeout(int handle, uint32_t ms);
int Net_SetReuseAddress(int handle, bool on);
int Net_SetBroadcast(int handle, bool on);
// The pending error of the socket (SO_ERROR); -1 when it cannot be read.
int Net_PendingError(int handle);

int Net_Bind(int handle, const NetAddress& address);
int Net_Listen(int handle, int backlog);
int Net_Accept(int handle, NetAddress* peer);
int Net_Connect(int handle, const NetAddress& address);
int Net_PeerName(int handle, NetAddress* peer);
int Net_LocalName(int handle, NetAddress* local);

// Bytes waiting to be read (FIONREAD); -1 on failure.
int Net_Available(int handle);
// Sends never raise SIGPIPE: a reset peer is an error result.
int Net_Send(int handle, const void* data, int length);
int Net_Recv(int handle, void* data, int length);
int Net_SendTo(int handle, const NetAddress& to, const void* data, int length);
int Net_RecvFrom(int handle, void* data, int length, NetAddress* from);

// Waits up to timeoutMs (0: not at all) for the handle to become readable (read) and/or
// writable (write): 1 ready (hang-ups and errors count), 0 not ready, -1 failure. Handles of
// any value are fine.
int Net_Wait(int handle, bool read, bool write, int timeoutMs);
// Marks ready[i] for every readable handle (negative handles are skipped) without waiting;
// answers how many are ready or -1.
int Net_PollReadable(const int* handles, uint8_t* ready, int count);

// Dotted IPv4 text (inet_aton forms) to an address; false when it is not one.
bool Net_ParseDotted(const char* text, uint32_t* ip);
// Looks a host name up for its first IPv4 address: 0, or the resolver's error code.
int Net_LookupIPv4(const char* name, uint32_t* ip);
// Replaces the name lookup (tests count lookups or hold it); null puts the system resolver back.
// A lookup started with Net_StartLookup calls the hook set when it started, on its own thread.
using NetLookupHook = int (*)(const char* name, uint32_t* ip);
void Net_SetLookupHook(NetLookupHook hook);

// A name lookup on a thread of its own, so that the caller never waits for the resolver.
struct NetLookup;
// Starts looking the name up; null when no thread could be started.
NetLookup* Net_StartLookup(const char* name);
// Waits up to timeoutMs (0: not at all, negative: no limit) for the answer; false while looking.
bool Net_LookupWait(NetLookup* lookup, int timeoutMs);
// The answer once Net_LookupWait said true: 0 with *ip set, or the resolver's error code.
int Net_LookupResult(NetLookup* lookup, uint32_t* ip);
// Lets go of the lookup; a thread still looking finishes on its own and drops its answer.
void Net_EndLookup(NetLookup* lookup);
// Lookup threads not finished yet (tests wait for them).
int Net_LookupsRunning();
struct NetLookupEnd {
    void operator()(NetLookup* lookup) const { Net_EndLookup(lookup); }
};
using NetLookupPtr = std::unique_ptr<NetLookup, NetLookupEnd>;
