#pragma once
// The debugger link's item encodings: a writer over a reply buffer and a bounded reader over a
// request's bytes. Numbers are little-endian; a string is u32 length with its zero, the bytes
// and the zero.
#include <cstddef>
#include <cstdint>

#include "runner/Base/Profiler.h"

class IBuffer;
struct RValue;

class DebugWriter final : public ProfilerReplyWriter {
public:
    explicit DebugWriter(IBuffer* buffer) : m_buffer(buffer) {}
    void U8(uint8_t v) { Bytes(&v, 1); }
    void U16(uint16_t v) { Bytes(&v, 2); }
    void U32(uint32_t v) { Bytes(&v, 4); }
    void S32(int32_t v) { Bytes(&v, 4); }
    void F32(float v) { Bytes(&v, 4); }
    void F64(double v) { Bytes(&v, 8); }
    void U64(uint64_t v) { Bytes(&v, 8); }
    void Pointer(const void* p) { U64(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))); }
    void Bytes(const void* bytes, int32_t count);
    // A null text goes out as "<null>".
    void String(const char* text);
    // A counted section: a u32 placeholder now, the count written over it at the end.
    int32_t BeginCount();
    void EndCount(int32_t placeholder, uint32_t count);
    int32_t Position() const;
    IBuffer* Buffer() const { return m_buffer; }

    void WriteU32(uint32_t value) override { U32(value); }
    void WriteS32(int32_t value) override { S32(value); }
    void WriteF32(float value) override { F32(value); }

private:
    IBuffer* m_buffer;
};

// Reads past the end answer 0 and read nothing.
class DebugReader {
public:
    DebugReader(const uint8_t* bytes, size_t size) : m_at(bytes), m_left(size) {}
    uint8_t U8() { return Take<uint8_t>(); }
    uint32_t U32() { return Take<uint32_t>(); }
    int32_t S32() { return Take<int32_t>(); }
    uint64_t U64() { return Take<uint64_t>(); }
    double F64() { return Take<double>(); }
    // A count of items of itemSize bytes each, cut to what the bytes left can hold.
    uint32_t Count(uint32_t count, size_t itemSize) const
    {
        const size_t most = itemSize ? m_left / itemSize : m_left;
        return count > most ? static_cast<uint32_t>(most) : count;
    }
    // The next count bytes (cut to those left); the pointer stays valid while the request does.
    const uint8_t* Span(uint32_t* count);
    void Skip(size_t n) { Advance(n < m_left ? n : m_left); }
    size_t Left() const { return m_left; }

private:
    template <class T>
    T Take()
    {
        T v{};
        if (m_left < sizeof v) {
            Advance(m_left);
            return v;
        }
        for (size_t i = 0; i < sizeof v; ++i) reinterpret_cast<uint8_t*>(&v)[i] = m_at[i];
        Advance(sizeof v);
        return v;
    }
    void Advance(size_t n)
    {
        m_at += n;
        m_left -= n;
    }
    const uint8_t* m_at;
    size_t m_left;
};

// Debug_ReadString: u32 n, then n bytes into a new allocation of n + 1 bytes (the extra zero
// keeps a text the debugger sent without one from running on). Null for n = 0.
char* Debug_ReadString(DebugReader& in);
