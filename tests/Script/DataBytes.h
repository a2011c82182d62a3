#pragma once
// Little-endian data-file bytes built in a test: words, zero-terminated strings and offsets
// into the same buffer. The buffer starts with an 8-byte container header, so no record sits
// at offset 0.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class DataBytes {
public:
    DataBytes()
    {
        Word(0x4D524F46u);
        Word(0);
    }

    uint32_t Here() const { return uint32_t(bytes.size()); }
    void Align4()
    {
        while (bytes.size() % 4) bytes.push_back(0);
    }
    uint32_t Word(uint32_t value)
    {
        const uint32_t at = Here();
        bytes.resize(bytes.size() + 4);
        SetWord(at, value);
        return at;
    }
    uint32_t Half(uint16_t value)
    {
        const uint32_t at = Here();
        bytes.resize(bytes.size() + 2);
        std::memcpy(&bytes[at], &value, 2);
        return at;
    }
    void SetWord(uint32_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
    uint32_t String(const std::string& text)
    {
        const uint32_t at = Here();
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return at;
    }
    uint8_t* Data() { return bytes.data(); }
    size_t Size() const { return bytes.size(); }

    std::vector<uint8_t> bytes;
};
