#pragma once
// The client end of ws and wss sockets: our own, over the socket layer, with TLS for wss. It
// never blocks unless asked to wait; the main thread drives it from the network pump.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/Net.h"

class NetTlsClient;

struct WebSocketUrl {
    int32_t secure = 0;
    std::string host;
    int32_t port = 0;
    std::string path;

    // False with error "Invalid WebSocket URL '<text>'" when the text is not a ws or wss URL.
    static bool Parse(const char* text, bool secureByDefault, WebSocketUrl* url, std::string* error);
};

// There is no library to load: WebSockets are always there.
inline bool Network_HasWebSocketSupport() { return true; }

class WebSocketClient {
public:
    virtual ~WebSocketClient() = default;
    // 1 connected, 2 failed, 0 still connecting.
    virtual int Poll() = 0;
    // Waits at most ms milliseconds (negative: no limit): 1 connected, 2 failed, 0 time ran out.
    virtual int WaitConnected(int ms) = 0;
    // Queues one binary message; false when not connected or closed.
    virtual bool Send(const void* bytes, int size) = 0;
    // The next whole message; its bytes stay valid until the next call.
    virtual bool Receive(const uint8_t** bytes, int* size) = 0;
    virtual bool IsClosed() = 0;
    // The server's address, once resolved (0 before): the host name is looked up in the
    // background.
    virtual uint32_t PeerAddress() const = 0;
};

class NetWebSocketClient final : public WebSocketClient {
public:
    // Starts connecting at once; a start that fails leaves the client failed.
    NetWebSocketClient(int32_t socketId, const WebSocketUrl& url);
    ~NetWebSocketClient() override;

    int Poll() override;
    int WaitConnected(int ms) override;
    bool Send(const void* bytes, int size) override;
    bool Receive(const uint8_t** bytes, int* size) override;
    bool IsClosed() override { return m_closed; }

    uint32_t PeerAddress() const override { return m_address.ip; }

private:
    enum class Stage { resolving, connecting, tls, request, response, open, failed };

    void Advance();
    // Opens the socket and starts the connect to the resolved address.
    void StartConnect();
    void Fail(const std::string& reason);
    void StartRequest();
    bool ReadResponse();
    // Bytes moved, 0 when the peer closed, -1 on failure, kNetTlsWouldBlock when not now.
    int TransportSend(const void* data, int length);
    int TransportRecv(void* data, int length);
    void CloseTransport();
    // False when the connection broke.
    bool FlushSends();
    void Queue(const void* bytes, int64_t size, uint8_t first);
    // Cuts the next whole message out of the bytes read; false when none is complete yet.
    bool NextMessage();
    // Ends the connection, telling the server why.
    void CloseWith(uint16_t status);

    int32_t m_id;
    WebSocketUrl m_url;
    NetAddress m_address;
    NetLookupPtr m_lookup;
    int m_handle = kNetInvalidHandle;
    std::unique_ptr<NetTlsClient> m_tls;
    Stage m_stage = Stage::resolving;
    bool m_closed = false;
    std::string m_key;
    std::string m_request;
    size_t m_requestSent = 0;
    std::vector<uint8_t> m_in;  // bytes read and not yet decoded
    std::vector<uint8_t> m_message;
    bool m_messageReady = false;
    std::deque<std::vector<uint8_t>> m_sendQueue;  // encoded frames, oldest first
    size_t m_frontSent = 0;
};
