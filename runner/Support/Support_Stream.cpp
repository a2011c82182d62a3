/*
 * A byte buffer in memory with one position shared by reading and writing, plus a zlib
 * decompressor built on it. Numbers are stored low byte first whatever the machine's order. Reads
 * are limited by BytesLeft, while writes go through Reserve, which enlarges the buffer as needed.
 * A stream may also borrow another's bytes, marked by m_NotOwned; such bytes are not freed or
 * reallocated. ZDecompressStream uses this to view part of its source, inflates it into a new
 * stream and hands that to the caller, who deletes it.
 */
#include "runner/Support/Support_Stream.h"

#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {
constexpr int kZChunk = 16384;

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

voidpf ZAlloc(voidpf, uInt items, uInt size)
{
    // Both factors are 32 bits wide, so the product is formed in 64 bits to keep it from wrapping.
    const uint64_t bytes = static_cast<uint64_t>(items) * size;
    return MemoryManager::Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__, true);
}

void ZFree(voidpf, voidpf block) { MemoryManager::Free(block); }
}  // namespace

// A failed allocation leaves m_Capacity unset, so a caller can detect it by comparing the capacity
// with the size it asked for, as ZDecompressStream does.
CStream::CStream(int64_t capacity)
{
    if (capacity > 0) {
        m_Buffer = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(capacity)));
        if (m_Buffer) m_Capacity = capacity;
    }
}

CStream::~CStream()
{
    if (!m_NotOwned) MEM_FREE(m_Buffer);
}

// A position outside the buffer (seeked past the end, or set by hand) leaves nothing to read.
int64_t CStream::BytesLeft() const
{
    if (m_Position < 0 || m_Position >= m_Capacity) return 0;
    return m_Capacity - m_Position;
}

// Makes room for size bytes at the position, which itself does not move. On failure the buffer and
// capacity stay as they were. Afterwards the capacity may exceed the bytes written, so the
// position marks the end of written data.
bool CStream::Reserve(int64_t size)
{
    // Comparing against the remaining range avoids an overflow in the sum below.
    if (m_Position < 0 || size > std::numeric_limits<int64_t>::max() - m_Position) return false;
    const int64_t needed = m_Position + size;
    if (needed <= m_Capacity) return true;
    // Doubling keeps repeated small writes from reallocating each time. With capacity 16, position
    // 10 and size 10, 20 bytes are needed and 32 are reserved. From capacity 0 the needed size
    // wins.
    const int64_t grown = m_Capacity > std::numeric_limits<int64_t>::max() / 2 ? needed : 2 * m_Capacity;
    const int64_t capacity = std::max(grown, needed);
    if (static_cast<uint64_t>(capacity) > std::numeric_limits<size_t>::max()) return false;

    uint8_t* block;
    if (m_NotOwned) {
        // Someone else's bytes are never reallocated: growing moves the contents into a
        // block of our own.
        block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(capacity)));
        if (!block) return false;
        if (m_Capacity > 0) std::memcpy(block, m_Buffer, static_cast<size_t>(m_Capacity));
        m_NotOwned = false;
    } else {
        block = static_cast<uint8_t*>(MEM_REALLOC(m_Buffer, static_cast<size_t>(capacity)));
        if (!block) return false;
    }
    m_Buffer = block;
    m_Capacity = capacity;
    return true;
}

// All or nothing: when too few bytes are left, neither the position nor the destination changes.
bool CStream::ReadExact(void* destination, int64_t size)
{
    if (BytesLeft() < size) return false;
    std::memcpy(destination, m_Buffer + m_Position, static_cast<size_t>(size));
    m_Position += size;
    return true;
}

// Replaces the whole contents and rewinds. Reading stops at the first pair that is not two hex
// digits, so "4A6x" gives the single byte 4A. The terminator also ends it, before the character
// after it is looked at.
void CStream::ReadFromHex(const char* text)
{
    int64_t pairs = 0;
    if (text) {
        while (HexDigitValue(text[2 * pairs]) >= 0 && HexDigitValue(text[2 * pairs + 1]) >= 0) ++pairs;
    }
    if (m_NotOwned) {
        // Borrowed bytes are only let go; with a null pointer the reallocation below starts a new
        // block.
        m_Buffer = nullptr;
        m_NotOwned = false;
    }
    uint8_t* block = static_cast<uint8_t*>(MEM_REALLOC(m_Buffer, static_cast<size_t>(pairs)));
    if (!block && pairs > 0) MEM_FREE(m_Buffer);
    m_Buffer = block;
    m_Capacity = block ? pairs : 0;
    m_Position = 0;
    for (int64_t i = 0; i < m_Capacity; ++i)
        m_Buffer[i] = static_cast<uint8_t>(HexDigitValue(text[2 * i]) << 4 | HexDigitValue(text[2 * i + 1]));
}

int64_t CStream::WriteToHex(char** outText)
{
    static const char kDigits[] = "0123456789ABCDEF";
    // Converts the bytes before the position, not those after it. With nothing to convert, outText
    // is left untouched and the answer is 0.
    const int64_t count = std::min(m_Position, m_Capacity);
    if (count <= 0) return 0;
    char* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(2 * count + 1)));
    if (!text) return 0;
    for (int64_t i = 0; i < count; ++i) {
        text[2 * i] = kDigits[m_Buffer[i] >> 4];
        text[2 * i + 1] = kDigits[m_Buffer[i] & 15];
    }
    *outText = text;
    return 2 * count;
}

int32_t CStream::ReadInt32()
{
    uint8_t b[4];
    if (!ReadExact(b, 4)) return 0;
    // Bytes 01 02 00 00 give 513. The top byte is made unsigned first because shifting it into the
    // sign bit of an int would overflow.
    return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

int64_t CStream::ReadInt64()
{
    uint8_t b[8];
    if (!ReadExact(b, 8)) return 0;
    uint64_t v = 0;
    // Starts at the last byte, which is the most significant.
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return static_cast<int64_t>(v);
}

double CStream::ReadDouble()
{
    const uint64_t bits = static_cast<uint64_t>(ReadInt64());
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

char* CStream::ReadString()
{
    uint8_t b[4] = {};
    // A length cut short by the end of the data is completed with the zeros already in b.
    ReadBytes(b, 4);
    const uint32_t length = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    // Zero length reads as null, so both null and "" written by WriteString come back as null.
    if (length == 0) return nullptr;
    // The length comes from data: size the block by the bytes that are really there.
    const int64_t count = std::min<int64_t>(length, BytesLeft());
    char* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(count + 1)));
    if (!text) return nullptr;
    ReadBytes(text, count);
    return text;
}

// Unlike ReadExact it delivers what is there and returns that count, which can be less than asked.
int64_t CStream::ReadBytes(void* destination, int64_t count)
{
    if (!destination || count <= 0) return 0;
    count = std::min(count, BytesLeft());
    if (count > 0) {
        std::memcpy(destination, m_Buffer + m_Position, static_cast<size_t>(count));
        m_Position += count;
    }
    return count;
}

void CStream::WriteInt32(int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    WriteBytes(b, 4);
}

void CStream::WriteInt64(int64_t value)
{
    uint64_t v = static_cast<uint64_t>(value);
    uint8_t b[8];
    for (uint8_t& byte : b) {
        byte = static_cast<uint8_t>(v);
        v >>= 8;
    }
    WriteBytes(b, 8);
}

void CStream::WriteDouble(double value)
{
    int64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteInt64(bits);
}

void CStream::WriteString(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    WriteInt32(static_cast<int32_t>(length));
    WriteBytes(text, static_cast<int64_t>(length));
}

int64_t CStream::WriteBytes(const void* source, int64_t count)
{
    if (!source || count <= 0) return 0;
    // If no room can be made, nothing is written and the position stays, so a write is either
    // complete or absent.
    if (!Reserve(count)) return 0;
    std::memcpy(m_Buffer + m_Position, source, static_cast<size_t>(count));
    m_Position += count;
    return count;
}

// A target before the start is refused: a negative position would reach before the buffer.
int32_t CStream::Seek(int64_t offset, int origin)
{
    int64_t target = m_Position;
    // Origin 0 counts from the start, 1 from the position and 2 from the end. With capacity 100
    // and position 10, offset -4 from the end gives 96, while -20 from the position is refused and
    // answers 10. Going past the end is allowed.
    switch (origin) {
    case 0: target = offset; break;
    case 1: target = m_Position + offset; break;
    case 2: target = m_Capacity + offset; break;
    default: break;
    }
    if (target >= 0) m_Position = target;
    return static_cast<int32_t>(m_Position);
}

namespace {
bool Inflate(CStream* input, CStream* output)
{
    // Zeroed because inflateInit reads the input fields and the opaque pointer as well as the two
    // allocators.
    z_stream zs{};
    zs.zalloc = ZAlloc;
    zs.zfree = ZFree;
    if (inflateInit(&zs) != Z_OK) return false;

    unsigned char in[kZChunk];
    unsigned char out[kZChunk];
    int ret = Z_OK;
    do {
        zs.avail_in = static_cast<uInt>(input->ReadBytes(in, kZChunk));
        // Input that ends before the compressed stream does leaves ret short of Z_STREAM_END, so
        // the result is false.
        if (zs.avail_in == 0) break;
        zs.next_in = in;
        do {
            zs.avail_out = kZChunk;
            zs.next_out = out;
            ret = inflate(&zs, Z_NO_FLUSH);
            // No dictionary is available here, and zlib's code for needing one is not an error
            // value, so it is turned into one.
            if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
            if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
                inflateEnd(&zs);
                return false;
            }
            // A full output chunk may mean more is waiting for the same input, so inflate is
            // called again. 40000 bytes arrive as 16384, 16384 and 7232.
            const int64_t have = kZChunk - zs.avail_out;
            if (have > 0 && output->WriteBytes(out, have) != have) {
                inflateEnd(&zs);
                return false;
            }
        } while (zs.avail_out == 0);
    } while (ret != Z_STREAM_END);
    inflateEnd(&zs);
    return ret == Z_STREAM_END;
}
}  // namespace

CStream* ZDecompressStream(CStream* source)
{
    if (!source) return nullptr;
    // A length in front of the data selects that many bytes after it. A length of 0, or a position
    // at the end, means the entire source is taken from its first byte instead.
    const uint32_t length =
        source->m_Position < source->m_Capacity ? static_cast<uint32_t>(source->ReadInt32()) : 0u;

    CStream* input;
    if (length != 0) {
        // The length comes from data; never look past the source's bytes.
        const int64_t count = std::min<int64_t>(length, std::max<int64_t>(source->m_Capacity - source->m_Position, 0));
        input = new CStream(0);
        // Must stay set while the view exists, or deleting it would free memory inside the
        // source's block.
        input->m_NotOwned = true;
        input->m_Buffer = count > 0 ? source->m_Buffer + source->m_Position : nullptr;
        input->m_Capacity = count;
        // The source moves past the compressed bytes even if inflating them fails later.
        source->m_Position += count;
    } else {
        input = new CStream(source->m_Capacity);
        if (input->m_Capacity != source->m_Capacity) {
            delete input;
            return nullptr;
        }
        if (source->m_Capacity > 0)
            std::memcpy(input->m_Buffer, source->m_Buffer, static_cast<size_t>(source->m_Capacity));
        source->m_Position = source->m_Capacity;
    }

    g_DebugLog->Output("ZDecompressStream %d\n", static_cast<int>(length));
    CStream* output = new CStream(0);
    const bool ok = Inflate(input, output);
    delete input;
    if (!ok) {
        delete output;
        return nullptr;
    }
    g_DebugLog->Output("Done ZDecompressStream\n");
    // Writing left the position at the end; the caller reads from the start.
    output->m_Position = 0;
    return output;
}
