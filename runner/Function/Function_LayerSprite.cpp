/*
 * Script access to sprite elements on layers: creating, finding and destroying them, and reading
 * or writing their fields. The setters and getters go through two small helpers that look the
 * element up by id in the target room and do nothing more when it is missing, so the fallback
 * already in the result stands. Setting the image index is the exception in size: for a sprite
 * timed by frame keys it also has to move the head position, so that both name the same frame.
 */
#include "runner/Function/Function_LayerSprite.h"

#include <algorithm>

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_LayerElement.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sequence/KeyframeStore.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_Sequence.h"

namespace {

using Sprite = LayerSpriteElement;

// A missing element is passed over without a log line, unlike in the sequence setters. The result
// is -1 whether or not the write took place.
Sprite* ToSet(const char* name, RValue* result, int argc, RValue* args)
{
    return LayerElement_As<Sprite>(LAYER_ELEMENT_SPRITE, name, -1, 2, result, argc, args);
}

// The fallback is what a script sees for a missing element, so it differs by field: 1 for the
// scales, -1 for the sprite and the image index, 0 for the rest.
template <class Read>
void Get(const char* name, double fallback, RValue* result, int argc, RValue* args, Read read)
{
    LayerElement_Get<Sprite>(LAYER_ELEMENT_SPRITE, name, fallback, result, argc, args, read);
}

// The value of a setter is argument 1, since argument 0 holds the element id. It is narrowed to
// single precision.
float Number(RValue* args) { return float(Arg_GetFloat(args, 1)); }

}  // namespace

BUILTIN(F_LayerSpriteGetId)
{
    if (!LayerElement_Begin(result, -1, argc, 2, "layer_sprite_get_id")) return;
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    // An unknown layer is not an error here, while layer_sprite_create raises one: the script
    // simply gets -1.
    if (!layer) return;
    // Only room-data elements carry a name (their asset's).
    const LayerElement* e = Layer_FindElementByName(layer, Arg_GetString(args, 1));
    // The name lookup is not told a kind, so it may find an element of another kind; the answer
    // then stays -1 and no further element is tried.
    if (e && e->kind == LAYER_ELEMENT_SPRITE) RValue_SetReal(result, e->id);
}

BUILTIN(F_LayerSpriteExists)
{
    LayerElement_Exists(LAYER_ELEMENT_SPRITE, "layer_sprite_exists", result, argc, args);
}

BUILTIN(F_LayerSpriteCreate)
{
    if (!LayerElement_Begin(result, -1, argc, 4, "layer_sprite_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FindFromArg(room, args, 0);
    if (!layer) return VM_Error("layer_sprite_create() - could not find specified layer in current room\n");
    // Made after the layer check, so the error return has nothing to release. Fields not set below
    // keep what Layer_NewSpriteElement gave them.
    Sprite* e = Layer_NewSpriteElement();
    e->sprite = Arg_GetInt32(args, 3);
    e->x = float(Arg_GetFloat(args, 1));
    e->y = float(Arg_GetFloat(args, 2));
    RValue_SetReal(result, LayerElement_Add(room, layer, e));
}

BUILTIN(F_LayerSpriteDestroy)
{
    const LayerElement* e = LayerElement_Of(LAYER_ELEMENT_SPRITE, "layer_sprite_destroy", -1, 1, result, argc, args);
    // Reached only for a sprite element; an id of another kind is left alone, where
    // layer_sequence_destroy would remove it.
    if (e) Layer_DestroyElement(Layer_GetTargetRoom(), e->id, true, false);
}

BUILTIN(F_LayerSpriteChange)
{
    // Only the sprite is exchanged: image index, head position and speed stay as they were with
    // the old one, and the new index is not checked.
    if (Sprite* e = ToSet("layer_sprite_change", result, argc, args)) e->sprite = Arg_GetInt32(args, 1);
}

BUILTIN(F_LayerSpriteIndex)
{
    // Does not go through ToSet because its fallback is 0 instead of -1.
    Sprite* e = LayerElement_As<Sprite>(LAYER_ELEMENT_SPRITE, "layer_sprite_index", 0, 2, result, argc, args);
    if (!e) return;
    const float index = Number(args);
    CKeyFrameStore* store = Sprite_GetFramesStore(Sprite_Get(e->sprite));
    // Has to come before count and keyframes are read, so that the code below works on the settled
    // store.
    if (store) KeyframeStore_Settle(store);
    // A plain sprite keeps the index as given: the next step's animation wraps it.
    if (!store || store->count == 0) {
        e->imageIndex = index;
        return;
    }
    // Frame n of a sequence-timed sprite is the n-th frame key: the head goes to its start.
    const float wrapped = Sprite_WrapFrame(index, float(store->count));
    // The whole part selects the key. The upper limit keeps k inside the array at the very end:
    // with 4 keys even a wrapped value of 4.0 would use key 3.
    const int32_t k = std::min(int32_t(wrapped), store->count - 1);
    const Keyframe* key = store->keyframes[k];
    // The fraction of the index becomes the same fraction of the key's length. With a wrapped
    // index of 2.5 and a key 2 that starts at 10 and lasts 4, the head goes to 0.5 * 4 + 10 = 12.
    e->headPosition = (wrapped - float(k)) * key->length + key->key;
    // The wrapped value is stored, so layer_sprite_get_index may answer another number than the
    // script passed in.
    e->imageIndex = wrapped;
}

BUILTIN(F_LayerSpriteSpeed)
{
    if (Sprite* e = ToSet("layer_sprite_speed", result, argc, args)) e->imageSpeed = Number(args);
}

BUILTIN(F_LayerSpriteXScale)
{
    if (Sprite* e = ToSet("layer_sprite_xscale", result, argc, args)) e->xscale = Number(args);
}

BUILTIN(F_LayerSpriteYScale)
{
    if (Sprite* e = ToSet("layer_sprite_yscale", result, argc, args)) e->yscale = Number(args);
}

BUILTIN(F_LayerSpriteAngle)
{
    if (Sprite* e = ToSet("layer_sprite_angle", result, argc, args)) e->angle = Number(args);
}

BUILTIN(F_LayerSpriteBlend)
{
    // Converted as a signed 32-bit integer and then reinterpreted, so -1 sets all 32 bits.
    // layer_tile_blend takes the way through 64 bits instead.
    if (Sprite* e = ToSet("layer_sprite_blend", result, argc, args)) e->blend = uint32_t(Arg_GetInt32(args, 1));
}

BUILTIN(F_LayerSpriteAlpha)
{
    // Stored as given, with no clamp to the range 0 to 1.
    if (Sprite* e = ToSet("layer_sprite_alpha", result, argc, args)) e->alpha = Number(args);
}

BUILTIN(F_LayerSpriteX)
{
    if (Sprite* e = ToSet("layer_sprite_x", result, argc, args)) e->x = Number(args);
}

BUILTIN(F_LayerSpriteY)
{
    if (Sprite* e = ToSet("layer_sprite_y", result, argc, args)) e->y = Number(args);
}

BUILTIN(F_LayerSpriteGetSprite)
{
    Get("layer_sprite_get_sprite", -1, result, argc, args, [](const Sprite& e) { return e.sprite; });
}

BUILTIN(F_LayerSpriteGetIndex)
{
    // Answers the image index, also for a sprite timed by frame keys; the head position itself is
    // not given out here.
    Get("layer_sprite_get_index", -1, result, argc, args, [](const Sprite& e) { return e.imageIndex; });
}

BUILTIN(F_LayerSpriteGetSpeed)
{
    Get("layer_sprite_get_speed", 0, result, argc, args, [](const Sprite& e) { return e.imageSpeed; });
}

BUILTIN(F_LayerSpriteGetXScale)
{
    // A missing element reads as unscaled, so this answer does not show whether the element
    // exists.
    Get("layer_sprite_get_xscale", 1, result, argc, args, [](const Sprite& e) { return e.xscale; });
}

BUILTIN(F_LayerSpriteGetYScale)
{
    Get("layer_sprite_get_yscale", 1, result, argc, args, [](const Sprite& e) { return e.yscale; });
}

BUILTIN(F_LayerSpriteGetAngle)
{
    Get("layer_sprite_get_angle", 0, result, argc, args, [](const Sprite& e) { return e.angle; });
}

BUILTIN(F_LayerSpriteGetBlend)
{
    Get("layer_sprite_get_blend", 0, result, argc, args, [](const Sprite& e) { return e.blend; });
}

BUILTIN(F_LayerSpriteGetAlpha)
{
    Get("layer_sprite_get_alpha", 0, result, argc, args, [](const Sprite& e) { return e.alpha; });
}

BUILTIN(F_LayerSpriteGetX)
{
    Get("layer_sprite_get_x", 0, result, argc, args, [](const Sprite& e) { return e.x; });
}

BUILTIN(F_LayerSpriteGetY)
{
    Get("layer_sprite_get_y", 0, result, argc, args, [](const Sprite& e) { return e.y; });
}

// Each count equals the one its function checks, so the two have to be changed together.
static const BuiltinFunctionRow kLayerSpriteRows[] = {
    {"layer_sprite_get_id", 2, F_LayerSpriteGetId},
    {"layer_sprite_exists", 2, F_LayerSpriteExists},
    {"layer_sprite_create", 4, F_LayerSpriteCreate},
    {"layer_sprite_destroy", 1, F_LayerSpriteDestroy},
    {"layer_sprite_change", 2, F_LayerSpriteChange},
    {"layer_sprite_index", 2, F_LayerSpriteIndex},
    {"layer_sprite_speed", 2, F_LayerSpriteSpeed},
    {"layer_sprite_xscale", 2, F_LayerSpriteXScale},
    {"layer_sprite_yscale", 2, F_LayerSpriteYScale},
    {"layer_sprite_angle", 2, F_LayerSpriteAngle},
    {"layer_sprite_blend", 2, F_LayerSpriteBlend},
    {"layer_sprite_alpha", 2, F_LayerSpriteAlpha},
    {"layer_sprite_x", 2, F_LayerSpriteX},
    {"layer_sprite_y", 2, F_LayerSpriteY},
    {"layer_sprite_get_sprite", 1, F_LayerSpriteGetSprite},
    {"layer_sprite_get_index", 1, F_LayerSpriteGetIndex},
    {"layer_sprite_get_speed", 1, F_LayerSpriteGetSpeed},
    {"layer_sprite_get_xscale", 1, F_LayerSpriteGetXScale},
    {"layer_sprite_get_yscale", 1, F_LayerSpriteGetYScale},
    {"layer_sprite_get_angle", 1, F_LayerSpriteGetAngle},
    {"layer_sprite_get_blend", 1, F_LayerSpriteGetBlend},
    {"layer_sprite_get_alpha", 1, F_LayerSpriteGetAlpha},
    {"layer_sprite_get_x", 1, F_LayerSpriteGetX},
    {"layer_sprite_get_y", 1, F_LayerSpriteGetY},
};

void LayerSprite_AddRows() { Function_AddTable(kLayerSpriteRows); }
