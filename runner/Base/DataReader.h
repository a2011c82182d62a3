#pragma once
// Reading the data file's little-endian words, for the loader and the data tool's listing alike:
// plain reads where the caller has already checked the bytes, and one bounded reader that checks
// every read against the file. Free of the rest of the runner, like the layout description.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace DataFormat {

// The host is little-endian, as the file is; the bytes must be there.
inline uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline int32_t ReadI32(const uint8_t* p) { return int32_t(ReadU32(p)); }
inline float ReadF32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline int16_t ReadI16(const uint8_t* p) { return int16_t(ReadU16(p)); }

// Reads at absolute offsets of a file image. The checked reads answer whether the bytes lay
// inside; the others answer 0 for a miss, which sticks until the caller looks at Ok().
class Reader {
public:
    Reader() = default;
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    bool Ok() const { return m_ok; }
    void Miss() { m_ok = false; }

    bool Has(uint64_t at, uint64_t bytes) const { return at <= m_size && bytes <= m_size - at; }
    bool Words(uint64_t at, uint64_t count) const { return at <= m_size && count <= (m_size - at) / 4; }

    bool U32(uint64_t at, uint32_t* out) const
    {
        if (!Has(at, 4)) return false;
        *out = ReadU32(m_data + at);
        return true;
    }
    bool I32(uint64_t at, int32_t* out) const
    {
        if (!Has(at, 4)) return false;
        *out = ReadI32(m_data + at);
        return true;
    }
    bool F32(uint64_t at, float* out) const
    {
        if (!Has(at, 4)) return false;
        *out = ReadF32(m_data + at);
        return true;
    }
    uint32_t U32Or(uint64_t at, uint32_t fallback = 0) const
    {
        uint32_t v = fallback;
        U32(at, &v);
        return v;
    }

    uint32_t Word(uint64_t at)
    {
        uint32_t v = 0;
        if (!U32(at, &v)) m_ok = false;
        return v;
    }
    int32_t Int(uint64_t at) { return int32_t(Word(at)); }
    float Real(uint64_t at)
    {
        float v = 0;
        if (!F32(at, &v)) m_ok = false;
        return v;
    }
    int16_t Short(uint64_t at)
    {
        if (!Has(at, 2)) {
            m_ok = false;
            return 0;
        }
        return ReadI16(m_data + at);
    }

    // Reading on from a place, each read moving past what it read; after a miss every read
    // answers 0 (or null) and stays where it is.
    uint64_t At() const { return m_at; }
    void SetAt(uint64_t at) { m_at = at; }
    uint64_t Left() const { return m_at <= m_size ? m_size - m_at : 0; }
    uint32_t NextWord()
    {
        if (!m_ok) return 0;
        const uint32_t v = Word(m_at);
        if (m_ok) m_at += 4;
        return v;
    }
    int32_t NextInt() { return int32_t(NextWord()); }
    float NextReal()
    {
        const uint32_t bits = NextWord();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    // n bytes padded to a whole word.
    const uint8_t* NextBytes(uint64_t n)
    {
        const uint64_t padded = (n + 3) & ~uint64_t(3);
        if (!m_ok || padded > Left()) {
            m_ok = false;
            return nullptr;
        }
        const uint8_t* p = m_data + m_at;
        m_at += padded;
        return p;
    }

    // A zero-terminated text at an absolute offset: null for 0; false when it does not end
    // inside the file.
    bool Text(uint64_t at, const char** out) const
    {
        *out = nullptr;
        if (at == 0) return true;
        if (at >= m_size || !std::memchr(m_data + at, 0, m_size - at)) return false;
        *out = reinterpret_cast<const char*>(m_data + at);
        return true;
    }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    uint64_t m_at = 0;
    bool m_ok = true;
};

}  // namespace DataFormat
