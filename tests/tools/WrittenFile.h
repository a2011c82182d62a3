#pragma once
// Reading back what the data-file writer produced: words, floats and pooled texts at absolute
// offsets, and the body of a chunk by tag.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

struct WrittenFile {
    std::vector<uint8_t> bytes;

    uint32_t Word(size_t at) const
    {
        if (at + 4 > bytes.size()) throw std::out_of_range("word past the end");
        uint32_t w;
        std::memcpy(&w, &bytes[at], 4);
        return w;
    }
    int32_t Int(size_t at) const { return int32_t(Word(at)); }
    float Float(size_t at) const
    {
        const uint32_t w = Word(at);
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    int16_t Short(size_t at) const { return int16_t(bytes.at(at) | bytes.at(at + 1) << 8); }
    // The zero-terminated text a reference word points at.
    std::string TextAt(size_t refAt) const
    {
        const uint32_t at = Word(refAt);
        if (at == 0 || at >= bytes.size()) throw std::out_of_range("text reference");
        return std::string(reinterpret_cast<const char*>(&bytes[at]));
    }
    // The body's offset of the first chunk with that tag (0: none).
    size_t Chunk(const char* tag) const
    {
        size_t at = 8;
        while (at + 8 <= bytes.size()) {
            if (std::memcmp(&bytes[at], tag, 4) == 0) return at + 8;
            at += 8 + Word(at + 4);
        }
        return 0;
    }
    // Entry i of a {count; offsets} table at the given place.
    uint32_t Entry(size_t table, uint32_t i) const
    {
        if (i >= Word(table)) throw std::out_of_range("table entry");
        return Word(table + 4 + size_t(i) * 4);
    }
};
