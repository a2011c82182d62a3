/*
 * Owns the vertex buffers in a table whose index is the handle, and takes each one from writing to
 * drawing. Vertex_Begin opens a buffer with a format, appends fill it through Reserve, and
 * Vertex_End moves the format to finishedFormat, which freezing and submitting read. Freezing
 * uploads the vertices and gives up the writable memory. Submitting draws that GPU copy or copies
 * the vertices into VertexBuilder's batch, in pieces when one batch cannot take them. fastLimit
 * depends on the capacity, format and state, so growing, freezing, beginning and ending refresh
 * it.
 */
#include "runner/Graphics/VertexBuffer.h"

#include "runner/Function/ArgGetters.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Graphics/VertexBuilder_Internal.h"
#include "runner/Graphics/VertexFormat.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// Read on every fast write, so a plain table rather than one made on first use.
std::vector<std::unique_ptr<VertexBuffer>> g_VertexBuffers;

namespace {

std::vector<std::unique_ptr<VertexBuffer>>& Table() { return g_VertexBuffers; }

uint32_t VerticesPerPrimitive(int type) { return type == PRIM_LINELIST ? 2 : type == PRIM_TRIANGLELIST ? 3 : 1; }

}  // namespace

VertexBuffer::VertexBuffer() = default;

// Both blocks come from malloc or realloc, hence free rather than delete.
VertexBuffer::~VertexBuffer()
{
    std::free(data);
    std::free(kept);
    if (gpu) gpu->Release();
}

// Makes room for the larger of the asked bytes and one whole vertex. At position 96 of 100, asking
// 4 bytes with 24-byte vertices needs 120, and the block grows to 100 + 50 + 24 = 174. On false
// the old block and its contents are untouched. On true the block may have moved, so pointers into
// data must be taken afterwards.
bool VertexBuffer::Reserve(uint32_t bytes)
{
    const uint64_t need = uint64_t(WritePos()) + std::max(bytes, formatBytes);
    if (need <= capacity) return true;
    uint64_t grown = uint64_t(capacity) + capacity / 2 + formatBytes;
    grown = std::max(grown, need);
    if (grown > kVertexBuffer_MaxCapacity || !data) return false;
    auto* moved = static_cast<uint8_t*>(std::realloc(data, size_t(grown)));
    if (!moved) return false;
    data = moved;
    capacity = uint32_t(grown);
    RefreshFastLimit();
    return true;
}

// The limit leaves room for a whole vertex or the largest element, whichever is bigger. It is -1
// while writing is not allowed, and signed so that a capacity smaller than that margin goes
// negative instead of wrapping to a huge value.
void VertexBuffer::RefreshFastLimit()
{
    const bool open = appendable && !frozen && data;
    fastLimit = open ? int64_t(capacity) - int64_t(std::max(formatBytes, kLargestElement)) : -1;
}

VertexBuffer* VertexBuffer_Get(int index)
{
    auto& t = Table();
    return index >= 0 && size_t(index) < t.size() ? t[size_t(index)].get() : nullptr;
}

int VertexBuffer_Create(uint64_t capacity)
{
    // A capacity of 0 still asks for one byte, because malloc(0) may return null and would look
    // like a failure.
    auto* bytes = capacity <= kVertexBuffer_MaxCapacity ? static_cast<uint8_t*>(std::malloc(capacity ? size_t(capacity) : 1)) : nullptr;
    if (!bytes) {
        g_ReleaseLog->Output("Vertex buffer of %llu bytes cannot be allocated\n", static_cast<unsigned long long>(capacity));
        return -1;
    }
    auto vb = std::make_unique<VertexBuffer>();
    vb->data = bytes;
    vb->capacity = uint32_t(capacity);
    auto& t = Table();
    // The first empty slot is reused, so a deleted buffer's handle can come back for a new one. A
    // full table grows to 32 slots and then doubles, and its first new slot is the old size.
    auto free = std::find(t.begin(), t.end(), nullptr);
    if (free == t.end()) {
        const size_t old = t.size();
        t.resize(old == 0 ? 32 : old * 2);
        free = t.begin() + long(old);
    }
    *free = std::move(vb);
    return int(free - t.begin());
}

void VertexBuffer_Delete(int index)
{
    // The slot is emptied but not erased, so the other handles keep their meaning.
    if (VertexBuffer_Get(index)) Table()[size_t(index)].reset();
}

void VertexBuffer_DeleteAll() { Table().clear(); }

// Moves a buffer's vertices to the GPU, answering 0 on success and -1 on failure. The new GPU
// buffer is complete before the writable bytes are given up, so a failure leaves data in place and
// the buffer unfrozen.
int VertexBuffer_Freeze(VertexBuffer* vb)
{
    auto gpu = std::make_unique<GPUVertexBuffer>();
    // No format or no vertices: there is no GPU buffer to make.
    const uint32_t stride = vb->finishedFormat == -1 ? 0 : VertexBuilder_Stride(vb->finishedFormat);
    const uint64_t bytes = uint64_t(vb->VertexCount()) * stride;
    const bool fits = bytes > 0 && bytes <= UINT32_MAX && vb->data;
    if (!fits || !gpu->Create(vb->finishedFormat, vb->VertexCount(), 0) || !gpu->buffer) {
        gpu->Release();
        vb->gpu.reset();
        vb->frozen = false;
        return -1;
    }
    gpu->Update(vb->data, vb->WritePos());
    vb->gpu = std::move(gpu);
    vb->frozen = true;
    if (vb->keepWhenFrozen) {
        // Only the written bytes: the capacity is mostly room that is never written again.
        std::free(vb->kept);
        // If shrinking fails, realloc leaves the old block valid and that one is kept. The minimum
        // of 1 avoids a realloc to zero bytes, which may free the block and return null.
        void* shrunk = std::realloc(vb->data, std::max<size_t>(vb->WritePos(), 1));
        vb->kept = shrunk ? static_cast<uint8_t*>(shrunk) : vb->data;
        vb->keptBytes = vb->WritePos();
    } else {
        std::free(vb->data);
    }
    // Ownership has gone to kept or the block is freed; a remaining pointer would make the
    // destructor free it twice.
    vb->data = nullptr;
    vb->RefreshFastLimit();
    return 0;
}

void VertexBuffer_ReleaseAllGPU()
{
    for (auto& vb : Table())
        if (vb && vb->gpu) vb->gpu->Release();
}

namespace {
const VertexFormat* FinishedFormat(const VertexBuffer* vb)
{
    return vb->finishedFormat == -1 ? nullptr : VertexFormat_Find(vb->finishedFormat);
}

// Whether the vertices go into the open batch in one allocation.
bool FitsOneBatch(uint32_t stride, uint32_t count)
{
    // Both limits are strict: reaching either one already sends the vertices down another path.
    // The product is made in 64 bits so it cannot wrap.
    return uint64_t(stride) * count < uint64_t(VertexBuilder_RingMinBytes()) &&
           count < uint32_t(VertexBuilder_MaxBatchVerts());
}
}  // namespace

void VertexBuffer_Submit(VertexBuffer* vb, int primType, GPUTexture* texture)
{
    if (vb->frozen) {
        // A fan cannot be drawn from a GPU copy; the validating variant reports it.
        if (primType < PRIM_POINTLIST || primType > PRIM_TRIANGLESTRIP) return;
        VertexBuilder_DrawGPUBuffer(primType, int(vb->VertexCount()), 0, vb->finishedFormat, texture, vb->gpu.get());
        return;
    }
    const VertexFormat* format = FinishedFormat(vb);
    if (!format || format->byteSize <= 0) {
        VM_Error("%s", "vertex_submit: vertex format invalid");
        return;
    }
    // A pending shader can work with other vertex layouts; without one, position and colour are
    // required.
    if (!Shader_Pending() && !VertexFormat_HasPositionAndColour(format->usageMask)) {
        VM_Error("%s", "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need "
                       "position and colour)");
        return;
    }
    const uint32_t bytes = uint32_t(format->byteSize);
    // Never past the bytes the buffer holds, whatever the count says.
    const uint32_t count = std::min<uint32_t>(vb->VertexCount(), vb->capacity / bytes);
    if (!vb->data || count == 0) return;
    if (FitsOneBatch(bytes, count)) {
        if (void* out = VertexBuilder_Alloc(primType, texture, format->id, int(count)))
            std::memcpy(out, vb->data, size_t(count) * bytes);
        return;
    }
    // Each piece becomes its own allocation, which works only for lists whose primitives share no
    // vertices; other types get a piece size of 0.
    const uint32_t piece = VertexBuffer_PieceVertices(primType, bytes);
    if (piece == 0) {
        g_ReleaseLog->Output("vertex_submit()::size exceeds maximum allowable size\n");
        return;
    }
    for (uint32_t first = 0; first < count; first += piece) {
        const uint32_t n = std::min(piece, count - first);
        void* out = VertexBuilder_Alloc(primType, texture, format->id, int(n));
        if (!out) return;
        std::memcpy(out, vb->data + size_t(first) * bytes, size_t(n) * bytes);
    }
}

// Draws the vertices shifted by dx, dy from the bytes in memory. False means this path cannot be
// used and nothing was drawn; true means the call is dealt with, even if there were no vertices or
// no batch room.
bool VertexBuffer_SubmitMoved(VertexBuffer* vb, int primType, GPUTexture* texture, float dx, float dy)
{
    const VertexFormat* format = FinishedFormat(vb);
    if (!format || format->byteSize <= 0 || format->elements.empty()) return false;
    const VertexElement& first = format->elements.front();
    if (first.usage != VERTEX_USAGE_POSITION || first.offset != 0 ||
        (first.type != VERTEX_TYPE_FLOAT2 && first.type != VERTEX_TYPE_FLOAT3))
        return false;
    if (primType < PRIM_POINTLIST || primType > PRIM_TRIANGLEFAN) return false;
    if (!Shader_Pending() && !VertexFormat_HasPositionAndColour(format->usageMask)) return false;
    // A frozen buffer has readable bytes only if it was marked to keep them; otherwise from is
    // null and the answer is false.
    const uint8_t* from = vb->frozen ? vb->kept : vb->data;
    const uint32_t held = vb->frozen ? vb->keptBytes : vb->capacity;
    const uint32_t stride = uint32_t(format->byteSize);
    const uint32_t count = std::min<uint32_t>(vb->VertexCount(), held / stride);
    if (!from) return false;
    if (count == 0) return true;
    if (!FitsOneBatch(stride, count)) return false;
    auto* out = static_cast<uint8_t*>(VertexBuilder_Alloc(primType, texture, format->id, int(count)));
    if (!out) return true;
    std::memcpy(out, from, size_t(count) * stride);
    for (uint32_t i = 0; i < count; ++i, out += stride) {
        // Copying through a local avoids assuming float alignment for the stride. Only the first
        // two floats change, so a FLOAT3 position keeps its z.
        float xy[2];
        std::memcpy(xy, out, sizeof xy);
        xy[0] += dx;
        xy[1] += dy;
        std::memcpy(out, xy, sizeof xy);
    }
    return true;
}

// The most vertices one piece may hold, rounded down to whole primitives: if 1000 triangle-list
// vertices fit, the piece is 999. Strips and fans give 0, since cutting them would lose the
// primitives that span the cut.
uint32_t VertexBuffer_PieceVertices(int primType, uint32_t formatBytes)
{
    if ((primType != PRIM_POINTLIST && primType != PRIM_LINELIST && primType != PRIM_TRIANGLELIST) || formatBytes == 0)
        return 0;
    const uint32_t per = VerticesPerPrimitive(primType);
    const uint32_t piece = std::min<uint32_t>(uint32_t(VertexBuilder_RingMinBytes()) / formatBytes,
                                              uint32_t(VertexBuilder_MaxBatchVerts()));
    return piece - piece % per;
}

uint32_t VertexBuffer_ColourWord(uint32_t colour, double alpha)
{
    const float scaled = float(alpha) * 255.0f;
    int a = scaled > 255.0f ? 255 : scaled < 0.0f ? 0 : int(scaled);
    return (colour & 0xFFFFFF) | uint32_t(a) << 24;
}

// Drops the write silently when the buffer is missing, closed or frozen, or cannot grow.
void VertexBuffer_AppendChecked(VertexBuffer* vb, const void* bytes, uint32_t size)
{
    if (!vb || !vb->appendable || vb->frozen || !vb->Reserve(size)) return;
    std::memcpy(vb->data + vb->WritePos(), bytes, size);
    vb->Advance(1, size);
}

bool Vertex_Begin(int buffer, int formatId)
{
    VertexBuffer* vb = VertexBuffer_Get(buffer);
    if (!vb || vb->frozen) {
        VM_Error("%s", "Illegal vertex buffer specified");
        return false;
    }
    VertexFormat* format = VertexFormat_Find(formatId);
    if (!format) {
        VM_Error("%s", "Illegal vertex format specified");
        return false;
    }
    vb->writingFormat = formatId;
    vb->appendable = true;
    vb->format = format;
    vb->formatBytes = uint32_t(format->byteSize);
    vb->elementCount = int(format->elements.size());
    vb->writtenMask = 0;
    // Writing restarts at the front, but the memory and capacity from earlier use are kept.
    vb->SetWritten(0, 0);
    vb->RefreshFastLimit();
    return true;
}

bool Vertex_End(int buffer)
{
    VertexBuffer* vb = VertexBuffer_Get(buffer);
    if (!vb || vb->frozen) {
        VM_Error("%s", "Illegal vertex buffer specified.");
        return false;
    }
    // A half-written vertex refuses the end and leaves the buffer open, so the missing elements
    // can still be written.
    if (vb->writtenMask != 0) {
        VM_Error("%s", "Must finish writing vertex before end.");
        return false;
    }
    vb->finishedFormat = vb->writingFormat;
    vb->writingFormat = -1;
    vb->appendable = false;
    vb->format = nullptr;
    vb->writtenMask = 0;
    vb->RefreshFastLimit();
    return true;
}

// Must come before the freeze, which reads the flag once to choose between keeping and freeing the
// bytes.
void Vertex_KeepWhenFrozen(int buffer)
{
    if (VertexBuffer* vb = VertexBuffer_Get(buffer)) vb->keepWhenFrozen = true;
}

bool Vertex_SubmitMoved(int buffer, int primType, const RValue* texture, float dx, float dy)
{
    VertexBuffer* vb = VertexBuffer_Get(buffer);
    // A buffer with no finished format answers false quietly, without a script error.
    if (!vb || vb->finishedFormat == -1) return false;
    void* entry = Arg_GetPointerOrNumber(const_cast<RValue*>(texture), 0);
    return VertexBuffer_SubmitMoved(vb, primType, TextureEntry_GPUTextureOf(entry), dx, dy);
}
