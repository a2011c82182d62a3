/*
 * Turns the six containers into hexadecimal text and back. A writer puts a version, counts and one
 * tagged record per value into an OutStream, whose ToHex makes the text. A reader decodes that
 * into an InStream, lets ModeFor pick the record layout from the version, has CheckRecords walk
 * the records without building anything, and then clears or resizes the container and reads them
 * again for real. That order keeps a refused text from disturbing the container. The older map
 * text goes through ReadLegacyMap instead, with no such check.
 */
#include "runner/Support/DS_TextForm.h"

#include <cstring>
#include <string>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Priority.h"
#include "runner/Support/DS_Queue.h"
#include "runner/Support/DS_Stack.h"

namespace {

// ---- writing ----

struct OutStream {
    std::vector<uint8_t> bytes;
    void Bytes(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void I32(int32_t v) { Bytes(&v, 4); }
    void I64(int64_t v) { Bytes(&v, 8); }
    void F64(double v) { Bytes(&v, 8); }
    void Str(const char* text)
    {
        // A null text is written as length 0 and so reads back as an empty one. No terminator is
        // stored.
        int32_t n = text ? static_cast<int32_t>(strlen(text)) : 0;
        I32(n);
        if (n) Bytes(text, static_cast<size_t>(n));
    }
    char* ToHex() const
    {
        static const char kDigits[] = "0123456789ABCDEF";
        char* out = static_cast<char*>(MEM_ALLOC_NOCLEAR(bytes.size() * 2 + 1));
        char* p = out;
        for (uint8_t b : bytes) {
            *p++ = kDigits[b >> 4];
            *p++ = kDigits[b & 15];
        }
        *p = '\0';
        return out;
    }
};

// A record is the kind in 32 bits and a payload that depends on it. ReadValue in kModeX03 must
// consume exactly what is written here, or later records would be read from the wrong position.
void WriteValue(OutStream& s, const RValue* v)
{
    uint32_t kind = RValue_GetKind(v);
    s.I32(static_cast<int32_t>(kind));
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        s.F64(v->val);
        break;
    case KIND_STRING:
        s.Str(RValue_StringText(v));
        break;
    case KIND_ARRAY: {
        RefDynamicArrayOfRValue* a = v->pArray;
        int32_t n = a ? a->length : 0;
        s.I32(n);
        for (int32_t i = 0; i < n; ++i) WriteValue(s, &a->items[i]);
        break;
    }
    case KIND_PTR:
        s.I64(static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr)));
        break;
    case KIND_UNDEFINED:
        break;
    case KIND_INT32:
        s.I32(v->v32);
        break;
    case KIND_INT64:
        s.I64(v->v64);
        break;
    default:
        // The kind alone has been written by now. ReadValue's default case takes no payload
        // either, so the record reads as undefined and those after it stay aligned.
        g_ReleaseLog->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int>(v->kind));
        break;
    }
}

// ---- reading ----

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

struct InStream {
    std::vector<uint8_t> bytes;
    size_t pos = 0;

    explicit InStream(const char* text)
    {
        if (!text) return;
        // Decoding stops at the first pair that is not two hex digits, and a lone last digit is
        // dropped: 2F0 gives the single byte 2F.
        for (const char* p = text; p[0] && p[1]; p += 2) {
            int hi = HexDigit(p[0]), lo = HexDigit(p[1]);
            if (hi < 0 || lo < 0) break;
            bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
        }
    }
    size_t Left() const { return pos < bytes.size() ? bytes.size() - pos : 0; }
    // A field only partly present reads as 0 and consumes what is left.
    void Field(void* out, size_t n)
    {
        // With 3 bytes left, an I32 gives 0 and moves pos to the end, so the fields after it read
        // as 0 too.
        if (Left() >= n) {
            memcpy(out, &bytes[pos], n);
            pos += n;
        } else {
            memset(out, 0, n);
            pos = bytes.size();
        }
    }
    int32_t I32() { int32_t v; Field(&v, 4); return v; }
    int64_t I64() { int64_t v; Field(&v, 8); return v; }
    double F64() { double v; Field(&v, 8); return v; }
    // Length and position of the text; a length past the end takes what remains.
    void Str(size_t* start, size_t* len)
    {
        int32_t n = I32();
        size_t want = n > 0 ? static_cast<size_t>(n) : 0;
        if (want > Left()) want = Left();
        *start = pos;
        *len = want;
        pos += want;
    }
    // Whether count records of at least 4 text characters each fit in the text that remains.
    bool Fits(int64_t count) const
    {
        // The largest count accepted is half the bytes left: 40 bytes allow 20. This ties
        // allocations and loops to the size of the text, so a huge count in a short text is
        // refused before an array is made for it.
        return count >= 0 && count <= static_cast<int64_t>(Left() / 2);
    }
};

// The last digit of the version, 1 to 3, picks the layout; kModeLegacy comes from the reader's
// legacy argument instead.
enum ReadMode { kModeX03 = 0, kModeLegacy = 1, kModeX01 = 2, kModeX02 = 3 };

RValue MakeString(const InStream& s, size_t start, size_t len)
{
    std::string text(reinterpret_cast<const char*>(s.bytes.data()) + start, len);
    RValue v;
    RValue_InitString(&v, text.c_str());
    return v;
}

RValue NewArray(int32_t n)
{
    RValue v = RValue_Undefined();
    v.pArray = Array_Create();
    v.kind = KIND_ARRAY;
    Array_Grow(v.pArray, n);
    return v;
}

bool ReadValue(InStream& s, int mode, RValue* out, int depth);

// n element records into a new array (or just checked when out is null).
bool ReadElements(InStream& s, int mode, int32_t n, RValue* out, int depth)
{
    // Refusing here leaves out untouched, so callers pass in a value that can already be freed.
    // The depth limit bounds the recursion through ReadValue.
    if (!s.Fits(n) || depth > kDsTextMaxDepth) return false;
    if (!out) {
        for (int32_t i = 0; i < n; ++i)
            if (!ReadValue(s, mode, nullptr, depth + 1)) return false;
        return true;
    }
    *out = NewArray(n);
    // The pop after the loop must match this push, which is why a failing element ends the loop
    // through ok instead of returning.
    GC_PushWriteTarget(out->pArray);
    bool ok = true;
    for (int32_t i = 0; i < n && ok; ++i) {
        RValue e = RValue_Real(0);
        ok = ReadValue(s, mode, &e, depth + 1);
        RValue_CopyConstruct(&out->pArray->items[i], &e);
        RValue_Free(&e);
    }
    GC_PopWriteTarget();
    return ok;
}

// n rows, each a length and that many records, as an array of row arrays.
bool ReadRows(InStream& s, int mode, int32_t n, RValue* out, int depth)
{
    if (!s.Fits(n) || depth > kDsTextMaxDepth) return false;
    if (out) *out = NewArray(n);
    if (out) GC_PushWriteTarget(out->pArray);
    bool ok = true;
    for (int32_t i = 0; i < n && ok; ++i) {
        int32_t len = s.I32();
        if (!out) {
            // A row sits one level down and its elements one more, so an array in this form uses
            // up two levels of the depth limit.
            ok = ReadElements(s, mode, len, nullptr, depth + 1);
            continue;
        }
        RValue row = RValue_Undefined();
        ok = ReadElements(s, mode, len, &row, depth + 1);
        if (ok) RValue_CopyConstruct(&out->pArray->items[i], &row);
        RValue_Free(&row);
    }
    if (out) GC_PopWriteTarget();
    return ok;
}

// With out null the record is only checked; false for counts or nesting the text cannot hold.
bool ReadValue(InStream& s, int mode, RValue* out, int depth)
{
    int32_t kind = s.I32();
    // The kind and the double are read just to move past them; the text that follows is the value.
    if (mode == kModeLegacy) {
        s.F64();
        size_t start, len;
        s.Str(&start, &len);
        if (out) *out = MakeString(s, start, len);
        return true;
    }
    // This test must come before the switch, whose KIND_BOOL case would take 8 bytes that this
    // layout does not have.
    if (mode == kModeX01 && kind == KIND_BOOL) {
        // No payload in this version.
        if (out) *out = RValue_Bool(false);
        return true;
    }
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        double d = s.F64();
        if (out) {
            *out = RValue_Real(d);
            // RValue_Real makes a number, so the kind is put back to keep a bool a bool.
            out->kind = static_cast<uint32_t>(kind);
        }
        return true;
    }
    case KIND_STRING: {
        size_t start, len;
        s.Str(&start, &len);
        if (out) *out = MakeString(s, start, len);
        return true;
    }
    case KIND_ARRAY: {
        int32_t n = s.I32();
        if (mode == kModeX03) return ReadElements(s, mode, n, out, depth);
        // Here a row count comes first, and a single row is taken as a flat array: count 1, length
        // 3 and three records give an array of three elements, while count 2 gives two row arrays.
        // In kModeX01 even a single row stays an array inside an array.
        if (mode == kModeX02 && n == 1) return ReadElements(s, mode, s.I32(), out, depth);
        return ReadRows(s, mode, n, out, depth);
    }
    default:
        break;
    }
    if (mode == kModeX01) {
        // Every other kind has no payload in this version. Kinds whose empty payload would
        // name nothing (pointers, structs, accessors) or that the writer cannot keep read as
        // undefined.
        if (out) {
            *out = RValue_Undefined();
            if (kind == KIND_INT32 || kind == KIND_INT64) out->kind = static_cast<uint32_t>(kind);
        }
        return true;
    }
    switch (kind) {
    case KIND_PTR: {
        int64_t p = s.I64();
        if (out) *out = RValue_Ptr(reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(p))));
        return true;
    }
    case KIND_UNDEFINED:
        if (out) *out = RValue_Undefined();
        return true;
    case KIND_INT32: {
        int32_t n = s.I32();
        if (out) *out = RValue_Int32(n);
        return true;
    }
    case KIND_INT64: {
        int64_t n = s.I64();
        if (out) *out = RValue_Int64(n);
        return true;
    }
    default:
        // The checking pass has no out, so an unsupported record is logged once, when it is really
        // read.
        if (out) {
            g_ReleaseLog->Output("Attempting to ReadValue for unsupported type %d\n", kind);
            *out = RValue_Undefined();
        }
        return true;
    }
}

// Each container has three versions above its base, such as 301 to 303 for lists, so DS_ListRead
// does not know a map's 403. The version must be known even when legacy overrides the layout.
int ModeFor(int32_t version, int32_t base, bool legacy, bool* known)
{
    *known = version == base + 1 || version == base + 2 || version == base + 3;
    if (legacy) return kModeLegacy;
    if (version == base + 1) return kModeX01;
    if (version == base + 2) return kModeX02;
    return kModeX03;
}

// n records checked from the current position; the stream is put back afterwards.
bool CheckRecords(InStream& s, int mode, int64_t n)
{
    if (!s.Fits(n)) return false;
    size_t at = s.pos;
    bool ok = true;
    for (int64_t i = 0; i < n && ok; ++i) ok = ReadValue(s, mode, nullptr, 0);
    // Putting pos back lets the caller read the same records again, this time into values. That
    // pass sees the same bytes in the same mode and depth, which is why ReadInto does not look at
    // ReadValue's answer.
    s.pos = at;
    return ok;
}

// One record read and stored into the empty slot with the proxy made when the value needs it.
void ReadInto(InStream& s, int mode, RValue* slot, DS_GCProxy** proxy, int32_t dsKind, void* container)
{
    RValue v = RValue_Real(0);
    ReadValue(s, mode, &v, 0);
    // The proxy has to be made before the copy, because DS_CopyInto is handed it.
    if (DS_NeedsProxy(&v)) DS_MakeProxy(proxy, dsKind, container);
    DS_CopyInto(*proxy, slot, &v);
    RValue_Free(&v);
}

// ---- the older map text ----

bool IsFieldEnd(char c) { return c == '\0' || c == ',' || c == ':'; }

// Up to 16 digits, most significant byte first; further digits are skipped.
double LegacyNumber(const char*& p)
{
    uint64_t bits = 0;
    int digits = 0;
    for (; !IsFieldEnd(*p); ++p) {
        int d = HexDigit(*p);
        if (digits < 16) {
            // The first digit lands in the top 4 bits. 3FF0000000000000 gives 1.0, and a lone 4
            // gives 2.0 because the missing digits stay 0. A character that is no hex digit counts
            // as 0.
            bits |= static_cast<uint64_t>(d < 0 ? 0 : d) << (60 - 4 * digits);
            ++digits;
        }
    }
    double x;
    memcpy(&x, &bits, 8);
    return x;
}

RValue LegacyString(const char*& p)
{
    std::string text;
    while (!IsFieldEnd(p[0])) {
        // A last digit without a partner is dropped, so 414 gives A. The test also keeps p from
        // stepping over the separator or the terminator.
        if (IsFieldEnd(p[1])) {
            ++p;
            break;
        }
        int hi = HexDigit(p[0]), lo = HexDigit(p[1]);
        text.push_back(static_cast<char>((hi < 0 ? 0 : hi) << 4 | (lo < 0 ? 0 : lo)));
        p += 2;
    }
    RValue v;
    RValue_InitString(&v, text.c_str());
    return v;
}

RValue LegacyField(const char*& p, bool isString)
{
    if (isString) return LegacyString(p);
    return RValue_Real(LegacyNumber(p));
}

// In the record 3:6162:63, bit 1 of the flag makes the key text and bit 2 the value text, so it
// adds ab with c. A clear bit means a number in the form LegacyNumber reads.
void ReadLegacyMap(CDS_Map* map, const char* text)
{
    map->Clear();
    const char* p = text;
    while (*p) {
        int flag = *p >= '0' && *p <= '3' ? *p - '0' : 0;
        // The flag character is passed whatever it is, so each round moves on and the loop ends
        // even on malformed text.
        ++p;
        if (*p == ':') ++p;
        RValue key = LegacyField(p, (flag & 1) != 0);
        if (*p == ':') ++p;
        RValue value = LegacyField(p, (flag & 2) != 0);
        map->Add(&key, &value);
        RValue_Free(&key);
        RValue_Free(&value);
        // Whatever is left of a malformed record up to the next separator.
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
    }
}

}  // namespace

char* DS_ListWrite(const CDS_List* list)
{
    OutStream s;
    // The base 300 that DS_ListRead uses plus 3, the layout WriteValue produces. On a
    // little-endian machine an empty list gives 2F01000000000000.
    s.I32(303);
    s.I32(list->count);
    for (int32_t i = 0; i < list->count; ++i) WriteValue(s, &list->items[i]);
    return s.ToHex();
}

char* DS_MapWrite(const CDS_Map* map)
{
    OutStream s;
    s.I32(403);
    s.I32(map->count);
    for (CDS_MapNode* n = map->FirstNode(); n; n = map->NextNode(n)) {
        WriteValue(s, &n->entry.key);
        WriteValue(s, &n->entry.value);
    }
    return s.ToHex();
}

char* DS_GridWrite(const CDS_Grid* grid)
{
    OutStream s;
    s.I32(603);
    s.I32(grid->width);
    s.I32(grid->height);
    // Records go column by column although cells lie row by row. In a grid 3 wide and 2 high, x 1
    // and y 1 is cell 4 but record 3, counting from 0. DS_GridRead loops in the same order.
    if (grid->cells)
        for (int32_t x = 0; x < grid->width; ++x)
            for (int32_t y = 0; y < grid->height; ++y) WriteValue(s, &grid->cells[x + static_cast<int64_t>(y) * grid->width]);
    return s.ToHex();
}

char* DS_StackWrite(const CDS_Stack* stack)
{
    OutStream s;
    s.I32(103);
    s.I32(stack->count);
    for (int32_t i = 0; i < stack->count; ++i) WriteValue(s, &stack->items[i]);
    return s.ToHex();
}

char* DS_QueueWrite(const CDS_Queue* queue)
{
    OutStream s;
    s.I32(203);
    // The tail comes before the head, and DS_QueueRead depends on that. A record is written for
    // each slot of the capacity: head 2, tail 4 and capacity 8 give two live records and six
    // zeros.
    s.I32(queue->tail);
    s.I32(queue->head);
    s.I32(queue->capacity);
    // Slots outside head .. tail hold nothing; they are written as the number 0.
    RValue zero = RValue_Real(0);
    for (int32_t i = 0; i < queue->capacity; ++i)
        WriteValue(s, i >= queue->head && i < queue->tail ? &queue->items[i] : &zero);
    return s.ToHex();
}

char* DS_PriorityWrite(const CDS_Priority* priority)
{
    OutStream s;
    s.I32(503);
    s.I32(priority->count);
    for (int32_t i = 0; i < priority->count; ++i) WriteValue(s, &priority->priorities[i]);
    for (int32_t i = 0; i < priority->count; ++i) WriteValue(s, &priority->values[i]);
    return s.ToHex();
}

bool DS_ListRead(CDS_List* list, const char* text, bool legacy)
{
    InStream s(text);
    bool known;
    int mode = ModeFor(s.I32(), 300, legacy, &known);
    if (!known) return false;
    int32_t count = s.I32();
    if (!CheckRecords(s, mode, count)) return false;
    // The reader does not refuse past this point, so the old contents can go. ReadInto needs empty
    // slots, so they go before the new values arrive.
    list->Clear();
    list->items = DS_ResizeValues(list->items, count);
    list->capacity = count;
    list->count = count;
    for (int32_t i = 0; i < count; ++i) ReadInto(s, mode, &list->items[i], &list->proxy, DS_KIND_LIST, list);
    return true;
}

bool DS_MapRead(CDS_Map* map, const char* text, bool legacy)
{
    // A colon cannot occur in hexadecimal text, so one in second place marks the older form.
    if (text && text[0] && text[1] == ':') {
        ReadLegacyMap(map, text);
        return true;
    }
    InStream s(text);
    bool known;
    int mode = ModeFor(s.I32(), 400, legacy, &known);
    if (!known) return false;
    int32_t count = s.I32();
    // A pair is two records. Widening before doubling keeps a large count from overflowing.
    if (!CheckRecords(s, mode, static_cast<int64_t>(count) * 2)) return false;
    map->Clear();
    for (int32_t i = 0; i < count; ++i) {
        RValue key = RValue_Real(0), value = RValue_Real(0);
        ReadValue(s, mode, &key, 0);
        ReadValue(s, mode, &value, 0);
        map->Add(&key, &value);
        RValue_Free(&key);
        RValue_Free(&value);
    }
    return true;
}

bool DS_GridRead(CDS_Grid* grid, const char* text, bool legacy)
{
    InStream s(text);
    bool known;
    int mode = ModeFor(s.I32(), 600, legacy, &known);
    if (!known) return false;
    int32_t w = s.I32();
    int32_t h = s.I32();
    // A zero or negative side means no records are expected. Widening before the multiplication
    // keeps 65536 by 65536 from wrapping to 0.
    int64_t cells = w > 0 && h > 0 ? static_cast<int64_t>(w) * h : 0;
    if (!CheckRecords(s, mode, cells)) return false;
    grid->SetSize(w, h);
    if (!grid->cells) return true;
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y) {
            RValue v = RValue_Real(0);
            ReadValue(s, mode, &v, 0);
            RValue* cell = &grid->cells[x + static_cast<int64_t>(y) * w];
            if (DS_NeedsProxy(&v)) DS_MakeProxy(&grid->proxy, DS_KIND_GRID, grid);
            DS_Store(grid->proxy, cell, &v);
            RValue_Free(&v);
        }
    return true;
}

bool DS_StackRead(CDS_Stack* stack, const char* text, bool legacy)
{
    InStream s(text);
    bool known;
    int mode = ModeFor(s.I32(), 100, legacy, &known);
    if (!known) return false;
    int32_t count = s.I32();
    if (!CheckRecords(s, mode, count)) return false;
    stack->Clear();
    stack->items = DS_ResizeValues(stack->items, count);
    stack->capacity = count;
    stack->count = count;
    for (int32_t i = 0; i < count; ++i) ReadInto(s, mode, &stack->items[i], &stack->proxy, DS_KIND_STACK, stack);
    return true;
}

bool DS_QueueRead(CDS_Queue* queue, const char* text, bool legacy)
{
    InStream s(text);
    bool known;
    int mode = ModeFor(s.I32(), 200, legacy, &known);
    if (!known) return false;
    int32_t tail = s.I32();
    int32_t head = s.I32();
    int32_t capacity = s.I32();
    // The live range must lie inside the slots. Testing this before Clear leaves the queue as it
    // was when the text is refused.
    if (head < 0 || head > tail || tail > capacity) return false;
    if (!CheckRecords(s, mode, capacity)) return false;
    queue->Clear();
    queue->items = DS_ResizeValues(queue->items, capacity);
    queue->capacity = capacity;
    queue->head = head;
    queue->tail = tail;
    for (int32_t i = 0; i < capacity; ++i) {
        if (i >= head && i < tail) {
            ReadInto(s, mode, &queue->items[i], &queue->proxy, DS_KIND_QUEUE, queue);
        } else {
            // Slots outside the live range must hold nothing to release.
            RValue v = RValue_Real(0);
            // The record is read although its value is dropped, because the next slot's record
            // starts after it.
            ReadValue(s, mode, &v, 0);
            RValue_Free(&v);
            queue->items[i] = RValue_Real(0);
        }
    }
    return true;
}

bool DS_PriorityRead(CDS_Priority* priority, const char* text, bool legacy)
{
    InStream s(text);
    bool known;
    int mode = ModeFor(s.I32(), 500, legacy, &known);
    if (!known) return false;
    int32_t count = s.I32();
    if (!CheckRecords(s, mode, static_cast<int64_t>(count) * 2)) return false;
    priority->Clear();
    priority->priorities = DS_ResizeValues(priority->priorities, count);
    priority->values = DS_ResizeValues(priority->values, count);
    priority->priorityCapacity = count;
    priority->valueCapacity = count;
    priority->count = count;
    // All priorities come before all values, as DS_PriorityWrite lays them out; the shared index
    // ties a value to its priority. Both arrays use one proxy.
    for (int32_t i = 0; i < count; ++i)
        ReadInto(s, mode, &priority->priorities[i], &priority->proxy, DS_KIND_PRIORITY, priority);
    for (int32_t i = 0; i < count; ++i)
        ReadInto(s, mode, &priority->values[i], &priority->proxy, DS_KIND_PRIORITY, priority);
    return true;
}
