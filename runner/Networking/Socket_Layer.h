#pragma once
// Process-wide values of the socket layer, address resolution and the error log texts.
#include <cstdint>

#include "platform/net/Net.h"

// Connect time-out in milliseconds (network_set_config 0).
extern int32_t NetworkConnectTimeout;
// Connects finish in the background and report through the pump (network_set_config 1).
extern bool g_network_async_connect;
// The result code of the last failed lookup; 0 after a socket is made.
extern int32_t SocketLastError;
// A packet or debugger request larger than this closes its connection: a size word read from
// the wire must not make the partial-packet store grow without bound. Default 64 MiB.
extern int64_t g_NetworkMaxPacketSize;
// Where broadcasts go: 255.255.255.255; tests, allowed only loopback, point it at 127.255.255.255.
extern uint32_t g_NetworkBroadcastAddress;
constexpr int64_t kNetworkDefaultMaxPacketSize = int64_t{64} << 20;

// Once per process; POSIX sockets need no start-up, so this only keeps the flag.
void Socket_StartWinsock();
// "localhost" (exactly) is 127.0.0.1 without a lookup; dotted text is parsed; any other name is
// looked up. False (SocketLastError set) when it cannot be resolved; the port is left 0.
bool Socket_ResolveAddress(const char* host, NetAddress* out);
// The same without waiting for the resolver: 1 resolved at once, 0 a lookup was started into
// *lookup (Socket_FinishResolve ends it), -1 failed (SocketLastError set).
int Socket_StartResolve(const char* host, NetAddress* out, NetLookupPtr* lookup);
// Waits up to waitMs (0: not at all) for a started lookup: 1 resolved (the lookup is let go),
// 0 still looking, -1 failed (SocketLastError set, the lookup let go).
int Socket_FinishResolve(NetLookupPtr* lookup, int waitMs, NetAddress* out);
// "%d.%d.%d.%d" of the resolved address into text (at least 16 bytes); false when unresolved.
bool Socket_ResolveText(const char* host, char* text, int textSize);
// Dotted text of an address into text (at least 16 bytes).
void Socket_FormatIP(uint32_t ip, char* text, int textSize);
// Logs the text for the error (errno values); codes without a text log nothing.
void Socket_LogWsaError(int error);
// "%08x :: " rows of 16 bytes, hex then printable characters, to the release log.
void Socket_HexDump(const uint8_t* bytes, int64_t length);
