/*
 * Script access to tilemap elements, to their cells and to the 32-bit tile words the cells hold.
 * Cells are reached by column and row or by a room point, which needs the map's layer and its tile
 * set to be turned into a cell. A tile word carries an index in its low bits and flags for flip,
 * mirror and rotate; the tile_ functions work on such a number alone and touch no map, so a script
 * reads a word, changes it and writes it back. A per-map mask and one global mask take part when
 * an index is checked, not when a word is stored.
 */
#include "runner/Function/Function_LayerTilemap.h"

#include <algorithm>
#include <cmath>

#include "runner/Background/Background.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_LayerElement.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Object/Instance.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_DrawRoom.h"
#include "runner/Code/ScriptError.h"

namespace {

using Map = LayerTilemapElement;

// What is left of a tile word once the index is taken out. tile_set_empty and tile_set_index use
// it to drop the old index and keep the flags.
constexpr uint32_t kFlagsAndSpare = ~TILE_INDEX_MASK;

// A log line only: the script keeps running with whatever the result already holds.
void NotFound(const char* name) { g_ReleaseLog->Output("%s() - couldn't find specified tilemap\n", name); }

// The tilemap whose id argument 0 holds in the target room; onLayer also asks for its layer.
Map* Find(RValue* args, bool onLayer = false)
{
    // Neither checks the count nor touches the result, so the functions that answer a boolean can
    // use it after a start of their own.
    auto* map = static_cast<Map*>(
        Layer_FindElementOfKind(Layer_GetTargetRoom(), Arg_GetInt32(args, 0), LAYER_ELEMENT_TILEMAP));
    // The point functions add the layer's offset to the map's position, so they cannot work on a
    // map that has no layer.
    return map && (!onLayer || map->layer) ? map : nullptr;
}

// The call's start and the tilemap; a missing one is logged when log is set.
Map* Begin(const char* name, int expected, RValue* result, int argc, RValue* args, bool log, bool onLayer = false)
{
    // A wrong count has been raised by this point, so it returns without the log line for a
    // missing map.
    if (!LayerElement_Begin(result, -1, argc, expected, name)) return nullptr;
    Map* map = Find(args, onLayer);
    if (!map && log) NotFound(name);
    return map;
}

// For plain fields: a missing map silently gives -1, whatever the field.
template <class Read>
void Get(const char* name, RValue* result, int argc, RValue* args, Read read)
{
    LayerElement_Get<Map>(LAYER_ELEMENT_TILEMAP, name, -1, result, argc, args, read);
}

// Silent as well when the map is missing; the result is -1 either way.
Map* ToSet(const char* name, RValue* result, int argc, RValue* args)
{
    return LayerElement_As<Map>(LAYER_ELEMENT_TILEMAP, name, -1, 2, result, argc, args);
}

// Through 64 bits, so that both the unsigned reading (2147483648 and up) and the signed one of
// a word give the same 32 bits.
uint32_t Word(RValue* args, int index) { return uint32_t(uint64_t(Arg_GetInt64(args, index))); }

// Flags count from above a half, after rounding to single precision.
bool Flag(RValue* args, int index) { return float(Arg_GetFloat(args, index)) > 0.5f; }

// Whether the word, through the map's and the global mask, names a tile past the tile set.
bool PastTileCount(const Map* map, const CBackground* tileset, uint32_t word)
{
    // With 100 tiles, index 99 passes and 100 is past the end; flags never matter because the
    // index mask strips them. A bit that either mask clears does not count, so a word with a large
    // index can still pass. Both sides are widened to 64 bits, which keeps the comparison free of
    // mixed signs.
    return int64_t(word & map->mask & Tilemap_GlobalMask & TILE_INDEX_MASK) >= int64_t(tileset->tileCount);
}

// Cells lie row after row: in a map 10 wide, column 3 of row 2 is cell 2 * 10 + 3 = 23. There is
// no range check, so the caller has to make sure that the cell lies inside the map. The product is
// formed in size_t, not in 32-bit signed arithmetic.
uint32_t& CellOf(const Map* map, int32_t column, int32_t row)
{
    return map->cells[size_t(row) * size_t(map->width) + size_t(column)];
}

// The tilemap of the point built-ins, on its layer, with its cells and its tile set; null after
// the log line or the runtime error. suffix ends tilemap_set_at_pixel's error texts.
Map* PointMap(const char* name, const char* suffix, RValue* args, const CBackground** tileset)
{
    // Leaves the result alone, so each caller sets its own fallback first. The tile set is
    // required because its tile size turns a point into a cell.
    Map* map = Find(args, true);
    if (!map) {
        NotFound(name);
        return nullptr;
    }
    // A map created with a width or height of 0 is given no cells, so it ends here too.
    if (!map->cells) {
        VM_Error("%s() - tilemap element corrupted%s", name, suffix);
        return nullptr;
    }
    *tileset = Background_Get(map->tileset);
    // The map holds only the tile set's index, which may lead to nothing, so the lookup is checked
    // on each call.
    if (!*tileset) {
        VM_Error("%s() - could not find tileset for this map%s", name, suffix);
        return nullptr;
    }
    return map;
}

// The column and row under the room point of arguments first and first + 1; false outside the
// map (its right and bottom edges are outside). A tile size of 0 or below leaves every point
// outside before anything is divided by it.
bool CellAt(const Map* map, const CBackground* tileset, RValue* args, int first, int32_t* column, int32_t* row)
{
    // The map's position is relative to its layer. With the layer at 10, the map at 6 and tiles 16
    // wide, a point at 50 lies 34 into the map, and 34 / 16 = 2.125 gives column 2.
    const float originX = map->x + map->layer->x, originY = map->y + map->layer->y;
    // Subtracted in double precision and only then narrowed, so a large room coordinate keeps more
    // of its fraction.
    const float px = float(Arg_GetFloat(args, first) - double(originX));
    const float py = float(Arg_GetFloat(args, first + 1) - double(originY));
    // With 20 columns of 16 pixels, 319.5 is inside and 320 is outside. The size is multiplied in
    // 64 bits, so a wide map with large tiles does not overflow.
    if (px < 0.0f || px >= float(int64_t(map->width) * tileset->tileWidth)) return false;
    if (py < 0.0f || py >= float(int64_t(map->height) * tileset->tileHeight)) return false;
    *column = int32_t(float(std::floor(double((1.0f / float(tileset->tileWidth)) * px))));
    *row = int32_t(float(std::floor(double((1.0f / float(tileset->tileHeight)) * py))));
    return true;
}

// The cell under the point, clamped into the map; null outside it.
uint32_t* CellAtPixel(const Map* map, const CBackground* tileset, RValue* args, int first)
{
    int32_t column = 0, row = 0;
    if (!CellAt(map, tileset, args, first, &column, &row)) return nullptr;
    // The division is done by a rounded reciprocal in single precision, so a point just inside the
    // right or bottom edge could come out one cell too far. The clamp keeps the access within the
    // cells. A zero width or height never gets this far, since CellAt finds each point outside.
    return &CellOf(map, std::clamp(column, 0, map->width - 1), std::clamp(row, 0, map->height - 1));
}

// Serves both axes, with wantRow choosing the half that is answered. The point is in arguments 1
// and 2; outside the map, or after an error in PointMap, the answer stays -1.
void CellXYAtPixel(const char* name, bool wantRow, RValue* result, int argc, RValue* args)
{
    if (!LayerElement_Begin(result, -1, argc, 3, name)) return;
    const CBackground* tileset = nullptr;
    const Map* map = PointMap(name, "", args, &tileset);
    int32_t column = 0, row = 0;
    if (map && CellAt(map, tileset, args, 1, &column, &row)) RValue_SetReal(result, wantRow ? row : column);
}

// Changes one side and passes the other on unchanged: setting the width to 20 on a map of 10 by 8
// asks for 20 by 8. The limit is enforced by Tilemap_Resize, whose false becomes the error.
void Resize(const char* name, bool height, RValue* result, int argc, RValue* args)
{
    Map* map = ToSet(name, result, argc, args);
    if (!map) return;
    const int32_t size = Arg_GetInt32(args, 1);
    if (!Tilemap_Resize(map, height ? map->width : size, height ? size : map->height))
        VM_Error("%s() - tilemap size too large", name);
}

// The tile word built-ins read a signed word and answer one.
bool WordBegin(const char* name, int expected, RValue* result, int argc, RValue* args, uint32_t* word)
{
    // On a wrong count the word is not written, so callers may use it only after true.
    if (!LayerElement_Begin(result, -1, argc, expected, name)) return false;
    *word = Word(args, 0);
    return true;
}

// A word with its top bit set comes out negative: 2147483648 is answered as -2147483648. Word
// reads both forms back to the same bits, so the answer can go straight into tilemap_set.
void AnswerWord(RValue* result, uint32_t word) { RValue_SetReal(result, double(int32_t(word))); }

// Works on the number alone. The cell changes only when the script stores the answer, for example
// with tilemap_set.
void SetBit(const char* name, uint32_t bit, RValue* result, int argc, RValue* args)
{
    uint32_t word = 0;
    if (!WordBegin(name, 2, result, argc, args, &word)) return;
    AnswerWord(result, Flag(args, 1) ? word | bit : word & ~bit);
}

// Answers 1 or 0 instead of the bit's own value, so the result does not depend on where in the
// word the bit sits.
void GetBit(const char* name, uint32_t bit, RValue* result, int argc, RValue* args)
{
    uint32_t word = 0;
    if (WordBegin(name, 1, result, argc, args, &word)) RValue_SetReal(result, (word & bit) ? 1 : 0);
}

}  // namespace

BUILTIN(F_LayerTilemapGetId)
{
    if (!LayerElement_Begin(result, -1, argc, 1, "layer_tilemap_get_id")) return;
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    // An unknown layer and a layer without such a tilemap both give -1, but only the first is
    // logged.
    if (!layer) {
        g_ReleaseLog->Output("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    // Room data names a layer's tilemap after its layer; made ones have no name.
    const LayerElement* e = Layer_FindElementByName(layer, layer->name);
    // If the element found under that name is of another kind, the answer stays -1.
    if (e && e->kind == LAYER_ELEMENT_TILEMAP) RValue_SetReal(result, e->id);
}

BUILTIN(F_LayerTilemapExists)
{
    // Written out instead of using LayerElement_Exists, because a missing layer is logged here.
    if (!LayerElement_Begin(result, 0, argc, 2, "layer_tilemap_exists")) return;
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) {
        g_ReleaseLog->Output("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    if (LayerElement_FirstWithIdIs(layer, Arg_GetInt32(args, 1), LAYER_ELEMENT_TILEMAP)) RValue_SetReal(result, 1);
}

BUILTIN(F_LayerTilemapCreate)
{
    if (!LayerElement_Begin(result, -1, argc, 6, "layer_tilemap_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FindFromArg(room, args, 0);
    if (!layer) return VM_Error("%s", "layer_tilemap_create() - could not find specified layer in current room\n");
    // The script's order is layer, x, y, tile set, width, height. The tile set is not looked up
    // here, so a map can be created with an index that leads to none.
    const int32_t tileset = Arg_GetInt32(args, 3);
    const float x = float(Arg_GetFloat(args, 1)), y = float(Arg_GetFloat(args, 2));
    // A negative size would make a negative product, read as a huge allocation.
    const int32_t width = std::max(Arg_GetInt32(args, 4), 0), height = std::max(Arg_GetInt32(args, 5), 0);
    // Multiplied in 64 bits so that the limit check sees the true size: 65536 by 65536 is
    // 4294967296, which would wrap to 0 in 32 bits and pass.
    const int64_t cells = int64_t(width) * int64_t(height);
    if (cells > TILEMAP_MAX_CELLS) return VM_Error("layer_tilemap_create() - tilemap size too large");
    // The size is checked and the arguments are read before the element is made, so the error
    // returns above have nothing to release.
    Map* map = Layer_NewTilemapElement();
    map->tileset = tileset;
    map->x = x;
    map->y = y;
    map->width = width;
    map->height = height;
    // An empty map gets no block. The functions that work on cells therefore test for null cells
    // before they index.
    if (cells > 0) {
        map->cells = static_cast<uint32_t*>(MEM_ALLOC(size_t(cells) * sizeof(uint32_t)));
        // Set together with the allocation, to mark the block as belonging to this map.
        map->cellsOwned = true;
    }
    RValue_SetReal(result, LayerElement_Add(room, layer, map));
}

BUILTIN(F_LayerTilemapDestroy)
{
    const LayerElement* e = LayerElement_Of(LAYER_ELEMENT_TILEMAP, "layer_tilemap_destroy", -1, 1, result, argc, args);
    // The kind was checked by the lookup, so the id of another sort of element destroys nothing.
    if (e) Layer_DestroyElement(Layer_GetTargetRoom(), e->id, true, false);
}

BUILTIN(F_TilemapTileset)
{
    // The cells are not checked against the new tile set, so words that were in range before may
    // now lie past its tile count.
    if (Map* map = ToSet("tilemap_tileset", result, argc, args)) map->tileset = Arg_GetInt32(args, 1);
}

BUILTIN(F_TilemapX)
{
    if (Map* map = ToSet("tilemap_x", result, argc, args)) map->x = float(Arg_GetFloat(args, 1));
}

BUILTIN(F_TilemapY)
{
    if (Map* map = ToSet("tilemap_y", result, argc, args)) map->y = float(Arg_GetFloat(args, 1));
}

BUILTIN(F_TilemapSet)
{
    // The answer is a boolean, true only when the cell was written, so the shared start with its
    // numeric fallback is not used.
    RValue_SetBool(result, false);
    if (argc != 4) return VM_Error("%s", "tilemap_set() - wrong number of arguments\n");
    // The layer is not asked for: column and row address the cell directly, without any offset.
    Map* map = Find(args);
    if (!map) return NotFound("tilemap_set");
    if (!map->cells) {
        g_ReleaseLog->Output("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    // The word comes before the position here, in argument 1, while tilemap_get has the column
    // there.
    const int32_t column = Arg_GetInt32(args, 2), row = Arg_GetInt32(args, 3);
    // A position outside the map is no error and leaves no log line; the script sees only false.
    // This check is what makes the unchecked CellOf below valid.
    if (column < 0 || column >= map->width || row < 0 || row >= map->height) return;
    const uint32_t word = Word(args, 1);
    // Without its tile set the map takes any word.
    const CBackground* tileset = Background_Get(map->tileset);
    if (tileset && PastTileCount(map, tileset, word)) {
        g_ReleaseLog->Output("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    // The word is stored whole, flags and masked bits included. The masks were applied only for
    // the range check.
    CellOf(map, column, row) = word;
    RValue_SetBool(result, true);
}

BUILTIN(F_TilemapSetAtPixel)
{
    RValue_SetBool(result, false);
    if (argc != 4) return VM_Error("tilemap_set_at_pixel() - wrong number of arguments");
    const CBackground* tileset = nullptr;
    // Unlike in tilemap_set, a missing tile set is an error, since without its tile size the point
    // cannot be turned into a cell.
    const Map* map = PointMap("tilemap_set_at_pixel", "\n", args, &tileset);
    // The point starts at argument 2, because argument 1 holds the word.
    uint32_t* cell = map ? CellAtPixel(map, tileset, args, 2) : nullptr;
    if (!cell) return;
    const uint32_t word = Word(args, 1);
    // Tested after the point, so a point outside the map returns false without a log line even
    // when the word is out of range too.
    if (PastTileCount(map, tileset, word)) {
        g_ReleaseLog->Output("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    *cell = word;
    RValue_SetBool(result, true);
}

BUILTIN(F_TilemapGetTileset)
{
    Get("tilemap_get_tileset", result, argc, args, [](const Map& m) { return m.tileset; });
}

BUILTIN(F_TilemapGetTileWidth)
{
    // A missing map quietly gives -1, while a map whose tile set is missing raises an error below.
    const Map* map = Begin("tilemap_get_tile_width", 1, result, argc, args, false);
    if (!map) return;
    const CBackground* tileset = Background_Get(map->tileset);
    if (!tileset) return VM_Error("tilemap_get_tile_width() - could not find tileset for this map");
    RValue_SetReal(result, tileset->tileWidth);
}

BUILTIN(F_TilemapGetTileHeight)
{
    const Map* map = Begin("tilemap_get_tile_height", 1, result, argc, args, false);
    if (!map) return;
    const CBackground* tileset = Background_Get(map->tileset);
    if (!tileset) return VM_Error("tilemap_get_tile_height() - could not find tileset for this map");
    RValue_SetReal(result, tileset->tileHeight);
}

BUILTIN(F_TilemapGetWidth)
{
    Get("tilemap_get_width", result, argc, args, [](const Map& m) { return m.width; });
}

BUILTIN(F_TilemapGetHeight)
{
    Get("tilemap_get_height", result, argc, args, [](const Map& m) { return m.height; });
}

BUILTIN(F_TilemapSetWidth)
{
    Resize("tilemap_set_width", false, result, argc, args);
}

BUILTIN(F_TilemapSetHeight)
{
    Resize("tilemap_set_height", true, result, argc, args);
}

BUILTIN(F_TilemapGetX)
{
    Get("tilemap_get_x", result, argc, args, [](const Map& m) { return m.x; });
}

BUILTIN(F_TilemapGetY)
{
    Get("tilemap_get_y", result, argc, args, [](const Map& m) { return m.y; });
}

BUILTIN(F_TilemapGet)
{
    const Map* map = Begin("tilemap_get", 3, result, argc, args, true);
    if (!map) return;
    // Raised as an error, where tilemap_set only logs the same state.
    if (!map->cells) return VM_Error("tilemap_get() - tilemap element corrupted");
    const int32_t column = Arg_GetInt32(args, 1), row = Arg_GetInt32(args, 2);
    if (column < 0 || column >= map->width || row < 0 || row >= map->height) return;
    // Answered unsigned, so no cell can be mistaken for the -1 that stands for a position outside
    // the map. The tile_ functions answer signed words instead, and Word accepts either.
    RValue_SetReal(result, double(CellOf(map, column, row)));
}

BUILTIN(F_TilemapGetAtPixel)
{
    if (!LayerElement_Begin(result, -1, argc, 3, "tilemap_get_at_pixel")) return;
    const CBackground* tileset = nullptr;
    const Map* map = PointMap("tilemap_get_at_pixel", "", args, &tileset);
    // Reads through the same clamped lookup that tilemap_set_at_pixel writes through, so both
    // reach the same cell for the same point.
    if (const uint32_t* cell = map ? CellAtPixel(map, tileset, args, 1) : nullptr) RValue_SetReal(result, double(*cell));
}

BUILTIN(F_TilemapGetCellXAtPixel)
{
    CellXYAtPixel("tilemap_get_cell_x_at_pixel", false, result, argc, args);
}

BUILTIN(F_TilemapGetCellYAtPixel)
{
    CellXYAtPixel("tilemap_get_cell_y_at_pixel", true, result, argc, args);
}

BUILTIN(F_TilemapClear)
{
    // Asks for a map that is on a layer, and says nothing in the log when there is none.
    Map* map = Begin("tilemap_clear", 2, result, argc, args, false, true);
    if (!map) return;
    if (!map->cells) return VM_Error("tilemap_clear() - tilemap element corrupted");
    // Unchecked: cells past the tile count draw nothing.
    std::fill_n(map->cells, size_t(map->width) * size_t(map->height), Word(args, 1));
}

BUILTIN(F_DrawTilemap)
{
    const Map* map = Begin("draw_tilemap", 3, result, argc, args, true);
    if (!map) return;
    if (!map->cells) return VM_Error("draw_tilemap() - tilemap element corrupted");
    const float x = float(Arg_GetFloat(args, 1)), y = float(Arg_GetFloat(args, 2));
    // The position comes from the call and the depth from the calling instance, not from the map's
    // layer.
    Room_DrawTilemap(map, x, y, float(Draw_GetSelfDepth(self)));
}

BUILTIN(F_DrawTile)
{
    if (!LayerElement_Begin(result, -1, argc, 5, "draw_tile")) return;
    const CBackground* tileset = Background_Get(Arg_GetInt32(args, 0));
    if (!tileset) return NotFound("draw_tile");
    const uint32_t word = Word(args, 1);
    // Only the index bits are compared. No map is involved, so there is no map mask to apply, and
    // the global mask is not applied in this check either.
    if (int64_t(word & TILE_INDEX_MASK) >= int64_t(tileset->tileCount)) {
        g_ReleaseLog->Output("draw_tile() - tile index outside tile set count\n");
        return;
    }
    const int32_t frame = Arg_GetInt32(args, 2);
    const float x = float(Arg_GetFloat(args, 3)), y = float(Arg_GetFloat(args, 4));
    // The drawing wraps the frame, a negative one included, by the frames per tile.
    Draw_TileWord(tileset, word, frame, x, y, float(Draw_GetSelfDepth(self)));
}

BUILTIN(F_TilemapSetGlobalMask)
{
    // One value shared by all maps: it affects the next range check of each of them. Cells already
    // stored keep their words, and the call answers -1.
    if (LayerElement_Begin(result, -1, argc, 1, "tilemap_set_global_mask")) Tilemap_GlobalMask = Arg_GetUInt32(args, 0);
}

BUILTIN(F_TilemapGetGlobalMask)
{
    // Takes no arguments and makes no count check, so it has no error path.
    RValue_SetReal(result, double(Tilemap_GlobalMask));
}

BUILTIN(F_TilemapSetMask)
{
    // Replaces the mask only; the words in the cells stay as they are, so setting the old mask
    // again restores the old reading.
    if (Map* map = Begin("tilemap_set_mask", 2, result, argc, args, true)) map->mask = Arg_GetUInt32(args, 1);
}

BUILTIN(F_TilemapGetMask)
{
    if (const Map* map = Begin("tilemap_get_mask", 1, result, argc, args, true)) RValue_SetReal(result, double(map->mask));
}

BUILTIN(F_TilemapGetFrame)
{
    if (const Map* map = Begin("tilemap_get_frame", 1, result, argc, args, true)) RValue_SetReal(result, map->frame);
}

BUILTIN(F_TileSetEmpty)
{
    uint32_t word = 0;
    // Clears the index to 0, which tile_get_empty counts as empty, and keeps the flags.
    if (WordBegin("tile_set_empty", 1, result, argc, args, &word)) AnswerWord(result, word & kFlagsAndSpare);
}

BUILTIN(F_TileSetIndex)
{
    // The old index has to be cleared before the new one is ORed in: index 5 combined directly
    // with 2 would give 7.
    uint32_t word = 0;
    // The index is not cut to its 19 bits: a larger one reaches the bits above.
    if (WordBegin("tile_set_index", 2, result, argc, args, &word))
        AnswerWord(result, (word & kFlagsAndSpare) | Word(args, 1));
}

BUILTIN(F_TileSetFlip)
{
    SetBit("tile_set_flip", TILE_FLIP, result, argc, args);
}

BUILTIN(F_TileSetMirror)
{
    SetBit("tile_set_mirror", TILE_MIRROR, result, argc, args);
}

BUILTIN(F_TileSetRotate)
{
    SetBit("tile_set_rotate", TILE_ROTATE, result, argc, args);
}

BUILTIN(F_TileGetEmpty)
{
    uint32_t word = 0;
    // Only the index decides, so a word with index 0 is empty even when its flip, mirror or rotate
    // bit is set.
    if (WordBegin("tilemap_tile_get_empty", 1, result, argc, args, &word))
        RValue_SetReal(result, (word & TILE_INDEX_MASK) == 0 ? 1 : 0);
}

BUILTIN(F_TileGetIndex)
{
    uint32_t word = 0;
    if (WordBegin("tilemap_tile_get_index", 1, result, argc, args, &word)) AnswerWord(result, word & TILE_INDEX_MASK);
}

BUILTIN(F_TileGetFlip)
{
    GetBit("tilemap_tile_get_flip", TILE_FLIP, result, argc, args);
}

BUILTIN(F_TileGetMirror)
{
    GetBit("tilemap_tile_get_mirror", TILE_MIRROR, result, argc, args);
}

BUILTIN(F_TileGetRotate)
{
    GetBit("tilemap_tile_get_rotate", TILE_ROTATE, result, argc, args);
}

// The first of two tables, added by a call of its own, so that the caller can register other rows
// between them.
static const BuiltinFunctionRow kLayerTilemapRows[] = {
    {"layer_tilemap_get_id", 1, F_LayerTilemapGetId},
    {"layer_tilemap_exists", 2, F_LayerTilemapExists},
    {"layer_tilemap_create", 6, F_LayerTilemapCreate},
    {"layer_tilemap_destroy", 1, F_LayerTilemapDestroy},
    {"tilemap_tileset", 2, F_TilemapTileset},
    {"tilemap_x", 2, F_TilemapX},
    {"tilemap_y", 2, F_TilemapY},
    {"tilemap_set", 4, F_TilemapSet},
    {"tilemap_set_at_pixel", 4, F_TilemapSetAtPixel},
};

void LayerTilemap_AddRows() { Function_AddTable(kLayerTilemapRows); }

// The counts match those the functions check; tilemap_get_global_mask, entered with 0, checks
// none.
static const BuiltinFunctionRow kTilemapRowsAfterTilesets[] = {
    {"tilemap_get_tileset", 1, F_TilemapGetTileset},
    {"tilemap_get_tile_width", 1, F_TilemapGetTileWidth},
    {"tilemap_get_tile_height", 1, F_TilemapGetTileHeight},
    {"tilemap_get_width", 1, F_TilemapGetWidth},
    {"tilemap_get_height", 1, F_TilemapGetHeight},
    {"tilemap_set_width", 2, F_TilemapSetWidth},
    {"tilemap_set_height", 2, F_TilemapSetHeight},
    {"tilemap_get_x", 1, F_TilemapGetX},
    {"tilemap_get_y", 1, F_TilemapGetY},
    {"tilemap_get", 3, F_TilemapGet},
    {"tilemap_get_at_pixel", 3, F_TilemapGetAtPixel},
    {"tilemap_get_cell_x_at_pixel", 3, F_TilemapGetCellXAtPixel},
    {"tilemap_get_cell_y_at_pixel", 3, F_TilemapGetCellYAtPixel},
    {"tilemap_clear", 2, F_TilemapClear},
    {"draw_tilemap", 3, F_DrawTilemap},
    {"draw_tile", 5, F_DrawTile},
    {"tilemap_set_global_mask", 1, F_TilemapSetGlobalMask},
    {"tilemap_get_global_mask", 0, F_TilemapGetGlobalMask},
    {"tilemap_set_mask", 2, F_TilemapSetMask},
    {"tilemap_get_mask", 1, F_TilemapGetMask},
    {"tilemap_get_frame", 1, F_TilemapGetFrame},
    {"tile_set_empty", 1, F_TileSetEmpty},
    {"tile_set_index", 2, F_TileSetIndex},
    {"tile_set_flip", 2, F_TileSetFlip},
    {"tile_set_mirror", 2, F_TileSetMirror},
    {"tile_set_rotate", 2, F_TileSetRotate},
    {"tile_get_empty", 1, F_TileGetEmpty},
    {"tile_get_index", 1, F_TileGetIndex},
    {"tile_get_flip", 1, F_TileGetFlip},
    {"tile_get_mirror", 1, F_TileGetMirror},
    {"tile_get_rotate", 1, F_TileGetRotate},
};

void LayerTilemap_AddRowsAfterTilesets() { Function_AddTable(kTilemapRowsAfterTilesets); }
