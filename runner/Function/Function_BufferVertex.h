#pragma once
// Registers the buffer built-ins that read vertex buffers in their place among the buffer
// group's rows.
void BufferVertex_AddRows();
