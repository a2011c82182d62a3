#pragma once
// The text of a value as printing and string building see it, the guard against printing a
// cycle, and the runtime's growable text buffer.
#include <cstdint>

#include "runner/Code/RValue.h"

// Appends the value's text to a zero-terminated memory-manager text of the given capacity,
// growing it as needed (*text may start null with capacity 0).
void RValue_AppendText(char** text, int* capacity, RValue* value);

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
