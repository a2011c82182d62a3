#include "runner/Code/RefString.h"

#include <cstring>
#include <new>

#include "runner/Code/RValue.h"
#include "runner/Platform/MemoryManager.h"

RefCountedString* RefCountedString_Adopt(char* text, int32_t length)
{
    void* block = MEM_ALLOC_NOCLEAR(sizeof(RefCountedString));
    RefCountedString* s = static_cast<RefCountedString*>(block);
    s->text = text;
    new (&s->refCount) std::atomic<int32_t>(1);
    s->length = text ? length : 0;
    return s;
}

RefCountedString* RefCountedString_Create(const char* text)
{
    if (!text) return RefCountedString_Adopt(nullptr, 0);
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(MemoryManager::Alloc(n + 1, "string copy", 0, false));
    std::memcpy(copy, text, n + 1);
    return RefCountedString_Adopt(copy, static_cast<int32_t>(n));
}

void RefCountedString_Release(RefCountedString* s)
{
    if (s->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    MEM_FREE(s->text);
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

void RValue_InitString(RValue* v, const char* text)
{
    v->v64 = 0;
    v->pString = RefCountedString_Create(text);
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
