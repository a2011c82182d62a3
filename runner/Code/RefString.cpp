/*
 * Builds, shares and frees the counted text records behind String values, and makes plain
 * zero-terminated copies. A record's text either sits right behind it in the same block or is a
 * separate adopted block. Release tells the two apart by address alone, so a record's text pointer
 * must not change after creation. The setters that replace a value take their new reference before
 * they free the old contents.
 */
#include "runner/Code/RefString.h"

#include <cstring>
#include <new>

#include "runner/Code/RValue.h"
#include "runner/Platform/MemoryManager.h"

namespace {
// A record made with its text holds it right behind itself, one block for both.
char* InlineText(RefCountedString* s) { return reinterpret_cast<char*>(s + 1); }
}  // namespace

RefCountedString* RefCountedString_Adopt(char* text, int32_t length)
{
    // The block is raw memory, so the atomic count has to be constructed in place before anyone
    // may touch it.
    void* block = MEM_ALLOC_NOCLEAR(sizeof(RefCountedString));
    RefCountedString* s = static_cast<RefCountedString*>(block);
    s->text = text;
    new (&s->refCount) std::atomic<int32_t>(1);
    // A null text forces the length to 0, whatever length was passed.
    s->length = text ? length : 0;
    return s;
}

RefCountedString* RefCountedString_Create(const char* text)
{
    if (!text) return RefCountedString_Adopt(nullptr, 0);
    return RefCountedString_CreateN(text, std::strlen(text));
}

RefCountedString* RefCountedString_CreateN(const char* text, size_t length)
{
    // One block holds record, text and terminator: a text of 3 bytes takes the record's size plus
    // 4.
    void* block = MemoryManager::Alloc(sizeof(RefCountedString) + length + 1, "string", 0, false);
    RefCountedString* s = static_cast<RefCountedString*>(block);
    s->text = InlineText(s);
    if (length) std::memcpy(s->text, text, length);  // an empty text may come as a null pointer
    s->text[length] = 0;
    new (&s->refCount) std::atomic<int32_t>(1);
    s->length = static_cast<int32_t>(length);
    return s;
}

void RefCountedString_Release(RefCountedString* s)
{
    // fetch_sub answers the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier releases visible before the memory
    // goes.
    if (s->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Inline text goes with the record's own block; freeing it separately would hand the manager
    // an inner pointer.
    if (s->text != InlineText(s)) MEM_FREE(s->text);
    s->refCount.~atomic();
    MEM_FREE(s);
}

char* String_Duplicate(const char* text)
{
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(MEM_ALLOC_NOCLEAR(n + 1));
    std::memcpy(copy, text, n + 1);
    return copy;
}

char* String_Concat(const char* a, const char* b, size_t* length)
{
    size_t ignored;
    if (!length) length = &ignored;
    *length = 0;
    if (!a || !b) {
        char* copy = String_Duplicate(a ? a : b);
        if (copy) *length = std::strlen(copy);
        return copy;
    }
    const size_t la = std::strlen(a), lb = std::strlen(b);
    char* text = static_cast<char*>(MEM_ALLOC_NOCLEAR(la + lb + 1));
    if (!text) return nullptr;
    std::memcpy(text, a, la);
    // Copying lb + 1 bytes brings b's terminator along: "ab" and "cde" fill 6 bytes.
    std::memcpy(text + la, b, lb + 1);
    *length = la + lb;
    return text;
}

char* WideText_ToBytes(const uint16_t* text)
{
    if (!text) return nullptr;
    size_t n = 0;
    while (text[n]) ++n;
    char* bytes = static_cast<char*>(MEM_ALLOC_NOCLEAR(n + 1));
    if (!bytes) return nullptr;
    // A unit above 0xFF loses its high byte: 0x0141 becomes 0x41, the letter A.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(text[i] & 0xFF);
    bytes[n] = 0;
    return bytes;
}

size_t Text_BoundedLength(const char* bytes, size_t limit) { return strnlen(bytes, limit); }

// Overwrites the value without releasing it, so it must not own anything yet; RValue_SetString is
// for values in use.
void RValue_InitString(RValue* v, const char* text)
{
    v->v64 = 0;
    v->pString = RefCountedString_Create(text);
    v->flags = 0;
    v->kind = KIND_STRING;
}

void RValue_SetFromStringRecord(RValue* v, RefCountedString* record)
{
    if (!record) {
        RValue_SetString(v, "");
        return;
    }
    // Taken before the release: the value may hold the last other reference to the record.
    RefCountedString_AddRef(record);
    RValue_Free(v);
    v->v64 = 0;
    v->pString = record;
    v->flags = 0;
    v->kind = KIND_STRING;
}

void RValue_SetString(RValue* v, const char* text)
{
    // Made before the release: the text may live in the value's own string.
    RefCountedString* s = RefCountedString_Create(text);
    RValue_Free(v);
    v->v64 = 0;
    v->pString = s;
    v->flags = 0;
    v->kind = KIND_STRING;
}
