#include "runner/Platform/Support.h"

#include "runner/Platform/MemoryManager.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {
char* CopyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(MEM_ALLOC(length + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Bytes in the character whose lead byte this is; the text is not validated.
size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}
}  // namespace

char* Support_GetEnvironmentVariable(const char* name)
{
    if (!name) return nullptr;
    const char* value = std::getenv(name);
    if (!value) return nullptr;
    return CopyText(value, std::strlen(value));
}

char* Filename_GetDirectory(const char* path, bool keepSeparator)
{
    if (!path) return CopyText("", 0);
    const char* separator = nullptr;
    for (const char* p = path; *p;) {
        if (*p == '/' || *p == '\\') separator = p;
        // A truncated sequence at the end of the text must not step past its terminator.
        size_t step = Utf8SequenceLength(static_cast<unsigned char>(*p));
        while (step-- > 0 && *p) ++p;
    }
    if (!separator) return CopyText("", 0);
    return CopyText(path, size_t(separator - path) + (keepSeparator ? 1 : 0));
}

bool Platform_IsBigEndian() { return std::endian::native == std::endian::big; }
