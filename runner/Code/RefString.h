#pragma once
// Immutable shared text of String values. Counts are atomic so that the collector's thread may
// drop references while the main thread takes them.
#include <atomic>
#include <cstdint>

struct RefCountedString {
    char* text;
    std::atomic<int32_t> refCount;
    int32_t length;
};

// Count 1 and a copy of the text; a null text gives a record without text.
RefCountedString* RefCountedString_Create(const char* text);
// Count 1, taking a memory-manager text that the caller made for it.
RefCountedString* RefCountedString_Adopt(char* text, int32_t length);
inline void RefCountedString_AddRef(RefCountedString* s) { s->refCount.fetch_add(1, std::memory_order_relaxed); }
// Count minus one; at zero the text and the record are freed.
void RefCountedString_Release(RefCountedString* s);

// A memory-manager copy of a zero-terminated text; null for null.
char* String_Duplicate(const char* text);
