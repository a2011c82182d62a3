#pragma once
// Script-owned vertex buffers: CPU bytes in a user vertex format, written element by element,
// submitted through the vertex builder, or frozen into a GPU copy that is drawn directly.
#include <cstdint>
#include <memory>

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
    int elementIndex = 0;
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
    std::unique_ptr<GPUVertexBuffer> gpu;

    VertexBuffer();
    ~VertexBuffer();
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    // Makes room for `bytes` more at the write position by the buffer's growth rule.
    bool Reserve(uint32_t bytes);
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

// The writers that trust their arguments; each appends one element in format order. A missing
// slot, a frozen buffer or one not open for writing is left alone.
void Vertex_Argb(int buffer, uint32_t colour);
bool Vertex_Begin(int buffer, int format);
void Vertex_Colour(int buffer, uint32_t colour, float alpha);
bool Vertex_End(int buffer);
void Vertex_Float2(int buffer, float a, float b);
void Vertex_Normal(int buffer, float x, float y, float z);
void Vertex_Position(int buffer, float x, float y);
void Vertex_Position3D(int buffer, float x, float y, float z);
void Vertex_Texcoord(int buffer, float u, float v);

// The colour word of vertex_colour: alpha in the high byte, clamped.
uint32_t VertexBuffer_ColourWord(uint32_t colour, double alpha);
