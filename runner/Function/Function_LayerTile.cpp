/*
 * Script access to single tile elements on layers: creation, lookup, removal, and their tile set,
 * source region, position, scale, colour and visibility. The helpers find the tile by id in the
 * target room and leave the fallback in the result when there is none. They also ask for the
 * quoted form of the count error, so the functions that need the plain form call the shared code
 * directly.
 */
#include "runner/Function/Function_LayerTile.h"

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Array.h"
#include "runner/Function/Function_LayerElement.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Code/ScriptError.h"

namespace {

using Tile = LayerTileElement;

// Most of the family name themselves in quotes in their count error.
Tile* ToSet(const char* name, RValue* result, int argc, RValue* args)
{
    return LayerElement_As<Tile>(LAYER_ELEMENT_TILE, name, -1, 2, result, argc, args, true);
}

// Passes the quoted form on for the getters. A missing tile is neither logged nor raised; the
// script gets the fallback.
template <class Read>
void Get(const char* name, double fallback, RValue* result, int argc, RValue* args, Read read)
{
    LayerElement_Get<Tile>(LAYER_ELEMENT_TILE, name, fallback, result, argc, args, read, true);
}

// Argument 0 is the tile's id, so the value to set is argument 1, taken in single precision.
float Number(RValue* args) { return float(Arg_GetFloat(args, 1)); }

}  // namespace

BUILTIN(F_LayerTileExists)
{
    // Sets up the result itself because LayerElement_Begin accepts one exact count and this
    // function takes two.
    RValue_SetReal(result, 0);
    if (argc != 1 && argc != 2) return VM_Error("layer_tile_exists() - takes one or two parameters");
    CRoom* room = Layer_GetTargetRoom();
    // With the id alone any kind of element counts.
    if (argc == 1) {
        if (Layer_FindElement(room, Arg_GetInt32(args, 0), nullptr)) RValue_SetReal(result, 1);
        return;
    }
    // With two arguments the meaning shifts: argument 0 is now the layer, and the id moves to
    // argument 1.
    const CLayer* layer = Layer_FindFromArg(room, args, 0);
    if (layer && LayerElement_FirstWithIdIs(layer, Arg_GetInt32(args, 1), LAYER_ELEMENT_TILE))
        RValue_SetReal(result, 1);
}

BUILTIN(F_LayerTileCreate)
{
    if (!LayerElement_Begin(result, -1, argc, 8, "layer_tile_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FindFromArg(room, args, 0);
    if (!layer) {
        // Only logged, where layer_sprite_create raises an error for the same case. The script
        // goes on with -1.
        g_ReleaseLog->Output("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    Tile* e = Layer_NewTileElement();
    // The script's order is layer, x, y, tile set, left, top, width, height. Neither the tile set
    // nor the region is checked against anything here.
    e->tileset = Arg_GetInt32(args, 3);
    e->x = float(Arg_GetFloat(args, 1));
    e->y = float(Arg_GetFloat(args, 2));
    e->left = Arg_GetInt32(args, 4);
    e->top = Arg_GetInt32(args, 5);
    e->width = Arg_GetInt32(args, 6);
    e->height = Arg_GetInt32(args, 7);
    // Set explicitly, so that layer_tile_get_visible answers 1 for a new tile.
    e->visible = 1;
    // The answer is the element's id, which the other layer_tile functions expect as their
    // argument.
    RValue_SetReal(result, LayerElement_Add(room, layer, e));
}

BUILTIN(F_LayerTileDestroy)
{
    const LayerElement* e = LayerElement_Of(LAYER_ELEMENT_TILE, "layer_tile_destroy", -1, 1, result, argc, args);
    // The lookup has already checked the kind, so an id that belongs to a sprite or a tilemap
    // removes nothing.
    if (e) Layer_DestroyElement(Layer_GetTargetRoom(), e->id, true, false);
}

BUILTIN(F_LayerTileChange)
{
    // The region keeps its old left, top, width and height, so a script that needs another part of
    // the new tile set also has to call layer_tile_region.
    if (Tile* e = ToSet("layer_tile_change", result, argc, args)) e->tileset = Arg_GetInt32(args, 1);
}

BUILTIN(F_LayerTileXScale)
{
    if (Tile* e = ToSet("layer_tile_xscale", result, argc, args)) e->xscale = Number(args);
}

BUILTIN(F_LayerTileYScale)
{
    if (Tile* e = ToSet("layer_tile_yscale", result, argc, args)) e->yscale = Number(args);
}

BUILTIN(F_LayerTileBlend)
{
    // Through 64 bits, so both 4294967295 and -1 give white.
    if (Tile* e = ToSet("layer_tile_blend", result, argc, args))
        e->blend = uint32_t(uint64_t(Double_ToInt64(Arg_GetFloat(args, 1))));
}

BUILTIN(F_LayerTileAlpha)
{
    if (Tile* e = ToSet("layer_tile_alpha", result, argc, args)) e->alpha = Number(args);
}

BUILTIN(F_LayerTileX)
{
    if (Tile* e = ToSet("layer_tile_x", result, argc, args)) e->x = Number(args);
}

BUILTIN(F_LayerTileY)
{
    if (Tile* e = ToSet("layer_tile_y", result, argc, args)) e->y = Number(args);
}

BUILTIN(F_LayerTileRegion)
{
    // Calls the shared lookup directly, both for the count of 5 and for the unquoted error text.
    Tile* e = LayerElement_As<Tile>(LAYER_ELEMENT_TILE, "layer_tile_region", -1, 5, result, argc, args);
    if (!e) return;
    // The four values are replaced together and stored unchecked. Arguments 16, 32, 8, 8 give an
    // area 8 wide and 8 high with its corner at 16, 32.
    e->left = Arg_GetInt32(args, 1);
    e->top = Arg_GetInt32(args, 2);
    e->width = Arg_GetInt32(args, 3);
    e->height = Arg_GetInt32(args, 4);
}

BUILTIN(F_LayerTileVisible)
{
    // Any value other than 0 shows the tile, not only those above 0.5.
    if (Tile* e = ToSet("layer_tile_visible", result, argc, args)) e->visible = Number(args) != 0.0f ? 1 : 0;
}

BUILTIN(F_LayerTileGetSprite)
{
    // Despite the name in the script, the answer is the tileset field, the one layer_tile_change
    // writes.
    Get("layer_tile_get_sprite", -1, result, argc, args, [](const Tile& e) { return e.tileset; });
}

BUILTIN(F_LayerTileGetXScale)
{
    Get("layer_tile_get_xscale", 1, result, argc, args, [](const Tile& e) { return e.xscale; });
}

BUILTIN(F_LayerTileGetYScale)
{
    Get("layer_tile_get_yscale", 1, result, argc, args, [](const Tile& e) { return e.yscale; });
}

BUILTIN(F_LayerTileGetBlend)
{
    // The fallback 0 is also a colour that a script can set, so it does not prove that the tile is
    // missing.
    Get("layer_tile_get_blend", 0, result, argc, args, [](const Tile& e) { return e.blend; });
}

BUILTIN(F_LayerTileGetAlpha)
{
    Get("layer_tile_get_alpha", 0, result, argc, args, [](const Tile& e) { return e.alpha; });
}

BUILTIN(F_LayerTileGetX)
{
    Get("layer_tile_get_x", 0, result, argc, args, [](const Tile& e) { return e.x; });
}

BUILTIN(F_LayerTileGetY)
{
    Get("layer_tile_get_y", 0, result, argc, args, [](const Tile& e) { return e.y; });
}

BUILTIN(F_LayerTileGetRegion)
{
    const Tile* e = LayerElement_As<Tile>(LAYER_ELEMENT_TILE, "layer_tile_get_region", -1, 1, result, argc, args);
    // The -1 from the start gives way to an array of left, top, width and height, in the order
    // layer_tile_region takes them. For a missing tile the result stays a plain number, so a
    // script has to tell the two apart before it indexes.
    if (e) RValue_MakeRealArray(result, 4, e->left, e->top, e->width, e->height);
}

BUILTIN(F_LayerTileGetVisible)
{
    // Reduced to 1 or 0, whatever nonzero value the field holds.
    Get("layer_tile_get_visible", 0, result, argc, args, [](const Tile& e) { return e.visible ? 1 : 0; });
}

// The counts match the ones the functions check, except that layer_tile_exists is entered with 2
// and also takes 1.
static const BuiltinFunctionRow kLayerTileRows[] = {
    {"layer_tile_exists", 2, F_LayerTileExists},
    {"layer_tile_create", 8, F_LayerTileCreate},
    {"layer_tile_destroy", 1, F_LayerTileDestroy},
    {"layer_tile_change", 2, F_LayerTileChange},
    {"layer_tile_xscale", 2, F_LayerTileXScale},
    {"layer_tile_yscale", 2, F_LayerTileYScale},
    {"layer_tile_blend", 2, F_LayerTileBlend},
    {"layer_tile_alpha", 2, F_LayerTileAlpha},
    {"layer_tile_x", 2, F_LayerTileX},
    {"layer_tile_y", 2, F_LayerTileY},
    {"layer_tile_region", 5, F_LayerTileRegion},
    {"layer_tile_visible", 2, F_LayerTileVisible},
    {"layer_tile_get_sprite", 1, F_LayerTileGetSprite},
    {"layer_tile_get_xscale", 1, F_LayerTileGetXScale},
    {"layer_tile_get_yscale", 1, F_LayerTileGetYScale},
    {"layer_tile_get_blend", 1, F_LayerTileGetBlend},
    {"layer_tile_get_alpha", 1, F_LayerTileGetAlpha},
    {"layer_tile_get_x", 1, F_LayerTileGetX},
    {"layer_tile_get_y", 1, F_LayerTileGetY},
    {"layer_tile_get_region", 1, F_LayerTileGetRegion},
    {"layer_tile_get_visible", 1, F_LayerTileGetVisible},
};

void LayerTile_AddRows() { Function_AddTable(kLayerTileRows); }
