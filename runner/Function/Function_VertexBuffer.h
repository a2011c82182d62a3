#pragma once
// Vertex-buffer built-ins.

// Registers the group in its fixed order.
void VertexBuffer_Register();
