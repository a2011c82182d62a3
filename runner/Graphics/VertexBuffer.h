#pragma once
// Script-owned vertex buffers: CPU bytes in a user vertex format, written element by element,
// submitted through the vertex builder, or frozen into a GPU copy that is drawn directly.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

struct GPUTexture;
struct GPUVertexBuffer;
struct RValue;
struct VertexFormat;

constexpr uint32_t kVertexBuffer_DefaultCapacity = 32768;
constexpr uint32_t kVertexBuffer_MinCapacity = 256;
// Write positions and counts stay within 32-bit signed numbers, as scripts read them.
constexpr uint64_t kVertexBuffer_MaxCapacity = 0x7FFFFFFF;

struct VertexBuffer {
    uint8_t* data = nullptr;  // null once frozen
    uint32_t capacity = 0;
    // The write position (low half) and the elements written since vertex_begin (high half) in
    // one word: a fast write moves both with one addition, and no count waits on a test. The
    // halves never carry into each other: positions stay below 2^31 and elements take 4 bytes
    // or more.
    uint64_t cursor = 0;
    int elementCount = 0;
    uint32_t writtenMask = 0;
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
    // Asked for before the freeze: the dropped CPU bytes stay here (keptBytes of them) so that
    // the buffer can still be copied into a batch moved by an offset.
    bool keepWhenFrozen = false;
    uint8_t* kept = nullptr;
    uint32_t keptBytes = 0;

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

    uint32_t WritePos() const { return uint32_t(cursor); }
    // Whole vertices written: a vertex is elementCount elements, whatever their sizes.
    uint32_t VertexCount() const { return elementCount > 0 ? uint32_t(cursor >> 32) / uint32_t(elementCount) : 0; }
    // Moves the write position and the vertex count to the given values.
    void SetWritten(uint32_t writePos, uint32_t vertices)
    {
        cursor = (uint64_t(vertices) * uint64_t(elementCount > 0 ? elementCount : 0) << 32) | writePos;
    }
    // Past `elements` elements of `bytes` in all.
    void Advance(uint32_t elements, uint32_t bytes) { cursor += uint64_t(elements) << 32 | bytes; }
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

// Copies a closed buffer into the open batch with (dx, dy) added to every vertex's position, as
// a draw of it through a world matrix moved by that much would place it. False, drawing nothing,
// when the bytes are not at hand (frozen without being kept), the format has no float position
// first, or the buffer is too large for one batch.
bool VertexBuffer_SubmitMoved(VertexBuffer* vb, int primType, GPUTexture* texture, float dx, float dy);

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

// The fast writers' one path: one limit test, one store and one addition.
template <class Element>
inline void VertexBuffer_AppendElement(int index, const Element& element)
{
    static_assert(sizeof(Element) <= VertexBuffer::kLargestElement);
    VertexBuffer* vb = VertexBuffer_Slot(index);
    if (!vb || int64_t(vb->WritePos()) > vb->fastLimit) [[unlikely]]
        return VertexBuffer_AppendChecked(vb, &element, sizeof(Element));
    // Stored as its own type rather than as bytes: a byte store might change anything, and the
    // table would be read again after every element.
    *reinterpret_cast<Element*>(vb->data + vb->WritePos()) = element;
    vb->Advance(1, sizeof(Element));
}

// Elements as the writers store them: floats, also for the colour word (its bits), since an
// integer store might be one into the table's bookkeeping as far as the compiler knows.
template <int N>
struct VertexFloats {
    float v[N];
};

// The same for element bytes of a constant size (the built-ins' fast variants).
template <uint32_t Size>
inline void VertexBuffer_Append(int index, const void* bytes)
{
    VertexFloats<Size / 4> element;
    std::memcpy(&element, bytes, Size);
    VertexBuffer_AppendElement(index, element);
}

bool Vertex_Begin(int buffer, int format);
bool Vertex_End(int buffer);
// The direct entries of a text-like caller: keep a buffer's bytes through its freeze, and
// vertex_submit's moved variant (texture as vertex_submit takes it).
void Vertex_KeepWhenFrozen(int buffer);
bool Vertex_SubmitMoved(int buffer, int primType, const RValue* texture, float dx, float dy);

// The writers that trust their arguments; each appends one element in format order. A missing
// slot, a frozen buffer or one not open for writing is left alone. Inline: a call each would
// cost as much as the write.
inline void Vertex_Argb(int buffer, uint32_t colour)
{
    VertexBuffer_AppendElement(buffer, VertexFloats<1>{{std::bit_cast<float>(colour)}});
}
inline void Vertex_Colour(int buffer, uint32_t colour, float alpha)
{
    Vertex_Argb(buffer, VertexBuffer_ColourWord(colour, alpha));
}
inline void Vertex_Float2(int buffer, float a, float b) { VertexBuffer_AppendElement(buffer, VertexFloats<2>{{a, b}}); }
inline void Vertex_Normal(int buffer, float x, float y, float z)
{
    VertexBuffer_AppendElement(buffer, VertexFloats<3>{{x, y, z}});
}
inline void Vertex_Position(int buffer, float x, float y) { Vertex_Float2(buffer, x, y); }
inline void Vertex_Position3D(int buffer, float x, float y, float z) { Vertex_Normal(buffer, x, y, z); }
inline void Vertex_Texcoord(int buffer, float u, float v) { Vertex_Float2(buffer, u, v); }
