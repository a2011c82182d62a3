#pragma once
// The buffer built-ins that read vertex buffers: rows of the buffer group.
#include "runner/Object/ScriptRef.h"

void F_BufferCreateFromVertexBuffer(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BufferCreateFromVertexBufferExt(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BufferCopyFromVertexBuffer(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
