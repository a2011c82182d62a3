// A room's views, backgrounds and layers, and its record format.
#include "tools/project/AssetProject.h"

#include <cstring>
#include <set>

#include "runner/Base/DataFormat.h"
#include "tools/project/JsonFields.h"

namespace project {

using namespace datawriter;
using DataFormat::ROOM_FORMAT_LAYERS;
using DataFormat::ROOM_FORMAT_PLAIN;
using DataFormat::ROOM_FORMAT_SEQUENCES;

namespace {

// Turns a layer's "type" value into its number. Text is matched exactly, case included, against
// the five names in the table; a number is taken as it stands, so a type that has no name here can
// still be written.
int32_t LayerType(json_object* v, const std::string& path)
{
    static const std::pair<const char*, int32_t> types[] = {{"background", LAYER_BACKGROUND},
                                                            {"instances", LAYER_INSTANCES},
                                                            {"assets", LAYER_ASSETS},
                                                            {"tiles", LAYER_TILES},
                                                            {"effect", LAYER_EFFECT}};
    if (!json_object_is_type(v, json_type_string)) return int32_t(Int(v, path, INT32_MIN, INT32_MAX));
    const std::string t = String(v, path);
    for (const auto& [name, type] : types)
        if (t == name) return type;
    // Fail has to leave the function by itself: no return follows it, so a version that came back
    // would run off the end of a function that must give a value.
    Fail(path, "unknown layer type '" + t + "'");
}

}  // namespace

// Fills the room in place in a fixed order: flags, views, backgrounds, format, then layers.
// Entries are appended, so the room should arrive with these lists empty. The objects map,
// m_tilesetNames, m_sequenceNames and m_version must be filled in beforehand, because names are
// looked up and the version is checked during the read. A room without "layers" returns early, so
// new keys that don't depend on layers belong above that return.
void AssetProject::RoomWorld(json_object* r, const std::string& p, const Names& objects, RoomDesc* room) const
{
    // The bit is only ever added: a missing key and an explicit false both leave the flags as they
    // came in.
    if (json_object* v = Member(r, "views_enabled"); v && Bool(v, Join(p, "views_enabled")))
        room->flags |= ROOM_FLAG_VIEWS_ENABLED;
    if (json_object* v = Member(r, "clear_view_background"); v && Bool(v, Join(p, "clear_view_background")))
        room->flags |= ROOM_FLAG_CLEAR_VIEW_BACKGROUND;
    if (json_object* views = Member(r, "views")) {
        const size_t n = NeedArray(views, Join(p, "views"));
        // Checked before any entry is read, so a list of nine leaves room->views untouched.
        if (n > 8) Fail(Join(p, "views"), "holds at most 8 views");
        for (size_t i = 0; i < n; ++i) {
            json_object* o = json_object_array_get_idx(views, i);
            const std::string vp = At(Join(p, "views"), i);
            NeedObject(o, vp);
            // Keys are listed here and read again below; a new key has to be added in both places.
            OnlyKeys(o, vp, {"visible", "view", "port", "border", "speed", "object"});
            RoomViewDesc v;
            // Starts false and is copied in every case, so a view that doesn't say "visible" is
            // written as hidden, whatever default RoomViewDesc carries.
            bool visible = false;
            OptBool(o, vp, "visible", &visible);
            v.visible = visible;
            // The order of the pointers is the order of the numbers in the JSON: "view": [0, 0,
            // 320, 240] gives wview 320 and hview 240.
            OptInts(o, vp, "view", {&v.xview, &v.yview, &v.wview, &v.hview});
            OptInts(o, vp, "port", {&v.xport, &v.yport, &v.wport, &v.hport});
            OptInts(o, vp, "border", {&v.hborder, &v.vborder});
            OptInts(o, vp, "speed", {&v.hspeed, &v.vspeed});
            if (json_object* obj = Member(o, "object")) v.object = Named(obj, Join(vp, "object"), objects, "object", true);
            room->views.push_back(v);
        }
    }
    if (json_object* bgs = Member(r, "backgrounds")) {
        const size_t n = NeedArray(bgs, Join(p, "backgrounds"));
        if (n > 8) Fail(Join(p, "backgrounds"), "holds at most 8 backgrounds");
        for (size_t i = 0; i < n; ++i) {
            json_object* o = json_object_array_get_idx(bgs, i);
            const std::string bp = At(Join(p, "backgrounds"), i);
            NeedObject(o, bp);
            OnlyKeys(o, bp, {"visible", "foreground", "tileset", "at", "tiled", "speed", "stretch"});
            RoomBackgroundDesc b;
            // As with the views, all three switches are copied even when their keys are absent, so
            // a background is hidden, behind and unstretched unless the project says otherwise.
            bool visible = false, foreground = false, stretch = false;
            OptBool(o, bp, "visible", &visible);
            OptBool(o, bp, "foreground", &foreground);
            OptBool(o, bp, "stretch", &stretch);
            b.visible = visible;
            b.foreground = foreground;
            b.stretch = stretch;
            if (json_object* t = Member(o, "tileset")) b.index = Named(t, Join(bp, "tileset"), m_tilesetNames, "tileset", true);
            OptInts(o, bp, "at", {&b.x, &b.y});
            OptInts(o, bp, "tiled", {&b.tileHorizontally, &b.tileVertically});
            OptInts(o, bp, "speed", {&b.hspeed, &b.vspeed});
            room->backgrounds.push_back(b);
        }
    }
    json_object* layers = Member(r, "layers");
    json_object* sequences = Member(r, "sequences");
    // The format follows from which keys are present, not from what they hold: an empty
    // "sequences" array already selects the sequence format. An explicit "format" on the next line
    // replaces this choice, which is why the checks further down test room->format again.
    room->format = sequences ? ROOM_FORMAT_SEQUENCES : layers ? ROOM_FORMAT_LAYERS : ROOM_FORMAT_PLAIN;
    Opt(r, p, "format", &room->format, 1, 3);
    if (sequences) {
        for (uint32_t id : Indices(sequences, Join(p, "sequences"), m_sequenceNames, "sequence"))
            room->sequences.push_back(int32_t(id));
        // Reached with a mismatch only when the project set "format" itself, for example "format":
        // 2 beside "sequences".
        if (room->format != ROOM_FORMAT_SEQUENCES) Fail(Join(p, "sequences"), "needs format 3");
        if (Member(r, "sequence_data")) Fail(Join(p, "sequence_data"), "cannot stand beside sequences");
    }
    if (json_object* seq = Member(r, "sequence_data")) {
        // Hexadecimal bytes.
        const std::string hex = String(seq, Join(p, "sequence_data"));
        // An even length and hexadecimal digits only are settled here, so std::stoul below can't
        // throw on a pair. An empty string passes and adds no bytes.
        if (hex.size() % 2 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            Fail(Join(p, "sequence_data"), "must be hexadecimal bytes");
        // Two digits make one byte: "0aFF" becomes 10 and then 255.
        for (size_t k = 0; k < hex.size(); k += 2) room->sequenceData.push_back(uint8_t(std::stoul(hex.substr(k, 2), nullptr, 16)));
        if (room->format != ROOM_FORMAT_SEQUENCES) Fail(Join(p, "sequence_data"), "needs format 3");
    }
    // Tested after the explicit "format" is read, so it covers a room that asks for format 2 or 3
    // without having any layers or sequences.
    if (room->format != ROOM_FORMAT_PLAIN && m_version < 6) Fail(Join(p, "format"), "needs bytecode version 6 or later");
    if (!layers) return;
    if (room->format == ROOM_FORMAT_PLAIN) Fail(Join(p, "layers"), "need format 2 or 3");
    const size_t n = NeedArray(layers, Join(p, "layers"));
    // Lives for one call, so ids must differ within a room but may repeat between rooms.
    std::set<int32_t> ids;
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(layers, i);
        const std::string lp = At(Join(p, "layers"), i);
        NeedObject(o, lp);
        // Keys for all kinds of layer are accepted whatever the layer's own type is, and each one
        // present is read into the layer.
        OnlyKeys(o, lp, {"name", "id", "type", "depth", "at", "speed", "visible", "effect", "background", "instances",
                         "tiles", "sprites", "sequences", "tileset", "size", "cells"});
        RoomLayerDesc l;
        json_object* name = Member(o, "name");
        if (!name) Fail(Join(lp, "name"), "is missing");
        l.name = String(name, Join(lp, "name"));
        // The default is the position counted from 1, and it joins the same duplicate check as
        // written ids. If the first layer has "id": 2 and the second has none, the second also
        // gets 2 and is refused.
        l.id = int32_t(i) + 1;
        Opt(o, lp, "id", &l.id, 0, INT32_MAX);
        if (!ids.insert(l.id).second) Fail(Join(lp, "id"), "is used twice");
        json_object* type = Member(o, "type");
        if (!type) Fail(Join(lp, "type"), "is missing");
        l.type = LayerType(type, Join(lp, "type"));
        Opt(o, lp, "depth", &l.depth, INT32_MIN, INT32_MAX);
        // Position and speed are read as whole numbers and then widened to float; a missing key
        // gives 0.
        int32_t at[2] = {0, 0}, speed[2] = {0, 0};
        OptInts(o, lp, "at", {&at[0], &at[1]});
        OptInts(o, lp, "speed", {&speed[0], &speed[1]});
        l.x = float(at[0]);
        l.y = float(at[1]);
        l.hspeed = float(speed[0]);
        l.vspeed = float(speed[1]);
        OptBool(o, lp, "visible", &l.visible);
        if (json_object* fx = Member(o, "effect")) {
            const std::string fp = Join(lp, "effect");
            NeedObject(fx, fp);
            OnlyKeys(fx, fp, {"type", "enabled", "parameters"});
            json_object* t = Member(fx, "type");
            if (!t) Fail(Join(fp, "type"), "is missing");
            l.effectType = String(t, Join(fp, "type"));
            OptBool(fx, fp, "enabled", &l.effectEnabled);
            if (json_object* params = Member(fx, "parameters")) {
                const size_t m = NeedArray(params, Join(fp, "parameters"));
                for (size_t k = 0; k < m; ++k) {
                    json_object* q = json_object_array_get_idx(params, k);
                    const std::string qp = At(Join(fp, "parameters"), k);
                    NeedObject(q, qp);
                    OnlyKeys(q, qp, {"type", "name", "value"});
                    LayerEffectParamDesc d;
                    std::string kind = "real";
                    OptString(q, qp, "type", &kind);
                    // -1 marks a word that matched none of the three, and the next line refuses
                    // it. Without a "type" the parameter counts as "real".
                    d.type = kind == "real" ? EFFECT_PARAM_REAL : kind == "colour" ? EFFECT_PARAM_COLOUR
                                                               : kind == "texture" ? EFFECT_PARAM_TEXTURE : -1;
                    if (d.type < 0) Fail(Join(qp, "type"), "must be \"real\", \"colour\" or \"texture\"");
                    OptString(q, qp, "name", &d.name);
                    OptString(q, qp, "value", &d.value);
                    l.effectParams.push_back(std::move(d));
                }
            }
        }
        if (json_object* bg = Member(o, "background")) {
            const std::string bp = Join(lp, "background");
            NeedObject(bg, bp);
            OnlyKeys(bg, bp, {"sprite", "visible", "foreground", "tiled", "stretch", "colour", "image_index",
                              "image_speed", "speed_type"});
            LayerBackgroundDesc& b = l.background;
            if (json_object* s = Member(bg, "sprite")) b.sprite = Sprite(s, Join(bp, "sprite"));
            Opt(bg, bp, "visible", &b.visible, 0, 1);
            Opt(bg, bp, "foreground", &b.foreground, 0, 1);
            Opt(bg, bp, "stretch", &b.stretch, 0, 1);
            OptInts(bg, bp, "tiled", {&b.htiled, &b.vtiled});
            // The range needs all 32 bits, so 4294967295 is allowed and ends up as a colour with
            // every bit set.
            if (json_object* c = Member(bg, "colour")) b.colour = uint32_t(Int(c, Join(bp, "colour"), 0, UINT32_MAX));
            OptFloat(bg, bp, "image_index", &b.imageIndex);
            OptFloat(bg, bp, "image_speed", &b.imageSpeed);
            Opt(bg, bp, "speed_type", &b.speedType, 0, 1);
        }
        // Only the range of the ids is checked here; they aren't compared with the instances of
        // the room.
        if (json_object* inst = Member(o, "instances")) l.instances = Ints(inst, Join(lp, "instances"), 0, INT32_MAX);
        if (json_object* tiles = Member(o, "tiles")) {
            const size_t m = NeedArray(tiles, Join(lp, "tiles"));
            for (size_t k = 0; k < m; ++k) {
                json_object* t = json_object_array_get_idx(tiles, k);
                const std::string tp = At(Join(lp, "tiles"), k);
                NeedObject(t, tp);
                OnlyKeys(t, tp, {"sprite", "at", "source", "scale", "colour"});
                LayerTileDesc d;
                if (json_object* s = Member(t, "sprite")) d.sprite = Sprite(s, Join(tp, "sprite"));
                OptInts(t, tp, "at", {&d.x, &d.y});
                OptInts(t, tp, "source", {&d.sourceX, &d.sourceY, &d.width, &d.height});
                int32_t scale[2] = {1, 1};
                // The scale is copied only when the key is there, so otherwise LayerTileDesc keeps
                // its own default. Tile scales are whole numbers, unlike those of sprites and
                // sequences below.
                if (Member(t, "scale")) {
                    OptInts(t, tp, "scale", {&scale[0], &scale[1]});
                    d.xscale = float(scale[0]);
                    d.yscale = float(scale[1]);
                }
                if (json_object* c = Member(t, "colour")) d.colour = uint32_t(Int(c, Join(tp, "colour"), 0, UINT32_MAX));
                l.tiles.push_back(d);
            }
        }
        // Both lists share one record type and one set of keys; only the last statement of the
        // inner loop decides which list gets the record.
        for (const char* kind : {"sprites", "sequences"}) {
            json_object* list = Member(o, kind);
            if (!list) continue;
            const size_t m = NeedArray(list, Join(lp, kind));
            for (size_t k = 0; k < m; ++k) {
                json_object* a = json_object_array_get_idx(list, k);
                const std::string ap = At(Join(lp, kind), k);
                NeedObject(a, ap);
                OnlyKeys(a, ap, {"name", "sprite", "sequence", "at", "scale", "colour", "speed", "speed_type",
                                 "position", "angle"});
                LayerAssetDesc d;
                // Counting restarts for each list, so the first unnamed sprite and the first
                // unnamed sequence of a layer are both "graphic_1".
                d.name = "graphic_" + std::to_string(k + 1);
                OptString(a, ap, "name", &d.name);
                if (json_object* s = Member(a, "sprite")) d.index = Sprite(s, Join(ap, "sprite"));
                // Shares d.index with "sprite" and is read later, so it wins when both are given.
                // It is a plain number, not a name to look up.
                Opt(a, ap, "sequence", &d.index, -1, INT32_MAX);
                OptInts(a, ap, "at", {&d.x, &d.y});
                if (json_object* scale = Member(a, "scale")) {
                    // The count is settled before elements 0 and 1 are fetched. Fractions such as
                    // 0.5 are fine here.
                    if (NeedArray(scale, Join(ap, "scale")) != 2) Fail(Join(ap, "scale"), "must hold 2 numbers");
                    d.xscale = float(Real(json_object_array_get_idx(scale, 0), At(Join(ap, "scale"), 0)));
                    d.yscale = float(Real(json_object_array_get_idx(scale, 1), At(Join(ap, "scale"), 1)));
                }
                if (json_object* c = Member(a, "colour")) d.colour = uint32_t(Int(c, Join(ap, "colour"), 0, UINT32_MAX));
                OptFloat(a, ap, "speed", &d.speed);
                Opt(a, ap, "speed_type", &d.speedType, 0, 1);
                OptFloat(a, ap, "position", &d.position);
                OptFloat(a, ap, "angle", &d.angle);
                (std::strcmp(kind, "sprites") == 0 ? l.sprites : l.sequences).push_back(std::move(d));
            }
        }
        if (json_object* t = Member(o, "tileset")) l.tileset = Named(t, Join(lp, "tileset"), m_tilesetNames, "tileset", true);
        OptInts(o, lp, "size", {&l.cellsWide, &l.cellsHigh});
        // Negative sizes are refused first, since -2 x -3 would give a harmless-looking 6. The
        // product is taken in 64 bits because 65536 x 65536 doesn't fit in 32. The limit is
        // 16777216 cells, so 4096 x 4096 still passes.
        if (l.cellsWide < 0 || l.cellsHigh < 0 || int64_t(l.cellsWide) * l.cellsHigh > 1 << 24)
            Fail(Join(lp, "size"), "must be two counts of cells");
        if (json_object* cells = Member(o, "cells")) {
            // Values above INT32_MAX turn negative in the int32_t and the cast back restores them:
            // 2147483648 comes out unchanged.
            for (int32_t c : Ints(cells, Join(lp, "cells"), 0, UINT32_MAX)) l.cells.push_back(uint32_t(c));
        } else {
            // Without "cells" the grid is filled with zeros to match the size, so 4 x 3 gives 12
            // and the check below holds.
            l.cells.assign(size_t(l.cellsWide) * size_t(l.cellsHigh), 0);
        }
        // Only a tile layer with a tileset is held to the exact count; on other layers a cell list
        // of any length is kept.
        if (l.type == LAYER_TILES && l.tileset >= 0 && l.cells.size() != size_t(l.cellsWide) * size_t(l.cellsHigh))
            Fail(Join(lp, "cells"), "must hold width x height cells");
        room->layers.push_back(std::move(l));
    }
}

}  // namespace project
