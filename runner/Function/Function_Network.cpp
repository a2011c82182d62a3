/*
 * Gives scripts their network calls: creating sockets and servers, connecting, sending, resolving
 * names and changing settings. A handler reads its arguments first, then takes SocketMutex, turns
 * the index into a socket through one of the two lookup helpers, and passes the work to that
 * socket while the lock is held. Server creation, UDP sends and destruction go straight to the
 * socket table's own functions instead. Results are plain numbers, mostly -1 for a failure, and
 * the connect and send pairs share one helper that takes flags for the variant.
 */
#include "runner/Function/Function_Network.h"

#include <memory>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Networking/Network_Table.h"
#include "runner/Networking/Socket_Layer.h"
#include "runner/Networking/WebSocketClient.h"
#include "runner/Networking/qbServer.h"
#include "runner/Networking/qbSocket.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Mutex.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/Support_Buffer.h"

// Scripts name sockets and servers by their table index. Every index a script gives is checked
// against the table before anything is touched: an index outside it, an unused entry, or an
// entry of the wrong sort answers -1.
namespace {

// Given to each socket that CreateSocket makes; it has room for the largest IPv4 UDP payload,
// 65507 bytes.
constexpr int kSocketReceiveSize = 65536;

// The client socket at the index (not a server), or null.
qbSocket* ClientSocketAt(int32_t index)
{
    // The table entry owns the socket, so the pointer is good only while the entry lives. Callers
    // take SocketMutex before the lookup and keep it until they are done with the pointer.
    SocketTableEntry* entry = Network_Entry(index);
    return entry && !entry->server ? entry->socket.get() : nullptr;
}

// The socket that sends for the index: its socket, or a server's own socket.
qbSocket* SendingSocketAt(int32_t index)
{
    // Same ownership rule as ClientSocketAt. A call that must refuse servers has to use that
    // helper, because this one accepts them.
    SocketTableEntry* entry = Network_Entry(index);
    if (!entry) return nullptr;
    return entry->server ? entry->server->ownSocket.get() : entry->socket.get();
}

// The first size bytes of the buffer, or null when it does not exist or is shorter.
const uint8_t* BufferBytes(int32_t buffer, int32_t size)
{
    IBuffer* bytes = Buffer_Get(buffer);
    // With a 16 byte buffer, sizes 0 to 16 pass while 17 and -1 give null. The pointer goes
    // straight into the buffer's storage, so use it before anything can resize or free the buffer.
    if (!bytes || size < 0 || size > bytes->Size()) return nullptr;
    return bytes->Data();
}

// A new table socket of the kind; with bindPort its handle is made now and bound to the port.
int32_t CreateSocket(int32_t kind, bool bindPort, int32_t port)
{
    Socket_StartWinsock();
    if (kind == eSocketType_bluetooth) {
        VM_Error("Error: Bluetooth not yet implemented");
        return -1;
    }
    // The reserved kinds have no operation that could make them work.
    if (kind != eSocketType_tcp && kind != eSocketType_udp && !Socket_IsWebSocketKind(kind)) return -1;
    if (Socket_IsWebSocketKind(kind) && !Network_HasWebSocketSupport()) {
        g_ReleaseLog->Output("WebSocket is only available on Windows 8 and newer");
        return -1;
    }
    // Held until the return, so that another thread taking the mutex cannot find the new entry
    // before its socket, id and receive buffer are set.
    ScopedLock hold(SocketMutex());
    const int32_t index = Network_AllocSocket();
    if (index < 0) {
        VM_Error("Cannot allocate any more sockets");
        return -1;
    }
    SocketTableEntry* entry = Network_Entry(index);
    entry->socket = std::make_unique<qbSocket>(kind);
    qbSocket* socket = entry->socket.get();
    socket->id = index;
    socket->receiveBuffer.resize(kSocketReceiveSize);
    if (bindPort) {
        NetAddress any;
        any.ip = kNetAnyAddress;
        any.port = static_cast<uint16_t>(port);
        // The tests run left to right, so Bind is reached only with a valid handle. Any failure
        // gives the entry back; otherwise each failed attempt would use up a place in the table.
        if (socket->Open() < 0 || socket->handle < 0 || socket->Bind(any) != 0) {
            Network_FreeSocket(index);
            return -1;
        }
    } else if (Socket_IsDatagramKind(kind)) {
        // A datagram socket can send without connecting first, so it is opened now. For the other
        // kinds no handle is made here.
        socket->Open();
    }
    return index;
}

// The asynchronous pair never waits, whatever the asynchronous-connect setting: the outcome
// comes as the connect result event.
int Connect(int argc, RValue* args, bool handshake, bool async)
{
    // The raw pair is checked too: reading a missing argument would run past the list.
    if (argc != 3) {
        VM_Error("Illegal argument count");
        return -1;
    }
    const int32_t index = Arg_GetInt32(args, 0);
    // A negative index raises an error, while one that has no entry or belongs to a server quietly
    // answers -1 at the lookup below.
    if (index < 0) {
        VM_Error("Illegal socket index");
        return -1;
    }
    const char* host = Arg_GetString(args, 1);
    const int32_t port = Arg_GetInt32(args, 2);
    Socket_StartWinsock();
    ScopedLock hold(SocketMutex());
    qbSocket* socket = ClientSocketAt(index);
    if (!socket) return -1;
    // WebSocket kinds take ConnectWrap even from the raw calls, with handshake passed on as false.
    // A raw connect on any other kind goes directly to the socket.
    if (handshake || Socket_IsWebSocketKind(socket->kind)) return ConnectWrap(socket, host, port, handshake, async);
    return socket->Connect(host, port, async);
}

// Shared by network_send_packet and network_send_raw, which differ in withHeader. A server index
// sends through the server's own socket. The size is checked against the buffer before any byte is
// read, and a missing socket and a bad buffer both answer -1 without raising an error.
int SendPacket(RValue* args, bool withHeader)
{
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t buffer = Arg_GetInt32(args, 1);
    const int32_t size = Arg_GetInt32(args, 2);
    ScopedLock hold(SocketMutex());
    qbSocket* socket = SendingSocketAt(index);
    const uint8_t* bytes = BufferBytes(buffer, size);
    if (!socket || !bytes) return -1;
    // The WebSocket path comes first because it covers both variants itself and takes the header
    // choice as an argument.
    if (Socket_IsWebSocketKind(socket->kind)) return socket->SendWebSocket(bytes, size, withHeader);
    return withHeader ? socket->SendPacket(bytes, size) : socket->Send(bytes, size);
}

// Only unpacks the arguments. Unlike SendPacket it takes no lock and looks nothing up, so the
// index, buffer id and size reach Network_SendUdp just as the script gave them.
int SendUdp(RValue* args, bool withHeader)
{
    const int32_t index = Arg_GetInt32(args, 0);
    const char* host = Arg_GetString(args, 1);
    const int32_t port = Arg_GetInt32(args, 2);
    const int32_t buffer = Arg_GetInt32(args, 3);
    const int32_t size = Arg_GetInt32(args, 4);
    return Network_SendUdp(index, host, port, buffer, size, withHeader);
}

// Setting 2 and 3: reliable UDP on or off for a client socket.
int SetReliable(int32_t index, bool on)
{
    ScopedLock hold(SocketMutex());
    SocketTableEntry* entry = Network_Entry(index);
    // Servers are caught before the client lookup so that they get their own message;
    // ClientSocketAt would turn them into a plain -1.
    if (entry && entry->server) {
        VM_Error(on ? "unable to enable reliable UDP on a server it must be a socket"
                    : "unable to disable reliable UDP on a server it must be a socket");
        return -1;
    }
    qbSocket* socket = ClientSocketAt(index);
    if (!socket) return -1;
    socket->reliableUdp = on;
    return 0;
}

BUILTIN(F_NetworkCreateSocket) { RValue_SetReal(result, CreateSocket(Arg_GetInt32(args, 0), false, 0)); }

BUILTIN(F_NetworkCreateSocketExt)
{
    RValue_SetReal(result, CreateSocket(Arg_GetInt32(args, 0), true, Arg_GetInt32(args, 1)));
}

BUILTIN(F_NetworkCreateServer)
{
    RValue_SetReal(result, Network_CreateServer(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), false));
}

BUILTIN(F_NetworkCreateServerRaw)
{
    RValue_SetReal(result, Network_CreateServer(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), true));
}

// The last two flags of Connect are handshake and async, and the four connect calls are their four
// combinations.
BUILTIN(F_NetworkConnect) { RValue_SetReal(result, Connect(argc, args, true, false)); }
BUILTIN(F_NetworkConnectRaw) { RValue_SetReal(result, Connect(argc, args, false, false)); }

// The socket id once the connect is under way, else -1.
BUILTIN(F_NetworkConnectAsync)
{
    const int connected = Connect(argc, args, true, true);
    // Success is answered with the script's own index instead of Connect's return value. The
    // argument is read again only then, since after a wrong argument count there may be no first
    // argument.
    RValue_SetReal(result, connected >= 0 ? Arg_GetInt32(args, 0) : -1);
}

BUILTIN(F_NetworkConnectRawAsync)
{
    const int connected = Connect(argc, args, false, true);
    RValue_SetReal(result, connected >= 0 ? Arg_GetInt32(args, 0) : -1);
}

BUILTIN(F_NetworkSendPacket) { RValue_SetReal(result, SendPacket(args, true)); }
BUILTIN(F_NetworkSendRaw) { RValue_SetReal(result, SendPacket(args, false)); }

BUILTIN(F_NetworkSendBroadcast)
{
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t port = Arg_GetInt32(args, 1);
    const int32_t buffer = Arg_GetInt32(args, 2);
    const int32_t size = Arg_GetInt32(args, 3);
    // Set first so that each early return below answers -1.
    RValue_SetReal(result, -1);
    // An id with no buffer raises an error here; a buffer that exists but is shorter than size
    // gets only the -1 further down.
    if (!Buffer_Get(buffer)) {
        VM_Error("Illegal Buffer ID");
        return;
    }
    ScopedLock hold(SocketMutex());
    qbSocket* socket = SendingSocketAt(index);
    const uint8_t* bytes = BufferBytes(buffer, size);
    if (!socket || !bytes) return;
    const int sent = socket->Broadcast(port, bytes, size);
    // A return of 0 is reported as the full size, so broadcasting 12 bytes answers 12; any other
    // value is passed through.
    RValue_SetReal(result, sent == 0 ? size : sent);
}

BUILTIN(F_NetworkSendUdp) { RValue_SetReal(result, SendUdp(args, true)); }
BUILTIN(F_NetworkSendUdpRaw) { RValue_SetReal(result, SendUdp(args, false)); }

BUILTIN(F_NetworkResolve)
{
    char text[64];
    // The text array is read only when the resolve succeeded; a failure answers an empty string.
    RValue_SetString(result, Socket_ResolveText(Arg_GetString(args, 0), text, sizeof text) ? text : "");
}

BUILTIN(F_NetworkDestroy) { Network_FreeSocket(Arg_GetInt32(args, 0)); }

BUILTIN(F_NetworkSetTimeout)
{
    const int32_t index = Arg_GetInt32(args, 0);
    const uint32_t receiveMs = Arg_GetUInt32(args, 1);
    const uint32_t sendMs = Arg_GetUInt32(args, 2);
    ScopedLock hold(SocketMutex());
    qbSocket* socket = SendingSocketAt(index);
    // An index without a socket answers 0 here, not -1.
    RValue_SetReal(result, socket ? socket->SetTimeouts(receiveMs, sendMs) : 0);
}

BUILTIN(F_NetworkSetConfig)
{
    const int32_t setting = Arg_GetInt32(args, 0);
    // Settings 0 and 1 keep this 0 as their answer; the other cases overwrite it.
    RValue_SetReal(result, 0);
    switch (setting) {
    case 0:
        NetworkConnectTimeout = Arg_GetInt32(args, 1);
        return;
    case 1:
        g_network_async_connect = Arg_GetBool(args, 1);
        return;
    case 2:
    case 3:
        // Setting 2 passes true and setting 3 passes false, so one case serves both.
        RValue_SetReal(result, SetReliable(Arg_GetInt32(args, 1), setting == 2));
        return;
    case 4: {
        const int32_t index = Arg_GetInt32(args, 1);
        ScopedLock hold(SocketMutex());
        // Accepts a server index too, unlike the reliable UDP settings above.
        qbSocket* socket = SendingSocketAt(index);
        RValue_SetReal(result, socket ? socket->SetHardClose() : -1);
        return;
    }
    default:
        RValue_SetReal(result, -1);
        VM_Error("network_set_config : unknown parameter");
    }
}

// Each row holds the script name, the argument count and the handler. The order of the rows is the
// order of registration, so inserting or moving one changes the place of those after it.
const BuiltinFunctionRow kNetworkRows[] = {
    {"network_create_socket", 1, F_NetworkCreateSocket},
    {"network_create_socket_ext", 2, F_NetworkCreateSocketExt},
    {"network_create_server", 3, F_NetworkCreateServer},
    {"network_create_server_raw", 3, F_NetworkCreateServerRaw},
    {"network_connect", 3, F_NetworkConnect},
    {"network_connect_raw", 3, F_NetworkConnectRaw},
    {"network_connect_async", 3, F_NetworkConnectAsync},
    {"network_connect_raw_async", 3, F_NetworkConnectRawAsync},
    {"network_send_packet", 3, F_NetworkSendPacket},
    {"network_send_raw", 3, F_NetworkSendRaw},
    {"network_send_broadcast", 4, F_NetworkSendBroadcast},
    {"network_send_udp", 5, F_NetworkSendUdp},
    {"network_send_udp_raw", 5, F_NetworkSendUdpRaw},
    {"network_resolve", 1, F_NetworkResolve},
    {"network_destroy", 1, F_NetworkDestroy},
    {"network_set_timeout", 3, F_NetworkSetTimeout},
    {"network_set_config", 2, F_NetworkSetConfig},
};

}  // namespace

void Network_Register()
{
    // Empties the socket table before the calls that work on it are registered.
    Network_ClearTable();
    Function_AddTable(kNetworkRows);
}
