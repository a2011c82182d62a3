#pragma once
// The socket table: scripts hold sockets and servers by their index here. Everything reached
// through it is guarded by "SocketMutex", taken first among the ranked engine locks.
#include <cstdint>
#include <memory>

class Mutex;
class qbServer;
class qbSocket;

constexpr int32_t kSocketTableSize = 1024;

struct SocketTableEntry {
    bool used = false;
    bool serverClient = false;  // a socket accepted by a server
    std::unique_ptr<qbSocket> socket;
    std::unique_ptr<qbServer> server;
};

// Re-entrant; made on first use.
Mutex& SocketMutex();

// The used entry at index, or null.
SocketTableEntry* Network_Entry(int32_t index);
// The first unused entry, marked used; -1 when all are in use.
int32_t Network_AllocSocket();
// Frees the entry holding this socket; answers its index or -1.
int32_t FreeSocket(qbSocket* socket);
// Frees an entry: a server with every client it accepted, or a socket.
void Network_FreeSocket(int32_t index);
// Marks every entry unused, at registration.
void Network_ClearTable();
// Every entry, at shutdown.
void Network_Shutdown();

// Once per frame: connects and handshakes advance, servers are served, sockets read.
void Network_Update();
// Serves every server once (between the waits of a synchronous connect).
void Network_PumpServers();

// Network events (Other event 68). The data event takes "ip" and "port" from the entry's socket
// (the server's own socket for a server entry), or from fallback when the id has no entry.
void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, int32_t otherPort, const char* ip,
                              bool connected);
void Network_PostDataEvent(int32_t socketId, int32_t buffer, int32_t size, const qbSocket* fallback = nullptr);
// The data events of several packets from one socket, in order, as that many calls above would
// post them.
struct NetworkDataEvent {
    int32_t buffer;
    int32_t size;
};
void Network_PostDataEvents(int32_t socketId, const NetworkDataEvent* events, int32_t count,
                            const qbSocket* fallback = nullptr);
void Network_PostConnectResult(int32_t socketId, bool succeeded);

// The server built-ins: raises on bad arguments; the server id or -1.
int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maxClients, bool raw);
// Sends from the socket (or a server's own socket): bytes sent with the header, or negative.
int32_t Network_SendUdp(int32_t socket, const char* host, int32_t port, int32_t buffer, int32_t size, bool withHeader);
