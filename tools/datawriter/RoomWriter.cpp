/*
 * Writes each room as a fixed record of words followed by the lists it refers to. Offsets start as
 * zeros and are patched when their list is written, so the record has to be complete before the
 * first list begins. The record format decides whether layers and sequence data follow, while the
 * bytecode version decides how long the record is. Sizes are measured against the DataFormat
 * constants along the way, and a mismatch throws std::logic_error; descriptions that contradict
 * themselves throw std::invalid_argument.
 */
#include "tools/datawriter/RoomWriter.h"

#include <stdexcept>

#include "runner/Base/DataFormat.h"
#include "tools/datawriter/OffsetTable.h"

using namespace DataFormat;

namespace datawriter {

namespace {

// A list whose offset the record holds at refAt; every entry of entryBytes (0: any size).
template <class T, class Put>
void List(DataWriter& w, uint32_t refAt, size_t entryBytes, const std::vector<T>& items, Put put)
{
    // An empty list is still written as a zero count, so its offset is not 0.
    w.PatchWord(refAt, w.Here());
    OffsetTable(w, items, [&](const T& item) {
        const uint32_t entry = w.Here();
        put(item);
        // Only the entry's own bytes are measured, so put must write nothing but the entry when a
        // size is given. Layers pass 0 because their length depends on type and contents.
        if (entryBytes && w.Here() - entry != entryBytes) throw std::logic_error("WriteRoom: list entry size");
    });
}

// Sprites and sequences share this entry of eleven words.
void WriteAsset(DataWriter& w, const LayerAssetDesc& a)
{
    w.StringRef(a.name);
    w.Int(a.index);
    w.Int(a.x);
    w.Int(a.y);
    w.Float(a.xscale);
    w.Float(a.yscale);
    w.Word(a.colour);
    w.Float(a.speed);
    w.Int(a.speedType);
    w.Float(a.position);
    w.Float(a.angle);
}

// One layer record: the common words, the effect entries, then the data of its type. An
// asset layer's three lists follow the record.
void WriteLayer(DataWriter& w, const RoomLayerDesc& l)
{
    const uint32_t record = w.Here();
    w.StringRef(l.name);
    w.Int(l.id);
    w.Int(l.type);
    w.Int(l.depth);
    for (float f : {l.x, l.y, l.hspeed, l.vspeed}) w.Float(f);
    w.Word(l.visible);
    w.Word(l.effectEnabled);
    w.StringRef(l.effectType, true);
    w.Word(uint32_t(l.effectParams.size()));
    // The head is twelve words, 48 bytes, ending with the effect count.
    if (w.Here() - record != LAYER_HEAD_BYTES) throw std::logic_error("WriteRoom: layer record size");
    for (const LayerEffectParamDesc& p : l.effectParams) {
        w.Int(p.type);
        w.StringRef(p.name);
        w.StringRef(p.value);
    }
    const uint32_t data = w.Here();
    // Each effect entry is three words, so two of them put the type's data 24 bytes after the
    // head.
    if (data - record != LayerDataAt(uint32_t(l.effectParams.size())))
        throw std::logic_error("WriteRoom: layer effect entry size");
    switch (l.type) {
    case LAYER_BACKGROUND: {
        const LayerBackgroundDesc& b = l.background;
        for (int32_t v : {b.visible, b.foreground, b.sprite, b.htiled, b.vtiled, b.stretch}) w.Int(v);
        w.Word(b.colour);
        w.Float(b.imageIndex);
        w.Float(b.imageSpeed);
        w.Int(b.speedType);
        // Ten words: six integers, the colour, two floats and the speed type.
        if (w.Here() - data != LAYER_BACKGROUND_BYTES) throw std::logic_error("WriteRoom: layer background size");
        break;
    }
    case LAYER_INSTANCES:
        w.Word(uint32_t(l.instances.size()));
        for (int32_t id : l.instances) w.Int(id);
        break;
    case LAYER_ASSETS: {
        // The list offsets are reserved together, because each list is written behind all of them
        // and patches its own word.
        const uint32_t lists = w.Here();
        for (size_t k = 0; k < LAYER_ASSET_LISTS; ++k) w.Word(0);
        List(w, lists + uint32_t(LAYER_TILE_LIST), LAYER_TILE_BYTES, l.tiles, [&](const LayerTileDesc& t) {
            for (int32_t v : {t.x, t.y, t.sprite, t.sourceX, t.sourceY, t.width, t.height, t.depth, t.id}) w.Int(v);
            w.Float(t.xscale);
            w.Float(t.yscale);
            w.Word(t.colour);
        });
        const auto asset = [&](const LayerAssetDesc& a) { WriteAsset(w, a); };
        List(w, lists + uint32_t(LAYER_SPRITE_LIST), LAYER_ASSET_BYTES, l.sprites, asset);
        // Without a sequence list the reserved word stays 0, which differs from an empty list,
        // whose offset points at a zero count. Sequences given anyway are refused rather than
        // dropped.
        if (l.hasSequenceList)
            List(w, lists + uint32_t(LAYER_SEQUENCE_LIST), LAYER_ASSET_BYTES, l.sequences, asset);
        else if (!l.sequences.empty())
            throw std::invalid_argument("WriteRoom: sequences on a layer without a sequence list");
        break;
    }
    case LAYER_TILES:
        // The cells carry no count of their own, only the width and height, so a wrong number
        // would shift whatever is read after them. A negative tileset skips this check.
        if (l.tileset >= 0 && l.cells.size() != size_t(l.cellsWide) * size_t(l.cellsHigh))
            throw std::invalid_argument("WriteRoom: a tile layer needs width x height cells");
        w.Int(l.tileset);
        w.Int(l.cellsWide);
        w.Int(l.cellsHigh);
        for (uint32_t cell : l.cells) w.Word(cell);
        break;
    default:
        // Effect layers and unknown types carry nothing more.
        break;
    }
}

// The layer list and, for format 3, the sequence block, their offsets patched into the record.
void WriteLayerData(DataWriter& w, uint32_t record, const RoomDesc& r)
{
    List(w, record + uint32_t(ROOM_LAYER_DATA), 0, r.layers, [&](const RoomLayerDesc& l) { WriteLayer(w, l); });
    if (r.format < ROOM_FORMAT_SEQUENCES) return;
    // Either source fills the same offset word: ids are written behind a count, raw data byte for
    // byte. With neither, the offset stays 0.
    if (!r.sequences.empty()) {
        w.PatchWord(record + uint32_t(ROOM_SEQUENCE_DATA), w.Here());
        w.Int(int32_t(r.sequences.size()));
        for (int32_t id : r.sequences) w.Int(id);
    } else if (!r.sequenceData.empty()) {
        w.PatchWord(record + uint32_t(ROOM_SEQUENCE_DATA), w.Here());
        w.Bytes(r.sequenceData.data(), r.sequenceData.size());
        // Raw data may have any length, and the words that follow should start on a 4-byte
        // boundary.
        w.Align4();
    }
}
void Record(DataWriter& w, const RoomDesc& r, int32_t version)
{
    // These checks run before the record's first word and refuse data that the chosen format has
    // no place for.
    if (r.format < ROOM_FORMAT_PLAIN || r.format > ROOM_FORMAT_SEQUENCES)
        throw std::invalid_argument("WriteRoom: record formats are 1, 2 and 3");
    if (r.format != ROOM_FORMAT_PLAIN && version < int32_t(ROOM_PHYSICS_SINCE))
        throw std::invalid_argument("WriteRoom: record formats 2 and 3 need bytecode version 6 or later");
    if (r.format == ROOM_FORMAT_PLAIN && !r.layers.empty())
        throw std::invalid_argument("WriteRoom: a format 1 record has no layers");
    if (r.format != ROOM_FORMAT_SEQUENCES && (!r.sequenceData.empty() || !r.sequences.empty()))
        throw std::invalid_argument("WriteRoom: only format 3 carries sequence data");
    if (!r.sequenceData.empty() && !r.sequences.empty())
        throw std::invalid_argument("WriteRoom: a room has a sequence list or raw sequence data, not both");
    const uint32_t record = w.Here();
    w.StringRef(r.name);
    // An empty caption still gets a reference to a pooled empty string, since emptyIsZero is not
    // passed.
    w.StringRef(r.caption);
    w.Int(r.width);
    w.Int(r.height);
    w.Int(r.speed);
    w.Word(r.persistent);
    w.Word(r.colour);
    w.Word(r.showColour);
    w.Int(r.creationCode);
    // The format sits in the upper half: flags 1 with format 2 gives 0x00020001.
    w.Word(uint32_t(r.flags) | (uint32_t(r.format) << 16));
    // The list offsets, filled in as each list is written.
    for (int k = 0; k < 4; ++k) w.Word(0);
    if (version >= int32_t(ROOM_PHYSICS_SINCE)) {
        w.Word(r.physicsWorld);
        // These four words are written as 0 and are not patched later.
        for (int k = 0; k < 4; ++k) w.Word(0);
        w.Float(r.gravityX);
        w.Float(r.gravityY);
        w.Float(r.pixelsToMetres);
    }
    // RoomRecordBytes leaves out the two words below, so the check has to come before them.
    if (w.Here() - record != RoomRecordBytes(version)) throw std::logic_error("WriteRoom: record size");
    // Filled below for formats 2 and 3.
    if (version >= int32_t(ROOM_PHYSICS_SINCE)) {
        // Their presence depends on the version, not on the format: a format 1 room in a newer
        // file has both and leaves them 0.
        w.Word(0);
        w.Word(0);
    }
    // From here on the lists are appended one after another, and w.Here() no longer measures the
    // record, so fields added to the record belong above this point.
    List(w, record + uint32_t(ROOM_BACKGROUNDS), ROOM_BACKGROUND_BYTES, r.backgrounds, [&](const auto& b) {
        for (int32_t v : {b.visible, b.foreground, b.index, b.x, b.y, b.tileHorizontally, b.tileVertically,
                          b.hspeed, b.vspeed, b.stretch})
            w.Int(v);
    });
    List(w, record + uint32_t(ROOM_VIEWS), ROOM_VIEW_BYTES, r.views, [&](const RoomViewDesc& v) {
        for (int32_t f : {v.visible, v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport,
                          v.hborder, v.vborder, v.hspeed, v.vspeed, v.object})
            w.Int(f);
    });
    List(w, record + uint32_t(ROOM_INSTANCES), ROOM_INSTANCE_BYTES, r.instances, [&](const RoomInstanceDesc& n) {
        w.Int(n.x);
        w.Int(n.y);
        w.Int(n.object);
        w.Int(n.id);
        w.Int(n.creationCode);
        w.Float(n.xscale);
        w.Float(n.yscale);
        w.Float(n.imageSpeed);
        w.Int(n.imageIndex);
        w.Word(n.colour);
        w.Float(n.angle);
        w.Int(n.preCreateCode);
    });
    List(w, record + uint32_t(ROOM_TILES), ROOM_TILE_BYTES, r.tiles, [&](const RoomTileDesc& t) {
        for (int32_t v : {t.x, t.y, t.background, t.sourceX, t.sourceY, t.width, t.height, t.depth, t.id}) w.Int(v);
        w.Float(t.xscale);
        w.Float(t.yscale);
        w.Word(t.colour);
    });
    // Layers come last, after the four lists that every format has.
    if (r.format != ROOM_FORMAT_PLAIN) WriteLayerData(w, record, r);
}

}  // namespace

void WriteRoom(DataWriter& w, const std::vector<RoomDesc>& rooms, int32_t version)
{
    w.BeginChunk(CHUNK_ROOM.text);
    // An absent room keeps a zero slot, so the rooms after it keep their indices.
    SlotTable(w, rooms, [&](const RoomDesc& r) { Record(w, r, version); });
    w.EndChunk();
}

}  // namespace datawriter
