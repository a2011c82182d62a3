/*
 * Sends a flush request straight on to the GPU state layer.
 */
#include "runner/Graphics/VertexBuilder_Flush.h"

#include "runner/Graphics/GPUState.h"

void VertexBuilder_Flush() { GPUState_FlushDirty(); }
