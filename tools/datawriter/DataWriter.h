#pragma once
// Builds a data file: the "FORM" container, its chunks, a shared pool of zero-terminated UTF-8
// strings and absolute-offset references, all little-endian 32-bit words.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace datawriter {

class DataWriter {
public:
    DataWriter();

    // Chunks do not nest; every chunk body ends 4-byte aligned.
    void BeginChunk(const char* tag);
    void EndChunk();
    // A chunk of any tag with the given body (tests use it for empty and unknown chunks).
    void RawChunk(const char* tag, const std::vector<uint8_t>& body);

    uint32_t Here() const { return uint32_t(bytes.size()); }
    uint32_t Word(uint32_t value);
    uint32_t Int(int32_t value) { return Word(uint32_t(value)); }
    uint32_t Float(float value);
    void Bytes(const void* data, size_t size);
    void Align4();
    void PatchWord(uint32_t at, uint32_t value);
    // A word that will hold the absolute offset of a pooled copy of text; an empty text
    // written with emptyIsZero leaves 0 (no string).
    uint32_t StringRef(const std::string& text, bool emptyIsZero = false);
    // The text's place in the pool, which is its index in the "STRG" table (string constants
    // of the bytecode name them so).
    uint32_t StringIndex(const std::string& text);

    // Appends the string pool (as a "STRG" chunk), resolves every string reference and sets
    // the container size. The writer is spent afterwards.
    std::vector<uint8_t> Finish();

    // For the tests of damaged files: the bytes so far, unfinished.
    std::vector<uint8_t>& Raw() { return bytes; }

private:
    std::vector<uint8_t> bytes;
    // Pool order, de-duplicated.
    std::vector<std::string> pool;
    std::map<std::string, size_t> poolIndex;
    // (word position, pool index)
    std::vector<std::pair<uint32_t, size_t>> stringRefs;
    int64_t chunkStart = -1;
    bool finished = false;
};

}  // namespace datawriter
