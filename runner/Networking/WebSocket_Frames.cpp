/*
 * Encodes and decodes single WebSocket frames and holds the text helpers for the HTTP upgrade that
 * precedes them. Both ends use it: a sender calls WebSocket_EncodeFrame, a receiver calls
 * WebSocket_ReadHeader, waits for the payload itself and unmasks it if the header says so. The
 * functions keep no state between calls; what they share is the size limit, which the receivers,
 * not this code, enforce.
 */
#include "runner/Networking/WebSocket_Frames.h"

#include <cstring>

#include "platform/net/Net.h"
#include "runner/Platform/Base64.h"
#include "runner/Support/Sha1.h"

int64_t g_WebSocketMaxMessageSize = kWebSocketDefaultMaxMessageSize;

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool WebSocket_EncodeFrame(std::vector<uint8_t>* out, const void* data, int64_t size, bool mask, uint8_t first)
{
    uint8_t key[4] = {};
    if (mask && !Net_RandomBytes(key, sizeof key)) return false;
    const uint8_t maskBit = mask ? 0x80 : 0;
    out->clear();
    // 14 is the longest header: 2 bytes, 8 of length and 4 of key.
    out->reserve(static_cast<size_t>(size) + 14);
    out->push_back(first);
    // The length takes the shortest form that fits. 300 is 0x012C, so it is written as 126, 0x01,
    // 0x2C.
    if (size <= 125) {
        out->push_back(static_cast<uint8_t>(maskBit | size));
    } else if (size < 65536) {
        out->push_back(maskBit | 126);
        out->push_back(static_cast<uint8_t>(size >> 8));
        out->push_back(static_cast<uint8_t>(size));
    } else {
        out->push_back(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(static_cast<uint64_t>(size) >> shift));
    }
    if (mask) out->insert(out->end(), key, key + 4);
    const size_t payload = out->size();
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size > 0) out->insert(out->end(), bytes, bytes + size);
    // Masks the copy in out and leaves the caller's data alone. XOR undoes itself, so the same
    // function masks and unmasks.
    if (mask) WebSocket_Unmask(out->data() + payload, static_cast<uint64_t>(size), key);
    return true;
}

bool WebSocket_ReadHeader(const uint8_t* bytes, int64_t available, WebSocketFrameHeader* header)
{
    if (available < 2) return false;
    header->fin = (bytes[0] & 0x80) != 0;
    header->opcode = bytes[0] & 0x0F;
    header->masked = (bytes[1] & 0x80) != 0;
    const int shortLength = bytes[1] & 0x7F;
    int at = 2;
    const int extra = shortLength == 126 ? 2 : shortLength == 127 ? 8 : 0;
    // The second byte tells how long the header is, so this is tested before reading further. On
    // false the header is partly filled and must not be used.
    if (available < at + extra + (header->masked ? 4 : 0)) return false;
    if (extra == 0) {
        header->length = static_cast<uint64_t>(shortLength);
    } else {
        header->length = 0;
        for (int i = 0; i < extra; ++i) header->length = header->length << 8 | bytes[at + i];
    }
    at += extra;
    if (header->masked) {
        std::memcpy(header->key, bytes + at, 4);
        at += 4;
    }
    header->headerSize = at;
    return true;
}

void WebSocket_Unmask(uint8_t* payload, uint64_t length, const uint8_t key[4])
{
    for (uint64_t i = 0; i < length; ++i) payload[i] ^= key[i & 3];
}

std::string WebSocket_AcceptKey(const std::string& key)
{
    static const char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    Sha1Context sha;
    Sha1_Init(&sha);
    Sha1_Update(&sha, key.data(), key.size());
    // The terminator is left out, as it would change the digest.
    Sha1_Update(&sha, kGuid, sizeof kGuid - 1);
    Sha1_Final(&sha);
    uint8_t digest[20];
    for (int i = 0; i < 5; ++i) {
        // Takes each word high byte first, whatever the machine's byte order. The 20 bytes make 28
        // characters of Base64.
        for (int b = 0; b < 4; ++b) digest[i * 4 + b] = static_cast<uint8_t>(sha.intermediateHash[i] >> (24 - 8 * b));
    }
    char text[32];
    Base64_Encode(digest, sizeof digest, text);
    return text;
}

bool WebSocket_ForEachHeader(std::string_view head, const std::function<bool(std::string_view, std::string_view)>& visit)
{
    size_t line = 0;
    while (line < head.size()) {
        size_t end = head.find_first_of("\r\n", line);
        if (end == std::string_view::npos) end = head.size();
        const std::string_view text = head.substr(line, end - line);
        line = end;
        if (line < head.size() && head[line] == '\r') ++line;
        if (line < head.size() && head[line] == '\n') ++line;
        const size_t colon = text.find(':');
        // Skips the blank line and a request or status line without a colon.
        if (colon == std::string_view::npos) continue;
        size_t value = colon + 1;
        size_t valueEnd = text.size();
        while (value < valueEnd && IsBlank(text[value])) ++value;
        while (valueEnd > value && IsBlank(text[valueEnd - 1])) --valueEnd;
        if (!visit(text.substr(0, colon), text.substr(value, valueEnd - value))) return false;
    }
    return true;
}

bool WebSocket_SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// Tries every position, so "keep-alive, Upgrade" matches "upgrade" at 12. An empty word matches.
bool WebSocket_ContainsText(std::string_view text, std::string_view word)
{
    if (word.size() > text.size()) return false;
    for (size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (WebSocket_SameText(text.substr(at, word.size()), word)) return true;
    }
    return false;
}
