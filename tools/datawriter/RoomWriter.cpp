#include "tools/datawriter/RoomWriter.h"

#include <stdexcept>

#include "runner/Base/DataFormat.h"

using namespace DataFormat;

namespace datawriter {

namespace {

// {count; offsets} with each entry, of entryBytes, written by put right after the table.
template <class T, class Put>
void List(DataWriter& w, uint32_t refAt, size_t entryBytes, const std::vector<T>& items, Put put)
{
    w.PatchWord(refAt, w.Here());
    w.Word(uint32_t(items.size()));
    const uint32_t table = w.Here();
    for (size_t i = 0; i < items.size(); ++i) w.Word(0);
    for (size_t i = 0; i < items.size(); ++i) {
        const uint32_t entry = w.Here();
        w.PatchWord(table + uint32_t(i) * 4, entry);
        put(items[i]);
        if (w.Here() - entry != entryBytes) throw std::logic_error("WriteRoom: list entry size");
    }
}

}  // namespace

void WriteRoom(DataWriter& w, const std::vector<RoomDesc>& rooms, int32_t version)
{
    w.BeginChunk(CHUNK_ROOM.text);
    w.Word(uint32_t(rooms.size()));
    const uint32_t table = w.Here();
    for (size_t i = 0; i < rooms.size(); ++i) w.Word(0);
    for (size_t i = 0; i < rooms.size(); ++i) {
        const RoomDesc& r = rooms[i];
        if (!r.present) continue;
        if (r.format != 1) throw std::invalid_argument("WriteRoom: only record format 1 is written");
        const uint32_t record = w.Here();
        w.PatchWord(table + uint32_t(i) * 4, record);
        w.StringRef(r.name);
        w.StringRef(r.caption);
        w.Int(r.width);
        w.Int(r.height);
        w.Int(r.speed);
        w.Word(r.persistent);
        w.Word(r.colour);
        w.Word(r.showColour);
        w.Int(r.creationCode);
        w.Word(uint32_t(r.flags) | (uint32_t(r.format) << 16));
        // The list offsets, filled in as each list is written.
        for (int k = 0; k < 4; ++k) w.Word(0);
        if (version >= int32_t(ROOM_PHYSICS_SINCE)) {
            w.Word(r.physicsWorld);
            for (int k = 0; k < 4; ++k) w.Word(0);
            w.Float(r.gravityX);
            w.Float(r.gravityY);
            w.Float(r.pixelsToMetres);
        }
        if (w.Here() - record != RoomRecordBytes(version)) throw std::logic_error("WriteRoom: record size");
        // Format 1 has neither layers nor sequences.
        if (version >= int32_t(ROOM_PHYSICS_SINCE)) {
            w.Word(0);
            w.Word(0);
        }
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
    }
    w.EndChunk();
}

}  // namespace datawriter
