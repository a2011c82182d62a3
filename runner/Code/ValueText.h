#pragma once
// The text of a value as printing and string building see it, the guard against printing a
// cycle, and the runtime's growable text buffer.
#include <cstdint>

#include "runner/Code/RValue.h"

// Appends the value's text to a zero-terminated memory-manager text of the given capacity,
// growing it as needed (*text may start null with capacity 0).
void RValue_AppendText(char** text, int* capacity, RValue* value);
// The value's text in a new memory-manager block that starts at capacity bytes, grows as the
// text needs and ends shrunk to fit; the caller frees it with MEM_FREE.
void RValue_ToNewText(RValue* value, int capacity, char** out);

// Sorted set of the objects being printed.
int VisitSet_Add(const void* object);
bool VisitSet_Contains(const void* object);
void VisitSet_Remove(int position, const void* object);
void VisitSet_Clear();
int VisitSet_Count();

struct TextBuffer {
    char* data;
    int32_t capacity;
    int32_t length;
};
void TextBuffer_Append(TextBuffer* buffer, const char* text);
// Undefined raises "unable to add undefined to a string" and appends nothing.
void TextBuffer_AppendValue(TextBuffer* buffer, RValue* value);
void TextBuffer_Free(TextBuffer* buffer);
// Room for needed more bytes after the length, for writers that fill the buffer themselves:
// the capacity grows by half, or to 1.5 times length + needed when that is more. Such a buffer
// keeps its text on the C heap: it is freed with free(), never passed to the routines above.
// A negative need, a size past the 32-bit capacity or no memory leaves the buffer as it was.
void TextBuffer_Grow(TextBuffer* buffer, int32_t needed);
