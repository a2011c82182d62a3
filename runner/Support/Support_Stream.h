#pragma once
// A growable in-memory byte stream with little-endian reads and writes, hexadecimal text
// conversion and zlib decompression. Storage comes from the memory manager.
#include <cstdint>

class CStream {
public:
    explicit CStream(int64_t capacity);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Replaces the contents by the leading pairs of hexadecimal digits of text; position 0.
    void ReadFromHex(const char* text);
    // The bytes before the position as upper-case hex in a new memory-manager block
    // (left null when there are none); answers the number of characters.
    int64_t WriteToHex(char** outText);

    // 0 with the position kept when the whole value does not lie before the capacity.
    int32_t ReadInt32();
    int64_t ReadInt64();
    double ReadDouble();
    // A new zero-terminated memory-manager text, or null for a zero length.
    char* ReadString();
    int64_t ReadBytes(void* destination, int64_t count);

    void WriteInt32(int32_t value);
    void WriteInt64(int64_t value);
    void WriteDouble(double value);
    // A 32-bit length, then the bytes without terminator; null writes length 0.
    void WriteString(const char* text);
    int64_t WriteBytes(const void* source, int64_t count);

    // origin 0: from the start, 1: from the position, 2: from the capacity.
    int32_t Seek(int64_t offset, int origin);

    // The bytes belong to someone else: never freed or reallocated by the stream.
    bool m_NotOwned = false;
    uint8_t* m_Buffer = nullptr;
    int64_t m_Capacity = 0;
    int64_t m_Position = 0;

private:
    int64_t BytesLeft() const;
    bool Reserve(int64_t size);
    bool ReadExact(void* destination, int64_t size);
};

// Inflates the zlib block at the source's position (after a 32-bit length; length 0 means
// the whole source). Answers a new stream at position 0, or null on failure.
CStream* ZDecompressStream(CStream* source);
