#pragma once
// Script-owned vertex buffers: CPU bytes in a user vertex format, written element by element,
// submitted through the vertex builder, or frozen into a GPU copy that is drawn directly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

struct GPUTexture;
struct GPUVertexBuffer;
struct VertexFormat;

constexpr uint32_t kVertexBuffer_DefaultCapacity = 32768;
constexpr uint32_t kVertexBuffer_MinCapacity = 256;
// Write positions and counts stay within 32-bit signed numbers, as scripts read them.
constexpr uint64_t kVertexBuffer_MaxCapacity = 0x7FFFFFFF;

struct VertexBuffer {
    uint8_t* data = nullptr;  // null once frozen
    uint32_t capacity = 0;
    uint32_t writePos = 0;
    // Elements still to come in the current vertex; counted down, so the fast writers test no
    // second counter.
    int elementsLeft = 0;
    int elementCount = 0;
    uint32_t writtenMask = 0;
    uint32_t vertexCount = 0;
    bool frozen = false;
    // Open for writing and not frozen: the one test the fast writers make.
    bool appendable = false;
    int writingFormat = -1;
    int finishedFormat = -1;
    VertexFormat* format = nullptr;  // the writing format, while writing
    uint32_t formatBytes = 0;        // its byte size, so the fast writers look nothing up
    // The write position up to which any element fits without growing while the buffer is
    // appendable; -1 otherwise. The fast writers' one test: past it they take the checked path,
    // which looks at everything again, so a value on the low side only costs time.
    int64_t fastLimit = -1;
    std::unique_ptr<GPUVertexBuffer> gpu;

    VertexBuffer();
    ~VertexBuffer();
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    // Makes room for `bytes` more at the write position by the buffer's growth rule.
    bool Reserve(uint32_t bytes);
    // After a change to appendable, frozen, data, capacity or formatBytes.
    void RefreshFastLimit();
    // The largest element a fast writer stores.
    static constexpr uint32_t kLargestElement = 16;
};

// Null outside the table and for an empty slot.
VertexBuffer* VertexBuffer_Get(int index);
// A new empty buffer of that capacity; -1 (and a log line) when it cannot be had.
int VertexBuffer_Create(uint64_t capacity);
void VertexBuffer_Delete(int index);
void VertexBuffer_DeleteAll();
int VertexBuffer_Freeze(VertexBuffer* vb);
// Every GPU copy is released; frozen buffers stay frozen and draw nothing after.
void VertexBuffer_ReleaseAllGPU();

// Vertices a piece of a large submission holds: as many as the builder takes at once, whole
// primitives only; 0 for types that cannot be cut.
uint32_t VertexBuffer_PieceVertices(int primType, uint32_t formatBytes);
// Draws a closed buffer (the fast variant of vertex_submit): cut into pieces the builder takes.
void VertexBuffer_Submit(VertexBuffer* vb, int primType, GPUTexture* texture);

// The colour word of vertex_colour: alpha in the high byte, clamped.
uint32_t VertexBuffer_ColourWord(uint32_t colour, double alpha);

// The table, read inline by every fast write (a vertex is a few of them); only VertexBuffer.cpp
// changes it.
extern std::vector<std::unique_ptr<VertexBuffer>> g_VertexBuffers;

// The table's entry, or null outside the table and for an empty slot.
inline VertexBuffer* VertexBuffer_Slot(int index)
{
    return uint32_t(index) < g_VertexBuffers.size() ? g_VertexBuffers[uint32_t(index)].get() : nullptr;
}

// Every append the fast test lets by: a missing, closed or frozen buffer is left alone, and one
// that is short of room grows first. Out of line, so the common path saves nothing.
void VertexBuffer_AppendChecked(VertexBuffer* vb, const void* bytes, uint32_t size);

// Past one element; a vertex is counted when its last element is in.
inline void VertexBuffer_Advance(VertexBuffer* vb, uint32_t size)
{
    vb->writePos += size;
    if (--vb->elementsLeft > 0) return;
    vb->elementsLeft = vb->elementCount;
    ++vb->vertexCount;
}

// The fast writers' one path: one limit test, one store and the counters. The size is a
// constant, so the store is a plain move.
template <uint32_t Size>
inline void VertexBuffer_Append(int index, const void* bytes)
{
    static_assert(Size <= VertexBuffer::kLargestElement);
    VertexBuffer* vb = VertexBuffer_Slot(index);
    if (!vb || int64_t(vb->writePos) > vb->fastLimit) [[unlikely]]
        return VertexBuffer_AppendChecked(vb, bytes, Size);
    std::memcpy(vb->data + vb->writePos, bytes, Size);
    VertexBuffer_Advance(vb, Size);
}

bool Vertex_Begin(int buffer, int format);
bool Vertex_End(int buffer);

// The writers that trust their arguments; each appends one element in format order. A missing
// slot, a frozen buffer or one not open for writing is left alone. Inline: a call each would
// cost as much as the write.
inline void Vertex_Argb(int buffer, uint32_t colour) { VertexBuffer_Append<4>(buffer, &colour); }
inline void Vertex_Colour(int buffer, uint32_t colour, float alpha)
{
    const uint32_t word = VertexBuffer_ColourWord(colour, alpha);
    VertexBuffer_Append<4>(buffer, &word);
}
inline void Vertex_Float2(int buffer, float a, float b)
{
    const float v[2] = {a, b};
    VertexBuffer_Append<8>(buffer, v);
}
inline void Vertex_Normal(int buffer, float x, float y, float z)
{
    const float v[3] = {x, y, z};
    VertexBuffer_Append<12>(buffer, v);
}
inline void Vertex_Position(int buffer, float x, float y) { Vertex_Float2(buffer, x, y); }
inline void Vertex_Position3D(int buffer, float x, float y, float z) { Vertex_Normal(buffer, x, y, z); }
inline void Vertex_Texcoord(int buffer, float u, float v) { Vertex_Float2(buffer, u, v); }
