// HMAC-SHA1 (RFC 2104) of a text's UTF-8 bytes under a text key, from the engine's SHA-1
// built-ins and byte buffers; 40 lower-case hexadecimal digits.
#include "game/scripts/save/save.h"

using ksl::Value;

// Builds two hash inputs in byte buffers: the key block under the inner pad followed by the
// message, then the key block under the outer pad followed by the first digest, whose SHA-1 is the
// result. SignedText signs with it and DecodeSigned recomputes it to compare, so changing the
// bytes hashed here makes existing saves fail their check.
KSL_VAR(sha1_string_utf8_hmac)

namespace {
constexpr int kBlock = 64;
constexpr int kHashLength = 20;
constexpr int kInnerPad = 0x36;
constexpr int kOuterPad = 0x5C;

// The 20 bytes a 40-digit digest text stands for, written from the buffer's position.
void WriteDigestBytes(ksl::Frame& c, const Value& buffer, int offset, const Value& digest)
{
    const Value byte = c.global()[v::hex_string_byte];
    for (int i = 0; i < kHashLength; ++i)
        ksl::buffer_poke(c, buffer, offset + i, save::kBufferU8, ksl::call(c, byte, digest, i));
}
}  // namespace

// (key, message)
KSL_SCRIPT_DECLARED(sha1_string_utf8_hmac)
{
    const Value key = c.arg(0), message = c.arg(1);
    const Value keyBlock = ksl::buffer_create(c, kBlock, save::kBufferFixed, 1);
    const Value inner = ksl::buffer_create(c, kBlock + ksl::string_byte_length(c, message), save::kBufferFixed, 1);
    const Value outer = ksl::buffer_create(c, kBlock + kHashLength, save::kBufferFixed, 1);

    // A 65-byte key is replaced by its 20-byte digest, while one of 64 bytes goes in unchanged.
    // The loop below reads the whole block, so the bytes after a shorter key must be zero.
    if (ksl::string_byte_length(c, key) > Value(kBlock))
        WriteDigestBytes(c, keyBlock, 0, ksl::sha1_string_utf8(c, key));
    else
        ksl::buffer_write(c, keyBlock, save::kBufferText, key);

    for (int i = 0; i < kBlock; ++i) {
        const int64_t k = ksl::buffer_peek(c, keyBlock, i, save::kBufferU8).i64();
        ksl::buffer_poke(c, inner, i, save::kBufferU8, k ^ kInnerPad);
        ksl::buffer_poke(c, outer, i, save::kBufferU8, k ^ kOuterPad);
    }

    // Without this seek the message would be written over the padded key at the start.
    ksl::buffer_seek(c, inner, 0, kBlock);
    ksl::buffer_write(c, inner, save::kBufferText, message);
    const Value innerDigest = ksl::buffer_sha1(c, inner, 0, ksl::buffer_get_size(c, inner));

    WriteDigestBytes(c, outer, kBlock, innerDigest);
    // Hashes 64 + 20 = 84 bytes, the whole outer buffer.
    Value result = ksl::buffer_sha1(c, outer, 0, kBlock + kHashLength);

    ksl::buffer_delete(c, keyBlock);
    ksl::buffer_delete(c, inner);
    ksl::buffer_delete(c, outer);
    return result;
}

KSL_GLOBAL_SCRIPT(sha1_string_utf8_hmac)
{
    c.global()[v::sha1_string_utf8_hmac] = c.method(ksl_Script_sha1_string_utf8_hmac, c.self().get());
    return {};
}
