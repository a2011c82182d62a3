#pragma once
// Shared by the vertex-buffer files and built-ins.
#include "runner/Graphics/VertexBuffer.h"

#include <cstring>

// A buffer the fast writers may append to: it exists, is not frozen and is open for writing.
VertexBuffer* VertexBuffer_Writable(int index);
// The append that must grow the data first; kept out of line so the common path saves nothing.
void VertexBuffer_AppendGrowing(VertexBuffer* vb, const void* bytes, uint32_t size);

// Past one element; a vertex is counted when its last element is in.
inline void VertexBuffer_Advance(VertexBuffer* vb, uint32_t size)
{
    vb->writePos += size;
    if (++vb->elementIndex >= vb->elementCount) {
        vb->elementIndex = 0;
        ++vb->vertexCount;
    }
}

// The fast writers' one path: one capacity test, one store and the counters. The size is a
// constant, so the store is a plain move.
template <uint32_t Size>
inline void VertexBuffer_AppendTo(VertexBuffer* vb, const void* bytes)
{
    const uint32_t room = Size > vb->formatBytes ? Size : vb->formatBytes;
    if (uint64_t(vb->writePos) + room > vb->capacity) [[unlikely]]
        return VertexBuffer_AppendGrowing(vb, bytes, Size);
    std::memcpy(vb->data + vb->writePos, bytes, Size);
    VertexBuffer_Advance(vb, Size);
}

template <uint32_t Size>
inline void VertexBuffer_Append(int index, const void* bytes)
{
    if (VertexBuffer* vb = VertexBuffer_Writable(index)) VertexBuffer_AppendTo<Size>(vb, bytes);
}
