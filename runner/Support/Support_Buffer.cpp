/*
 * Implements a byte buffer for typed values and raw bytes, in fixed, growing and wrapping kinds,
 * plus a stripped-down variant for single bytes. A typed write turns the value into bytes with
 * BufferValue_Encode, aligns the position and copies the bytes in; a typed read goes the other way
 * through BufferValue_Decode. Raw Read and Write skip both alignment and conversion. These calls
 * share one position, while Peek, Poke and Fill work at given offsets and leave it alone.
 * m_UsedSize records how far data has been written, and Reallocate is the one place where the
 * block is replaced.
 */
#include "runner/Support/Support_Buffer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "runner/Code/RefString.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/Support_BufferInternal.h"

namespace {
// Indexed by type number. A 0 marks a number without a fixed width, such as the text types, whose
// length comes from the data.
constexpr int32_t kTypeSizes[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};

bool IsTextType(int32_t type) { return type == BUFFER_STRING || type == BUFFER_TEXT; }

// Gives a power of two from 1 to 512, which the bit masks in AlignUp and Align depend on. A
// request for 12 becomes 16; 512 leaves a remainder of 0 and becomes 1, as does a negative one.
int32_t AlignmentFor(int32_t alignment)
{
    const int32_t wanted = alignment % 512;
    int32_t a = 1;
    while (a < wanted) a <<= 1;
    return a;
}

// Adding a - 1 and clearing the low bits rounds up: address 13 with alignment 8 gives 20, then 16.
uint8_t* AlignUp(uint8_t* p, int32_t alignment)
{
    const uintptr_t a = static_cast<uintptr_t>(alignment);
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}

// A number as Arg_GetUInt32 reads it.
uint32_t UnsignedOf(double x) { return x < 0 ? static_cast<uint32_t>(Double_ToInt32(x)) : Double_ToUInt32(x); }

// Only the upper end is limited, so the argument must not be below INT32_MIN.
int32_t ClampToInt32(int64_t x) { return x > INT32_MAX ? INT32_MAX : static_cast<int32_t>(x); }

template <class T>
void Store(uint8_t* out, T value)
{
    // Copied as bytes, because a value may sit at any offset and a direct access through a cast
    // pointer could be misaligned.
    std::memcpy(out, &value, sizeof value);
}

template <class T>
T Load(const uint8_t* in)
{
    T value;
    std::memcpy(&value, in, sizeof value);
    return value;
}
}  // namespace

// Unknown type numbers and the text types both give 0.
int32_t BufferDataType_Size(int32_t type) { return type >= 1 && type <= 13 ? kTypeSizes[type] : 0; }

uint16_t Half_FromDouble(double value)
{
    // The value is first rounded to a float, so what follows only has to repack 32 bits into 16.
    const float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF);
    uint32_t mantissa = bits & 0x7FFFFFu;

    // The top exponent stands for infinity and NaN. Infinity keeps its sign and a quiet NaN
    // becomes 0x7E00 with the sign, without its payload.
    if (exponent == 0xFF) {
        if (mantissa == 0) return sign | 0x7C00u;
        return (mantissa & 0x400000u) ? (sign | 0x7E00u) : (sign | 0x7C00u);
    }
    // Moves the exponent from the float bias of 127 to the half bias of 15: 1.0 has 127 stored,
    // giving 15 and in the end 0x3C00.
    const int32_t e = exponent - 127 + 15;
    // Too small for a normal half, so the leading 1 is made explicit and shifted down. For 2^-24 e
    // is -9 and the shift 23, which leaves 1, the smallest half. Below an e of -10 not even
    // rounding can reach 1, so only the signed zero remains.
    if (e <= 0) {
        if (e < -10) return sign;
        mantissa |= 0x800000u;
        const int shift = 14 - e;
        uint32_t half = mantissa >> shift;
        if ((mantissa >> (shift - 1)) & 1u) ++half;
        return static_cast<uint16_t>(sign | half);
    }
    if (e >= 31) return sign | 0x7C00u;
    // Of the 23 mantissa bits 10 are kept, and the highest dropped one decides the rounding. 65520
    // packs to 0x7BFF with that bit set, so it goes up to 0x7C00, which is infinity.
    uint32_t half = (static_cast<uint32_t>(e) << 10) | (mantissa >> 13);
    // A carry out of the mantissa moves into the exponent, and past the largest finite value
    // into infinity.
    if (mantissa & 0x1000u) ++half;
    if (half >= 0x7C00u) half = 0x7C00u;
    return static_cast<uint16_t>(sign | half);
}

double Half_ToDouble(uint16_t half)
{
    const double sign = (half & 0x8000u) ? -1.0 : 1.0;
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    // An exponent of 0 has no hidden leading 1, so the mantissa counts in units of 2^-24; zero
    // comes out here as well and keeps its sign.
    if (exponent == 0) return sign * std::ldexp(static_cast<double>(mantissa), -24);
    if (exponent == 31) return std::copysign(mantissa ? NAN : HUGE_VAL, sign);
    // Puts the hidden bit back: 0x3C00 has exponent 15 and mantissa 0, giving 1024 * 2^-10 = 1.0.
    return sign * std::ldexp(static_cast<double>(mantissa | 0x400), exponent - 25);
}

bool BufferValue_Encode(int32_t type, const RValue* value, BufferEncoded* e)
{
    // The argument getters raise the runtime's wrong-type errors; they take a mutable array.
    RValue* v = const_cast<RValue*>(value);
    // For numbers the bytes lie inside e itself, so a copied BufferEncoded would still point into
    // the first one. For text they point at the string, which has to outlive the use of e.
    e->bytes = e->inline_;
    if (RValue_GetKind(v) == KIND_NUMBER && type != BUFFER_STRING && type != BUFFER_TEXT) {
        // The common case without the getters' calls; the conversions are theirs for numbers.
        const double x = v->val;
        switch (type) {
        case BUFFER_U8:
        // Integers too large for the type keep their low bits, so 300 is stored as 44.
        case BUFFER_S8: e->inline_[0] = static_cast<uint8_t>(Double_ToInt32(x)); break;
        case BUFFER_BOOL: e->inline_[0] = x > 0.5 ? 1 : 0; break;
        case BUFFER_U16: Store(e->inline_, static_cast<uint16_t>(UnsignedOf(x))); break;
        case BUFFER_S16: Store(e->inline_, static_cast<int16_t>(Double_ToInt32(x))); break;
        case BUFFER_U32: Store(e->inline_, UnsignedOf(x)); break;
        case BUFFER_S32: Store(e->inline_, Double_ToInt32(x)); break;
        case BUFFER_F16: Store(e->inline_, Half_FromDouble(x)); break;
        case BUFFER_F32: Store(e->inline_, static_cast<float>(x)); break;
        case BUFFER_F64: Store(e->inline_, x); break;
        case BUFFER_U64: Store(e->inline_, Double_ToInt64(x)); break;
        default: return false;
        }
        e->length = kTypeSizes[type];
        return true;
    }
    // Reached by values that are not plain numbers, and by numbers that are to be written as text.
    switch (type) {
    case BUFFER_U8:
    case BUFFER_S8: e->inline_[0] = static_cast<uint8_t>(Arg_GetInt32(v, 0)); break;
    case BUFFER_U16: Store(e->inline_, static_cast<uint16_t>(Arg_GetUInt32(v, 0))); break;
    case BUFFER_S16: Store(e->inline_, static_cast<int16_t>(Arg_GetInt32(v, 0))); break;
    case BUFFER_U32: Store(e->inline_, Arg_GetUInt32(v, 0)); break;
    case BUFFER_S32: Store(e->inline_, Arg_GetInt32(v, 0)); break;
    case BUFFER_F16: Store(e->inline_, Half_FromDouble(Arg_GetReal(v, 0))); break;
    case BUFFER_F32: Store(e->inline_, static_cast<float>(Arg_GetFloat(v, 0))); break;
    case BUFFER_F64: Store(e->inline_, Arg_GetReal(v, 0)); break;
    case BUFFER_BOOL: e->inline_[0] = Arg_GetBool(v, 0) ? 1 : 0; break;
    case BUFFER_U64: Store(e->inline_, Arg_GetInt64(v, 0)); break;
    case BUFFER_STRING:
    case BUFFER_TEXT: {
        if (RValue_GetKind(v) == KIND_STRING && !RValue_StringText(v)) return false;
        const char* text = Arg_GetString(v, 0);
        if (!text) return false;
        e->bytes = reinterpret_cast<const uint8_t*>(text);
        // BUFFER_STRING includes the closing zero and BUFFER_TEXT does not, so "abc" takes 4 or 3
        // bytes.
        e->length = static_cast<int64_t>(std::strlen(text)) + (type == BUFFER_STRING ? 1 : 0);
        return true;
    }
    default: return false;
    }
    e->length = kTypeSizes[type];
    return true;
}

// The bytes need no alignment, but there must be as many as the type's width. Text types are not
// decoded here and would give 0.0, so ReadValue and Peek handle them before they call this.
void BufferValue_Decode(int32_t type, const uint8_t* bytes, RValue* out)
{
    RValue_Free(out);
    switch (type) {
    case BUFFER_U8: *out = RValue_Int32(bytes[0]); break;
    case BUFFER_S8: *out = RValue_Int32(static_cast<int8_t>(bytes[0])); break;
    case BUFFER_U16: *out = RValue_Int32(Load<uint16_t>(bytes)); break;
    case BUFFER_S16: *out = RValue_Int32(Load<int16_t>(bytes)); break;
    // Goes into a 64-bit value, because the upper half of the unsigned range does not fit a signed
    // 32-bit one.
    case BUFFER_U32: *out = RValue_Int64(Load<uint32_t>(bytes)); break;
    case BUFFER_S32: *out = RValue_Int32(Load<int32_t>(bytes)); break;
    case BUFFER_F16: *out = RValue_Real(Half_ToDouble(Load<uint16_t>(bytes))); break;
    case BUFFER_F32: *out = RValue_Real(Load<float>(bytes)); break;
    case BUFFER_F64: *out = RValue_Real(Load<double>(bytes)); break;
    case BUFFER_BOOL: *out = RValue_Int32(bytes[0]); break;
    // Read as signed, so a stored value with the top bit set comes out negative.
    case BUFFER_U64: *out = RValue_Int64(Load<int64_t>(bytes)); break;
    default: *out = RValue_Real(0.0); break;
    }
}

// The source needs no closing zero, since one is added here. The new block is handed over to the
// reference-counted string and is not freed in this function.
void BufferValue_SetText(RValue* out, const uint8_t* bytes, int64_t length)
{
    RValue_Free(out);
    char* text = static_cast<char*>(MEM_ALLOC_NOCLEAR(static_cast<size_t>(length) + 1));
    if (length) std::memcpy(text, bytes, static_cast<size_t>(length));
    text[length] = '\0';
    out->v64 = 0;
    out->pString = RefCountedString_Adopt(text, static_cast<int32_t>(length));
    out->flags = 0;
    out->kind = KIND_STRING;
}

IBuffer::IBuffer() = default;

IBuffer::IBuffer(int32_t size, int32_t kind, int32_t alignment) : m_Alignment(AlignmentFor(alignment)), m_Kind(kind)
{
    // Whether the size is negative or the allocation fails, the result is an empty buffer that the
    // other methods can handle.
    if (size < 0 || !Reallocate(size, false)) m_Size = 0;
}

// Wraps an existing block without copying or aligning it. A null pointer or a size of 0 or less
// gives an empty buffer. With owns set, the destructor releases the block through MEM_FREE, so it
// has to come from the matching allocator. m_Capacity is set from m_Size, which therefore must be
// declared before it.
IBuffer::IBuffer(void* data, int32_t size, int32_t kind, int32_t alignment, bool owns)
    : m_pRawData(static_cast<uint8_t*>(data)), m_RawSize(data && size > 0 ? static_cast<size_t>(size) : 0),
      m_pData(static_cast<uint8_t*>(data)), m_Size(data && size > 0 ? size : 0), m_Alignment(AlignmentFor(alignment)),
      m_Kind(kind), m_Capacity(m_Size), m_OwnsData(owns)
{
}

IBuffer::~IBuffer()
{
    // The raw pointer is the one that was allocated; m_pData may lie further in because of the
    // alignment.
    if (m_OwnsData && m_pRawData) MEM_FREE(m_pRawData);
}

// Sets the size, in place if possible. With spare set, a new block gets room to grow and a large
// one is kept; without it the block is cut to fit. On failure nothing has changed, because the old
// block is released only after the new one is ready.
bool IBuffer::Reallocate(int32_t newSize, bool spare)
{
    if (newSize < 0) return false;
    // Bytes past the size are kept zero, so a size raised inside the block reads as cleared.
    const bool inPlace = m_OwnsData && m_pRawData && newSize <= m_Capacity &&
                         (spare || static_cast<int64_t>(newSize) * 2 >= m_Capacity);
    // Without spare, a block less than half used is given back: a capacity of 1000 resized to 400
    // moves to a new block, while 500 stays.
    if (inPlace) {
        // The cut-off tail is cleared now, since a later raise within the capacity does not touch
        // those bytes.
        if (newSize < m_Size) std::memset(m_pData + newSize, 0, static_cast<size_t>(m_Size - newSize));
        m_Size = newSize;
        return true;
    }
    int64_t capacity = newSize;
    // At least doubles the capacity, so a run of small writes does not copy the whole buffer each
    // time: from 100, a request for 101 gives 200.
    if (spare) capacity = std::max<int64_t>(newSize, std::min<int64_t>(INT32_MAX, static_cast<int64_t>(m_Capacity) * 2));
    // The extra alignment bytes leave room for AlignUp to move the start without running past the
    // block.
    const size_t rawSize = static_cast<size_t>(capacity) + static_cast<size_t>(m_Alignment);
    // The bytes behind the copied ones must read as zero, so this needs the clearing allocation
    // and not the NOCLEAR one.
    uint8_t* raw = static_cast<uint8_t*>(MEM_ALLOC(rawSize));
    if (!raw) return false;
    uint8_t* data = AlignUp(raw, m_Alignment);
    const int32_t keep = std::min(m_Size, newSize);
    if (keep > 0 && m_pData) std::memcpy(data, m_pData, static_cast<size_t>(keep));
    // A block the buffer does not own is left to its owner; from here on the buffer works on its
    // own copy.
    if (m_OwnsData && m_pRawData) MEM_FREE(m_pRawData);
    m_pRawData = raw;
    m_RawSize = rawSize;
    m_pData = data;
    m_Capacity = static_cast<int32_t>(capacity);
    m_OwnsData = true;
    m_Size = newSize;
    return true;
}

// Never shrinks, so a size at or below the present one succeeds without any change.
bool IBuffer::Grow(int32_t newSize) { return newSize <= m_Size || Reallocate(newSize, true); }

void IBuffer::Align()
{
    if (m_Alignment <= 1) return;
    const int64_t a = m_Alignment;
    // In a wrapping buffer the grid follows the distance travelled, not the offset in the block.
    // With alignment 4, size 10 and one wrap, m_WrapOffset is 2, so position 1 stands for 11 and
    // moves to 2, which stands for 12. The result can lie at or past the end; the callers deal
    // with that next.
    const int64_t p = ((static_cast<int64_t>(m_Position) + m_WrapOffset + a - 1) & ~(a - 1)) - m_WrapOffset;
    m_Position = ClampToInt32(p);
}

// Brings a position back into the buffer, whose size must not be 0 because it is the divisor.
int64_t IBuffer::Fold(int64_t position, bool typed)
{
    const int64_t size = m_Size;
    if (position >= size) {
        const int64_t k = position / size;
        position -= k * size;
        // Each turn moves the alignment grid by size modulo alignment. Reducing both factors first
        // keeps the product small; one turn of size 10 with alignment 4 adds 2.
        if (typed) m_WrapOffset = static_cast<int32_t>((m_WrapOffset + (k % m_Alignment) * (size % m_Alignment)) % m_Alignment);
    } else if (position < 0) {
        position %= size;
        if (position < 0) position += size;
    }
    return position;
}

void IBuffer::Advance(int64_t count)
{
    const int64_t end = static_cast<int64_t>(m_Position) + count;
    if (m_Kind == BUFFER_WRAP && m_Size > 0) {
        // A position exactly at the end becomes 0 at once.
        m_Position = static_cast<int32_t>(Fold(end, true));
    } else {
        m_Position = ClampToInt32(end);
    }
}

// Splits the copy at the end and goes on from the start: with size 8, 5 bytes at 6 go as 2 at 6
// and 3 at 0. The size must not be 0, or the loop would make no progress. More bytes than the size
// overwrite the earlier ones.
void IBuffer::CopyIn(int64_t at, const uint8_t* bytes, int64_t count)
{
    while (count > 0) {
        const int64_t n = std::min<int64_t>(count, m_Size - at);
        std::memcpy(m_pData + at, bytes, static_cast<size_t>(n));
        bytes += n;
        count -= n;
        at += n;
        if (at == m_Size) at = 0;
    }
}

// The counterpart of CopyIn with the same precondition; a count above the size repeats the
// content.
void IBuffer::CopyOut(int64_t at, uint8_t* bytes, int64_t count) const
{
    while (count > 0) {
        const int64_t n = std::min<int64_t>(count, m_Size - at);
        std::memcpy(bytes, m_pData + at, static_cast<size_t>(n));
        bytes += n;
        count -= n;
        at += n;
        if (at == m_Size) at = 0;
    }
}

// A high-water mark: it only goes up here, and an end beyond the size counts as the size.
void IBuffer::RaiseUsed(int64_t end)
{
    if (end > m_Size) end = m_Size;
    if (end > m_UsedSize) m_UsedSize = static_cast<int32_t>(end);
}

// Answers 0 on success, -1 for an unknown type or a value that cannot be encoded, and -2 when
// there is no room. The alignment comes first, so the position may have moved even when nothing is
// written.
int32_t IBuffer::WriteValue(int32_t type, const RValue* value)
{
    const bool wrap = m_Kind == BUFFER_WRAP;
    if (wrap && m_Size == 0) return -2;
    Align();
    if (m_Position >= m_Size) {
        if (wrap) m_Position = static_cast<int32_t>(Fold(m_Position, true));
        else if (m_Kind != BUFFER_GROW) return -2;
    }
    if (type < 1 || type > 13) return -1;
    BufferEncoded e;
    if (!BufferValue_Encode(type, value, &e)) return -1;

    const int64_t start = m_Position;
    const int64_t end = start + e.length;
    if (end > m_Size && !wrap) {
        if (m_Kind != BUFFER_GROW || end > INT32_MAX) return -2;
        // Doubles the size itself, not just the capacity: a size of 4 and an end of 16 go through
        // 8 to 16. An empty buffer starts from 4, since doubling 0 would never end.
        int64_t grown = m_Size ? m_Size : 4;
        while (grown < end) grown *= 2;
        if (!Reallocate(ClampToInt32(grown), false)) return -2;
    }
    if (wrap) {
        CopyIn(start, e.bytes, e.length);
        Advance(e.length);
        // A value that reached the end has written every byte up to it.
        RaiseUsed(end >= m_Size ? m_Size : end);
    } else {
        // Empty text has a length of 0 and needs no copy.
        if (e.length) std::memcpy(m_pData + start, e.bytes, static_cast<size_t>(e.length));
        m_Position = static_cast<int32_t>(end);
        RaiseUsed(end);
    }
    return 0;
}

// Takes bytes as they are, without aligning the position. There is no wrapping either: a buffer
// that is not of the growing kind answers -2 when the bytes do not fit, and then none are written.
int32_t IBuffer::WriteBytes(int32_t type, const void* bytes, int32_t count)
{
    if (type != BUFFER_U8) return -4;
    if (count <= 0) return 0;
    const int64_t end = static_cast<int64_t>(m_Position) + count;
    if (end > m_Size) {
        if (m_Kind != BUFFER_GROW || end > INT32_MAX) return -2;
        if (!Reallocate(ClampToInt32(std::max<int64_t>(2 * static_cast<int64_t>(m_Size), end)), true)) return -2;
    }
    std::memcpy(m_pData + m_Position, bytes, static_cast<size_t>(count));
    m_Position = static_cast<int32_t>(end);
    RaiseUsed(end);
    return 0;
}

// Out gets a valid value on each path: -3.0 when the data runs out, 0.0 for an unknown type, and
// otherwise the value read.
int32_t IBuffer::ReadValue(int32_t type, RValue* out)
{
    RValue_Free(out);
    *out = RValue_Real(0.0);
    const bool wrap = m_Kind == BUFFER_WRAP;
    if (wrap && m_Size == 0) {
        *out = RValue_Real(-3.0);
        return -1;
    }
    Align();
    if (m_Position >= m_Size) {
        if (!wrap) {
            *out = RValue_Real(-3.0);
            return -1;
        }
        m_Position = static_cast<int32_t>(Fold(m_Position, true));
    }
    if (type < 1 || type > 13) return -1;

    if (IsTextType(type)) {
        // The text never wraps: it ends at a zero byte or at the end of the buffer.
        const uint8_t* start = m_pData + m_Position;
        const size_t room = static_cast<size_t>(m_Size - m_Position);
        const void* zero = std::memchr(start, 0, room);
        const int64_t length = zero ? static_cast<const uint8_t*>(zero) - start : static_cast<int64_t>(room);
        BufferValue_SetText(out, start, length);
        // Steps over the zero byte too: "ab" read from position 5 leaves 8.
        m_Position = ClampToInt32(static_cast<int64_t>(m_Position) + length + 1);
        return 0;
    }
    const int32_t size = kTypeSizes[type];
    // A number that would be cut by the end is refused as a whole; only a wrapping buffer
    // continues at the start.
    if (!wrap && static_cast<int64_t>(m_Position) + size > m_Size) {
        *out = RValue_Real(-3.0);
        return -1;
    }
    // Eight bytes hold the widest entry of kTypeSizes.
    uint8_t bytes[8];
    if (wrap) CopyOut(m_Position, bytes, size);
    else std::memcpy(bytes, m_pData + m_Position, static_cast<size_t>(size));
    Advance(size);
    BufferValue_Decode(type, bytes, out);
    return 0;
}

// Base 0 counts from the start, 1 from the present position and 2 backwards from the end. Other
// values change nothing. Absolute moves reset the alignment grid, while relative ones carry it
// along.
int32_t IBuffer::Seek(int32_t base, int32_t offset)
{
    if (m_Kind == BUFFER_WRAP && m_Size == 0) return m_Position;
    switch (base) {
    case 0:
        // Not limited to the size: a growing buffer may be written beyond its end, and other uses
        // check the position themselves.
        m_Position = std::max(offset, 0);
        m_WrapOffset = 0;
        break;
    case 2:
        // With size 100, an offset of 10 gives 90; a negative offset gives 100, and one above 100
        // gives 0.
        m_Position = m_Size - std::min(m_Size, std::max(offset, 0));
        m_WrapOffset = 0;
        break;
    case 1: {
        int64_t p = static_cast<int64_t>(m_Position) + offset;
        if (m_Kind == BUFFER_WRAP) {
            const int64_t size = m_Size, a = m_Alignment, step = size % a;
            if (p < 0) {
                // Every size added moves the alignment grid back by size mod alignment.
                const int64_t k = (-p + size - 1) / size;
                p += k * size;
                // The second addition of a keeps the result from 0 to a - 1, since a remainder in
                // C++ can be negative. With alignment 4 and step 2, one turn back from 0 gives 2.
                m_WrapOffset = static_cast<int32_t>((((m_WrapOffset - (k % a) * step) % a) + a) % a);
            } else {
                p = Fold(p, true);
            }
            m_Position = static_cast<int32_t>(p);
        } else {
            m_Position = ClampToInt32(std::max<int64_t>(p, 0));
        }
        break;
    }
    default: break;
    }
    return m_Position;
}

// Reads at the offset as given, without aligning it. A refused request leaves out as it was, so
// the caller has to set it beforehand.
void IBuffer::Peek(int32_t offset, int32_t type, RValue* out)
{
    if (offset < 0 || type < 1 || type > 13) return;
    int64_t at = offset;
    if (m_Kind == BUFFER_WRAP) {
        if (m_Size == 0) return;
        at = Fold(at, false);
    }
    const int32_t size = kTypeSizes[type];
    // Written as a subtraction in 64 bits, so a large offset cannot overflow. Text types have size
    // 0 here, so an offset exactly at the end passes and gives an empty string.
    if (m_Kind != BUFFER_WRAP && at > static_cast<int64_t>(m_Size) - size) return;
    if (IsTextType(type)) {
        const uint8_t* start = m_pData + at;
        const size_t room = static_cast<size_t>(m_Size - at);
        const void* zero = room ? std::memchr(start, 0, room) : nullptr;
        BufferValue_SetText(out, start, zero ? static_cast<const uint8_t*>(zero) - start : static_cast<int64_t>(room));
        return;
    }
    uint8_t bytes[8];
    CopyOut(at, bytes, size);
    BufferValue_Decode(type, bytes, out);
}

// Does not grow the buffer: outside a wrapping one, a value that does not fit completely is
// dropped, text included.
void IBuffer::Poke(int32_t offset, int32_t type, const RValue* value)
{
    if (offset < 0 || type < 1 || type > 13) return;
    if (m_Kind == BUFFER_WRAP && m_Size == 0) return;
    BufferEncoded e;
    if (!BufferValue_Encode(type, value, &e)) return;
    int64_t at = offset;
    if (m_Kind == BUFFER_WRAP) {
        at = Fold(at, false);
        CopyIn(at, e.bytes, e.length);
        RaiseUsed(at + e.length);
        return;
    }
    if (at > static_cast<int64_t>(m_Size) - e.length) return;
    if (e.length) std::memcpy(m_pData + at, e.bytes, static_cast<size_t>(e.length));
    RaiseUsed(at + e.length);
}

int32_t IBuffer::Resize(int32_t newSize)
{
    // A failed resize leaves the buffer alone and reports the old used size.
    if (newSize < 0 || !Reallocate(newSize, false)) return m_UsedSize;
    if (m_Position >= newSize) {
        m_Position = 0;
        m_WrapOffset = 0;
    }
    // The position is corrected above before it counts here. With 10 used, position 20 and a new
    // size of 50, the used size becomes 20; cutting to 50 with 80 used and position 60 gives 50.
    m_UsedSize = std::min(std::max(m_UsedSize, m_Position), newSize);
    return m_UsedSize;
}

// Returns the number of bytes written, not of items. A growing buffer takes all or nothing, and a
// fixed one takes what fits before the end.
int32_t IBuffer::Write(const void* bytes, int32_t size, int32_t count)
{
    if (size <= 0 || count <= 0 || !bytes) return 0;
    const int64_t total = static_cast<int64_t>(size) * count;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    if (m_Kind == BUFFER_GROW) {
        const int64_t start = std::max(m_Position, 0);
        const int64_t end = start + total;
        // Spare room goes into the capacity, so the size ends exactly at the last byte written,
        // unlike in WriteValue, which doubles the size.
        if (end > INT32_MAX || !Grow(static_cast<int32_t>(end))) return 0;
        std::memcpy(m_pData + start, in, static_cast<size_t>(total));
        m_Position = static_cast<int32_t>(end);
        RaiseUsed(end);
        return static_cast<int32_t>(total);
    }
    if (m_Kind == BUFFER_WRAP) {
        if (m_Size == 0 || total > INT32_MAX) return 0;
        // Folded without touching m_WrapOffset, because raw transfers do not follow the alignment
        // grid.
        const int64_t start = Fold(m_Position, false);
        CopyIn(start, in, total);
        m_Position = static_cast<int32_t>((start + total) % m_Size);
        RaiseUsed(start + total);
        return static_cast<int32_t>(total);
    }
    const int64_t start = std::max(m_Position, 0);
    if (start >= m_Size) return 0;
    const int64_t n = std::min<int64_t>(total, m_Size - start);
    std::memcpy(m_pData + start, in, static_cast<size_t>(n));
    m_Position = static_cast<int32_t>(start + n);
    RaiseUsed(start + n);
    return static_cast<int32_t>(n);
}

// Mirrors Write. Outside a wrapping buffer a read near the end is short, and the rest of the
// destination stays as it was, so the caller has to compare the returned byte count.
int32_t IBuffer::Read(void* destination, int32_t size, int32_t count)
{
    if (size <= 0 || count <= 0 || !destination) return 0;
    const int64_t total = static_cast<int64_t>(size) * count;
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (m_Kind == BUFFER_WRAP) {
        if (m_Size == 0 || total > INT32_MAX) return 0;
        const int64_t start = Fold(m_Position, false);
        CopyOut(start, out, total);
        m_Position = static_cast<int32_t>((start + total) % m_Size);
        return static_cast<int32_t>(total);
    }
    const int64_t start = std::max(m_Position, 0);
    if (start >= m_Size) return 0;
    const int64_t n = std::min<int64_t>(total, m_Size - start);
    std::memcpy(out, m_pData + start, static_cast<size_t>(n));
    m_Position = static_cast<int32_t>(start + n);
    return static_cast<int32_t>(n);
}

int32_t IBuffer::WriteString(const char* text)
{
    RValue value;
    // A null text is stored as a byte of value 4 and a closing zero, which differs from the lone
    // zero of an empty string.
    RValue_InitString(&value, text ? text : "\x04");
    const int32_t result = WriteValue(BUFFER_STRING, &value);
    RValue_Free(&value);
    return result;
}

// Null when nothing could be read. The text is duplicated because freeing the value may release
// the original; the copy belongs to the caller.
char* IBuffer::ReadString()
{
    RValue value = RValue_Undefined();
    char* copy = nullptr;
    if (ReadValue(BUFFER_STRING, &value) == 0) copy = String_Duplicate(RValue_GetStringOrEmpty(&value));
    RValue_Free(&value);
    return copy;
}

// Repeats one encoded value over a range, starting each copy on an aligned offset. A negative
// count means the buffer's whole size, and a valueLength of 0 or more can shorten the value. With
// alignment 4 and a 2-byte value, 10 bytes from offset 0 get values at 0, 4 and 8.
void IBuffer::Fill(int32_t offset, int32_t count, int32_t type, const RValue* value, int32_t valueLength,
                   bool zeroGaps)
{
    if (type < 1 || type > 13) return;
    BufferEncoded e;
    if (!BufferValue_Encode(type, value, &e)) return;
    int64_t length = e.length;
    if (valueLength >= 0 && valueLength < length) length = valueLength;
    if (length <= 0) return;
    if (count < 0) count = m_Size;

    const bool wrap = m_Kind == BUFFER_WRAP;
    int64_t start = offset;
    int64_t span = count;
    if (wrap) {
        if (m_Size == 0) return;
        start = Fold(start, false);
    } else {
        if (start < 0 || start >= m_Size) return;
        // Cut at the end here, while a wrapping range may run on past the end and even go round
        // more than once.
        span = std::min<int64_t>(span, m_Size - start);
    }

    const int64_t a = m_Alignment;
    const int64_t size = m_Size;
    int64_t i = 0;  // bytes of the range walked
    int64_t written = 0;
    // Stops when a whole value no longer fits, so no partial value is written.
    while (span - i >= length) {
        const int64_t at = wrap ? (start + i) % size : start + i;
        if (at % a == 0) {
            if (length == 1 && !wrap && a == 1) {
                // Byte values with nothing between them: the rest of the range in one go.
                std::memset(m_pData + at, e.bytes[0], static_cast<size_t>(span - i));
                i = span;
                written = std::max(written, i);
                break;
            }
            CopyIn(at, e.bytes, length);
            i += length;
            written = std::max(written, i);
        } else {
            // A gap counts only when a value follows it; otherwise the rest stays as it was.
            const int64_t gap = a - at % a;
            if (span - i - gap < length) break;
            if (zeroGaps) {
                // A gap may cross the end of a wrapping buffer, so each byte's offset is folded on
                // its own.
                for (int64_t g = 0; g < gap; ++g) m_pData[wrap ? (at + g) % size : at + g] = 0;
                written = std::max(written, i + gap);
            }
            i += gap;
        }
    }
    // A wrapping range that reached the end has filled everything up to it, even if it went on
    // from the start.
    if (written > 0) RaiseUsed(wrap && start + written >= size ? size : start + written);
}

namespace {
// Empty until Buffer_SetSurfaceAccess supplies the functions; until then GetSurface and SetSurface
// do nothing.
BufferSurfaceAccess s_surfaceAccess;
}  // namespace

void Buffer_SetSurfaceAccess(const BufferSurfaceAccess& access) { s_surfaceAccess = access; }

// Copies the surface into the buffer at the current position, row by row. The texels come from the
// read function but are freed here. If a row does not fit, the rows before it remain and the copy
// ends.
void IBuffer::GetSurface(int32_t surface)
{
    int32_t width = 0, height = 0;
    uint32_t* texels = nullptr;
    if (!s_surfaceAccess.read || s_surfaceAccess.read(surface, &width, &height, &texels) != 1 || !texels) return;
    for (int32_t row = 0; row < height; ++row)
        if (WriteBytes(BUFFER_U8, texels + size_t(row) * size_t(width), width * 4) != 0) break;
    MemoryManager::Free(texels);
}

// The reverse direction, from a given offset and without using the position. The surface is
// written only if the buffer holds all its width * height * 4 bytes.
void IBuffer::SetSurface(int32_t surface, int32_t offset)
{
    int32_t width = 0, height = 0;
    if (!s_surfaceAccess.size || !s_surfaceAccess.write || !s_surfaceAccess.size(surface, &width, &height)) return;
    const int64_t bytes = int64_t(width) * height * 4;
    if (offset < 0 || width <= 0 || height <= 0 || int64_t(offset) + bytes > m_Size) return;
    // The surface reads whole words; a copy keeps them aligned whatever the offset.
    std::vector<uint32_t> texels(size_t(width) * size_t(height));
    std::memcpy(texels.data(), m_pData + offset, size_t(bytes));
    s_surfaceAccess.write(surface, texels.data());
}

// A direct path for single bytes that neither aligns, grows nor wraps: other types answer -4 and a
// full buffer -2.
int32_t Buffer_Fast::WriteValue(int32_t type, const RValue* value)
{
    if (type != BUFFER_U8) return -4;
    if (m_Position >= m_Size) return -2;
    m_pData[m_Position] = static_cast<uint8_t>(Arg_GetInt32(const_cast<RValue*>(value), 0));
    ++m_Position;
    RaiseUsed(m_Position);
    return 0;
}

// Running out of data answers -2 with 0.0 in out, where the general ReadValue answers -1 with
// -3.0. The byte also comes back as a real and not as a 32-bit integer.
int32_t Buffer_Fast::ReadValue(int32_t type, RValue* out)
{
    RValue_Free(out);
    *out = RValue_Real(0.0);
    if (type != BUFFER_U8) return -4;
    if (m_Position < 0 || m_Position >= m_Size) return -2;
    *out = RValue_Real(m_pData[m_Position++]);
    return 0;
}

// Unlike the general Peek, this always sets out: a wrong type or an offset outside the buffer
// gives 0.0.
void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out)
{
    RValue_Free(out);
    *out = RValue_Real(type == BUFFER_U8 && offset >= 0 && offset < m_Size ? m_pData[offset] : 0.0);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const RValue* value)
{
    if (type != BUFFER_U8 || offset < 0 || offset >= m_Size) return;
    m_pData[offset] = static_cast<uint8_t>(Arg_GetInt32(const_cast<RValue*>(value), 0));
    // The end is one past the byte written, computed in 64 bits like the other ends.
    RaiseUsed(static_cast<int64_t>(offset) + 1);
}
