#include "runner/Function/Function_Tileset.h"

#include "runner/Background/Background.h"
#include "runner/Function/ArgCounted.h"
#include "runner/Function/Function_Draw.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Code/ScriptError.h"

namespace {
// The tileset of argument 0, raising for one that does not exist.
bool Existing(int argc, RValue* args, int32_t* index)
{
    *index = CountedArgs(argc, args).Int32(0);
    if (Background_Exists(*index)) return true;
    VM_Error("Trying to get texture from non-existing background.");
    return false;
}
}  // namespace

BUILTIN(F_TilesetGetTexture)
{
    int32_t index;
    if (!Existing(argc, args, &index)) return;
    RValue_Free(result);
    *result = RValue_Ptr(Background_GetTexture(index));
}

// The page entry's coordinates as texture_get_uvs gives them; a page id or -1 answers the whole
// texture there too.
BUILTIN(F_TilesetGetUVs)
{
    int32_t index;
    if (!Existing(argc, args, &index)) return;
    Texture_AnswerUVs(result, Background_GetTexture(index));
}

// A missing tileset is named "<undefined>", not an error.
BUILTIN(F_TilesetGetName)
{
    RValue_SetString(result, Background_GetName(CountedArgs(argc, args).Int32(0)));
}

static const BuiltinFunctionRow kTilesetRows[] = {
    {"tileset_get_texture", 1, F_TilesetGetTexture},
    {"tileset_get_uvs", 1, F_TilesetGetUVs},
    {"tileset_get_name", 1, F_TilesetGetName},
};

void Tileset_AddRows() { Function_AddTable(kTilesetRows); }
