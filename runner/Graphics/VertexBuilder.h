#pragma once
// The one immediate-mode vertex builder every frame is drawn through. Callers reserve room for n
// vertices of a primitive type, texture and format and write them in place; requests that change
// nothing the draw depends on join one batch, which a flush copies into a ring of dynamic vertex
// buffers and draws with one call.
#include "platform/gfx/GfxDevice.h"
#include "runner/Graphics/VertexBuilder_Flush.h"

#include <cstdint>

struct GPUTexture;

enum : int {
    PRIM_POINTLIST = 1,
    PRIM_LINELIST = 2,
    PRIM_LINESTRIP = 3,
    PRIM_TRIANGLELIST = 4,
    PRIM_TRIANGLESTRIP = 5,
    PRIM_TRIANGLEFAN = 6,
};

// Built-in vertex formats are named by their size; user formats carry this bit.
constexpr int kVertexFormat_User = 0x1000000;

// A ring entry of the builder, and the record of a frozen vertex buffer.
struct GPUVertexBuffer {
    GPUVertexBuffer* next = nullptr;
    uint32_t usage = 0;  // 2: dynamic
    GfxRef<GfxBuffer> buffer;
    int formatId = 0;
    uint32_t stride = 0;
    uint32_t offset = 0;  // bytes used in the current pass
    uint32_t size = 0;
    uint64_t lastMapFrame = 0;

    bool Create(int formatId, uint32_t vertexCount, uint32_t flags);
    void Update(const void* bytes, uint32_t length);
    void Release();
    bool IsValid() const { return true; }
};

// Room for n vertices; the caller writes exactly n before its next call into the builder. Null
// only when the scratch array cannot be made that large (the request is logged and dropped).
void* VertexBuilder_Alloc(int primType, GPUTexture* texture, int formatId, int count);
// Gives back the last n vertices of the open batch.
void VertexBuilder_Trim(int count);
// The open batch stops naming this texture (it is being flushed or freed).
void VertexBuilder_ForgetTexture(GPUTexture* texture);
constexpr int VertexBuilder_MaxBatchVerts() { return 0x4000; }
constexpr int VertexBuilder_RingMinBytes() { return 0x90000; }

// oneColourEach: every primitive has one colour at all its vertices, so the colour need not vary
// across it.
void VertexBuilder_Draw(int primType, int count, uint32_t byteOffset, int formatId, GfxBuffer* buffer,
                        bool oneColourEach = false);
void VertexBuilder_DrawGPUBuffer(int primType, int count, uint32_t byteOffset, int formatId, GPUTexture* texture,
                                 GPUVertexBuffer* buffer);

void VertexBuilder_CreateDeviceObjects();
void VertexBuilder_ReleaseDeviceObjects();
void VertexBuilder_NextFrame();
// End of graphics: the scratch array, which outlives device changes, is freed too.
void VertexBuilder_Shutdown();

struct VertexBuilderStats {
    uint64_t allocCalls = 0;
    uint64_t drawCalls = 0;
    uint64_t verticesThisFrame = 0;
    uint64_t peakVertices = 0;
    uint64_t largestBatch = 0;
    uint32_t ringEntries = 0;
    uint32_t longestSearch = 0;
};
VertexBuilderStats& VertexBuilder_Stats();
// The first ring entry (the ring is a list in creation order); for statistics and tests.
GPUVertexBuffer* VertexBuilder_RingHead();

// Colour word (red in the low byte), depth; flags: 1 colour, 2 depth. Stencil is always cleared to 0.
void Graphics_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
