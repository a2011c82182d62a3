#pragma once
// Buffers for the saved-state tests: a writer that grows from nothing and a reader over a copy
// of some bytes, both of alignment 1 as a game save is.
#include <cstring>

#include "runner/Support/BufferStream.h"

class SaveWriter : public IBuffer {
public:
    SaveWriter() : IBuffer(0, BUFFER_GROW, 1) {}
    size_t Size() const { return size_t(UsedSize()); }
    void WriteS32(int32_t v) { BufferStream(this).WriteS32(v); }
};

class SaveReader : public IBuffer {
public:
    SaveReader(const uint8_t* bytes, size_t count) : IBuffer(int32_t(count), BUFFER_FIXED, 1)
    {
        if (count) std::memcpy(Data(), bytes, count);
        SetUsedSize(int32_t(count));
    }
    size_t Remaining() { return BufferStream(this).Remaining(); }
};
