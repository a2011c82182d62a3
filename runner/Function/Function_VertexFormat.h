#pragma once
// Vertex-format built-ins.

// Registers the group in its fixed order.
void InitVertexFormatFunctions();
