// One character at a time through the buffer built-ins, as UTF-8. Nothing is validated: a
// continuation byte only gives up its low six bits, and a byte that starts no sequence is
// itself a character.
#include "game/scripts/text/lettering.h"
#include "runner/Support/Support_Buffer.h"

using ksl::Value;

namespace {

// The buffer built-ins' byte type, as the number they take.
constexpr int kByte = BUFFER_U8;

// The continuation bytes a first byte calls for, and the payload bits it keeps.
struct Lead {
    int continuations;
    int64_t payload;
};

Lead LeadOf(int64_t first)
{
    if ((first & 0xE0) == 0xC0) return {1, first & 0x1F};
    if ((first & 0xF0) == 0xE0) return {2, first & 0x0F};
    if ((first & 0xF8) == 0xF0) return {3, first & 0x07};
    return {0, 0};
}

// The first byte as the built-in gave it, else the code point from next(i) for continuation i.
template <class Next>
Value Decode(const Value& first, Next&& next)
{
    const Lead lead = LeadOf(first.i64());
    if (lead.continuations == 0) return first;
    int64_t code = lead.payload << (6 * lead.continuations);
    for (int i = 1; i <= lead.continuations; ++i) code |= (next(i).i64() & 0x3F) << (6 * (lead.continuations - i));
    return Value::Int64(code);
}

}  // namespace

KSL_SCRIPT_DECLARED(__lettering_buffer_read_unicode)
{
    const Value buffer = c.arg(0);
    return Decode(ksl::buffer_read(c, buffer, kByte), [&](int) { return ksl::buffer_read(c, buffer, kByte); });
}

KSL_SCRIPT_DECLARED(__lettering_buffer_peek_unicode)
{
    const Value buffer = c.arg(0);
    const Value offset = c.arg(1);
    return Decode(ksl::buffer_peek(c, buffer, offset, kByte),
                  [&](int i) { return ksl::buffer_peek(c, buffer, offset + i, kByte); });
}

KSL_SCRIPT_DECLARED(__lettering_buffer_write_unicode)
{
    const Value buffer = c.arg(0);
    const Value code = c.arg(1);
    // The comparisons see the value as it came; it is made an integer only where bits are taken.
    auto put = [&](int64_t byte) { ksl::buffer_write(c, buffer, kByte, Value::Int64(byte)); };
    if (code <= 0x7F) {
        ksl::buffer_write(c, buffer, kByte, code);
    } else if (code <= 0x7FF) {
        const int64_t x = code.i64();
        put(0xC0 | (x >> 6));
        put(0x80 | (x & 0x3F));
    } else if (code <= 0xFFFF) {
        const int64_t x = code.i64();
        put(0xE0 | (x >> 12));
        put(0x80 | ((x >> 6) & 0x3F));
        put(0x80 | (x & 0x3F));
    } else if (code <= 0x10FFFF) {
        const int64_t x = code.i64();
        put(0xF0 | (x >> 18));
        put(0x80 | ((x >> 12) & 0x3F));
        put(0x80 | ((x >> 6) & 0x3F));
        put(0x80 | (x & 0x3F));
    }
    return {};
}
