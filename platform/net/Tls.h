#pragma once
// TLS for client connections (secure WebSockets) over a connected, non-blocking socket handle:
// the system's certificate authorities, SNI, and a check of the server's name or address.
#include <memory>
#include <string>

// Send and Recv answer bytes moved, 0 when the peer closed, -1 on failure, or this when the
// call must be repeated once the socket is ready.
constexpr int kNetTlsWouldBlock = -2;

class NetTlsClient {
public:
    virtual ~NetTlsClient() = default;
    // 1 done, 0 to be called again when the socket is ready, -1 failed (Error says why).
    virtual int Handshake() = 0;
    // What the handshake waits for.
    virtual bool WantsWrite() const = 0;
    virtual int Send(const void* data, int length) = 0;
    virtual int Recv(void* data, int length) = 0;
    virtual const std::string& Error() const = 0;
};

// Null when no TLS context can be made (the reason is logged by the caller from the answer).
std::unique_ptr<NetTlsClient> NetTls_NewClient(int handle, const char* host);

// Tests only: a PEM file of one more authority to trust beside the system's (empty: none).
void NetTls_SetTestAuthority(const std::string& pemFile);
