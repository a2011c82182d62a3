/*
 * Renders script values as text and manages the growable text buffers that receive it.
 * RValue_AppendText enters a recursive appender that writes through the caller's pointer and
 * capacity, and containers bring in their elements by recursion. A shared, sorted set of the
 * containers now being printed stops cycles, while shared depth and level counters tell nested
 * calls from outermost ones and decide on quoting. Scope objects keep all three balanced when an
 * error unwinds, and the state is global, so calls must not overlap between threads.
 */
#include "runner/Code/ValueText.h"

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/Base/CLocale.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Object/StructText.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"

namespace {
// Items are kept sorted by address without gaps; the binary search depends on that order.
struct VisitSet {
    const void** items;
    int count;
    int capacity;
};
VisitSet s_visits = {nullptr, 0, 0};

// Binary search: the position of the object, or where it would go.
int VisitSet_Find(const void* object, bool* found)
{
    // With addresses 10, 20 and 30, a search for 25 tries 20, then 30, and answers position 2 as
    // the place to insert. Comparing as integers gives a total order, which pointers to unrelated
    // objects do not promise.
    int lo = 0, hi = s_visits.count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        uintptr_t m = reinterpret_cast<uintptr_t>(s_visits.items[mid]);
        uintptr_t o = reinterpret_cast<uintptr_t>(object);
        if (m == o) { *found = true; return mid; }
        if (m < o) lo = mid + 1; else hi = mid;
    }
    *found = false;
    return lo;
}

// The appender's state across nested calls: depth of calls, and the level of containers whose
// strings are quoted.
int s_depth = 0;
int s_level = 0;

// text and capacity point at the caller's variables, so the caller sees each move of the block.
// length saves measuring the text again on every append.
struct Growing {
    char** text;
    int* capacity;
    size_t length;

    void Append(const char* s, size_t n)
    {
        // need counts the terminating zero. With capacity 256, 250 bytes used and 10 to add, need
        // is 261 and the block doubles to 512.
        size_t need = length + n + 1;
        if (need > static_cast<size_t>(*capacity) || !*text) {
            size_t grown = static_cast<size_t>(*capacity) * 2;
            if (grown < need + 1) grown = need + 1;
            char* block = static_cast<char*>(MEM_REALLOC(*text, grown));
            if (!block) return;
            if (!*text) block[0] = 0;
            *text = block;
            *capacity = static_cast<int>(grown);
        }
        std::memcpy(*text + length, s, n);
        length += n;
        (*text)[length] = 0;
    }
    void Append(const char* s) { Append(s, std::strlen(s)); }
};

// The destructor also runs when an error unwinds, so s_depth gets back to 0 and the next outermost
// call clears the set.
struct DepthScope {
    DepthScope() { ++s_depth; }
    ~DepthScope() { --s_depth; }
};
struct LevelScope {
    LevelScope() { ++s_level; }
    ~LevelScope() { --s_level; }
};
// Scopes must nest strictly. A lower address added inside shifts this object up by one place, and
// its removal shifts it back, so position is right again when this destructor runs.
struct VisitScope {
    explicit VisitScope(const void* o) : object(o), position(VisitSet_Add(o)) {}
    ~VisitScope() { VisitSet_Remove(position, object); }
    const void* object;
    int position;
};

void AppendNumber(Growing& out, double x)
{
    // The largest double prints 309 digits before the point with %.2f, so the buffer must stay
    // well above that.
    char buf[512];
    if (std::isnan(x)) {
        out.Append("NaN");
        return;
    }
    if (std::isinf(x)) {
        out.Append(x < 0 ? "-inf" : "inf");
        return;
    }
    // The range test must come before the cast, which is undefined outside int64. Whole numbers
    // print without decimals: 3.0 gives 3 and 3.14159 gives 3.14, while 1e19 is out of range and
    // ends in .00.
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0 && static_cast<double>(static_cast<int64_t>(x)) == x) {
        std::snprintf(buf, sizeof buf, "%" PRId64, static_cast<int64_t>(x));
    } else {
        // The decimal separator of printf follows the current locale, hence the scope.
        CLocaleScope c;
        std::snprintf(buf, sizeof buf, "%.2f", x);
    }
    out.Append(buf);
}

void AppendValue(Growing& out, RValue* v)
{
    DepthScope depth;
    char buf[64];
    switch (v->kind & KIND_MASK) {
    case KIND_NUMBER: AppendNumber(out, v->val); break;
    case KIND_STRING: {
        const char* text = RValue_StringText(v);
        if (!text) break;
        // Strings are quoted only inside a container: the text ab alone prints bare, but an array
        // of 1 and ab prints as [ 1,"ab" ].
        if (s_level > 0) out.Append("\"");
        out.Append(text, static_cast<size_t>(v->pString->length));
        if (s_level > 0) out.Append("\"");
        break;
    }
    case KIND_ARRAY: {
        RefDynamicArrayOfRValue* a = v->pArray;
        if (!a || VisitSet_Contains(a)) {
            out.Append("\"Warning: recursive array found\"");
            break;
        }
        // The array is in the set only while its elements print, so the same array twice side by
        // side prints in full both times and only a true cycle gets the warning.
        VisitScope visit(a);
        LevelScope level;
        out.Append("[ ");
        RValue element = RValue_Undefined();
        try {
            for (int32_t i = 0; i < a->length; ++i) {
                if (i > 0) out.Append(",");
                RValue_ReadElement(&element, v, nullptr, i, false, false);
                AppendValue(out, &element);
            }
        } catch (...) {
            RValue_Free(&element);
            throw;
        }
        RValue_Free(&element);
        out.Append(" ]");
        break;
    }
    case KIND_PTR:
        if (v->ptr) {
            std::snprintf(buf, sizeof buf, "%p", v->ptr);
            out.Append(buf);
        } else {
            out.Append("null");
        }
        break;
    case KIND_UNDEFINED: out.Append("undefined"); break;
    case KIND_OBJECT:
        if (!v->pObj) {
            out.Append("null");
        } else if (VisitSet_Contains(v->pObj)) {
            out.Append("\"Warning: recursive struct found\"");
        } else {
            // If the conversion re-enters RValue_AppendText, s_depth is above 0 and the set
            // survives, so a struct that reaches itself is still caught.
            VisitScope visit(v->pObj);
            LevelScope level;
            RValue text = RValue_Undefined();
            try {
                if (Object_CallToString(v->pObj, &text) && RValue_StringText(&text))
                    out.Append(text.pString->text, static_cast<size_t>(text.pString->length));
            } catch (...) {
                RValue_Free(&text);
                throw;
            }
            RValue_Free(&text);
        }
        break;
    case KIND_INT32:
        std::snprintf(buf, sizeof buf, "%d", v->v32);
        out.Append(buf);
        break;
    case KIND_INT64:
        std::snprintf(buf, sizeof buf, "%" PRId64, v->v64);
        out.Append(buf);
        break;
    case KIND_BOOL: out.Append(v->val == 0.0 ? "0" : "1"); break;
    case KIND_UNSET: VM_Error("STRING argument is unset"); break;
    default: break;
    }
}
}  // namespace

// Does not look for duplicates, so callers ask VisitSet_Contains first. The answered position is
// what VisitSet_Remove needs. Capacity runs 10, 15, 22 and so on.
int VisitSet_Add(const void* object)
{
    bool found;
    int at = VisitSet_Find(object, &found);
    if (s_visits.count == s_visits.capacity) {
        int grown = s_visits.capacity ? s_visits.capacity + s_visits.capacity / 2 : 10;
        s_visits.items = static_cast<const void**>(MEM_REALLOC(s_visits.items, static_cast<size_t>(grown) * sizeof(void*)));
        s_visits.capacity = grown;
    }
    std::memmove(s_visits.items + at + 1, s_visits.items + at, static_cast<size_t>(s_visits.count - at) * sizeof(void*));
    s_visits.items[at] = object;
    s_visits.count += 1;
    return at;
}

bool VisitSet_Contains(const void* object)
{
    bool found;
    VisitSet_Find(object, &found);
    return found;
}

void VisitSet_Remove(int position, const void* object)
{
    // A position is good only if adds and removes were paired in reverse order; a mismatch is
    // logged and nothing is removed.
    if (position < 0 || position >= s_visits.count || s_visits.items[position] != object) {
        g_ReleaseLog->Output("This should not happen\n");
        return;
    }
    std::memmove(s_visits.items + position, s_visits.items + position + 1,
                 static_cast<size_t>(s_visits.count - position - 1) * sizeof(void*));
    s_visits.count -= 1;
}

void VisitSet_Clear() { s_visits.count = 0; }
int VisitSet_Count() { return s_visits.count; }

// Only the outermost call clears the set. *text may be null on entry; the final empty append then
// allocates a block, so that even a value without text yields a terminated string.
void RValue_AppendText(char** text, int* capacity, RValue* value)
{
    if (s_depth == 0) VisitSet_Clear();
    Growing out{text, capacity, *text ? std::strlen(*text) : 0};
    AppendValue(out, value);
    if (!*text) out.Append("", 0);
}

// text must not point into the buffer, whose old block is freed before text is copied. Five
// characters into an empty buffer need 6 bytes and get 9; five more need 11 and get 16.
void TextBuffer_Append(TextBuffer* buffer, const char* text)
{
    if (!text) return;
    int64_t n = static_cast<int64_t>(std::strlen(text));
    int64_t need = buffer->length + n + 1;
    if (buffer->capacity <= need || !buffer->data) {
        int64_t grown = buffer->data ? buffer->capacity + buffer->capacity / 2 : (n + 1) + (n + 1) / 2;
        if (grown < need + need / 2) grown = need + need / 2;
        char* block = static_cast<char*>(MEM_ALLOC_NOCLEAR(static_cast<size_t>(grown)));
        if (!block) return;
        if (buffer->data) std::memcpy(block, buffer->data, static_cast<size_t>(buffer->length));
        MEM_FREE(buffer->data);
        buffer->data = block;
        buffer->capacity = static_cast<int32_t>(grown);
    }
    std::memcpy(buffer->data + buffer->length, text, static_cast<size_t>(n) + 1);
    buffer->length += static_cast<int32_t>(n);
}

void TextBuffer_AppendValue(TextBuffer* buffer, RValue* value)
{
    // Undefined is refused only as the value itself; inside an array it prints as a word.
    if (RValue_GetKind(value) == KIND_UNDEFINED) {
        VM_Error("unable to add undefined to a string");
        return;
    }
    int capacity = 256;
    char* text = static_cast<char*>(MEM_ALLOC_NOCLEAR(static_cast<size_t>(capacity)));
    // RValue_AppendText measures the existing text, so the fresh block must start as an empty
    // string.
    text[0] = 0;
    try {
        RValue_AppendText(&text, &capacity, value);
    } catch (...) {
        MEM_FREE(text);
        throw;
    }
    TextBuffer_Append(buffer, text);
    MEM_FREE(text);
}

void TextBuffer_Free(TextBuffer* buffer)
{
    MEM_FREE(buffer->data);
    buffer->data = nullptr;
    buffer->capacity = 0;
    buffer->length = 0;
}

// Reserves room without changing the length. With 10 of 16 bytes used and 20 needed, half again on
// the capacity gives 24, short of 30, so the size becomes 45. A negative or oversized request
// changes nothing.
void TextBuffer_Grow(TextBuffer* buffer, int32_t needed)
{
    if (needed < 0) return;
    const int64_t need = int64_t(buffer->length) + needed;
    int64_t grown = buffer->data ? buffer->capacity + buffer->capacity / 2 : int64_t(needed) + needed / 2;
    if (grown < need + need / 2) grown = need + need / 2;
    if (grown > INT32_MAX) return;
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(grown)));
    if (!block) return;
    if (buffer->data) std::memcpy(block, buffer->data, static_cast<size_t>(buffer->length));
    std::free(buffer->data);
    buffer->data = block;
    buffer->capacity = static_cast<int32_t>(grown);
}

void RValue_ToNewText(RValue* value, int capacity, char** out)
{
    // At least one byte is needed for the zero written below.
    if (capacity < 1) capacity = 1;
    char* text = static_cast<char*>(MEM_ALLOC_NOCLEAR(size_t(capacity)));
    text[0] = 0;
    RValue_AppendText(&text, &capacity, value);
    // The block is cut to the exact text, 3 bytes for "12"; if shrinking fails, the larger block
    // is handed out instead. The caller owns the result.
    const size_t used = std::strlen(text) + 1;
    if (used < size_t(capacity))
        if (char* shrunk = static_cast<char*>(MEM_REALLOC(text, used))) text = shrunk;
    *out = text;
}
