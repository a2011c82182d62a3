#pragma once
// Unpadded little-endian values at a buffer's position, whatever its alignment: the form of
// saved games and input recordings. Reads are checked against the used bytes left, so counts
// read from a file can be checked against Remaining before anything is allocated.
#include <cstddef>
#include <cstdint>

#include "runner/Support/Support_Buffer.h"

class BufferStream {
public:
    explicit BufferStream(IBuffer* buffer) : m_buffer(buffer) {}

    void WriteS16(int16_t v) { Put(&v, sizeof v); }
    void WriteU32(uint32_t v) { Put(&v, sizeof v); }
    void WriteS32(int32_t v) { Put(&v, sizeof v); }
    void WriteU64(uint64_t v) { Put(&v, sizeof v); }
    void WriteF32(float v) { Put(&v, sizeof v); }
    void WriteF64(double v) { Put(&v, sizeof v); }
    // The text and its terminating zero; null writes an empty text.
    void WriteString(const char* text);

    bool ReadS16(int16_t* v) { return Take(v, sizeof *v); }
    bool ReadU32(uint32_t* v) { return Take(v, sizeof *v); }
    bool ReadS32(int32_t* v) { return Take(v, sizeof *v); }
    bool ReadU64(uint64_t* v) { return Take(v, sizeof *v); }
    bool ReadF32(float* v) { return Take(v, sizeof *v); }
    bool ReadF64(double* v) { return Take(v, sizeof *v); }
    // The text up to its zero, in place (valid while the buffer is unchanged); false when no
    // zero lies within the used bytes.
    bool ReadString(const char** text);

    size_t Remaining() const;
    IBuffer* Buffer() const { return m_buffer; }

private:
    // The engine runs on little-endian machines only; the bytes are stored as they lie.
    void Put(const void* bytes, size_t n) { m_buffer->Write(bytes, int32_t(n), 1); }
    bool Take(void* out, size_t n);
    IBuffer* m_buffer;
};

// The saved-state record of one value: the kind word, then the payload the kind announces.
// Pointers are never restored from a record, counts are checked against the bytes left before
// anything is allocated, and nesting is capped.
constexpr int BUFFER_STREAM_MAX_DEPTH = 64;

void RValue_WriteToBuffer(const RValue* value, IBuffer* buffer);
// False on a truncated or malformed record; the value is then undefined.
bool RValue_ReadFromBuffer(RValue* value, IBuffer* buffer);
