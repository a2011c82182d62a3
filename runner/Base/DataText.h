#pragma once
// A string reference read from a data file: 0 is none; otherwise the text and its terminator
// must lie inside the file, so a damaged reference never leads a reader past its end.
#include <cstddef>
#include <cstdint>
#include <cstring>

inline bool DataText_At(const uint8_t* file, size_t fileSize, uint32_t offset, const char** text)
{
    *text = nullptr;
    if (offset == 0) return true;
    if (offset >= fileSize || !std::memchr(file + offset, 0, fileSize - offset)) return false;
    *text = reinterpret_cast<const char*>(file + offset);
    return true;
}
