#include "runner/Function/Function_LayerTile.h"

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Array.h"
#include "runner/Platform/Console.h"
#include "runner/Script/ScriptError.h"

namespace {

using Tile = LayerTileElement;

// Most of the family name themselves in quotes in their count error.
Tile* ToSet(const char* name, RValue* result, int argc, RValue* args)
{
    return LayerElement_As<Tile>(LAYER_ELEMENT_TILE, name, -1, 2, result, argc, args, true);
}

template <class Read>
void Get(const char* name, double fallback, RValue* result, int argc, RValue* args, Read read)
{
    LayerElement_Get<Tile>(LAYER_ELEMENT_TILE, name, fallback, result, argc, args, read, true);
}

float Number(RValue* args) { return float(Arg_GetFloat(args, 1)); }

}  // namespace

void F_LayerTileExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetReal(result, 0);
    if (argc != 1 && argc != 2) return VM_Error("layer_tile_exists() - takes one or two parameters");
    CRoom* room = Layer_GetTargetRoom();
    // With the id alone any kind of element counts.
    if (argc == 1) {
        if (Layer_FindElement(room, Arg_GetInt32(args, 0), nullptr)) RValue_SetReal(result, 1);
        return;
    }
    const CLayer* layer = Layer_FindFromArg(room, args, 0);
    if (layer && LayerElement_FirstWithIdIs(layer, Arg_GetInt32(args, 1), LAYER_ELEMENT_TILE))
        RValue_SetReal(result, 1);
}

void F_LayerTileCreate(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!LayerElement_Begin(result, -1, argc, 8, "layer_tile_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FindFromArg(room, args, 0);
    if (!layer) {
        g_ReleaseLog->Output("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    Tile* e = Layer_NewTileElement();
    e->tileset = Arg_GetInt32(args, 3);
    e->x = float(Arg_GetFloat(args, 1));
    e->y = float(Arg_GetFloat(args, 2));
    e->left = Arg_GetInt32(args, 4);
    e->top = Arg_GetInt32(args, 5);
    e->width = Arg_GetInt32(args, 6);
    e->height = Arg_GetInt32(args, 7);
    e->visible = 1;
    RValue_SetReal(result, LayerElement_Add(room, layer, e));
}

void F_LayerTileDestroy(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    const LayerElement* e = LayerElement_Of(LAYER_ELEMENT_TILE, "layer_tile_destroy", -1, 1, result, argc, args);
    if (e) Layer_DestroyElement(Layer_GetTargetRoom(), e->id, true, false);
}

void F_LayerTileChange(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Tile* e = ToSet("layer_tile_change", result, argc, args)) e->tileset = Arg_GetInt32(args, 1);
}

void F_LayerTileXScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Tile* e = ToSet("layer_tile_xscale", result, argc, args)) e->xscale = Number(args);
}

void F_LayerTileYScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Tile* e = ToSet("layer_tile_yscale", result, argc, args)) e->yscale = Number(args);
}

void F_LayerTileBlend(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Through 64 bits, so both 4294967295 and -1 give white.
    if (Tile* e = ToSet("layer_tile_blend", result, argc, args))
        e->blend = uint32_t(uint64_t(Double_ToInt64(Arg_GetFloat(args, 1))));
}

void F_LayerTileAlpha(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Tile* e = ToSet("layer_tile_alpha", result, argc, args)) e->alpha = Number(args);
}

void F_LayerTileX(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Tile* e = ToSet("layer_tile_x", result, argc, args)) e->x = Number(args);
}

void F_LayerTileY(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Tile* e = ToSet("layer_tile_y", result, argc, args)) e->y = Number(args);
}

void F_LayerTileRegion(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Tile* e = LayerElement_As<Tile>(LAYER_ELEMENT_TILE, "layer_tile_region", -1, 5, result, argc, args);
    if (!e) return;
    e->left = Arg_GetInt32(args, 1);
    e->top = Arg_GetInt32(args, 2);
    e->width = Arg_GetInt32(args, 3);
    e->height = Arg_GetInt32(args, 4);
}

void F_LayerTileVisible(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Any value other than 0 shows the tile, not only those above 0.5.
    if (Tile* e = ToSet("layer_tile_visible", result, argc, args)) e->visible = Number(args) != 0.0f ? 1 : 0;
}

void F_LayerTileGetSprite(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_tile_get_sprite", -1, result, argc, args, [](const Tile& e) { return e.tileset; });
}

void F_LayerTileGetXScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_tile_get_xscale", 1, result, argc, args, [](const Tile& e) { return e.xscale; });
}

void F_LayerTileGetYScale(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_tile_get_yscale", 1, result, argc, args, [](const Tile& e) { return e.yscale; });
}

void F_LayerTileGetBlend(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_tile_get_blend", 0, result, argc, args, [](const Tile& e) { return e.blend; });
}

void F_LayerTileGetAlpha(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_tile_get_alpha", 0, result, argc, args, [](const Tile& e) { return e.alpha; });
}

void F_LayerTileGetX(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_tile_get_x", 0, result, argc, args, [](const Tile& e) { return e.x; });
}

void F_LayerTileGetY(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_tile_get_y", 0, result, argc, args, [](const Tile& e) { return e.y; });
}

void F_LayerTileGetRegion(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    const Tile* e = LayerElement_As<Tile>(LAYER_ELEMENT_TILE, "layer_tile_get_region", -1, 1, result, argc, args);
    if (e) RValue_MakeRealArray(result, 4, e->left, e->top, e->width, e->height);
}

void F_LayerTileGetVisible(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    Get("layer_tile_get_visible", 0, result, argc, args, [](const Tile& e) { return e.visible ? 1 : 0; });
}
