#pragma once
// Shared by the vertex-buffer files and built-ins.
#include "runner/Graphics/VertexBuffer.h"

#include <cstring>

// A buffer the fast writers may append to: it exists, is not frozen and is open for writing.
VertexBuffer* VertexBuffer_Writable(int index);

// The fast writers' one path: one capacity test, one store and the counters.
inline void VertexBuffer_AppendTo(VertexBuffer* vb, const void* bytes, uint32_t size)
{
    if (uint64_t(vb->writePos) + (size > vb->formatBytes ? size : vb->formatBytes) > vb->capacity &&
        !vb->Reserve(size))
        return;
    std::memcpy(vb->data + vb->writePos, bytes, size);
    vb->writePos += size;
    if (++vb->elementIndex >= vb->elementCount) {
        vb->elementIndex = 0;
        ++vb->vertexCount;
    }
}

inline void VertexBuffer_Append(int index, const void* bytes, uint32_t size)
{
    if (VertexBuffer* vb = VertexBuffer_Writable(index)) VertexBuffer_AppendTo(vb, bytes, size);
}
