#pragma once
// WebSocket frames (RFC 6455) as both ends of the engine's connections write and read them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

constexpr uint8_t kWebSocketBinary = 0x82;  // FIN, binary
constexpr uint8_t kWebSocketClose = 0x88;
constexpr uint8_t kWebSocketPong = 0x8A;
constexpr uint16_t kWebSocketTooBig = 1009;

// A frame or a message larger than this closes the connection with status 1009: lengths come
// from the peer and may claim up to 2^64 bytes. Default 16 MiB; used by servers and clients.
extern int64_t g_WebSocketMaxMessageSize;
constexpr int64_t kWebSocketDefaultMaxMessageSize = int64_t{16} << 20;

// Replaces out with one frame around the payload: its first byte, then the 7-bit, 16-bit or
// 64-bit length form. A masked frame gets a fresh key from the system; false when none could
// be had (nothing is written).
bool WebSocket_EncodeFrame(std::vector<uint8_t>* out, const void* data, int64_t size, bool mask,
                           uint8_t first = kWebSocketBinary);

struct WebSocketFrameHeader {
    bool fin = false;
    int opcode = 0;
    bool masked = false;
    uint8_t key[4] = {};
    uint64_t length = 0;
    int headerSize = 0;
};

// False while fewer bytes are at hand than the header needs.
bool WebSocket_ReadHeader(const uint8_t* bytes, int64_t available, WebSocketFrameHeader* header);
void WebSocket_Unmask(uint8_t* payload, uint64_t length, const uint8_t key[4]);
// Base64 of the SHA-1 of the key and the protocol's GUID.
std::string WebSocket_AcceptKey(const std::string& key);

// Calls visit(name, value) for every "name: value" line of an HTTP head (a line ends at CR, LF or
// both; the value is read after the colon without the blanks around it, never past its line)
// until visit answers false, and then answers false.
bool WebSocket_ForEachHeader(std::string_view head, const std::function<bool(std::string_view, std::string_view)>& visit);
// ASCII letters compared without regard to case.
bool WebSocket_SameText(std::string_view a, std::string_view b);
bool WebSocket_ContainsText(std::string_view text, std::string_view word);
