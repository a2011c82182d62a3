#include "runner/Function/Function_Tileset.h"

#include "runner/Background/Background.h"
#include "runner/Function/ArgCounted.h"
#include "runner/Function/Function_Array.h"
#include "runner/Script/ScriptError.h"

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

void F_TilesetGetTexture(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t index;
    if (!Existing(argc, args, &index)) return;
    RValue_Free(result);
    *result = RValue_Ptr(Background_GetTexture(index));
}

// The page entry's coordinates as texture_get_uvs gives them; a page id or -1 answers the whole
// texture there too.
void F_TilesetGetUVs(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    int32_t index;
    if (!Existing(argc, args, &index)) return;
    RValue texture = RValue_Ptr(Background_GetTexture(index));
    F_TextureGetUVs(result, self, other, 1, &texture);
}

// A missing tileset is named "<undefined>", not an error.
void F_TilesetGetName(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetString(result, Background_GetName(CountedArgs(argc, args).Int32(0)));
}
