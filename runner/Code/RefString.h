#pragma once
// Immutable shared text of String values. Counts are atomic so that the collector's thread may
// drop references while the main thread takes them.
#include <atomic>
#include <cstddef>
#include <cstdint>

struct RefCountedString {
    char* text;
    std::atomic<int32_t> refCount;
    int32_t length;
};

// Count 1 and a copy of the text; a null text gives a record without text.
RefCountedString* RefCountedString_Create(const char* text);
// Count 1 and a copy of the first length bytes, which hold no zero byte.
RefCountedString* RefCountedString_CreateN(const char* text, size_t length);
// Count 1, taking a memory-manager text that the caller made for it.
RefCountedString* RefCountedString_Adopt(char* text, int32_t length);
inline void RefCountedString_AddRef(RefCountedString* s) { s->refCount.fetch_add(1, std::memory_order_relaxed); }
// Count minus one; at zero the text and the record are freed.
void RefCountedString_Release(RefCountedString* s);

// Zero-terminated texts in memory-manager storage, freed with MEM_FREE.
// A copy of the text; null for null.
char* String_Duplicate(const char* text);
// a followed by b; a copy of the other when one is null; null when both are. The text's
// length goes to *length when given (0 for null).
char* String_Concat(const char* a, const char* b, size_t* length = nullptr);
// The low byte of each 16-bit unit before the terminating zero; null for null.
char* WideText_ToBytes(const uint16_t* text);

// The bytes before the first zero byte, or limit when there is none within it.
size_t Text_BoundedLength(const char* bytes, size_t limit);
