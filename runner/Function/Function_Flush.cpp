/*
 * Lets scripts force out batched vertex work, either alone or together with a flush of all
 * textures, and registers both built-ins through one table.
 */
#include "runner/Function/Function_Flush.h"

#include "runner/Code/RValue.h"
#include "runner/Function/Function_Debug.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"

namespace {
constexpr int kDebugKindGraphics = 4;
}

BUILTIN(F_DrawFlush)
{
    VertexBuilder_Flush();
    RValue_SetReal(result, 0);
}

BUILTIN(F_DrawTextureFlush)
{
    // Batched vertices go out first, while the textures they may refer to are still loaded.
    VertexBuilder_Flush();
    FlushAllD3DTextures(false);
    Debug_QueueMessage(kDebugKindGraphics, "Flushed all textures");
    RValue_SetReal(result, 0);
}

static const BuiltinFunctionRow kFlushRows[] = {
    {"draw_texture_flush", 0, F_DrawTextureFlush},
    {"draw_flush", 0, F_DrawFlush},
};

void Flush_AddRows() { Function_AddTable(kFlushRows); }
