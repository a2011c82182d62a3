// The saved form of a layer. Instance, particle-system and sequence elements and element ids
// are not kept. Saves can be edited by players: every count and size is checked against the
// bytes left before anything is made, and a record is read whole before the layer is built.
#include <cstring>
#include <string>
#include <vector>

#include "runner/Support/BufferStream.h"
#include "runner/Code/RefString.h"
#include "runner/Room/Layer_RoomData.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Base/CurrentRoom.h"

namespace {

// Fewest bytes each saved element takes.
constexpr size_t kBackgroundBytes = 13 * 4;
// Seven four-byte fields plus at least one byte for the name; a map with no cells adds nothing
// more.
constexpr size_t kTilemapBytes = 7 * 4 + 1;
constexpr size_t kSpriteBytes = 10 * 4;
constexpr size_t kTileBytes = 13 * 4;

// A script held as an object has no index to write, so it is saved as -1, the same value
// SavedLayer starts with.
int32_t ScriptWord(const RValue* v)
{
    return RValue_GetKind(v) == KIND_OBJECT ? -1 : RValue_ToInt32(v);
}

// Unlike ScriptWord it also maps undefined and unset values to -1, so a layer without an effect is
// never converted to a number.
int32_t EffectWord(const RValue* v)
{
    const uint32_t kind = RValue_GetKind(v);
    return kind == KIND_OBJECT || kind == KIND_UNDEFINED || kind == KIND_UNSET ? -1 : RValue_ToInt32(v);
}

// Collects first because the stream needs the count ahead of the elements. The cast holds only if
// T is the element type that belongs to the given kind.
template <class T>
std::vector<const T*> OfKind(const CLayer* layer, int32_t kind)
{
    std::vector<const T*> out;
    for (const LayerElement* e = layer->first; e; e = e->next)
        if (e->kind == kind) out.push_back(static_cast<const T*>(e));
    return out;
}

// Name and cells are kept beside the element because it has only raw pointers for them; here they
// free themselves if the record is refused.
struct SavedTilemap {
    LayerTilemapElement element;
    std::string name;
    std::vector<uint32_t> cells;
};

// A whole record held by value. Nothing in it touches a room or the layer pools, so a bad record
// is dropped just by leaving the function.
struct SavedLayer {
    int32_t id = -1, depth = 0, visible = 1, managed = 0, beginScript = -1, endScript = -1, effect = -1, shader = -1;
    std::string name;
    float x = 0, y = 0, hspeed = 0, vspeed = 0;
    std::vector<LayerBackground> backgrounds;
    std::vector<SavedTilemap> tilemaps;
    std::vector<LayerSpriteElement> sprites;
    std::vector<LayerTileElement> tiles;
};

// A flag takes a full four-byte word in the stream but one byte in memory; any non-zero word
// becomes 1.
bool ReadFlag(BufferStream* s, uint8_t* out)
{
    int32_t v;
    if (!s->ReadS32(&v)) return false;
    *out = v != 0;
    return true;
}

// Limits a count before it sizes a vector. It divides the bytes left instead of multiplying the
// count, so nothing can overflow: with 100 bytes left and 40 per sprite, at most 2 are accepted.
bool ReadCount(BufferStream* s, size_t minBytes, int32_t* count)
{
    return s->ReadS32(count) && *count >= 0 && size_t(*count) <= s->Remaining() / minBytes;
}

// Reads fields in exactly the order Layer_Serialise writes them, so the two must change together,
// along with the minimum sizes above. Layer_CheckSaved and Layer_Deserialise both go through it
// and therefore refuse the same records.
bool ReadRecord(BufferStream* s, SavedLayer* l)
{
    const char* name;
    if (!s->ReadS32(&l->id) || !s->ReadString(&name) || !s->ReadS32(&l->depth) || !s->ReadF32(&l->x) ||
        !s->ReadF32(&l->y) || !s->ReadF32(&l->hspeed) || !s->ReadF32(&l->vspeed) || !s->ReadS32(&l->visible) ||
        !s->ReadS32(&l->managed) || !s->ReadS32(&l->beginScript) || !s->ReadS32(&l->endScript) ||
        !s->ReadS32(&l->effect) || !s->ReadS32(&l->shader))
        return false;
    l->name = name;
    int32_t count;
    if (!ReadCount(s, kBackgroundBytes, &count)) return false;
    l->backgrounds.resize(size_t(count));
    for (LayerBackground& b : l->backgrounds) {
        uint32_t blend;
        if (!ReadFlag(s, &b.visible) || !ReadFlag(s, &b.foreground) || !s->ReadS32(&b.sprite) ||
            !ReadFlag(s, &b.htiled) || !ReadFlag(s, &b.vtiled) || !s->ReadF32(&b.xscale) || !s->ReadF32(&b.yscale) ||
            !ReadFlag(s, &b.stretch) || !s->ReadU32(&blend) || !s->ReadF32(&b.alpha) || !s->ReadF32(&b.imageIndex) ||
            !s->ReadF32(&b.imageSpeed) || !s->ReadS32(&b.speedType))
            return false;
        b.blend = blend;
    }
    if (!ReadCount(s, kTilemapBytes, &count)) return false;
    l->tilemaps.resize(size_t(count));
    for (SavedTilemap& t : l->tilemaps) {
        LayerTilemapElement& e = t.element;
        const char* tilemapName;
        if (!s->ReadS32(&e.tileset) || !s->ReadString(&tilemapName) || !s->ReadF32(&e.x) || !s->ReadF32(&e.y) ||
            !s->ReadS32(&e.width) || !s->ReadS32(&e.height) || !s->ReadF32(&e.frame))
            return false;
        t.name = tilemapName;
        // Tested before the casts below, where a negative size would become a huge one.
        if (e.width < 0 || e.height < 0) return false;
        // The cell count has no word of its own and comes from the two sizes. In 64 bits the
        // product cannot wrap: 100000 by 100000 gives 10000000000 cells, which the next test
        // refuses unless the bytes are there.
        const uint64_t cells = uint64_t(e.width) * uint64_t(e.height);
        if (cells > (s->Remaining() / 4)) return false;
        t.cells.resize(size_t(cells));
        for (uint32_t& c : t.cells)
            if (!s->ReadU32(&c)) return false;
        if (!s->ReadU32(&e.mask)) return false;
    }
    if (!ReadCount(s, kSpriteBytes, &count)) return false;
    l->sprites.resize(size_t(count));
    for (LayerSpriteElement& e : l->sprites) {
        if (!s->ReadS32(&e.sprite) || !s->ReadF32(&e.imageSpeed) || !s->ReadS32(&e.speedType) ||
            !s->ReadF32(&e.xscale) || !s->ReadF32(&e.yscale) || !s->ReadF32(&e.angle) || !s->ReadU32(&e.blend) ||
            !s->ReadF32(&e.alpha) || !s->ReadF32(&e.x) || !s->ReadF32(&e.y))
            return false;
    }
    if (!ReadCount(s, kTileBytes, &count)) return false;
    l->tiles.resize(size_t(count));
    for (LayerTileElement& e : l->tiles) {
        if (!ReadFlag(s, &e.visible) || !s->ReadS32(&e.tileset) || !s->ReadF32(&e.x) || !s->ReadF32(&e.y) ||
            !s->ReadS32(&e.width) || !s->ReadS32(&e.height) || !s->ReadF32(&e.xscale) || !s->ReadF32(&e.yscale) ||
            !s->ReadF32(&e.reserved) || !s->ReadU32(&e.blend) || !s->ReadF32(&e.alpha) || !s->ReadS32(&e.left) ||
            !s->ReadS32(&e.top))
            return false;
    }
    return true;
}

// Without a room the element is appended to the layer's list by hand and gets no new id. With a
// room it gets a fresh id, as ids are not saved, and is linked through the room.
void Place(CRoom* room, CLayer* layer, LayerElement* element)
{
    if (!room) {
        element->layer = layer;
        element->next = nullptr;
        element->prev = layer->last;
        if (layer->last) layer->last->next = element;
        else layer->first = element;
        layer->last = element;
        layer->elementCount += 1;
        return;
    }
    element->id = Layer_NextElementId();
    Layer_LinkElement(room, layer, element, false);
    // Only the room being played needs its elements set up at once; for another room this is left
    // undone here.
    if (room == g_CurrentRoom) Layer_SetUpElement(room, layer, element);
}

}  // namespace

// Writes the layer's fields, then four groups, each with its count first: backgrounds, tile maps,
// sprites and tiles. Elements of one kind keep their order, but how the kinds were mixed in the
// layer is not recorded.
void Layer_Serialise(const CLayer* l, IBuffer* buffer)
{
    BufferStream stream(buffer);
    BufferStream* s = &stream;
    s->WriteS32(l->id);
    // A missing name is written as an empty one, so the two cannot be told apart after loading.
    s->WriteString(l->name ? l->name : "");
    s->WriteS32(l->depth);
    for (float f : {l->x, l->y, l->hspeed, l->vspeed}) s->WriteF32(f);
    s->WriteS32(l->visible ? 1 : 0);
    s->WriteS32(l->managed ? 1 : 0);
    s->WriteS32(ScriptWord(&l->beginScript));
    s->WriteS32(ScriptWord(&l->endScript));
    s->WriteS32(EffectWord(&l->effect));
    s->WriteS32(l->shader);
    const auto backgrounds = OfKind<LayerBackgroundElement>(l, LAYER_ELEMENT_BACKGROUND);
    s->WriteS32(int32_t(backgrounds.size()));
    for (const LayerBackgroundElement* e : backgrounds) {
        // An element without a background record still counts in the total above, so default
        // values are written to keep the stream in step.
        static const LayerBackground none{};
        const LayerBackground& b = e->background ? *e->background : none;
        for (int32_t v : {int32_t(b.visible), int32_t(b.foreground), b.sprite, int32_t(b.htiled), int32_t(b.vtiled)})
            s->WriteS32(v);
        s->WriteF32(b.xscale);
        s->WriteF32(b.yscale);
        s->WriteS32(b.stretch);
        s->WriteU32(b.blend);
        for (float f : {b.alpha, b.imageIndex, b.imageSpeed}) s->WriteF32(f);
        s->WriteS32(b.speedType);
    }
    const auto tilemaps = OfKind<LayerTilemapElement>(l, LAYER_ELEMENT_TILEMAP);
    s->WriteS32(int32_t(tilemaps.size()));
    for (const LayerTilemapElement* e : tilemaps) {
        s->WriteS32(e->tileset);
        s->WriteString(e->name ? e->name : "");
        s->WriteF32(e->x);
        s->WriteF32(e->y);
        s->WriteS32(e->width);
        s->WriteS32(e->height);
        s->WriteF32(e->frame);
        const size_t cells = size_t(e->width) * size_t(e->height);
        for (size_t k = 0; k < cells && e->cells; ++k) s->WriteU32(e->cells[k]);
        s->WriteU32(e->mask);
    }
    const auto sprites = OfKind<LayerSpriteElement>(l, LAYER_ELEMENT_SPRITE);
    s->WriteS32(int32_t(sprites.size()));
    for (const LayerSpriteElement* e : sprites) {
        s->WriteS32(e->sprite);
        s->WriteF32(e->imageSpeed);
        s->WriteS32(e->speedType);
        for (float f : {e->xscale, e->yscale, e->angle}) s->WriteF32(f);
        s->WriteU32(e->blend);
        for (float f : {e->alpha, e->x, e->y}) s->WriteF32(f);
    }
    const auto tiles = OfKind<LayerTileElement>(l, LAYER_ELEMENT_TILE);
    s->WriteS32(int32_t(tiles.size()));
    for (const LayerTileElement* e : tiles) {
        s->WriteS32(e->visible);
        s->WriteS32(e->tileset);
        s->WriteF32(e->x);
        s->WriteF32(e->y);
        s->WriteS32(e->width);
        s->WriteS32(e->height);
        for (float f : {e->xscale, e->yscale, e->reserved}) s->WriteF32(f);
        s->WriteU32(e->blend);
        s->WriteF32(e->alpha);
        s->WriteS32(e->left);
        s->WriteS32(e->top);
    }
}

// Parses into a temporary record that is thrown away, so it costs the memory of the full read but
// makes no layer.
bool Layer_CheckSaved(IBuffer* buffer)
{
    BufferStream stream(buffer);
    SavedLayer saved;
    return ReadRecord(&stream, &saved);
}

// The whole record is read before the first allocation from the layer code, so returning null
// needs no clean-up. With a null room the layer comes back linked to nothing, with its elements
// attached.
CLayer* Layer_Deserialise(CRoom* room, IBuffer* buffer)
{
    BufferStream stream(buffer);
    BufferStream* s = &stream;
    SavedLayer saved;
    if (!ReadRecord(s, &saved)) return nullptr;
    CLayer* layer = Layer_NewRecord();
    layer->id = saved.id;
    // Duplicated because the saved record, and its string, are gone when this function returns.
    layer->name = String_Duplicate(saved.name.c_str());
    layer->nameOwned = true;
    layer->depth = saved.depth;
    layer->x = saved.x;
    layer->y = saved.y;
    layer->hspeed = saved.hspeed;
    layer->vspeed = saved.vspeed;
    layer->visible = saved.visible != 0;
    layer->managed = saved.managed != 0;
    // The setters take values rather than indices, so the saved numbers are wrapped first; -1 goes
    // through like any other number.
    const RValue begin = RValue_Real(saved.beginScript), end = RValue_Real(saved.endScript);
    const RValue effect = RValue_Int32(saved.effect);
    Layer_SetBeginScript(layer, &begin);
    Layer_SetEndScript(layer, &end);
    Layer_SetEffect(layer, &effect);
    if (Layer_HasBeginScript(layer) || Layer_HasEndScript(layer)) Layer_GetScriptInstance();
    layer->shader = saved.shader;
    // Done after id and depth are filled in and before any element is placed, because Place links
    // elements through the room.
    if (room) Layer_InsertIntoRoom(room, layer);
    for (const LayerBackground& b : saved.backgrounds) {
        LayerBackgroundElement* e = Layer_NewBackgroundElement();
        e->background = new LayerBackground(b);
        // Borrows the layer's name instead of duplicating it; tile maps have a saved name of their
        // own.
        e->name = layer->name;
        Place(room, layer, e);
    }
    for (const SavedTilemap& t : saved.tilemaps) {
        LayerTilemapElement* e = Layer_NewTilemapElement();
        *e = t.element;
        // Must come after the record copy above, and replaces its cells with those in the vector,
        // which does not outlive this function.
        Tilemap_CopyCells(e, t.cells.data(), t.cells.size());
        e->name = String_Duplicate(t.name.c_str());
        e->nameOwned = true;
        Place(room, layer, e);
    }
    for (const LayerSpriteElement& from : saved.sprites) {
        LayerSpriteElement* e = Layer_NewSpriteElement();
        *e = from;
        Place(room, layer, e);
    }
    for (const LayerTileElement& from : saved.tiles) {
        LayerTileElement* e = Layer_NewTileElement();
        *e = from;
        Place(room, layer, e);
    }
    return layer;
}
