/*
 * Script built-ins that create, find, destroy, change and read the background elements of room
 * layers. Setters go through ToSet and getters through Get, and both rely on Found to turn an
 * element id into its settings record; a getter passes a small function that picks the field. The
 * settings sit in a separate LayerBackground owned through the element, so an id can be valid
 * while the record is missing, and then nothing is read or written. LayerBackground_AddRows
 * registers the table when the layer group is set up.
 */
#include "runner/Function/Function_LayerBackground.h"

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_LayerElement.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Code/ScriptError.h"

namespace {

// The background whose element id argument 0 holds; one without a settings record counts as none.
LayerBackground* Found(const char* name, double fallback, int expected, RValue* result, int argc, RValue* args)
{
    // The cast relies on LayerElement_Of being asked for background elements only. The fallback is
    // handed along as the answer for a failed lookup.
    auto* e = static_cast<LayerBackgroundElement*>(
        LayerElement_Of(LAYER_ELEMENT_BACKGROUND, name, fallback, expected, result, argc, args));
    return e ? e->background : nullptr;
}

LayerBackground* ToSet(const char* name, RValue* result, int argc, RValue* args)
{
    // Setters take the element id and the new value, hence the count of 2.
    return Found(name, -1, 2, result, argc, args);
}

template <class Read>
void Get(const char* name, double fallback, RValue* result, int argc, RValue* args, Read read)
{
    // The field is read only when a record was found, so otherwise the getter's own fallback is
    // left to stand. The fallbacks differ: 1 for visibility and scale, -1 for sprite and image
    // index, 0 for the rest.
    if (const LayerBackground* b = Found(name, fallback, 1, result, argc, args)) RValue_SetReal(result, read(*b));
}

// Narrows the second argument to float without any range check, so an alpha of 1.5 is stored as
// given.
float Number(RValue* args) { return float(Arg_GetFloat(args, 1)); }

}  // namespace

// Takes a layer, by name or id, and answers the id of the background element that the other
// built-ins here expect. No match leaves -1 without a message.
BUILTIN(F_LayerBackgroundGetId)
{
    if (!LayerElement_Begin(result, -1, argc, 1, "layer_background_get_id")) return;
    // The room data names a layer's background after the layer; made backgrounds have no name.
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    const LayerElement* e = layer ? Layer_FindElementByName(layer, layer->name) : nullptr;
    // A different kind of element could carry the layer's name, so the kind is checked before its
    // id is given out.
    if (e && e->kind == LAYER_ELEMENT_BACKGROUND) RValue_SetReal(result, e->id);
}

BUILTIN(F_LayerBackgroundExists)
{
    LayerElement_Exists(LAYER_ELEMENT_BACKGROUND, "layer_background_exists", result, argc, args);
}

// Adds a new background to an existing layer and answers its element id. The sprite is the only
// setting taken from the script; the rest start at fixed values.
BUILTIN(F_LayerBackgroundCreate)
{
    if (!LayerElement_Begin(result, -1, argc, 2, "layer_background_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FindFromArg(room, args, 0);
    // Leaves before anything is allocated, so a missing layer has nothing to clean up.
    if (!layer) return VM_Error("layer_background_create() - could not find specified layer in current room");
    LayerBackgroundElement* e = Layer_NewBackgroundElement();
    // The braces zero or default the fields that are not set below.
    e->background = new LayerBackground{};
    LayerBackground& b = *e->background;
    b.visible = 1;
    b.foreground = 0;
    b.sprite = Arg_GetInt32(args, 1);
    b.htiled = b.vtiled = b.stretch = 0;
    // Scale and alpha have to be set to 1, since a zeroed record would draw at no size and fully
    // transparent.
    b.xscale = b.yscale = 1.0f;
    b.blend = 0xFFFFFFFF;
    b.alpha = 1.0f;
    b.imageIndex = 0.0f;
    b.imageSpeed = 1.0f;
    b.speedType = 0;
    // The element is handed over only once its settings are complete, and its id becomes the
    // answer.
    RValue_SetReal(result, LayerElement_Add(room, layer, e));
}

// The lookup confirms that the id belongs to a background, so this built-in does not destroy
// elements of other kinds.
BUILTIN(F_LayerBackgroundDestroy)
{
    const LayerElement* e =
        LayerElement_Of(LAYER_ELEMENT_BACKGROUND, "layer_background_destroy", -1, 1, result, argc, args);
    // Unlike layer_destroy_instances this passes true for the first flag, so a layer left empty
    // may go as well.
    if (e) Layer_DestroyElement(Layer_GetTargetRoom(), e->id, true, false);
}

BUILTIN(F_LayerBackgroundVisible)
{
    if (LayerBackground* b = ToSet("layer_background_visible", result, argc, args)) b->visible = Arg_GetBool(args, 1);
}

BUILTIN(F_LayerBackgroundHTiled)
{
    if (LayerBackground* b = ToSet("layer_background_htiled", result, argc, args)) b->htiled = Arg_GetBool(args, 1);
}

BUILTIN(F_LayerBackgroundVTiled)
{
    if (LayerBackground* b = ToSet("layer_background_vtiled", result, argc, args)) b->vtiled = Arg_GetBool(args, 1);
}

BUILTIN(F_LayerBackgroundStretch)
{
    if (LayerBackground* b = ToSet("layer_background_stretch", result, argc, args)) b->stretch = Arg_GetBool(args, 1);
}

BUILTIN(F_LayerBackgroundXScale)
{
    if (LayerBackground* b = ToSet("layer_background_xscale", result, argc, args)) b->xscale = Number(args);
}

BUILTIN(F_LayerBackgroundYScale)
{
    if (LayerBackground* b = ToSet("layer_background_yscale", result, argc, args)) b->yscale = Number(args);
}

// The signed number is reinterpreted as 32 unsigned bits: -1 is stored as 0xFFFFFFFF, and
// layer_background_get_blend turns it back into -1.
BUILTIN(F_LayerBackgroundBlend)
{
    if (LayerBackground* b = ToSet("layer_background_blend", result, argc, args))
        b->blend = uint32_t(Arg_GetInt32(args, 1));
}

BUILTIN(F_LayerBackgroundAlpha)
{
    if (LayerBackground* b = ToSet("layer_background_alpha", result, argc, args)) b->alpha = Number(args);
}

// The image index is kept as a float, so a fraction such as 2.5 is not cut off.
BUILTIN(F_LayerBackgroundIndex)
{
    if (LayerBackground* b = ToSet("layer_background_index", result, argc, args)) b->imageIndex = Number(args);
}

// Changes the speed value alone; speedType keeps what it had.
BUILTIN(F_LayerBackgroundSpeed)
{
    if (LayerBackground* b = ToSet("layer_background_speed", result, argc, args)) b->imageSpeed = Number(args);
}

// Replaces only the sprite number. Image index, speed and scale carry over to the new sprite.
BUILTIN(F_LayerBackgroundSprite)
{
    if (LayerBackground* b = ToSet("layer_background_sprite", result, argc, args)) b->sprite = Arg_GetInt32(args, 1);
}

// The flag is normalised to 1 or 0. An element that is not found is reported as visible.
BUILTIN(F_LayerBackgroundGetVisible)
{
    Get("layer_background_get_visible", 1, result, argc, args, [](const LayerBackground& b) { return b.visible ? 1 : 0; });
}

BUILTIN(F_LayerBackgroundGetSprite)
{
    Get("layer_background_get_sprite", -1, result, argc, args, [](const LayerBackground& b) { return b.sprite; });
}

BUILTIN(F_LayerBackgroundGetHTiled)
{
    Get("layer_background_get_htiled", 0, result, argc, args, [](const LayerBackground& b) { return b.htiled ? 1 : 0; });
}

BUILTIN(F_LayerBackgroundGetVTiled)
{
    Get("layer_background_get_vtiled", 0, result, argc, args, [](const LayerBackground& b) { return b.vtiled ? 1 : 0; });
}

BUILTIN(F_LayerBackgroundGetXScale)
{
    Get("layer_background_get_xscale", 1, result, argc, args, [](const LayerBackground& b) { return b.xscale; });
}

BUILTIN(F_LayerBackgroundGetYScale)
{
    Get("layer_background_get_yscale", 1, result, argc, args, [](const LayerBackground& b) { return b.yscale; });
}

BUILTIN(F_LayerBackgroundGetStretch)
{
    Get("layer_background_get_stretch", 0, result, argc, args,
        [](const LayerBackground& b) { return b.stretch ? 1 : 0; });
}

BUILTIN(F_LayerBackgroundGetBlend)
{
    // Signed: a made background's white answers -1.
    Get("layer_background_get_blend", 0, result, argc, args,
        [](const LayerBackground& b) { return int32_t(b.blend); });
}

BUILTIN(F_LayerBackgroundGetAlpha)
{
    Get("layer_background_get_alpha", 0, result, argc, args, [](const LayerBackground& b) { return b.alpha; });
}

// The fallback of -1 sets a missing background apart from one that shows its first image, which
// answers 0.
BUILTIN(F_LayerBackgroundGetIndex)
{
    Get("layer_background_get_index", -1, result, argc, args, [](const LayerBackground& b) { return b.imageIndex; });
}

BUILTIN(F_LayerBackgroundGetSpeed)
{
    Get("layer_background_get_speed", 0, result, argc, args, [](const LayerBackground& b) { return b.imageSpeed; });
}

// Two names, layer_background_sprite and layer_background_change, share one routine, so messages
// for either call name layer_background_sprite.
static const BuiltinFunctionRow kLayerBackgroundRows[] = {
    {"layer_background_get_id", 1, F_LayerBackgroundGetId},
    {"layer_background_exists", 2, F_LayerBackgroundExists},
    {"layer_background_create", 2, F_LayerBackgroundCreate},
    {"layer_background_destroy", 1, F_LayerBackgroundDestroy},
    {"layer_background_visible", 2, F_LayerBackgroundVisible},
    {"layer_background_htiled", 2, F_LayerBackgroundHTiled},
    {"layer_background_vtiled", 2, F_LayerBackgroundVTiled},
    {"layer_background_xscale", 2, F_LayerBackgroundXScale},
    {"layer_background_yscale", 2, F_LayerBackgroundYScale},
    {"layer_background_stretch", 2, F_LayerBackgroundStretch},
    {"layer_background_blend", 2, F_LayerBackgroundBlend},
    {"layer_background_alpha", 2, F_LayerBackgroundAlpha},
    {"layer_background_index", 2, F_LayerBackgroundIndex},
    {"layer_background_speed", 2, F_LayerBackgroundSpeed},
    {"layer_background_sprite", 2, F_LayerBackgroundSprite},
    {"layer_background_change", 2, F_LayerBackgroundSprite},
    {"layer_background_get_visible", 1, F_LayerBackgroundGetVisible},
    {"layer_background_get_sprite", 1, F_LayerBackgroundGetSprite},
    {"layer_background_get_htiled", 1, F_LayerBackgroundGetHTiled},
    {"layer_background_get_vtiled", 1, F_LayerBackgroundGetVTiled},
    {"layer_background_get_xscale", 1, F_LayerBackgroundGetXScale},
    {"layer_background_get_yscale", 1, F_LayerBackgroundGetYScale},
    {"layer_background_get_stretch", 1, F_LayerBackgroundGetStretch},
    {"layer_background_get_blend", 1, F_LayerBackgroundGetBlend},
    {"layer_background_get_alpha", 1, F_LayerBackgroundGetAlpha},
    {"layer_background_get_index", 1, F_LayerBackgroundGetIndex},
    {"layer_background_get_speed", 1, F_LayerBackgroundGetSpeed},
};

void LayerBackground_AddRows() { Function_AddTable(kLayerBackgroundRows); }
