/*
 * Moves strings and whole value trees to and from a buffer at its current position. Write puts out
 * a kind word and its payload and recurses into arrays, with a WritePath to stop cycles; Read
 * mirrors it record by record. Both apply the same depth limit, so that what one writes the other
 * accepts. When a read fails inside an array, each level discards the array it made and passes the
 * failure up.
 */
#include "runner/Support/BufferStream.h"

#include <cstring>

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"

void BufferStream::WriteString(const char* text)
{
    if (!text) text = "";
    Put(text, std::strlen(text) + 1);
}

size_t BufferStream::Remaining() const
{
    // Kept signed until tested: 10 used bytes at position 12 give -2, which as a size_t would be
    // huge and let every read through.
    const int32_t left = m_buffer->UsedSize() - m_buffer->Position();
    return left > 0 ? size_t(left) : 0;
}

bool BufferStream::Take(void* out, size_t n)
{
    // All or nothing: a short buffer leaves both out and the position untouched.
    if (Remaining() < n) return false;
    m_buffer->Read(out, int32_t(n), 1);
    return true;
}

bool BufferStream::ReadString(const char** text)
{
    const uint8_t* at = m_buffer->Data() + m_buffer->Position();
    const size_t left = Remaining();
    const void* zero = left ? std::memchr(at, 0, left) : nullptr;
    if (!zero) return false;
    *text = reinterpret_cast<const char*>(at);
    // Steps over the text and its zero: for "abc" the zero lies 3 bytes on, so the position moves
    // by 4.
    m_buffer->Seek(1, int32_t(static_cast<const uint8_t*>(zero) - at) + 1);
    return true;
}

namespace {
// The smallest record is a kind word alone.
constexpr size_t kMinRecordBytes = 4;

// Arrays on the path being written, to cut cycles.
struct WritePath {
    const RefDynamicArrayOfRValue* arrays[BUFFER_STREAM_MAX_DEPTH];
    int depth;

    bool Holds(const RefDynamicArrayOfRValue* a) const
    {
        for (int i = 0; i < depth; ++i)
            if (arrays[i] == a) return true;
        return false;
    }
};

void Write(const RValue* v, BufferStream* out, WritePath& path)
{
    uint32_t kind = RValue_GetKind(v);
    if (kind == KIND_ARRAY && v->pArray && (path.depth >= BUFFER_STREAM_MAX_DEPTH || path.Holds(v->pArray))) {
        // A cycle or a nesting too deep to read back is saved as undefined.
        out->WriteU32(KIND_UNDEFINED);
        return;
    }
    // The whole kind word is saved, so marks in its top byte survive; Read masks it only to choose
    // the payload.
    out->WriteU32(v->kind);
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL: out->WriteF64(v->val); break;
    case KIND_STRING: out->WriteString(RValue_GetStringOrEmpty(v)); break;
    case KIND_ARRAY: {
        const RefDynamicArrayOfRValue* a = v->pArray;
        // A null array is saved with count 0, the same record as an empty one.
        int32_t n = a ? a->length : 0;
        out->WriteS32(n);
        if (!a) break;
        path.arrays[path.depth++] = a;
        for (int32_t i = 0; i < n; ++i) Write(&a->items[i], out, path);
        // Taken off the path again, so an array that appears twice side by side is written in full
        // both times; only one inside itself is cut.
        path.depth -= 1;
        break;
    }
    case KIND_PTR: out->WriteU64(static_cast<uint64_t>(reinterpret_cast<intptr_t>(v->ptr))); break;
    case KIND_INT32: out->WriteS32(v->v32); break;
    case KIND_INT64: out->WriteU64(static_cast<uint64_t>(v->v64)); break;
    // Other kinds save the kind word alone and are read back with a zero payload.
    default: break;
    }
}

// Deletes an array that a failed read made, with the arrays made inside it; nothing else can
// refer to them yet.
void DiscardFresh(RefDynamicArrayOfRValue* a)
{
    for (int32_t i = 0; i < a->length; ++i) {
        RValue* e = &a->items[i];
        if (RValue_GetKind(e) == KIND_ARRAY && e->pArray) {
            // A nested read that failed has already discarded its own array and left its slot
            // undefined, so nothing is deleted twice.
            DiscardFresh(e->pArray);
            *e = RValue_Undefined();
        }
    }
    ObjectTable_FreeSlot(a);
    delete a;
}

bool Read(RValue* v, BufferStream* in, int depth)
{
    *v = RValue_Undefined();
    int32_t word;
    if (!in->ReadS32(&word)) return false;
    RValue r;
    // Clears the whole payload, for the kinds below that store nothing in it.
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
        // Each element needs at least 4 bytes, so with 100 bytes left a count above 25 is refused
        // before any memory is asked for.
        if (!in->ReadS32(&n) || n < 0 || static_cast<size_t>(n) > in->Remaining() / kMinRecordBytes) return false;
        // An empty array passes at the limit because Write can put a null array there as count 0.
        if (n > 0 && depth >= BUFFER_STREAM_MAX_DEPTH) return false;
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
        // The eight bytes are still consumed, so that the next record starts in the right place;
        // the value keeps its zero payload.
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

void RValue_WriteToBuffer(const RValue* value, IBuffer* buffer)
{
    BufferStream out(buffer);
    WritePath path;
    path.depth = 0;
    Write(value, &out, path);
}

bool RValue_ReadFromBuffer(RValue* value, IBuffer* buffer)
{
    // Read overwrites the value without releasing it, so the old content has to go first.
    RValue_Free(value);
    BufferStream in(buffer);
    return Read(value, &in, 0);
}
