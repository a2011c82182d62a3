/*
 * Parses layer records out of the game file into a resource room, then clones that room's layers
 * into a live one. Reading goes from the list to a layer and then to its elements by layer type; a
 * layer joins the room before its elements, so a failure part way leaves the finished pieces
 * reachable from the room. Copying duplicates names the source owns, shares names it does not, and
 * clears the elements' set-up state. Starting sets elements up, ending tears them down, and
 * freeing empties the room's list and lookup maps. The first Room_ReadLayers call also prepares
 * the layer pools.
 */
#include "runner/Room/Layer_RoomData.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Code/RefString.h"
#include "runner/Code/RValue.h"
#include "runner/Object/Instance.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"

namespace {

using namespace DataFormat;

// Indexed by list number in ReadAssets: the first list holds tiles, while the sprite and sequence
// lists share one record layout and so one size.
constexpr size_t kAssetRecordBytes[LAYER_ASSET_LISTS] = {LAYER_TILE_BYTES, LAYER_ASSET_BYTES, LAYER_ASSET_BYTES};

// A record of the given words, 4-byte aligned since tile words are used in place.
bool Record(const DataFormat::Reader& f, uint32_t at, size_t words) { return at % 4 == 0 && f.Words(at, words); }

// Returns false on purpose, so a reader can log the reason and fail in a single return statement.
bool Damaged(const char* what)
{
    g_ReleaseLog->Output("Room layer data damaged: %s\n", what);
    return false;
}

// The top byte is the alpha and the low 24 bits are the blend colour. For example 0x80FFFFFF gives
// blend 0xFFFFFF and alpha 128 / 255, about 0.5.
void SplitColour(uint32_t colour, uint32_t* blend, float* alpha)
{
    *blend = colour & 0xFFFFFF;
    *alpha = float(colour >> 24) / 255.0f;
}

// Matches the extension anywhere in the text and only in lower case; a null text names no image.
bool NamesImage(const char* text) { return text && (std::strstr(text, ".png") || std::strstr(text, ".jpg")); }

// One effect parameter while its values are still being gathered. Only one of the two vectors
// fills up, depending on type, and the final arrays are allocated once the counts are known.
struct ParamBuild {
    // The file offset of the name, not its characters, identifies the parameter when BuildEffect
    // groups entries.
    uint32_t nameAt;
    int32_t type;
    const char* name;
    std::vector<float> floats;
    std::vector<const char*> texts;
};

// Pushes one text for a texture, one float for a real and four floats for anything else. It adds
// at least one value in every branch, so a parameter made just before the call never ends up
// empty.
void AddValue(ParamBuild* p, int32_t valueType, const char* text)
{
    if (valueType == LAYER_EFFECT_TEXTURE) {
        p->texts.push_back(text ? text : "");
        return;
    }
    if (valueType == LAYER_EFFECT_REAL) {
        double v = 0.0;
        // Only text starting with a digit or a minus sign is parsed, so a null, empty or "+1" text
        // gives 0.
        if (text && ((*text >= '0' && *text <= '9') || *text == '-')) String_TryParseReal(text, &v);
        p->floats.push_back(float(v));
        return;
    }
    // A colour not written "#AARRGGBB" gives four zeros.
    uint32_t n = 0;
    // Parsed as 64 bits and cut to the low 32, so the result does not depend on the width of long.
    if (text && text[0] == '#') n = uint32_t(std::strtoull(text + 1, nullptr, 16));
    // The lowest byte comes first. "#FF336699" gives 0x99, 0x66, 0x33, 0xFF, which are pushed as
    // 0.6, 0.4, 0.2 and 1.0.
    for (int shift = 0; shift < 32; shift += 8) p->floats.push_back(float((n >> shift) & 0xFF) / 255.0f);
}

// Works in two passes: entries are first grouped into ParamBuild records, then copied into exactly
// sized blocks that LayerEffectInfo_Free can release. The caller must already have checked that
// the entries and their texts lie inside the data.
LayerEffectInfo* BuildEffect(DataFormat::Reader& f, uint32_t at, const char* typeName, uint32_t entries)
{
    std::vector<ParamBuild> params;
    for (uint32_t k = 0; k < entries; ++k) {
        const size_t e = at + LAYER_HEAD_BYTES + size_t(k) * LAYER_EFFECT_BYTES;
        const int32_t valueType = f.Int(e + LAYER_EFFECT_VALUE_TYPE);
        const uint32_t nameAt = f.Word(e + LAYER_EFFECT_NAME);
        const char* name;
        const char* text;
        // The result is ignored here because ReadLayer has tested the same name and value offsets
        // for every entry.
        f.Text(nameAt, &name);
        f.Text(f.Word(e + LAYER_EFFECT_VALUE), &text);
        // Unknown value types and image file names are dropped before the grouping below, so a
        // dropped entry neither creates a parameter nor splits a run of values around it.
        if (valueType < LAYER_EFFECT_REAL || valueType > LAYER_EFFECT_TEXTURE || NamesImage(text)) continue;
        const int32_t type = valueType == LAYER_EFFECT_TEXTURE ? LAYER_PARAM_TEXTURE : LAYER_PARAM_FLOAT;
        // Neighbouring entries with the same name offset and the same stored type become one
        // parameter. Three reals in a row under one name give a single float parameter with count
        // 3; a colour under that name would add four more floats to it.
        if (params.empty() || params.back().nameAt != nameAt || params.back().type != type)
            params.push_back(ParamBuild{nameAt, type, name, {}, {}});
        AddValue(&params.back(), valueType, text);
    }
    auto* info = static_cast<LayerEffectInfo*>(MEM_ALLOC(sizeof(LayerEffectInfo)));
    info->typeName = String_Duplicate(typeName);
    info->paramCount = int32_t(params.size());
    // The default for a layer that carries an effect; ReadElements sets it to 0 when the layer
    // itself is of the effect type.
    info->affectsSingleLayerOnly = 1;
    info->params = params.empty()
                       ? nullptr
                       : static_cast<LayerEffectParam*>(MEM_ALLOC(params.size() * sizeof(LayerEffectParam)));
    for (size_t k = 0; k < params.size(); ++k) {
        const ParamBuild& b = params[k];
        LayerEffectParam& p = info->params[k];
        // Names and texts are duplicated although the file stays loaded, because
        // LayerEffectInfo_Free releases each of them.
        p.name = String_Duplicate(b.name ? b.name : "");
        p.type = b.type;
        if (b.type == LAYER_PARAM_TEXTURE) {
            p.count = int32_t(b.texts.size());
            auto** texts = static_cast<char**>(MEM_ALLOC(b.texts.size() * sizeof(char*)));
            for (size_t t = 0; t < b.texts.size(); ++t) texts[t] = String_Duplicate(b.texts[t]);
            p.values = texts;
        } else {
            p.count = int32_t(b.floats.size());
            auto* floats = static_cast<float*>(MEM_ALLOC(b.floats.size() * sizeof(float)));
            std::memcpy(floats, b.floats.data(), b.floats.size() * sizeof(float));
            p.values = floats;
        }
    }
    return info;
}

// For elements read from the game data, which get a fresh id here. CopyElement does not use it,
// since a copy keeps the id of its source.
void LinkNew(CRoom* room, CLayer* layer, LayerElement* element)
{
    element->id = Layer_NextElementId();
    Layer_LinkElement(room, layer, element, false);
}

// Walks the three lists whose offsets start at b: tiles, then sprites, then sequences. Each list
// is a count followed by record offsets, and both the offsets and the records they lead to are
// checked before use. On failure the elements linked so far stay on the layer and go when the
// room's layers are freed.
bool ReadAssets(CRoom* room, CLayer* layer, DataFormat::Reader& f, size_t b)
{
    for (size_t list = 0; list < LAYER_ASSET_LISTS; ++list) {
        const uint32_t listAt = f.Word(b + LAYER_TILE_LIST + list * 4);
        // A zero offset means the layer has no such list, which is not an error.
        if (listAt == 0) continue;
        if (!Record(f, listAt, 1)) return Damaged("an asset list lies outside the data");
        const uint32_t count = f.Word(listAt);
        if (!f.Words(listAt + 4, count)) return Damaged("an asset list is longer than the data");
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t r = f.Word(listAt + 4 + size_t(k) * 4);
            if (!Record(f, r, kAssetRecordBytes[list] / 4)) return Damaged("an asset record lies outside the data");
            const char* name = nullptr;
            // Tile records are skipped here because they are read without a name; their words must
            // not be taken for a text offset.
            if (list != 0 && !f.Text(f.Word(r + LAYER_ASSET_NAME), &name))
                return Damaged("an asset name lies outside the data");
            if (list == 0) {
                LayerTileElement* t = Layer_NewTileElement();
                t->visible = 1;
                t->x = float(f.Int(r + LAYER_TILE_X));
                t->y = float(f.Int(r + LAYER_TILE_Y));
                t->tileset = f.Int(r + LAYER_TILE_SPRITE);
                t->left = f.Int(r + LAYER_TILE_SOURCE_X);
                t->top = f.Int(r + LAYER_TILE_SOURCE_Y);
                t->width = f.Int(r + LAYER_TILE_WIDTH);
                t->height = f.Int(r + LAYER_TILE_HEIGHT);
                t->xscale = f.Real(r + LAYER_TILE_XSCALE);
                t->yscale = f.Real(r + LAYER_TILE_YSCALE);
                SplitColour(f.Word(r + LAYER_TILE_COLOUR), &t->blend, &t->alpha);
                LinkNew(room, layer, t);
            } else if (list == 1) {
                LayerSpriteElement* s = Layer_NewSpriteElement();
                s->name = name;
                s->sprite = f.Int(r + LAYER_ASSET_INDEX);
                s->x = float(f.Int(r + LAYER_ASSET_X));
                s->y = float(f.Int(r + LAYER_ASSET_Y));
                s->xscale = f.Real(r + LAYER_ASSET_XSCALE);
                s->yscale = f.Real(r + LAYER_ASSET_YSCALE);
                SplitColour(f.Word(r + LAYER_ASSET_COLOUR), &s->blend, &s->alpha);
                s->imageSpeed = f.Real(r + LAYER_ASSET_SPEED);
                s->speedType = f.Int(r + LAYER_ASSET_SPEED_TYPE);
                // One stored position starts both the frame shown and the playback head, so the
                // two agree at the beginning.
                s->imageIndex = s->headPosition = f.Real(r + LAYER_ASSET_POSITION);
                s->angle = f.Real(r + LAYER_ASSET_ANGLE);
                LinkNew(room, layer, s);
            } else {
                LayerSequenceElement* s = Layer_NewSequenceElement();
                s->name = name;
                s->sequence = f.Int(r + LAYER_ASSET_INDEX);
                s->x = float(f.Int(r + LAYER_ASSET_X));
                s->y = float(f.Int(r + LAYER_ASSET_Y));
                s->xscale = f.Real(r + LAYER_ASSET_XSCALE);
                s->yscale = f.Real(r + LAYER_ASSET_YSCALE);
                SplitColour(f.Word(r + LAYER_ASSET_COLOUR), &s->blend, &s->alpha);
                s->speedScale = f.Real(r + LAYER_ASSET_SPEED);
                s->speedType = f.Int(r + LAYER_ASSET_SPEED_TYPE);
                s->headPosition = f.Real(r + LAYER_ASSET_POSITION);
                s->angle = f.Real(r + LAYER_ASSET_ANGLE);
                LinkNew(room, layer, s);
            }
        }
    }
    return true;
}

// The elements of one layer record from word b on; the layer is already in the room.
bool ReadElements(CRoom* room, CLayer* layer, DataFormat::Reader& f, int32_t type, size_t b)
{
    // Each case checks its own fixed part before reading it, and checks any count against the data
    // before looping over it.
    switch (type) {
    case ROOM_LAYER_BACKGROUND: {
        if (!f.Words(b, LAYER_BACKGROUND_BYTES / 4)) return Damaged("a background layer is cut short");
        LayerBackgroundElement* e = Layer_NewBackgroundElement();
        // Held apart from the element and made anew for each one, as CopyElement also does, so
        // changing one background cannot alter another.
        auto* bg = new LayerBackground();
        bg->visible = f.Word(b + LAYER_BACKGROUND_VISIBLE) != 0;
        bg->foreground = f.Word(b + LAYER_BACKGROUND_FOREGROUND) != 0;
        bg->sprite = f.Int(b + LAYER_BACKGROUND_SPRITE);
        bg->htiled = f.Word(b + LAYER_BACKGROUND_HTILED) != 0;
        bg->vtiled = f.Word(b + LAYER_BACKGROUND_VTILED) != 0;
        bg->stretch = f.Word(b + LAYER_BACKGROUND_STRETCH) != 0;
        SplitColour(f.Word(b + LAYER_BACKGROUND_COLOUR), &bg->blend, &bg->alpha);
        bg->imageIndex = f.Real(b + LAYER_BACKGROUND_IMAGE_INDEX);
        bg->imageSpeed = f.Real(b + LAYER_BACKGROUND_IMAGE_SPEED);
        bg->speedType = f.Int(b + LAYER_BACKGROUND_SPEED_TYPE);
        e->background = bg;
        // Shares the layer's name pointer, which points into the file data.
        e->name = layer->name;
        LinkNew(room, layer, e);
        return true;
    }
    case ROOM_LAYER_INSTANCES: {
        // The order matters: the count word must be known to lie inside the data before it is read
        // to size the id list.
        if (!f.Words(b + LAYER_INSTANCE_COUNT, 1) || !f.Words(b + LAYER_INSTANCE_IDS, f.Word(b + LAYER_INSTANCE_COUNT)))
            return Damaged("an instance layer is longer than the data");
        const uint32_t count = f.Word(b + LAYER_INSTANCE_COUNT);
        for (uint32_t k = 0; k < count; ++k) {
            LayerInstanceElement* e = Layer_NewInstanceElement();
            // Only the id is recorded. The instance itself is not looked up while reading.
            e->instanceId = f.Int(b + LAYER_INSTANCE_IDS + size_t(k) * 4);
            LinkNew(room, layer, e);
        }
        return true;
    }
    case ROOM_LAYER_ASSETS:
        if (!f.Words(b, LAYER_ASSET_LISTS)) return Damaged("an asset layer is cut short");
        return ReadAssets(room, layer, f, b);
    case ROOM_LAYER_TILES: {
        if (!f.Words(b, LAYER_TILEMAP_CELLS / 4)) return Damaged("a tile layer is cut short");
        const int32_t tileset = f.Int(b + LAYER_TILEMAP_TILESET), width = f.Int(b + LAYER_TILEMAP_WIDTH),
                      height = f.Int(b + LAYER_TILEMAP_HEIGHT);
        // A tile layer without a tileset is valid and simply gets no element; its width and height
        // are not looked at.
        if (tileset < 0) return true;
        // Negative sizes are refused first, since they would turn into huge unsigned values. The
        // product is taken in 64 bits because 65536 by 65536 would wrap to 0 in 32 bits and pass
        // the check.
        if (width < 0 || height < 0 || !f.Words(b + LAYER_TILEMAP_CELLS, uint64_t(width) * uint64_t(height)))
            return Damaged("a tile map is larger than the data");
        LayerTilemapElement* e = Layer_NewTilemapElement();
        e->tileset = tileset;
        e->width = width;
        e->height = height;
        // Aligned: the record is, and the words follow its whole words.
        e->cells = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(f.Data() + b + LAYER_TILEMAP_CELLS));
        // The cells are the file's own words, not an allocation belonging to this element, hence
        // the cast above and the cleared flag.
        e->cellsOwned = false;
        e->name = layer->name;
        LinkNew(room, layer, e);
        return true;
    }
    case ROOM_LAYER_EFFECT:
        // The parameters were already built by ReadLayer; such a layer has no elements of its own,
        // and one without effect information is accepted as it is.
        if (layer->effectInfo) layer->effectInfo->affectsSingleLayerOnly = 0;
        return true;
    // An unknown layer type leaves an empty layer in the room instead of failing the whole list.
    default:
        return true;
    }
}

// Checks the head, the texts and the effect entries in full before making anything, so a failure
// up to that point adds no layer. Only the element data after the entries can still fail once the
// layer is in the room.
bool ReadLayer(CRoom* room, DataFormat::Reader& f, uint32_t at)
{
    if (!Record(f, at, LAYER_HEAD_BYTES / 4)) return Damaged("a layer record lies outside the data");
    const char* name;
    const char* effectType;
    if (!f.Text(f.Word(at + LAYER_NAME), &name) || !f.Text(f.Word(at + LAYER_EFFECT_TYPE), &effectType))
        return Damaged("a layer text lies outside the data");
    const uint32_t entries = f.Word(at + LAYER_EFFECT_COUNT);
    // The first test bounds the entry count by the bytes left, which keeps the size computed from
    // it in the second test from growing out of hand.
    if (entries > (f.Size() - at) / LAYER_EFFECT_BYTES || !f.Words(at, LayerDataAt(entries) / 4))
        return Damaged("the effect parameters are longer than the data");
    // Checks only, with the text thrown away; it is what allows BuildEffect to read the same
    // entries without looking at results.
    for (uint32_t k = 0; k < entries; ++k) {
        const size_t e = at + LAYER_HEAD_BYTES + size_t(k) * LAYER_EFFECT_BYTES;
        const char* text;
        if (!f.Text(f.Word(e + LAYER_EFFECT_NAME), &text) || !f.Text(f.Word(e + LAYER_EFFECT_VALUE), &text))
            return Damaged("an effect parameter text lies outside the data");
    }
    CLayer* layer = Layer_NewRecord();
    // The cast only fits the field type. The characters belong to the file data, which the cleared
    // nameOwned flag records.
    layer->name = const_cast<char*>(name);
    layer->nameOwned = false;
    layer->id = f.Int(at + LAYER_ID);
    layer->depth = f.Int(at + LAYER_DEPTH);
    layer->x = f.Real(at + LAYER_X);
    layer->y = f.Real(at + LAYER_Y);
    layer->hspeed = f.Real(at + LAYER_HSPEED);
    layer->vspeed = f.Real(at + LAYER_VSPEED);
    layer->visible = f.Word(at + LAYER_VISIBLE) != 0;
    layer->effectActive = layer->effectEnabled = f.Word(at + LAYER_EFFECT_ON) != 0;
    // Without an effect type text the entries are still checked above but otherwise ignored.
    if (effectType) layer->effectInfo = BuildEffect(f, at, effectType, entries);
    // Comes after id and depth are set and before the elements are read, since linking an element
    // needs a layer that belongs to the room.
    Layer_InsertIntoRoom(room, layer);
    Layer_NoteRoomDataId(layer->id);
    // Element data begins straight after the last effect entry, so its position depends on the
    // number of entries.
    return ReadElements(room, layer, f, f.Int(at + LAYER_KIND), at + LayerDataAt(entries));
}

// Makes a new element of the same kind, copies the kind's own data, then resets the shared part at
// the end. Kinds not listed, and backgrounds without a record, are left out of the live layer.
void CopyElement(CRoom* live, CLayer* layer, const LayerElement* from)
{
    LayerElement* to = nullptr;
    switch (from->kind) {
    case LAYER_ELEMENT_BACKGROUND: {
        auto* src = static_cast<const LayerBackgroundElement*>(from);
        if (!src->background) return;
        LayerBackgroundElement* e = Layer_NewBackgroundElement();
        e->background = new LayerBackground(*src->background);
        to = e;
        break;
    }
    case LAYER_ELEMENT_INSTANCE: {
        LayerInstanceElement* e = Layer_NewInstanceElement();
        e->instanceId = static_cast<const LayerInstanceElement*>(from)->instanceId;
        to = e;
        break;
    }
    case LAYER_ELEMENT_SPRITE: {
        LayerSpriteElement* e = Layer_NewSpriteElement();
        *e = *static_cast<const LayerSpriteElement*>(from);
        // Playback in the live room starts forwards, whatever direction the source element held.
        e->headDirection = 1.0f;
        to = e;
        break;
    }
    case LAYER_ELEMENT_TILEMAP: {
        auto* src = static_cast<const LayerTilemapElement*>(from);
        LayerTilemapElement* e = Layer_NewTilemapElement();
        *e = *src;
        // Has to follow the whole-record copy, which would otherwise overwrite the cells pointer
        // set here with the source's.
        Tilemap_CopyCells(e, src->cells, size_t(src->width) * size_t(src->height));
        to = e;
        break;
    }
    case LAYER_ELEMENT_PARTICLE: {
        LayerParticleElement* e = Layer_NewParticleElement();
        // Only the id is copied, so the new element refers to the same particle system as the
        // source.
        e->systemId = static_cast<const LayerParticleElement*>(from)->systemId;
        to = e;
        break;
    }
    case LAYER_ELEMENT_TILE: {
        LayerTileElement* e = Layer_NewTileElement();
        *e = *static_cast<const LayerTileElement*>(from);
        to = e;
        break;
    }
    case LAYER_ELEMENT_SEQUENCE: {
        LayerSequenceElement* e = Layer_NewSequenceElement();
        *e = *static_cast<const LayerSequenceElement*>(from);
        // Changes flagged on the source do not count as pending on the copy.
        e->changeFlags = 0;
        to = e;
        break;
    }
    default: return;
    }
    // The whole-record copies brought the source's links and set-up state along.
    to->id = from->id;
    // An owned name is duplicated so that the two elements never hold the same owned text; a name
    // in the file data can be shared.
    to->name = from->nameOwned ? String_Duplicate(from->name) : from->name;
    to->nameOwned = from->nameOwned;
    // Marks the copy as not yet set up; Room_StartLayers does that once the whole room is in
    // place.
    to->setUp = 0;
    to->layer = nullptr;
    to->next = to->prev = nullptr;
    Layer_LinkElement(live, layer, to, false);
}

}  // namespace

// A deep copy: names, value arrays and texture texts are all new blocks, so source and copy can
// each go to LayerEffectInfo_Free. Null gives null.
LayerEffectInfo* LayerEffectInfo_Copy(const LayerEffectInfo* info)
{
    if (!info) return nullptr;
    auto* copy = static_cast<LayerEffectInfo*>(MEM_ALLOC(sizeof(LayerEffectInfo)));
    copy->typeName = String_Duplicate(info->typeName);
    copy->paramCount = info->paramCount;
    copy->affectsSingleLayerOnly = info->affectsSingleLayerOnly;
    copy->params = info->paramCount > 0 ? static_cast<LayerEffectParam*>(
                                              MEM_ALLOC(size_t(info->paramCount) * sizeof(LayerEffectParam)))
                                        : nullptr;
    for (int32_t k = 0; k < info->paramCount; ++k) {
        const LayerEffectParam& from = info->params[k];
        LayerEffectParam& to = copy->params[k];
        to.name = String_Duplicate(from.name);
        to.type = from.type;
        to.count = from.count;
        // Stays null for a type not handled below, so the copy never shares the source's block.
        to.values = nullptr;
        const size_t n = size_t(from.count);
        switch (from.type) {
        case LAYER_PARAM_FLOAT:
        case LAYER_PARAM_WORD:
            // Floats and words both take 4 bytes. The spare element keeps the allocation from
            // being empty when the count is 0; the byte and texture cases do the same.
            to.values = MEM_ALLOC(n * 4 + 4);
            std::memcpy(to.values, from.values, n * 4);
            break;
        case LAYER_PARAM_BYTE:
            to.values = MEM_ALLOC(n + 1);
            std::memcpy(to.values, from.values, n);
            break;
        case LAYER_PARAM_TEXTURE: {
            auto** texts = static_cast<char**>(MEM_ALLOC(n * sizeof(char*) + sizeof(char*)));
            for (size_t t = 0; t < n; ++t) texts[t] = String_Duplicate(static_cast<char**>(from.values)[t]);
            to.values = texts;
            break;
        }
        default: break;
        }
    }
    return copy;
}

// Works from the inside out: the texts go before the array that points to them, and the parameters
// before the block that holds them.
void LayerEffectInfo_Free(LayerEffectInfo* info)
{
    if (!info) return;
    for (int32_t k = 0; k < info->paramCount; ++k) {
        LayerEffectParam& p = info->params[k];
        if (p.type == LAYER_PARAM_TEXTURE && p.values)
            for (int32_t t = 0; t < p.count; ++t) MEM_FREE(static_cast<char**>(p.values)[t]);
        MEM_FREE(p.values);
        MEM_FREE(p.name);
    }
    MEM_FREE(info->params);
    MEM_FREE(info->typeName);
    MEM_FREE(info);
}

// Stops at the first damaged layer and returns false, leaving the layers read before it in the
// room. A zero list offset means no layers and counts as success.
bool Room_ReadLayers(CRoom* room, const uint8_t* file, size_t fileSize, uint32_t listOffset)
{
    // Makes the pool set-up run once per process, and before the early return below, so the pools
    // exist even if the first room has no layers.
    static bool poolsReady = false;
    if (!poolsReady) {
        poolsReady = true;
        Layer_InitPools();
    }
    if (!room || !file || listOffset == 0) return true;
    DataFormat::Reader f(file, fileSize);
    if (!Record(f, listOffset, 1)) return Damaged("the layer list lies outside the data");
    const uint32_t count = f.Word(listOffset);
    if (!f.Words(size_t(listOffset) + 4, count)) return Damaged("the layer list is longer than the data");
    for (uint32_t k = 0; k < count; ++k)
        if (!ReadLayer(room, f, f.Word(size_t(listOffset) + 4 + size_t(k) * 4))) return false;
    return true;
}

// Replaces whatever layers the live room had. Layers are appended in the resource's order, so the
// live list matches it without sorting by depth again.
void Room_CopyLayers(CRoom* live, const CRoom* resource)
{
    if (!live || !resource) return;
    // The old layers go first, because the loop below appends to the list and adds to the id map.
    Room_FreeLayers(live);
    Room_ClearEffectLayers(live);
    for (const CLayer* from = resource->layers; from; from = from->next) {
        CLayer* layer = Layer_NewRecord();
        layer->id = from->id;
        layer->depth = from->depth;
        layer->x = from->x;
        layer->y = from->y;
        layer->hspeed = from->hspeed;
        layer->vspeed = from->vspeed;
        layer->visible = from->visible;
        layer->nameOwned = from->nameOwned;
        layer->name = from->nameOwned ? String_Duplicate(from->name) : from->name;
        // In the room before the script check may raise, so the room frees it either way.
        layer->prev = live->lastLayer;
        if (live->lastLayer) live->lastLayer->next = layer;
        else live->layers = layer;
        live->lastLayer = layer;
        live->layerCount += 1;
        live->layerMap.Insert(layer->id, layer);
        Layer_SetBeginScript(layer, &from->beginScript);
        Layer_SetEndScript(layer, &from->endScript);
        layer->effectActive = from->effectActive;
        layer->effectEnabled = from->effectEnabled;
        Layer_SetEffect(layer, &from->effect);
        // Only an effect held as an effect instance object puts the layer on the room's effect
        // list; an index or an unset value does not.
        if (RValue_GetKind(&layer->effect) == KIND_OBJECT && layer->effect.pObj &&
            layer->effect.pObj->kind == OBJECT_KIND_EFFECT_INSTANCE)
            Room_AddEffectLayer(live, layer->id);
        layer->shader = from->shader;
        layer->effectInfo = LayerEffectInfo_Copy(from->effectInfo);
        // The result is not needed; the call makes sure the instance exists before a layer script
        // wants it. Room_EndLayers releases it.
        if (Layer_HasBeginScript(layer) || Layer_HasEndScript(layer)) Layer_GetScriptInstance();
        for (const LayerElement* e = from->first; e; e = e->next) CopyElement(live, layer, e);
    }
}

void Room_StartLayers(CRoom* room)
{
    if (!room || !Room_UsesLayers()) return;
    // Gathered up front because setting up one element may unlink others, which would break a walk
    // along the next pointers.
    std::vector<LayerElement*> elements;
    for (CLayer* l = room->layers; l; l = l->next)
        for (LayerElement* e = l->first; e; e = e->next) elements.push_back(e);
    // Setting up an instance element may free another one that held the same instance.
    for (LayerElement* e : elements)
        if (e->layer) Layer_SetUpElement(room, e->layer, e);
    // Comes after the set-up above, so elements that name an instance are dealt with before the
    // instances in the global map are handed to the room.
    if (g_InstanceMap) {
        HashIterator<CInstance> it(*g_InstanceMap);
        while (auto* node = it.Next()) Room_AddInstanceToLayer(room, node->value);
    }
    // Must be last, since the steps above can still add elements to a layer.
    for (CLayer* l = room->layers; l; l = l->next) Layer_MoveDeactivatedToEnd(l);
}

// Tears the elements down but leaves them and their layers linked; Room_FreeLayers removes them.
// The walk reads e->next after each tear-down, so that call must not free the element.
void Room_EndLayers(CRoom* room)
{
    if (!room) return;
    for (CLayer* l = room->layers; l; l = l->next)
        for (LayerElement* e = l->first; e; e = e->next) Layer_TearDownElement(room, e);
    Layer_FreeScriptInstance();
}

// Always works on the head of each list, so every pass must unlink what it handles or the loop
// would not end.
void Room_FreeLayers(CRoom* room)
{
    if (!room) return;
    while (CLayer* layer = room->layers) {
        while (LayerElement* e = layer->first) Layer_RemoveElement(room, layer, e, false);
        // The next pointer is read before the layer that holds it is freed.
        room->layers = layer->next;
        Layer_Free(layer);
    }
    // The tail pointer and the maps would otherwise still refer to freed layers and elements.
    // Room_CopyLayers relies on a null lastLayer to start a new list.
    room->lastLayer = nullptr;
    room->layerCount = 0;
    room->layerMap.Clear();
    room->instanceElementMap.Clear();
    room->elementMap.Clear();
    room->lastElement = nullptr;
}
