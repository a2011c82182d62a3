/*
 * Lets scripts read, replace and create the nine-slice data of sprites. Each function returns its
 * value through Answer, and Sprite_AddNineSliceRows registers all three by name. Data objects are
 * shared by reference, so one object set on two sprites serves both.
 */
#include "runner/Sprite/Sprite_NineSliceBuiltins.h"

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Sprite/Sprite.h"

namespace {
void Answer(RValue* result, RValue value)
{
    RValue_Free(result);
    *result = value;
}
}  // namespace

// An unknown sprite is logged and answers -1; a wrong argument count raises an error and leaves
// the result untouched.
BUILTIN(F_SpriteGetNineslice)
{
    if (argc != 1) {
        VM_Error("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
        return;
    }
    const int32_t index = Arg_GetInt32(args, 0);
    CSprite* sprite = Sprite_Get(index);
    if (!sprite) {
        g_ReleaseLog->Output("Sprite id %d not found\n", index);
        Answer(result, RValue_Real(-1));
        return;
    }
    // Reading can change the sprite: one without data gets a new object attached, so what the
    // script receives is the sprite's own data.
    if (!sprite->nineSlice) sprite->SetNineSlice(new CNineSliceData());
    Answer(result, RValue_Object(sprite->nineSlice));
}

BUILTIN(F_SpriteSetNineslice)
{
    if (argc != 2) {
        VM_Error("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
        return;
    }
    // Set before the sprite lookup, so success and failure alike answer -1.
    Answer(result, RValue_Real(-1));
    const int32_t index = Arg_GetInt32(args, 0);
    CSprite* sprite = Sprite_Get(index);
    if (!sprite) {
        g_ReleaseLog->Output("Sprite id %d not found\n", index);
        return;
    }
    RValue* data = &args[1];
    const uint32_t kind = RValue_GetKind(data);
    if (kind != KIND_OBJECT) {
        const bool numeric = kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
        // Only -1 removes the data. Another number, such as 0, falls through to the message at the
        // end and leaves the sprite unchanged.
        if (numeric && RValue_ToReal(data) == -1) {
            sprite->SetNineSlice(nullptr);
            return;
        }
    } else if (data->pObj && data->pObj->kind == OBJECT_KIND_NINESLICE) {
        // Shared, not copied: both sprites then keep it alive.
        sprite->SetNineSlice(static_cast<CNineSliceData*>(data->pObj));
        return;
    }
    g_ReleaseLog->Output("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
}

// The new object belongs to no sprite until a script passes it to sprite_set_nineslice.
BUILTIN(F_SpriteNinesliceCreate)
{
    Answer(result, RValue_Object(new CNineSliceData()));
}

// The numbers for get and set match the argument counts those functions check themselves.
static const BuiltinFunctionRow kNineSliceRows[] = {
    {"sprite_get_nineslice", 1, F_SpriteGetNineslice},
    {"sprite_set_nineslice", 2, F_SpriteSetNineslice},
    {"sprite_nineslice_create", 0, F_SpriteNinesliceCreate},
};

void Sprite_AddNineSliceRows() { Function_AddTable(kNineSliceRows); }
