/*
 * Gathers vertices in one CPU scratch array and turns each finished batch into a single draw from
 * a ring of dynamic vertex buffers. VertexBuilder_Alloc extends the open batch, or flushes it and
 * opens another; the flush expands joined strips and fans, copies the result into a ring entry
 * with room and draws it. Everything shares one global batch, ring and frame counter without
 * locking, so calls must not overlap. VertexBuilder_NextFrame advances the counter that lets ring
 * entries be overwritten, and has to follow the frame's last flush.
 */
#include "runner/Graphics/VertexBuilder.h"

#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_CheckHResult.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder_Internal.h"
#include "runner/Graphics/VertexFormat.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/StringHash.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A type of -1 means no batch is open. Closing a batch leaves the scratch array and its size
// alone, so the next batch reuses the memory.
struct Batch {
    int type = -1;
    GPUTexture* texture = nullptr;
    int formatId = 0;
    uint32_t stride = 0;
    // Makes the next request open a batch of its own. It stays set while a triangle strip is open,
    // because a second strip appended to it would be connected by stray triangles.
    bool mustBreak = true;
    uint32_t count = 0;
    uint8_t* scratch = nullptr;
    uint64_t scratchBytes = 0;
    uint64_t capacity = 0;  // in vertices of the batch's stride
    // Where each joined line strip or fan starts; kept between batches so steady frames allocate nothing.
    std::vector<uint32_t> runs;
};

// Line strips and fans join one batch as separate runs, drawn as lines and triangles.
bool JoinsAsRuns(int type) { return type == PRIM_LINESTRIP || type == PRIM_TRIANGLEFAN; }

// Owns its entries, linked from head to tail in creation order. The last entry's next is null, so
// the search in ChooseRingEntry wraps to head itself.
struct Ring {
    GPUVertexBuffer* head = nullptr;
    GPUVertexBuffer* tail = nullptr;
    GPUVertexBuffer* current = nullptr;
};

Batch g_Batch;
Ring g_Ring;
uint64_t g_Frame = 0;
VertexBuilderStats g_Stats;

// Whether the scratch array can hold `bytes`, growing it to the next power of two when it must.
bool EnsureScratch(uint64_t bytes)
{
    if (bytes <= g_Batch.scratchBytes) return true;
    // Above 2^31 the power-of-two rounding has no 32-bit answer.
    if (bytes > (uint64_t(1) << 31)) {
        g_ReleaseLog->Output("VertexBuilder: a batch of %llu bytes cannot be held\n",
                             static_cast<unsigned long long>(bytes));
        return false;
    }
    const uint64_t size = Math_NextPowerOfTwo(uint32_t(bytes));
    // The array may move, so a pointer from an earlier VertexBuilder_Alloc is dead after this.
    void* grown = MemoryManager::Realloc(g_Batch.scratch, size_t(size), __FILE__, __LINE__);
    if (!grown) return false;
    g_Batch.scratch = static_cast<uint8_t*>(grown);
    g_Batch.scratchBytes = size;
    return true;
}

GPUVertexBuffer* NewRingEntry(int formatId, uint32_t stride, uint64_t bytes)
{
    const uint64_t want = std::max<uint64_t>(VertexBuilder_RingMinBytes(), bytes);
    auto* e = new GPUVertexBuffer;
    e->usage = 2;
    e->formatId = formatId;
    e->stride = stride;
    // Rounded down to whole vertices: 589824 bytes at stride 28 become 21065 * 28 = 589820. The
    // batch still fits, since its own byte count is a multiple of the stride.
    e->size = uint32_t(stride * (want / stride));
    GfxBufferDesc d;
    d.byteWidth = e->size;
    d.usage = GfxUsage::Dynamic;
    d.bindFlags = GFX_BIND_VERTEX_BUFFER;
    d.cpuAccessFlags = GFX_CPU_ACCESS_WRITE;
    GR_CHECK(GR_D3D_Device->CreateBuffer(&d, nullptr, e->buffer.Put()), "GR_D3D_Device->CreateBuffer");
    // A failed creation joins no ring, so the next batch tries again rather than reusing it.
    if (!e->buffer) {
        delete e;
        return nullptr;
    }
    if (g_Ring.tail) g_Ring.tail->next = e;
    else g_Ring.head = e;
    g_Ring.tail = e;
    ++g_Stats.ringEntries;
    return e;
}

// An entry with room for `bytes` at its (stride-aligned) write offset.
GPUVertexBuffer* ChooseRingEntry(int formatId, uint32_t stride, uint64_t bytes)
{
    if (GPUVertexBuffer* cur = g_Ring.current) {
        // Rounds up to a multiple of this batch's stride, as the last batch may have had another:
        // offset 40 at stride 36 gives 75 / 36 * 36 = 72.
        const uint64_t offset = (uint64_t(cur->offset) + stride - 1) / stride * stride;
        if (offset + bytes <= cur->size) {
            cur->offset = uint32_t(offset);
            return cur;
        }
        // Walk once round, from the entry after the current one back to the current one itself.
        uint32_t searched = 0;
        GPUVertexBuffer* e = cur;
        do {
            e = e->next ? e->next : g_Ring.head;
            ++searched;
            // Only an entry last mapped in an earlier frame may start over at offset 0; one mapped
            // in this frame still holds vertices of this frame's draws.
            if (e->size >= bytes && e->lastMapFrame + 1 <= g_Frame) {
                g_Stats.longestSearch = std::max(g_Stats.longestSearch, searched);
                e->offset = 0;
                g_Ring.current = e;
                return e;
            }
        } while (e != cur);
        g_Stats.longestSearch = std::max(g_Stats.longestSearch, searched);
    }
    // No entry could be reused, so the ring grows by one. Entries are not given back until
    // VertexBuilder_ReleaseRing.
    GPUVertexBuffer* e = NewRingEntry(formatId, stride, bytes);
    if (e) g_Ring.current = e;
    return e;
}

void CloseBatch()
{
    g_Batch.type = -1;
    g_Batch.mustBreak = true;
    g_Batch.count = 0;
    g_Batch.runs.clear();
}

// A run ends where the next begins, and the last one ends at the batch's count: runs {0, 4} with
// count 7 have lengths 4 and 3.
uint32_t RunLength(const Batch& b, size_t run)
{
    return (run + 1 < b.runs.size() ? b.runs[run + 1] : b.count) - b.runs[run];
}

// The vertices the batch draws, as lines for two or more strips and as triangles for fans; a
// lone strip goes as it is.
uint64_t OutputCount(const Batch& b)
{
    if (b.type == PRIM_LINESTRIP && b.runs.size() > 1) {
        uint64_t n = 0;
        // Strips of 4 and 3 vertices give 2 * 3 + 2 * 2 = 10. The max keeps an empty run, left by
        // a request for no vertices, from wrapping below zero.
        for (size_t r = 0; r < b.runs.size(); ++r) n += 2 * uint64_t(std::max<uint32_t>(RunLength(b, r), 1) - 1);
        return n;
    }
    if (b.type == PRIM_TRIANGLEFAN) {
        uint64_t n = 0;
        for (size_t r = 0; r < b.runs.size(); ++r) {
            const uint32_t len = RunLength(b, r);
            // A fan of 5 vertices makes 3 triangles, so 9 vertices; shorter than 3 it draws
            // nothing.
            if (len >= 3) n += 3 * uint64_t(len - 2);
        }
        return n;
    }
    return b.count;
}

// Must write exactly the vertices OutputCount counted, since the room in the ring entry was chosen
// by that number.
void CopyRuns(const Batch& b, uint8_t* out)
{
    const size_t s = b.stride;
    for (size_t r = 0; r < b.runs.size(); ++r) {
        const uint8_t* run = b.scratch + size_t(b.runs[r]) * s;
        const uint32_t len = RunLength(b, r);
        if (b.type == PRIM_LINESTRIP) {
            // Vertices i and i + 1 lie side by side, so one copy writes a whole line segment.
            for (uint32_t i = 0; i + 1 < len; ++i, out += 2 * s) std::memcpy(out, run + i * s, 2 * s);
            continue;
        }
        // Each triangle is the run's first vertex followed by the neighbouring pair i and i + 1.
        for (uint32_t i = 1; i + 1 < len; ++i, out += 3 * s) {
            std::memcpy(out, run, s);
            std::memcpy(out + s, run + i * s, 2 * s);
        }
    }
}

// Whether every primitive the batch draws has one colour at all its vertices. Only untextured
// built-in vertices are looked at (their colour is the fourth word); a strip counts as one.
bool OneColourEach(const Batch& b)
{
    if (b.formatId != 16) return false;
    auto colour = [&](uint32_t i) {
        uint32_t c;
        std::memcpy(&c, b.scratch + size_t(i) * 16 + 12, sizeof c);
        return c;
    };
    auto same = [&](uint32_t from, uint32_t to) {
        for (uint32_t i = from + 1; i < to; ++i)
            if (colour(i) != colour(from)) return false;
        return true;
    };
    if (JoinsAsRuns(b.type)) {
        for (size_t r = 0; r < b.runs.size(); ++r)
            if (!same(b.runs[r], b.runs[r] + RunLength(b, r))) return false;
        return true;
    }
    // For a triangle strip the whole batch is one primitive, which works because a strip never
    // shares its batch.
    const uint32_t size = b.type == PRIM_POINTLIST      ? 1
                          : b.type == PRIM_LINELIST     ? 2
                          : b.type == PRIM_TRIANGLELIST ? 3
                                                        : b.count;
    for (uint32_t i = 0; i < b.count; i += size)
        if (!same(i, std::min(i + size, b.count))) return false;
    return true;
}

// Draws the open batch and closes it on every path, so a batch that cannot be drawn is dropped
// rather than tried again.
void SubmitBatch()
{
    Batch& b = g_Batch;
    g_Stats.largestBatch = std::max<uint64_t>(g_Stats.largestBatch, b.count);
    const bool expand = b.type == PRIM_TRIANGLEFAN || (b.type == PRIM_LINESTRIP && b.runs.size() > 1);
    const int outType = !expand ? b.type : b.type == PRIM_TRIANGLEFAN ? PRIM_TRIANGLELIST : PRIM_LINELIST;
    const uint64_t outCount = OutputCount(b);
    if (outCount == 0 || !GR_D3D_Device || !GR_D3D_Context || b.stride == 0) {
        CloseBatch();
        return;
    }
    const uint64_t bytes = outCount * b.stride;
    // Ring offsets and sizes are 32-bit.
    if (bytes > UINT32_MAX) {
        CloseBatch();
        return;
    }
    GPUVertexBuffer* e = ChooseRingEntry(b.formatId, b.stride, bytes);
    if (!e) {
        CloseBatch();
        return;
    }
    GfxMappedSubresource mapped;
    // Discarding gives fresh memory for a new pass over the entry. Further in, the no-overwrite
    // mode promises that bytes already handed to earlier draws stay untouched, which holds because
    // offset only moves forward within a pass.
    const GfxMap mode = e->offset == 0 ? GfxMap::WriteDiscard : GfxMap::WriteNoOverwrite;
    if (GR_D3D_Context->Map(e->buffer.Get(), 0, mode, 0, &mapped) < 0 || !mapped.data) {
        CloseBatch();
        return;
    }
    e->lastMapFrame = g_Frame;
    uint8_t* out = static_cast<uint8_t*>(mapped.data) + e->offset;
    if (expand) CopyRuns(b, out);
    else std::memcpy(out, b.scratch, size_t(bytes));
    GR_D3D_Context->Unmap(e->buffer.Get(), 0);
    VertexBuilder_BindBaseTexture(b.texture);
    // OneColourEach reads the scratch array and the runs, so this has to come before CloseBatch.
    VertexBuilder_Draw(outType, int(outCount), e->offset, b.formatId, e->buffer.Get(), OneColourEach(b));
    e->offset += uint32_t(bytes);
    g_Stats.verticesThisFrame += outCount;
    ++g_Stats.drawCalls;
    CloseBatch();
}

}  // namespace

uint32_t VertexBuilder_Stride(int formatId)
{
    if (!(formatId & kVertexFormat_User)) return uint32_t(formatId);
    if (const VertexFormat* f = VertexFormat_Find(formatId)) return uint32_t(f->byteSize);
    g_ReleaseLog->Output("Invalid vertex format: 0x%x\n", unsigned(formatId));
    return 1;
}

// The room returned starts at the batch's current count. In the joining branch the capacity test
// has already passed, so the scratch array neither grows nor moves there.
void* VertexBuilder_Alloc(int primType, GPUTexture* texture, int formatId, int count)
{
    ++g_Stats.allocCalls;
    if (Shader_Changed()) Shader_Apply();
    Batch& b = g_Batch;
    const uint64_t n = count > 0 ? uint64_t(count) : 0;
    // Vertices to size the scratch array for in front of the new ones; it affects growth only, not
    // where they are written. With 65536 bytes at stride 16 the capacity is 4096: an open batch of
    // 3000 and a request for 2000 flush, then 5000 * 16 = 80000 bytes grow the array to 131072,
    // and the same pair joins next time.
    uint64_t carry;
    const bool runs = JoinsAsRuns(primType);
    // Joined runs stay within the batch limit, as one long strip would.
    if (primType != b.type || texture != b.texture || formatId != b.formatId || GPUState_AnyDirty() != 0 ||
        b.mustBreak || b.capacity < b.count + n || (runs && b.count + n > uint64_t(VertexBuilder_MaxBatchVerts()))) {
        const uint64_t old = b.count;
        VertexBuilder_Flush();
        b.type = primType;
        b.texture = texture;
        b.formatId = formatId;
        b.stride = VertexBuilder_Stride(formatId);
        b.mustBreak = primType == PRIM_TRIANGLESTRIP;
        b.capacity = b.stride ? b.scratchBytes / b.stride : 0;
        // Grow with the size of the batch that did not fit, so the next one of that size will.
        carry = old + n > b.capacity ? old : 0;
        // Growth for joining stops at the batch limit; a single larger request still gets the room
        // it needs itself.
        if (carry + n > uint64_t(VertexBuilder_MaxBatchVerts())) carry = 0;
    } else {
        carry = b.count;
    }
    if (!EnsureScratch((carry + n) * b.stride)) {
        CloseBatch();
        return nullptr;
    }
    b.capacity = b.stride ? b.scratchBytes / b.stride : 0;
    void* room = b.scratch + uint64_t(b.count) * b.stride;
    if (runs) b.runs.push_back(b.count);
    b.count += uint32_t(n);
    return room;
}

// Runs that start at or past the new end go too, or RunLength would subtract a start beyond the
// count.
void VertexBuilder_Trim(int count)
{
    if (count <= 0) return;
    Batch& b = g_Batch;
    b.count = uint32_t(count) >= b.count ? 0 : b.count - uint32_t(count);
    while (!b.runs.empty() && b.runs.back() >= b.count) b.runs.pop_back();
}

void VertexBuilder_ForgetTexture(GPUTexture* texture)
{
    if (g_Batch.texture == texture && g_Batch.type != -1) VertexBuilder_Flush();
    // Closing a batch leaves its texture pointer set, so it is cleared separately.
    if (g_Batch.texture == texture) g_Batch.texture = nullptr;
}

void VertexBuilder_Flush()
{
    // The batch goes first: its vertices were gathered before the state changes still pending.
    if (g_Batch.type != -1) SubmitBatch();
    GPUState_FlushDirty();
}

void VertexBuilder_NextFrame()
{
    ++g_Frame;
    g_Stats.peakVertices = std::max(g_Stats.peakVertices, g_Stats.verticesThisFrame);
    g_Stats.verticesThisFrame = 0;
    // A batch still open here is dropped without being drawn.
    g_Batch.type = -1;
    g_Batch.count = 0;
    g_Batch.runs.clear();
}

void VertexBuilder_Shutdown()
{
    VertexBuilder_ReleaseDeviceObjects();
    MemoryManager::Free(g_Batch.scratch);
    // Clears scratchBytes along with the freed pointer; otherwise EnsureScratch would report room
    // that is gone.
    g_Batch = Batch{};
}

void VertexBuilder_ReleaseRing()
{
    while (GPUVertexBuffer* e = g_Ring.head) {
        g_Ring.head = e->next;
        e->Release();
        delete e;
    }
    // Tail and current would otherwise point at deleted entries.
    g_Ring = Ring{};
    g_Stats.ringEntries = 0;
    g_Stats.longestSearch = 0;
}

VertexBuilderStats& VertexBuilder_Stats() { return g_Stats; }
GPUVertexBuffer* VertexBuilder_RingHead() { return g_Ring.head; }

bool GPUVertexBuffer::Create(int id, uint32_t vertexCount, uint32_t flags)
{
    formatId = id;
    stride = VertexBuilder_Stride(id);
    size = vertexCount * stride;
    usage = (flags & 2) ? 2 : 0;
    // Without a device the record is still filled in; its empty buffer makes Update return early
    // and VertexBuilder_DrawGPUBuffer draw nothing.
    if (!GR_D3D_Device) return true;
    GfxBufferDesc d;
    d.byteWidth = size;
    d.usage = (flags & 2) ? GfxUsage::Dynamic : GfxUsage::Default;
    d.cpuAccessFlags = (flags & 2) ? uint32_t(GFX_CPU_ACCESS_WRITE) : 0u;
    d.bindFlags = GFX_BIND_VERTEX_BUFFER;
    GR_CHECK(GR_D3D_Device->CreateBuffer(&d, nullptr, buffer.Put()), "GR_D3D_Device->CreateBuffer");
    return true;
}

void GPUVertexBuffer::Update(const void* bytes, uint32_t length)
{
    if (!buffer || !GR_D3D_Context) return;
    GfxBox box;
    // In bytes, and clamped so that a longer source cannot write past the buffer's end.
    box.right = std::min(length, size);
    box.bottom = 1;
    GR_D3D_Context->UpdateSubresource(buffer.Get(), 0, &box, bytes, 0, 0);
}

void GPUVertexBuffer::Release() { buffer = nullptr; }
