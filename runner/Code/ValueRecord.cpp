/*
 * Turns a script value into a flat byte record and back. Writing recurses through arrays, with the
 * arrays on the current path as a guard against cycles and excess depth, and appends to a growing
 * buffer. Reading mirrors that order field by field; each read checks the bytes left, and a
 * failure anywhere unwinds the whole record. Both directions must agree on the payload of each
 * kind, so a change to one needs the same change in the other.
 */
#include "runner/Code/ValueRecord.h"

#include <cstring>

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Platform/MemoryManager.h"

ValueRecordWriter::~ValueRecordWriter() { MEM_FREE(m_data); }

// Capacity doubles from 64 until the bytes fit: with 60 bytes used, adding 100 needs 160, so 64
// grows through 128 to 256. The block may move, so a pointer from Data() holds only until the next
// write.
void ValueRecordWriter::Put(const void* bytes, size_t n)
{
    if (m_size + n > m_capacity) {
        size_t grown = m_capacity ? m_capacity * 2 : 64;
        while (grown < m_size + n) grown *= 2;
        void* block = MEM_REALLOC(m_data, grown);
        if (!block) return;
        m_data = static_cast<uint8_t*>(block);
        m_capacity = grown;
    }
    std::memcpy(m_data + m_size, bytes, n);
    m_size += n;
}

// The engine runs on little-endian machines only; the bytes are stored as they lie.
void ValueRecordWriter::WriteU32(uint32_t v) { Put(&v, sizeof v); }
void ValueRecordWriter::WriteU64(uint64_t v) { Put(&v, sizeof v); }
void ValueRecordWriter::WriteF32(float v) { Put(&v, sizeof v); }
void ValueRecordWriter::WriteF64(double v) { Put(&v, sizeof v); }
void ValueRecordWriter::WriteString(const char* text)
{
    if (!text) text = "";
    Put(text, std::strlen(text) + 1);
}

// All or nothing: a short read changes neither out nor m_pos, which therefore never passes m_size,
// and Remaining() cannot wrap.
bool ValueRecordReader::Take(void* out, size_t n)
{
    if (Remaining() < n) return false;
    std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
    return true;
}
bool ValueRecordReader::ReadU32(uint32_t* v) { return Take(v, sizeof *v); }
bool ValueRecordReader::ReadS32(int32_t* v) { return Take(v, sizeof *v); }
bool ValueRecordReader::ReadU64(uint64_t* v) { return Take(v, sizeof *v); }
bool ValueRecordReader::ReadF32(float* v) { return Take(v, sizeof *v); }
bool ValueRecordReader::ReadF64(double* v) { return Take(v, sizeof *v); }
bool ValueRecordReader::ReadString(const char** text)
{
    // The search stops at the last byte held. For "abc" at position 8 the zero lies at 11 and
    // m_pos becomes 12. The text points into the reader's bytes and lives only as long as they do.
    const void* zero = std::memchr(m_data + m_pos, 0, Remaining());
    if (!zero) return false;
    *text = reinterpret_cast<const char*>(m_data + m_pos);
    m_pos = static_cast<size_t>(static_cast<const uint8_t*>(zero) - m_data) + 1;
    return true;
}

namespace {
// The smallest record is a kind word alone.
constexpr size_t kMinRecordBytes = 4;

// Arrays on the path being written, to cut cycles.
struct WritePath {
    // Only the first depth entries are set. An array leaves the path once written, so one that is
    // reached twice side by side is written twice and reads back as two arrays.
    const RefDynamicArrayOfRValue* arrays[VALUE_RECORD_MAX_DEPTH];
    int depth;

    bool Holds(const RefDynamicArrayOfRValue* a) const
    {
        for (int i = 0; i < depth; ++i)
            if (arrays[i] == a) return true;
        return false;
    }
};

void Write(const RValue* v, ValueRecordWriter* out, WritePath& path)
{
    uint32_t kind = RValue_GetKind(v);
    if (kind == KIND_ARRAY && v->pArray && (path.depth >= VALUE_RECORD_MAX_DEPTH || path.Holds(v->pArray))) {
        // A cycle or a nesting too deep to read back is saved as undefined.
        out->WriteU32(KIND_UNDEFINED);
        return;
    }
    // The whole kind word is stored, and Read masks it only to choose the payload. An array of
    // Number 1 and the text "ab" takes 27 bytes: 8 for kind and count, 12 for the number, 7 for
    // the text.
    out->WriteU32(v->kind);
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL: out->WriteF64(v->val); break;
    case KIND_STRING: out->WriteString(RValue_GetStringOrEmpty(v)); break;
    case KIND_ARRAY: {
        const RefDynamicArrayOfRValue* a = v->pArray;
        int32_t n = a ? a->length : 0;
        out->WriteS32(n);
        if (!a) break;
        path.arrays[path.depth++] = a;
        for (int32_t i = 0; i < n; ++i) Write(&a->items[i], out, path);
        path.depth -= 1;
        break;
    }
    case KIND_PTR: out->WriteU64(static_cast<uint64_t>(reinterpret_cast<intptr_t>(v->ptr))); break;
    case KIND_INT32: out->WriteS32(v->v32); break;
    case KIND_INT64: out->WriteU64(static_cast<uint64_t>(v->v64)); break;
    default: break;
    }
}

// Deletes an array that a failed read made, with the arrays made inside it; nothing else can
// refer to them yet.
void DiscardFresh(RefDynamicArrayOfRValue* a)
{
    // Nested arrays are deleted first and their elements set to undefined, so that no element
    // still points to a deleted array when its owner goes.
    for (int32_t i = 0; i < a->length; ++i) {
        RValue* e = &a->items[i];
        if (RValue_GetKind(e) == KIND_ARRAY && e->pArray) {
            DiscardFresh(e->pArray);
            *e = RValue_Undefined();
        }
    }
    ObjectTable_FreeSlot(a);
    delete a;
}

bool Read(RValue* v, ValueRecordReader* in, int depth)
{
    *v = RValue_Undefined();
    int32_t word;
    if (!in->ReadS32(&word)) return false;
    // The result is built in r and stored only on success, so a failure leaves v undefined.
    // DiscardFresh relies on this for the element that failed.
    RValue r;
    r.v64 = 0;
    r.flags = 0;
    r.kind = static_cast<uint32_t>(word);
    switch (r.kind & KIND_MASK) {
    case KIND_NUMBER:
    case KIND_BOOL:
        if (!in->ReadF64(&r.val)) return false;
        break;
    case KIND_STRING: {
        const char* text;
        if (!in->ReadString(&text)) return false;
        r.pString = RefCountedString_Create(text);
        break;
    }
    case KIND_ARRAY: {
        int32_t n;
        // Each element needs at least 4 bytes, so with 12 bytes left a count of 4 is refused
        // before any memory is reserved for it.
        if (!in->ReadS32(&n) || n < 0 || static_cast<size_t>(n) > in->Remaining() / kMinRecordBytes) return false;
        if (n > 0 && depth >= VALUE_RECORD_MAX_DEPTH) return false;
        RefDynamicArrayOfRValue* a = Array_Create();
        r.pArray = a;
        if (!Array_Grow(a, n)) {
            DiscardFresh(a);
            return false;
        }
        for (int32_t i = 0; i < n; ++i) {
            if (!Read(&a->items[i], in, depth + 1)) {
                DiscardFresh(a);
                return false;
            }
        }
        break;
    }
    case KIND_PTR: {
        // An address from a file means nothing in this process.
        uint64_t ignored;
        if (!in->ReadU64(&ignored)) return false;
        break;
    }
    case KIND_INT32:
        if (!in->ReadS32(&r.v32)) return false;
        break;
    case KIND_INT64: {
        uint64_t n;
        if (!in->ReadU64(&n)) return false;
        r.v64 = static_cast<int64_t>(n);
        break;
    }
    default: break;
    }
    *v = r;
    return true;
}
}  // namespace

void RValue_WriteToBuffer(const RValue* value, ValueRecordWriter* buffer)
{
    WritePath path;
    path.depth = 0;
    Write(value, buffer, path);
}

// value must already hold a valid value, since it is released first. After a failure the reader is
// not moved back to the start of the record.
bool RValue_ReadFromBuffer(RValue* value, ValueRecordReader* buffer)
{
    RValue_Free(value);
    return Read(value, buffer, 0);
}
