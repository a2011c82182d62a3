#include "runner/Function/Function_Flush.h"

#include "runner/Code/RValue.h"
#include "runner/Function/Function_Debug.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"

namespace {
constexpr int kDebugKindGraphics = 4;
}

void F_DrawFlush(RValue* result, CInstance*, CInstance*, int, RValue*)
{
    VertexBuilder_Flush();
    RValue_SetReal(result, 0);
}

void F_DrawTextureFlush(RValue* result, CInstance*, CInstance*, int, RValue*)
{
    VertexBuilder_Flush();
    FlushAllD3DTextures(false);
    Debug_QueueMessage(kDebugKindGraphics, "Flushed all textures");
    RValue_SetReal(result, 0);
}
