#include "runner/Function/Function_LayerSprite.h"

#include <algorithm>

#include "runner/Function/ArgGetters.h"
#include "runner/Sequence/KeyframeStore.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_Sequence.h"
#include "runner/Script/ScriptError.h"

namespace {

using Sprite = LayerSpriteElement;

Sprite* ToSet(const char* name, RValue* result, int argc, RValue* args)
{
    return LayerElement_As<Sprite>(LAYER_ELEMENT_SPRITE, name, -1, 2, result, argc, args);
}

template <class Read>
void Get(const char* name, double fallback, RValue* result, int argc, RValue* args, Read read)
{
    LayerElement_Get<Sprite>(LAYER_ELEMENT_SPRITE, name, fallback, result, argc, args, read);
}

float Number(RValue* args) { return float(Arg_GetFloat(args, 1)); }

}  // namespace

void F_LayerSpriteGetId(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!LayerElement_Begin(result, -1, argc, 2, "layer_sprite_get_id")) return;
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) return;
    // Only room-data elements carry a name (their asset's).
    const LayerElement* e = Layer_FindElementByName(layer, Arg_GetString(args, 1));
    if (e && e->kind == LAYER_ELEMENT_SPRITE) RValue_SetReal(result, e->id);
}

void F_LayerSpriteExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!LayerElement_Begin(result, 0, argc, 2, "layer_sprite_exists")) return;
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    if (layer && LayerElement_FirstWithIdIs(layer, Arg_GetInt32(args, 1), LAYER_ELEMENT_SPRITE))
        RValue_SetReal(result, 1);
}

void F_LayerSpriteCreate(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!LayerElement_Begin(result, -1, argc, 4, "layer_sprite_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FindFromArg(room, args, 0);
    if (!layer) return VM_Error("layer_sprite_create() - could not find specified layer in current room\n");
    Sprite* e = Layer_NewSpriteElement();
    e->sprite = Arg_GetInt32(args, 3);
    e->x = float(Arg_GetFloat(args, 1));
    e->y = float(Arg_GetFloat(args, 2));
    RValue_SetReal(result, LayerElement_Add(room, layer, e));
}

void F_LayerSpriteDestroy(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    const LayerElement* e = LayerElement_Of(LAYER_ELEMENT_SPRITE, "layer_sprite_destroy", -1, 1, result, argc, args);
    if (e) Layer_DestroyElement(Layer_GetTargetRoom(), e->id, true, false);
}

void F_LayerSpriteChange(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Sprite* e = ToSet("layer_sprite_change", result, argc, args)) e->sprite = Arg_GetInt32(args, 1);
}

void F_LayerSpriteIndex(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Sprite* e = LayerElement_As<Sprite>(LAYER_ELEMENT_SPRITE, "layer_sprite_index", 0, 2, result, argc, args);
    if (!e) return;
    const float index = Number(args);
    CKeyFrameStore* store = Sprite_GetFramesStore(Sprite_Get(e->sprite));
    if (store) KeyframeStore_Settle(store);
    // A plain sprite keeps the index as given: the next step's animation wraps it.
    if (!store || store->count == 0) {
        e->imageIndex = index;
        return;
    }
    // Frame n of a sequence-timed sprite is the n-th frame key: the head goes to its start.
    const float wrapped = Sprite_WrapFrame(index, float(store->count));
    const int32_t k = std::min(int32_t(wrapped), store->count - 1);
    const Keyframe* key = store->keyframes[k];
    e->headPosition = (wrapped - float(k)) * key->length + key->key;
    e->imageIndex = wrapped;
}

void F_LayerSpriteSpeed(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Sprite* e = ToSet("layer_sprite_speed", result, argc, args)) e->imageSpeed = Number(args);
}

void F_LayerSpriteXScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Sprite* e = ToSet("layer_sprite_xscale", result, argc, args)) e->xscale = Number(args);
}

void F_LayerSpriteYScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Sprite* e = ToSet("layer_sprite_yscale", result, argc, args)) e->yscale = Number(args);
}

void F_LayerSpriteAngle(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Sprite* e = ToSet("layer_sprite_angle", result, argc, args)) e->angle = Number(args);
}

void F_LayerSpriteBlend(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Sprite* e = ToSet("layer_sprite_blend", result, argc, args)) e->blend = uint32_t(Arg_GetInt32(args, 1));
}

void F_LayerSpriteAlpha(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Sprite* e = ToSet("layer_sprite_alpha", result, argc, args)) e->alpha = Number(args);
}

void F_LayerSpriteX(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Sprite* e = ToSet("layer_sprite_x", result, argc, args)) e->x = Number(args);
}

void F_LayerSpriteY(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Sprite* e = ToSet("layer_sprite_y", result, argc, args)) e->y = Number(args);
}

void F_LayerSpriteGetSprite(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_sprite_get_sprite", -1, result, argc, args, [](const Sprite& e) { return e.sprite; });
}

void F_LayerSpriteGetIndex(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_sprite_get_index", -1, result, argc, args, [](const Sprite& e) { return e.imageIndex; });
}

void F_LayerSpriteGetSpeed(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_sprite_get_speed", 0, result, argc, args, [](const Sprite& e) { return e.imageSpeed; });
}

void F_LayerSpriteGetXScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_sprite_get_xscale", 1, result, argc, args, [](const Sprite& e) { return e.xscale; });
}

void F_LayerSpriteGetYScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_sprite_get_yscale", 1, result, argc, args, [](const Sprite& e) { return e.yscale; });
}

void F_LayerSpriteGetAngle(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_sprite_get_angle", 0, result, argc, args, [](const Sprite& e) { return e.angle; });
}

void F_LayerSpriteGetBlend(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_sprite_get_blend", 0, result, argc, args, [](const Sprite& e) { return e.blend; });
}

void F_LayerSpriteGetAlpha(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_sprite_get_alpha", 0, result, argc, args, [](const Sprite& e) { return e.alpha; });
}

void F_LayerSpriteGetX(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_sprite_get_x", 0, result, argc, args, [](const Sprite& e) { return e.x; });
}

void F_LayerSpriteGetY(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_sprite_get_y", 0, result, argc, args, [](const Sprite& e) { return e.y; });
}
