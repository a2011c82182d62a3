#pragma once
// The saved-state record of one value: the kind word, then the payload the kind announces
// (little-endian). Pointers are never restored from a record, counts are checked against the
// bytes left before anything is allocated, and nesting is capped.
#include <cstddef>
#include <cstdint>

#include "runner/Code/RValue.h"

// Growable little-endian byte sink.
class ValueRecordWriter {
public:
    ValueRecordWriter() = default;
    ~ValueRecordWriter();
    ValueRecordWriter(const ValueRecordWriter&) = delete;
    ValueRecordWriter& operator=(const ValueRecordWriter&) = delete;

    void WriteU32(uint32_t v);
    void WriteS32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
    void WriteU64(uint64_t v);
    void WriteF32(float v);
    void WriteF64(double v);
    // The text and its terminating zero.
    void WriteString(const char* text);

    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    void Put(const void* bytes, size_t n);
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Bounds-checked little-endian reader over bytes it does not own.
class ValueRecordReader {
public:
    ValueRecordReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool ReadU32(uint32_t* v);
    bool ReadS32(int32_t* v);
    bool ReadU64(uint64_t* v);
    bool ReadF32(float* v);
    bool ReadF64(double* v);
    // The text up to its terminating zero, in place; false when no zero lies within the bytes.
    bool ReadString(const char** text);

    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_size - m_pos; }

private:
    bool Take(void* out, size_t n);
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Deepest array nesting a record may hold.
constexpr int VALUE_RECORD_MAX_DEPTH = 64;

void RValue_WriteToBuffer(const RValue* value, ValueRecordWriter* buffer);
// False on a truncated or malformed record; the value is then undefined.
bool RValue_ReadFromBuffer(RValue* value, ValueRecordReader* buffer);
