/*
 * Copies vertices out of a vertex buffer into an ordinary data buffer, either a new one or one the
 * script names. The routines first pass through Source, which checks the vertex buffer and gives
 * the bytes per vertex. A start and count from the script then go through Range, which clips them
 * to what is held, before offsets and lengths are worked out in bytes. Source must come first,
 * because Range divides by the vertex size it supplies.
 */
#include "runner/Function/Function_BufferVertex.h"

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Function/ArgCounted.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/VertexBuffer.h"
#include "runner/Graphics/VertexFormat.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/Support_Buffer.h"

#include <algorithm>

namespace {

// The vertex buffer and its bytes per vertex, each check raising with the built-in's prefix.
const VertexBuffer* Source(const char* prefix, const char* missing, const char* frozen, const char* empty, int index,
                           uint32_t* vertexBytes)
{
    // The checks run from missing to frozen to empty to bad format, and only the first failure is
    // raised. The vertex size is written only on success.
    const VertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb) {
        VM_Error("%s: %s", prefix, missing);
        return nullptr;
    }
    if (vb->frozen) {
        VM_Error("%s: %s", prefix, frozen);
        return nullptr;
    }
    // A finishedFormat of -1 means no format has been set, so the lookup is skipped and the next
    // check reports the buffer as empty.
    const VertexFormat* f = vb->finishedFormat == -1 ? nullptr : VertexFormat_Find(vb->finishedFormat);
    if (vb->VertexCount() == 0 || vb->finishedFormat == -1) {
        VM_Error("%s: %s", prefix, empty);
        return nullptr;
    }
    // Catches an id whose format can't be found. Refusing sizes of 0 or less also keeps the later
    // divisions by the vertex size valid.
    if (!f || f->byteSize <= 0) {
        VM_Error("%s: vertex format is invalid.", prefix);
        return nullptr;
    }
    *vertexBytes = uint32_t(f->byteSize);
    return vb;
}

// Start and count checked against the vertices the buffer holds; the count is clipped.
bool Range(const char* prefix, const VertexBuffer* vb, uint32_t vertexBytes, int32_t start, int32_t* count)
{
    if (*count <= 0) {
        VM_Error("%s: Specified number of verts invalid.", prefix);
        return false;
    }
    // Trusts the smaller of the vertex count and what the capacity has room for. With a capacity
    // of 100 bytes, 24-byte vertices and a count of 5, only 4 are held. Start 3 with count 10 is
    // then clipped to 1 vertex, and start 4 raises.
    const uint32_t held = std::min<uint32_t>(vb->VertexCount(), vb->capacity / vertexBytes);
    if (start < 0 || uint32_t(start) >= held) {
        VM_Error("%s: Specified start vertex out of range.", prefix);
        return false;
    }
    *count = int32_t(std::min<uint32_t>(uint32_t(*count), held - uint32_t(start)));
    return true;
}

// Makes a buffer and fills it, answering its slot, or -1 on any failure without raising;
// CreateFrom raises for it.
int32_t NewBufferWith(const uint8_t* bytes, uint64_t length, int32_t kind, int32_t alignment)
{
    // Buffer sizes are 32-bit signed, so a longer length must be refused before the casts below
    // cut it short.
    if (length > INT32_MAX) return -1;
    const int32_t index = Buffer_Create(int32_t(length), kind, alignment);
    IBuffer* b = Buffer_Get(index);
    if (!b) return -1;
    if (Buffer_CopyFromMemory(b, bytes, int32_t(length), 0, int32_t(length), 0, false, false, false) < 0) {
        // The slot already exists when the copy fails, and nobody else knows its number, so it is
        // freed here.
        Buffer_Free(index);
        return -1;
    }
    return index;
}

// The same 1 to 1024 range as buffer_create, with the calling built-in's name in the message.
bool Alignment(const char* prefix, int32_t alignment)
{
    if (alignment >= 1 && alignment <= 1024) return true;
    VM_Error("%s: Illegal alignment size", prefix);
    return false;
}

// Both makers: all vertices, or (ext) count vertices from a start, into a new data buffer.
void CreateFrom(const char* prefix, bool ext, RValue* result, int argc, RValue* args)
{
    RValue_SetReal(result, -1);
    const CountedArgs a(argc, args);
    uint32_t bytes = 0;
    const VertexBuffer* vb = Source(prefix, "Specified vertex buffer doesn't exist.",
                                    "Can't create buffer from frozen vertex buffer.",
                                    "Can't create buffer from empty vertex buffer.", a.Int32(0), &bytes);
    // The vertex buffer is checked before the alignment, so its error comes first when both are
    // bad.
    if (!vb || !Alignment(prefix, a.Int32(2))) return;
    int32_t start = 0;
    // Without ext this is the full count, clipped to the capacity just as Range does it. The ext
    // form replaces both start and count.
    int32_t count = int32_t(std::min<uint64_t>(vb->VertexCount(), vb->capacity / bytes));
    if (ext) {
        start = a.Int32(3);
        count = a.Int32(4);
        if (!Range(prefix, vb, bytes, start, &count)) return;
    }
    // Offset and length are multiplied in 64 bits, so the product can't wrap before NewBufferWith
    // compares it with the 32-bit limit.
    const int32_t index =
        NewBufferWith(vb->data + uint64_t(start) * bytes, uint64_t(count) * bytes, a.Int32(1), a.Int32(2));
    if (index < 0) {
        VM_Error("%s: Error occurred created buffer", prefix);
        return;
    }
    RValue_SetReal(result, index);
}

}  // namespace

BUILTIN(F_BufferCreateFromVertexBuffer)
{
    CreateFrom("buffer_create_from_vertex_buffer", false, result, argc, args);
}

BUILTIN(F_BufferCreateFromVertexBufferExt)
{
    CreateFrom("buffer_create_from_vertex_buffer_ext", true, result, argc, args);
}

BUILTIN(F_BufferCopyFromVertexBuffer)
{
    // This stays the result on success too; the routine's effect is the copied bytes.
    RValue_SetReal(result, -1);
    const char* prefix = "buffer_copy_from_vertex_buffer";
    const CountedArgs a(argc, args);
    uint32_t bytes = 0;
    const VertexBuffer* vb = Source(prefix, "Illegal Vertex Buffer Index", "Can't copy from frozen vertex buffer.",
                                    "Can't copy from empty vertex buffer.", a.Int32(0), &bytes);
    if (!vb) return;
    const int32_t start = a.Int32(1);
    int32_t count = a.Int32(2);
    // The vertex range is checked before the destination is looked up, so a bad start is reported
    // ahead of a bad destination slot.
    if (!Range(prefix, vb, bytes, start, &count)) return;
    IBuffer* destination = Buffer_Get(a.Int32(3));
    if (!destination) {
        VM_Error("%s: Illegal Destination Buffer Index", prefix);
        return;
    }
    const uint64_t length = uint64_t(count) * bytes;
    if (length > INT32_MAX) return;
    // Argument 4 is the offset in the destination. Its kind matters here: the flag after the
    // offset's own is set only for a BUFFER_WRAP destination.
    Buffer_CopyFromMemory(destination, vb->data + uint64_t(start) * bytes, int32_t(length), 0, int32_t(length),
                          a.Int32(4), true, destination->Kind() == BUFFER_WRAP, false);
}

static const BuiltinFunctionRow kBufferVertexRows[] = {
    {"buffer_create_from_vertex_buffer", 3, F_BufferCreateFromVertexBuffer},
    {"buffer_create_from_vertex_buffer_ext", 5, F_BufferCreateFromVertexBufferExt},
    {"buffer_copy_from_vertex_buffer", 5, F_BufferCopyFromVertexBuffer},
};

// InitBufferFunctions calls this between buffer_set_used_size and buffer_compress, which gives
// these rows their place.
void BufferVertex_AddRows() { Function_AddTable(kBufferVertexRows); }
