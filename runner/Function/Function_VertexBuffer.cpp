/*
 * Script built-ins that create, fill, submit, freeze, measure and delete vertex buffers, which
 * scripts hold as integer indices resolved through VertexBuffer_Get. A buffer is written between
 * vertex_begin and vertex_end, then submitted or frozen; one made from a data buffer's bytes is
 * marked finished at once and skips those steps. Submit and freeze exist as a validating and a
 * fast routine. VertexBuffer_SetReleaseMode swaps these, together with the element writers, by
 * replacing registry rows under the same script names.
 */
#include "runner/Function/Function_VertexBuffer.h"

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Function/ArgCounted.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_VertexWriters.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/VertexBuffer.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Graphics/VertexFormat.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Run/StartUp.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/Support_Buffer.h"

#include <algorithm>
#include <cstring>

namespace {

// Shared tail of both submit built-ins. An unknown index is silently ignored here, because the
// fast path arrives without any earlier check.
void SubmitFast(int argc, RValue* args)
{
    const CountedArgs a(argc, args);
    VertexBuffer* vb = VertexBuffer_Get(a.Int32(0));
    if (!vb) return;
    VertexBuffer_Submit(vb, a.Int32(1), TextureEntry_GPUTextureOf(a.PointerOrNumber(2)));
}

// The vertex buffer made from a data buffer's bytes; -1 when it cannot be had.
int FromBytes(const uint8_t* bytes, uint64_t length, uint64_t capacity, const VertexFormat* format, uint32_t vertices)
{
    // The caller guarantees that length fits in capacity, since the copy below is not bounded
    // again.
    const int index = VertexBuffer_Create(capacity);
    if (index < 0) return -1;
    VertexBuffer* vb = VertexBuffer_Get(index);
    // The zero test also covers a null source, which the _ext maker passes for zero vertices;
    // memcpy must not be given a null pointer even for no bytes.
    if (length) std::memcpy(vb->data, bytes, size_t(length));
    // Marks the buffer as finished, so vertex_submit accepts it without a vertex_end.
    vb->finishedFormat = format->id;
    vb->elementCount = int(format->elements.size());
    vb->SetWritten(uint32_t(length), vertices);
    vb->formatBytes = uint32_t(format->byteSize);
    return index;
}

}  // namespace

BUILTIN(F_VertexCreateBuffer)
{
    if (argc != 0) {
        VM_Error("%s", "vertex_create_buffer: Illegal argument count");
        return;
    }
    RValue_SetReal(result, VertexBuffer_Create(kVertexBuffer_DefaultCapacity));
}

BUILTIN(F_VertexCreateBufferExt)
{
    // Small requests are raised to the minimum capacity, so a size of 0 still asks for a usable
    // buffer.
    const uint32_t size = CountedArgs(argc, args).UInt32(0);
    RValue_SetReal(result, VertexBuffer_Create(size < kVertexBuffer_MinCapacity ? kVertexBuffer_MinCapacity : size));
}

BUILTIN(F_VertexDeleteBuffer)
{
    // The result stays -1 after a successful delete too, so it does not tell success from failure.
    RValue_SetReal(result, -1);
    if (argc != 1) {
        VM_Error("%s", "vertex_delete_buffer: Illegal argument count");
        return;
    }
    const int index = CountedArgs(argc, args).Int32(0);
    // Looked up before deleting, so that a stale index gives a script error and never reaches
    // VertexBuffer_Delete.
    if (!VertexBuffer_Get(index)) {
        VM_Error("%s", "vertex_delete_buffer: Invalid vertex buffer specified");
        return;
    }
    VertexBuffer_Delete(index);
}

BUILTIN(F_VertexBegin)
{
    // Neither the argument count nor the values are checked at this level, and the result is left
    // untouched.
    const CountedArgs a(argc, args);
    Vertex_Begin(a.Int32(0), a.Int32(1));
}

BUILTIN(F_VertexEnd) { Vertex_End(CountedArgs(argc, args).Int32(0)); }

// Checks run from cheap to specific: count, buffer, finished state, primitive type. The drawing
// itself is left to SubmitFast, which reads the arguments again. The result remains -1 even when
// the submit goes through.
BUILTIN(F_VertexSubmit)
{
    RValue_SetReal(result, -1);
    if (argc != 3) {
        VM_Error("%s", "vertex_submit: Illegal argument count");
        return;
    }
    const CountedArgs a(argc, args);
    VertexBuffer* vb = VertexBuffer_Get(a.Int32(0));
    if (!vb) {
        VM_Error("%s", "vertex_submit: Illegal vertex buffer specified.");
        return;
    }
    // A finishedFormat of -1 means no vertex layout has been settled for the buffer, so its bytes
    // could not be interpreted.
    if (vb->finishedFormat == -1) {
        VM_Error("%s", "vertex_submit: Must finish with vertex_end() before submitting.");
        return;
    }
    const int type = a.Int32(1);
    // The upper bound depends on the buffer: a frozen one stops at triangle strips, while an
    // unfrozen one may also be drawn as a triangle fan. The comparison relies on the PRIM_ values
    // being ordered.
    if (type < PRIM_POINTLIST || type > (vb->frozen ? PRIM_TRIANGLESTRIP : PRIM_TRIANGLEFAN)) {
        VM_Error("%s", "vertex_submit: Primitive type error.");
        return;
    }
    SubmitFast(argc, args);
}

// Release-mode vertex_submit. The count, finished-state and primitive checks are dropped, so the
// script has to meet those conditions itself.
BUILTIN(F_VertexSubmitFast)
{
    RValue_SetReal(result, -1);
    SubmitFast(argc, args);
}

BUILTIN(F_VertexFreeze)
{
    RValue_SetReal(result, -1);
    if (argc != 1) {
        VM_Error("%s", "vertex_freeze: Illegal argument count");
        return;
    }
    VertexBuffer* vb = VertexBuffer_Get(CountedArgs(argc, args).Int32(0));
    // A buffer that is already frozen gets the same message as one that does not exist.
    if (!vb || vb->frozen) {
        VM_Error("%s", "vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    // writingFormat differs from -1 while a vertex_begin is still open; freezing then could catch
    // a half-written vertex.
    if (vb->writingFormat != -1) {
        VM_Error("%s", "vertex_freeze: must end the vertex builder first");
        return;
    }
    RValue_SetReal(result, VertexBuffer_Freeze(vb));
}

// Keeps the state checks of vertex_freeze but reports nothing: a refused call just returns -1.
// Only the argument count goes unchecked.
BUILTIN(F_VertexFreezeFast)
{
    RValue_SetReal(result, -1);
    VertexBuffer* vb = VertexBuffer_Get(CountedArgs(argc, args).Int32(0));
    // Freezing twice or mid-write would lose the bytes the GPU copy is made from.
    if (!vb || vb->frozen || vb->writingFormat != -1) return;
    RValue_SetReal(result, VertexBuffer_Freeze(vb));
}

BUILTIN(F_VertexGetNumber)
{
    if (argc != 1) {
        VM_Error("%s", "vertex_get_number: Illegal argument count");
        return;
    }
    const VertexBuffer* vb = VertexBuffer_Get(CountedArgs(argc, args).Int32(0));
    if (!vb) {
        VM_Error("%s", "vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    RValue_SetReal(result, vb->VertexCount());
}

BUILTIN(F_VertexGetBufferSize)
{
    // Reports the capacity of the buffer, which can be larger than the bytes written so far.
    const VertexBuffer* vb = VertexBuffer_Get(CountedArgs(argc, args).Int32(0));
    if (!vb) {
        RValue_SetReal(result, -1);
        VM_Error("%s", "Vertex Buffer index is out of range");
        return;
    }
    RValue_SetReal(result, vb->capacity);
}

// Both makers check the data buffer and the format the same way, with their own prefix.
static bool FromBufferArgs(const char* prefix, int argc, int expected, RValue* args, IBuffer** buffer,
                           const VertexFormat** format)
{
    // Tested before any argument is read. On a true return both out pointers are non-null and the
    // format's byteSize is positive, which the callers rely on without checking again.
    if (argc != expected) {
        VM_Error("%s: Illegal argument count", prefix);
        return false;
    }
    const CountedArgs a(argc, args);
    *buffer = Buffer_Get(a.Int32(0));
    if (!*buffer) {
        VM_Error("%s: specified buffer doesn't exists", prefix);
        return false;
    }
    *format = VertexFormat_Find(a.Int32(1));
    if (!*format) {
        VM_Error("%s: specified vertex format doesn't exist", prefix);
        return false;
    }
    // Counts divide by the vertex size.
    if ((*format)->byteSize <= 0) {
        VM_Error("%s: vertex format invalid", prefix);
        return false;
    }
    return true;
}

BUILTIN(F_VertexCreateBufferFromBuffer)
{
    RValue_SetReal(result, -1);
    IBuffer* buffer = nullptr;
    const VertexFormat* format = nullptr;
    const char* prefix = "vertex_create_buffer_from_buffer";
    if (!FromBufferArgs(prefix, argc, 2, args, &buffer, &format)) return;
    // A negative used size is treated as empty, which gives a buffer with no vertices instead of a
    // huge unsigned length.
    const uint32_t used = uint32_t(buffer->UsedSize() > 0 ? buffer->UsedSize() : 0);
    const uint64_t capacity = used > kVertexBuffer_MinCapacity ? used : kVertexBuffer_MinCapacity;
    // The division rounds down: 100 used bytes in a 24-byte format make 4 vertices, although all
    // 100 bytes are copied.
    const int index = FromBytes(buffer->Data(), used, capacity, format, used / uint32_t(format->byteSize));
    if (index < 0) {
        VM_Error("%s: could not create vertex buffer", prefix);
        return;
    }
    RValue_SetReal(result, index);
}

BUILTIN(F_VertexCreateBufferFromBufferExt)
{
    RValue_SetReal(result, -1);
    IBuffer* buffer = nullptr;
    const VertexFormat* format = nullptr;
    const char* prefix = "vertex_create_buffer_from_buffer_ext";
    if (!FromBufferArgs(prefix, argc, 4, args, &buffer, &format)) return;
    const CountedArgs a(argc, args);
    const int32_t offset = a.Int32(2), vertices = a.Int32(3);
    // Multiplied in 64 bits so the limit test sees the true size: 100,000,000 vertices of 48 bytes
    // are 4,800,000,000 bytes, which would wrap to 505,032,704 in 32 bits.
    const uint64_t bytes = vertices > 0 ? uint64_t(vertices) * uint32_t(format->byteSize) : 0;
    // The negative test is needed on its own, because a negative count leaves bytes at 0 and would
    // pass the limit. This refusal goes to the log rather than through VM_Error, and the script
    // gets -1.
    if (vertices < 0 || bytes > kVertexBuffer_MaxCapacity) {
        g_ReleaseLog->Output("%s: %d vertices cannot be allocated\n", prefix, vertices);
        return;
    }
    int32_t length = 0;
    const bool wrap = buffer->Kind() == BUFFER_WRAP;
    // Reading past the end wraps around only for wrap buffers. With zero vertices no copy is
    // requested and the pointer stays null.
    uint8_t* copy = bytes ? buffer->GetBytesCopy(offset, int32_t(bytes), wrap, &length) : nullptr;
    // Limited to bytes, the capacity requested below, so the memcpy in FromBytes cannot run past
    // it. A missing copy or a non-positive length counts as nothing copied.
    const uint64_t copied = copy && length > 0 ? std::min<uint64_t>(uint64_t(length), bytes) : 0;
    const int index = FromBytes(copy, copied, bytes, format, uint32_t(vertices));
    // FromBytes has taken its own copy by now, so the temporary one is released before the index
    // test, on success and failure alike.
    MEM_FREE(copy);
    if (index < 0) {
        VM_Error("%s: could not create vertex buffer", prefix);
        return;
    }
    RValue_SetReal(result, index);
}

// The other built-ins with a fast variant for release mode.
static const VertexBuiltinVariants kSubmitVariants[] = {
    {"vertex_submit", F_VertexSubmit, F_VertexSubmitFast},
    {"vertex_freeze", F_VertexFreeze, F_VertexFreezeFast},
};

// Works in both directions, so the mode can be switched repeatedly. Rows are found by name, which
// means the names in the variant tables must match the registered ones.
void VertexBuffer_SetReleaseMode(bool release)
{
    size_t count = 0;
    const VertexBuiltinVariants* writers = VertexWriters_Variants(&count);
    for (size_t i = 0; i < count; ++i)
        Function_Replace(writers[i].name, release ? writers[i].fast : writers[i].validating);
    for (const VertexBuiltinVariants& v : kSubmitVariants) Function_Replace(v.name, release ? v.fast : v.validating);
}

// Each row holds the script name, its argument count and the routine. The group is split into two
// tables so that the writers can be registered between them.
static const BuiltinFunctionRow kVertexBufferRows[] = {
    {"vertex_create_buffer", 0, F_VertexCreateBuffer},
    {"vertex_create_buffer_ext", 1, F_VertexCreateBufferExt},
    {"vertex_delete_buffer", 1, F_VertexDeleteBuffer},
    {"vertex_begin", 2, F_VertexBegin},
    {"vertex_end", 1, F_VertexEnd},
};

static const BuiltinFunctionRow kVertexBufferRowsAfterWriters[] = {
    {"vertex_submit", 3, F_VertexSubmit},
    {"vertex_freeze", 1, F_VertexFreeze},
    {"vertex_get_number", 1, F_VertexGetNumber},
    {"vertex_get_buffer_size", 1, F_VertexGetBufferSize},
    {"vertex_create_buffer_from_buffer", 2, F_VertexCreateBufferFromBuffer},
    {"vertex_create_buffer_from_buffer_ext", 4, F_VertexCreateBufferFromBufferExt},
};

// The order of the three calls fixes the order of the rows. They start out with the validating
// routines; the hook installed last can then replace rows that already exist.
void VertexBuffer_Register()
{
    Function_AddTable(kVertexBufferRows);
    VertexWriters_AddRows();
    Function_AddTable(kVertexBufferRowsAfterWriters);
    Runner_SetVertexReleaseHook(VertexBuffer_SetReleaseMode);
}
