#include "runner/Function/Function_LayerBackground.h"

#include "runner/Function/ArgGetters.h"
#include "runner/Script/ScriptError.h"

namespace {

// The background whose element id argument 0 holds; one without a settings record counts as none.
LayerBackground* Found(const char* name, double fallback, int expected, RValue* result, int argc, RValue* args)
{
    auto* e = static_cast<LayerBackgroundElement*>(
        LayerElement_Of(LAYER_ELEMENT_BACKGROUND, name, fallback, expected, result, argc, args));
    return e ? e->background : nullptr;
}

LayerBackground* ToSet(const char* name, RValue* result, int argc, RValue* args)
{
    return Found(name, -1, 2, result, argc, args);
}

template <class Read>
void Get(const char* name, double fallback, RValue* result, int argc, RValue* args, Read read)
{
    if (const LayerBackground* b = Found(name, fallback, 1, result, argc, args)) RValue_SetReal(result, read(*b));
}

float Number(RValue* args) { return float(Arg_GetFloat(args, 1)); }

}  // namespace

void F_LayerBackgroundGetId(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!LayerElement_Begin(result, -1, argc, 1, "layer_background_get_id")) return;
    // The room data names a layer's background after the layer; made backgrounds have no name.
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    const LayerElement* e = layer ? Layer_FindElementByName(layer, layer->name) : nullptr;
    if (e && e->kind == LAYER_ELEMENT_BACKGROUND) RValue_SetReal(result, e->id);
}

void F_LayerBackgroundExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerElement_Exists(LAYER_ELEMENT_BACKGROUND, "layer_background_exists", result, argc, args);
}

void F_LayerBackgroundCreate(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!LayerElement_Begin(result, -1, argc, 2, "layer_background_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FindFromArg(room, args, 0);
    if (!layer) return VM_Error("layer_background_create() - could not find specified layer in current room");
    LayerBackgroundElement* e = Layer_NewBackgroundElement();
    e->background = new LayerBackground{};
    LayerBackground& b = *e->background;
    b.visible = 1;
    b.foreground = 0;
    b.sprite = Arg_GetInt32(args, 1);
    b.htiled = b.vtiled = b.stretch = 0;
    b.xscale = b.yscale = 1.0f;
    b.blend = 0xFFFFFFFF;
    b.alpha = 1.0f;
    b.imageIndex = 0.0f;
    b.imageSpeed = 1.0f;
    b.speedType = 0;
    RValue_SetReal(result, LayerElement_Add(room, layer, e));
}

void F_LayerBackgroundDestroy(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    const LayerElement* e =
        LayerElement_Of(LAYER_ELEMENT_BACKGROUND, "layer_background_destroy", -1, 1, result, argc, args);
    if (e) Layer_DestroyElement(Layer_GetTargetRoom(), e->id, true, false);
}

void F_LayerBackgroundVisible(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (LayerBackground* b = ToSet("layer_background_visible", result, argc, args)) b->visible = Arg_GetBool(args, 1);
}

void F_LayerBackgroundHTiled(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (LayerBackground* b = ToSet("layer_background_htiled", result, argc, args)) b->htiled = Arg_GetBool(args, 1);
}

void F_LayerBackgroundVTiled(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (LayerBackground* b = ToSet("layer_background_vtiled", result, argc, args)) b->vtiled = Arg_GetBool(args, 1);
}

void F_LayerBackgroundStretch(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (LayerBackground* b = ToSet("layer_background_stretch", result, argc, args)) b->stretch = Arg_GetBool(args, 1);
}

void F_LayerBackgroundXScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (LayerBackground* b = ToSet("layer_background_xscale", result, argc, args)) b->xscale = Number(args);
}

void F_LayerBackgroundYScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (LayerBackground* b = ToSet("layer_background_yscale", result, argc, args)) b->yscale = Number(args);
}

void F_LayerBackgroundBlend(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (LayerBackground* b = ToSet("layer_background_blend", result, argc, args))
        b->blend = uint32_t(Arg_GetInt32(args, 1));
}

void F_LayerBackgroundAlpha(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (LayerBackground* b = ToSet("layer_background_alpha", result, argc, args)) b->alpha = Number(args);
}

void F_LayerBackgroundIndex(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (LayerBackground* b = ToSet("layer_background_index", result, argc, args)) b->imageIndex = Number(args);
}

void F_LayerBackgroundSpeed(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (LayerBackground* b = ToSet("layer_background_speed", result, argc, args)) b->imageSpeed = Number(args);
}

void F_LayerBackgroundSprite(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (LayerBackground* b = ToSet("layer_background_sprite", result, argc, args)) b->sprite = Arg_GetInt32(args, 1);
}

void F_LayerBackgroundGetVisible(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_background_get_visible", 1, result, argc, args, [](const LayerBackground& b) { return b.visible ? 1 : 0; });
}

void F_LayerBackgroundGetSprite(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_background_get_sprite", -1, result, argc, args, [](const LayerBackground& b) { return b.sprite; });
}

void F_LayerBackgroundGetHTiled(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_background_get_htiled", 0, result, argc, args, [](const LayerBackground& b) { return b.htiled ? 1 : 0; });
}

void F_LayerBackgroundGetVTiled(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_background_get_vtiled", 0, result, argc, args, [](const LayerBackground& b) { return b.vtiled ? 1 : 0; });
}

void F_LayerBackgroundGetXScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_background_get_xscale", 1, result, argc, args, [](const LayerBackground& b) { return b.xscale; });
}

void F_LayerBackgroundGetYScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_background_get_yscale", 1, result, argc, args, [](const LayerBackground& b) { return b.yscale; });
}

void F_LayerBackgroundGetStretch(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_background_get_stretch", 0, result, argc, args,
        [](const LayerBackground& b) { return b.stretch ? 1 : 0; });
}

void F_LayerBackgroundGetBlend(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Signed: a made background's white answers -1.
    Get("layer_background_get_blend", 0, result, argc, args,
        [](const LayerBackground& b) { return int32_t(b.blend); });
}

void F_LayerBackgroundGetAlpha(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_background_get_alpha", 0, result, argc, args, [](const LayerBackground& b) { return b.alpha; });
}

void F_LayerBackgroundGetIndex(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_background_get_index", -1, result, argc, args, [](const LayerBackground& b) { return b.imageIndex; });
}

void F_LayerBackgroundGetSpeed(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_background_get_speed", 0, result, argc, args, [](const LayerBackground& b) { return b.imageSpeed; });
}
