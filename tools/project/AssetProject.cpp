#include "tools/project/AssetProject.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

#include "runner/Base/DataFormat.h"
#include "tools/project/JsonFields.h"
#include "tools/project/SequenceProject.h"
#include "tools/project/VectorProject.h"

namespace project {

using namespace datawriter;
using DataFormat::ROOM_FORMAT_LAYERS;
using DataFormat::ROOM_FORMAT_PLAIN;
using DataFormat::ROOM_FORMAT_SEQUENCES;

namespace {

constexpr const char* kAssetKeys[] = {"texture_pages", "sprites",  "fonts", "tilesets",  "texture_groups",
                                      "embedded_images", "effects", "tags", "languages", "curves",
                                      "sequences"};

// Names of one kind of asset, each unique; the list must be an array of objects.
void CollectNames(json_object* root, const char* key, AssetProject::Names* names)
{
    json_object* list = Member(root, key);
    if (!list) return;
    const size_t n = NeedArray(list, key);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        NeedObject(o, At(key, i));
        if (!names->emplace(Name(o, At(key, i)), int32_t(i)).second) Fail(At(key, i) + ".name", "is used twice");
    }
}

int32_t Named(json_object* v, const std::string& path, const AssetProject::Names& names, const char* what,
              bool noneAllowed)
{
    if (json_object_is_type(v, json_type_string)) {
        const std::string name = String(v, path);
        auto found = names.find(name);
        if (found == names.end()) Fail(path, std::string("names no ") + what + " ('" + name + "')");
        return found->second;
    }
    if (!json_object_is_type(v, json_type_int)) Fail(path, std::string("must be a ") + what + " name or index, not " + TypeName(v));
    if (noneAllowed && json_object_get_int64(v) == -1) return -1;
    if (names.empty()) Fail(path, std::string("names no ") + what + " (there are none)");
    return int32_t(Int(v, path, 0, int64_t(names.size()) - 1));
}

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
    Fail(path, "unknown layer type '" + t + "'");
}

}  // namespace

bool AssetProject::IsAssetKey(const std::string& key)
{
    return std::any_of(std::begin(kAssetKeys), std::end(kAssetKeys), [&](const char* k) { return key == k; });
}

void AssetProject::ReadNames(json_object* root)
{
    CollectNames(root, "sprites", &m_spriteNames);
    CollectNames(root, "fonts", &m_fontNames);
    CollectNames(root, "tilesets", &m_tilesetNames);
    CollectNames(root, "sequences", &m_sequenceNames);
}

void AssetProject::Read(json_object* root, const Names& objects, const Names& rooms)
{
    if (json_object* p = Member(root, "texture_pages")) {
        NeedObject(p, "texture_pages");
        OnlyKeys(p, "texture_pages", {"width", "height", "gap", "trim", "encoding"});
        Opt(p, "texture_pages", "width", &m_pack.pageWidth, 1, 16384);
        Opt(p, "texture_pages", "height", &m_pack.pageHeight, 1, 16384);
        Opt(p, "texture_pages", "gap", &m_pack.gap, 0, 64);
        OptBool(p, "texture_pages", "trim", &m_pack.trim);
        if (json_object* e = Member(p, "encoding")) Encodings(e, Join("texture_pages", "encoding"));
    }
    // Sprites' sequences may name curves.
    if (json_object* v = Member(root, "curves")) Curves(v, "curves");
    if (json_object* v = Member(root, "sprites")) Sprites(v, "sprites");
    if (json_object* v = Member(root, "fonts")) Fonts(v, "fonts");
    if (json_object* v = Member(root, "tilesets")) Tilesets(v, "tilesets");
    if (json_object* v = Member(root, "texture_groups")) Groups(v, "texture_groups");
    if (json_object* v = Member(root, "embedded_images")) Embedded(v, "embedded_images");
    if (json_object* v = Member(root, "effects")) Effects(v, "effects");
    if (json_object* v = Member(root, "tags")) Tags(v, "tags", objects, rooms);
    if (json_object* v = Member(root, "languages")) Languages(v, "languages");
    if (json_object* v = Member(root, "sequences")) Sequences(v, "sequences");
}

void AssetProject::Sequences(json_object* list, const std::string& path)
{
    const size_t n = NeedArray(list, path);
    for (size_t i = 0; i < n; ++i) m_sequences.push_back(ReadSequence(json_object_array_get_idx(list, i), At(path, i), m_curves));
}

int32_t AssetProject::Sprite(json_object* v, const std::string& path) const
{
    return Named(v, path, m_spriteNames, "sprite", true);
}

Image AssetProject::Load(json_object* v, const std::string& path) const
{
    const std::string file = String(v, path);
    const std::string full = file.empty() || file[0] == '/' || m_base.empty() ? file : m_base + "/" + file;
    try {
        return ReadPngFile(full);
    } catch (const std::exception& e) {
        Fail(path, e.what());
    }
}

std::vector<size_t> AssetProject::Images(json_object* o, const std::string& path, bool keepWhole)
{
    std::vector<Image> images;
    json_object* image = Member(o, "image");
    json_object* list = Member(o, "images");
    json_object* generate = Member(o, "generate");
    if (int(image != nullptr) + int(list != nullptr) + int(generate != nullptr) != 1)
        Fail(path, "needs one of \"image\", \"images\" and \"generate\"");
    if (image) {
        // A strip: frames side by side, left to right.
        const Image strip = Load(image, Join(path, "image"));
        int32_t frames = 1;
        Opt(o, path, "frames", &frames, 1, 4096);
        if (strip.width % frames != 0) Fail(Join(path, "frames"), "must divide the image's width");
        const int32_t w = strip.width / frames;
        for (int32_t k = 0; k < frames; ++k) images.push_back(strip.Crop(k * w, 0, w, strip.height));
    } else if (list) {
        if (Member(o, "frames")) Fail(Join(path, "frames"), "goes with \"image\" only");
        const size_t n = NeedArray(list, Join(path, "images"));
        for (size_t i = 0; i < n; ++i) images.push_back(Load(json_object_array_get_idx(list, i), At(Join(path, "images"), i)));
    } else {
        // Generated frames: a filled rectangle or disk of one colour, frame k shifted k pixels
        // right so that frames differ.
        const std::string g = Join(path, "generate");
        NeedObject(generate, g);
        OnlyKeys(generate, g, {"width", "height", "frames", "shape", "colour"});
        int32_t w = 16, h = 16, frames = 1;
        Opt(generate, g, "width", &w, 1, 4096);
        Opt(generate, g, "height", &h, 1, 4096);
        Opt(generate, g, "frames", &frames, 1, 256);
        std::string shape = "rectangle";
        OptString(generate, g, "shape", &shape);
        if (shape != "rectangle" && shape != "disk") Fail(Join(g, "shape"), "must be \"rectangle\" or \"disk\"");
        uint32_t colour = 0xFFFFFFFFu;
        if (json_object* c = Member(generate, "colour")) colour = Rgba(c, Join(g, "colour"));
        for (int32_t k = 0; k < frames; ++k) {
            Image f(w, h);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const double dx = x + 0.5 - w / 2.0 - k, dy = y + 0.5 - h / 2.0;
                    const bool in = shape == "rectangle" ? x >= k : dx * dx / (w * w / 4.0) + dy * dy / (h * h / 4.0) <= 1.0;
                    if (in) f.Set(x, y, colour);
                }
            images.push_back(std::move(f));
        }
    }
    std::vector<size_t> indices;
    for (Image& f : images) {
        if (f.width > INT16_MAX || f.height > INT16_MAX) Fail(path, "an image is too large");
        indices.push_back(m_frames.size());
        m_frames.push_back(std::move(f));
        m_pack.keepWhole.push_back(keepWhole);
    }
    return indices;
}

int32_t AssetProject::CollisionKind(json_object* o, const std::string& path)
{
    json_object* c = Member(o, "collision");
    if (!c) return 0;
    const std::string cp = Join(path, "collision");
    const std::string kind = json_object_is_type(c, json_type_string) ? String(c, cp) : "";
    if (kind == "rectangle") return 0;
    if (kind == "precise") return 1;
    if (kind == "rotated") return 2;
    if (!kind.empty()) Fail(cp, "must be \"rectangle\", \"precise\", \"rotated\" or a number");
    return int32_t(Int(c, cp, INT32_MIN, INT32_MAX));
}

void AssetProject::Sprites(json_object* list, const std::string& path)
{
    const size_t n = json_object_array_length(list);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        if (Member(o, "vector")) {
            VectorSprite(o, p);
            continue;
        }
        OnlyKeys(o, p, {"name", "image", "frames", "images", "generate", "origin", "box", "box_mode", "collision",
                        "masks", "speed", "speed_type", "nine_slice", "form", "version", "transparent", "smooth",
                        "preload", "sequence", "skeleton"});
        if (json_object* k = Member(o, "skeleton")) {
            m_sprites.push_back({SkeletalSprite(o, k, p), {}, {}});
            continue;
        }
        SpriteDesc s;
        s.name = Name(o, p);
        const std::vector<size_t> frames = Images(o, p, false);
        const Image& first = m_frames[frames[0]];
        for (size_t k : frames)
            if (m_frames[k].width != first.width || m_frames[k].height != first.height)
                Fail(p, "frames must all be of one size");
        s.width = first.width;
        s.height = first.height;
        s.bboxRight = s.width - 1;
        s.bboxBottom = s.height - 1;
        OptInts(o, p, "origin", {&s.xOrigin, &s.yOrigin});
        OptInts(o, p, "box", {&s.bboxLeft, &s.bboxTop, &s.bboxRight, &s.bboxBottom});
        Opt(o, p, "box_mode", &s.bboxMode, 0, 2);
        s.collisionKind = CollisionKind(o, p);
        bool masks = s.collisionKind == 1;
        OptBool(o, p, "masks", &masks);
        if (masks)
            for (size_t k : frames) s.masks.push_back(PackMask(m_frames[k]));
        OptBool(o, p, "transparent", &s.transparent);
        OptBool(o, p, "smooth", &s.smooth);
        OptBool(o, p, "preload", &s.preload);
        OptFloat(o, p, "speed", &s.playbackSpeed);
        Opt(o, p, "speed_type", &s.playbackSpeedType, 0, 1);
        if (json_object* ns = Member(o, "nine_slice")) {
            const std::string np = Join(p, "nine_slice");
            NeedObject(ns, np);
            OnlyKeys(ns, np, {"left", "top", "right", "bottom", "enabled", "tile_modes"});
            NineSliceDesc d;
            Opt(ns, np, "left", &d.left, 0, INT32_MAX);
            Opt(ns, np, "top", &d.top, 0, INT32_MAX);
            Opt(ns, np, "right", &d.right, 0, INT32_MAX);
            Opt(ns, np, "bottom", &d.bottom, 0, INT32_MAX);
            OptBool(ns, np, "enabled", &d.enabled);
            OptInts(ns, np, "tile_modes", {&d.tileModes[0], &d.tileModes[1], &d.tileModes[2], &d.tileModes[3], &d.tileModes[4]});
            s.nineSlice = d;
        }
        if (json_object* q = Member(o, "sequence")) s.sequenceRecord = ReadSequence(q, Join(p, "sequence"), m_curves);
        // Extended when anything needs it; the version is the least that holds it.
        const bool needsExtended = s.nineSlice || s.sequenceRecord || Member(o, "speed") || Member(o, "speed_type");
        std::string form = needsExtended && m_newFormat ? "extended" : "plain";
        OptString(o, p, "form", &form);
        if (form != "plain" && form != "extended") Fail(Join(p, "form"), "must be \"plain\" or \"extended\"");
        s.extended = form == "extended";
        s.version = s.nineSlice ? 3 : s.sequenceRecord ? 2 : 1;
        Opt(o, p, "version", &s.version, 1, 3);
        if (s.nineSlice && !m_newFormat) Fail(Join(p, "nine_slice"), "needs header major version 2 or later");
        if (s.nineSlice && (!s.extended || s.version < 3)) Fail(Join(p, "nine_slice"), "needs the extended form, version 3");
        if (s.sequenceRecord && !m_newFormat) Fail(Join(p, "sequence"), "needs header major version 2 or later");
        if (s.sequenceRecord && (!s.extended || s.version < 2))
            Fail(Join(p, "sequence"), "needs the extended form, version 2 or later");
        if (s.extended && !m_newFormat)
            Fail(Join(p, "form"), "an extended record of an older-format file holds no frames");
        m_sprites.push_back({std::move(s), frames, {}});
    }
}

void AssetProject::VectorSprite(json_object* o, const std::string& p)
{
    OnlyKeys(o, p, {"name", "vector", "images", "origin", "box", "box_mode", "collision", "transparent", "smooth",
                    "preload", "speed", "speed_type"});
    SpriteDesc s;
    s.name = Name(o, p);
    s.extended = true;
    s.kind = SPRITE_VECTOR;
    s.version = 1;
    VectorDesc v = ReadVector(Member(o, "vector"), Join(p, "vector"));
    const std::vector<size_t> images = Member(o, "images") ? Images(o, p, false) : std::vector<size_t>{};
    if (!images.empty() && v.version < 8) Fail(Join(p, "images"), "need vector version 8");
    // The record's size and box are those of the timeline bounds (twips).
    s.width = int32_t(v.bounds[1] / 20), s.height = int32_t(v.bounds[3] / 20);
    s.bboxLeft = int32_t(v.bounds[0] / 20), s.bboxTop = int32_t(v.bounds[2] / 20);
    s.bboxRight = s.width, s.bboxBottom = s.height;
    OptInts(o, p, "origin", {&s.xOrigin, &s.yOrigin});
    OptInts(o, p, "box", {&s.bboxLeft, &s.bboxTop, &s.bboxRight, &s.bboxBottom});
    Opt(o, p, "box_mode", &s.bboxMode, 0, 2);
    Opt(o, p, "collision", &s.collisionKind, INT32_MIN, INT32_MAX);
    OptBool(o, p, "transparent", &s.transparent);
    OptBool(o, p, "smooth", &s.smooth);
    OptBool(o, p, "preload", &s.preload);
    OptFloat(o, p, "speed", &s.playbackSpeed);
    Opt(o, p, "speed_type", &s.playbackSpeedType, 0, 1);
    m_sprites.push_back({std::move(s), images, std::move(v)});
}

void AssetProject::Fonts(json_object* list, const std::string& path)
{
    const size_t n = json_object_array_length(list);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        OnlyKeys(o, p, {"name", "display_name", "size", "bold", "italic", "first", "last", "charset", "antialias",
                        "image", "generate", "scale", "ascender", "glyphs"});
        FontDesc f;
        f.name = Name(o, p);
        f.displayName = f.name;
        OptString(o, p, "display_name", &f.displayName);
        OptFloat(o, p, "size", &f.size);
        OptBool(o, p, "bold", &f.bold);
        OptBool(o, p, "italic", &f.italic);
        Opt(o, p, "charset", &f.charset, 0, 255);
        Opt(o, p, "antialias", &f.antialias, -1, 254);
        Opt(o, p, "ascender", &f.ascenderOffset, INT32_MIN, INT32_MAX);
        if (json_object* scale = Member(o, "scale")) {
            const std::string sp = Join(p, "scale");
            if (NeedArray(scale, sp) != 2) Fail(sp, "must hold 2 numbers");
            f.scaleX = float(Real(json_object_array_get_idx(scale, 0), At(sp, 0)));
            f.scaleY = float(Real(json_object_array_get_idx(scale, 1), At(sp, 1)));
        }
        const std::vector<size_t> frames = Images(o, p, true);
        json_object* glyphs = Member(o, "glyphs");
        if (!glyphs) Fail(Join(p, "glyphs"), "is missing");
        const size_t m = NeedArray(glyphs, Join(p, "glyphs"));
        const Image& sheet = m_frames[frames[0]];
        for (size_t k = 0; k < m; ++k) {
            json_object* g = json_object_array_get_idx(glyphs, k);
            const std::string gp = At(Join(p, "glyphs"), k);
            NeedObject(g, gp);
            OnlyKeys(g, gp, {"char", "x", "y", "width", "height", "shift", "offset", "kerning"});
            GlyphDesc d;
            json_object* c = Member(g, "char");
            if (!c) Fail(Join(gp, "char"), "is missing");
            if (json_object_is_type(c, json_type_string)) {
                const std::string t = String(c, Join(gp, "char"));
                if (t.size() != 1) Fail(Join(gp, "char"), "must be one ASCII character or a code");
                d.code = uint8_t(t[0]);
            } else {
                d.code = uint16_t(Int(c, Join(gp, "char"), 0, 0xFFFF));
            }
            Opt(g, gp, "x", &d.x, 0, INT16_MAX);
            Opt(g, gp, "y", &d.y, 0, INT16_MAX);
            Opt(g, gp, "width", &d.width, 0, INT16_MAX);
            Opt(g, gp, "height", &d.height, 0, INT16_MAX);
            if (d.x + d.width > sheet.width || d.y + d.height > sheet.height) Fail(gp, "lies outside the glyph image");
            d.shift = d.width;
            Opt(g, gp, "shift", &d.shift, INT16_MIN, INT16_MAX);
            Opt(g, gp, "offset", &d.offset, INT16_MIN, INT16_MAX);
            if (json_object* kern = Member(g, "kerning")) {
                const std::string kp = Join(gp, "kerning");
                const size_t pairs = NeedArray(kern, kp);
                for (size_t q = 0; q < pairs; ++q) {
                    const std::vector<int32_t> pair = Ints(json_object_array_get_idx(kern, q), At(kp, q), INT16_MIN, INT16_MAX);
                    if (pair.size() != 2) Fail(At(kp, q), "must be [character, amount]");
                    d.kerning.emplace_back(int16_t(pair[0]), int16_t(pair[1]));
                }
            }
            f.glyphs.push_back(std::move(d));
        }
        std::sort(f.glyphs.begin(), f.glyphs.end(), [](const GlyphDesc& a, const GlyphDesc& b) { return a.code < b.code; });
        for (size_t k = 1; k < f.glyphs.size(); ++k)
            if (f.glyphs[k].code == f.glyphs[k - 1].code) Fail(Join(p, "glyphs"), "give a character twice");
        f.first = f.glyphs.empty() ? 32 : f.glyphs.front().code;
        f.last = f.glyphs.empty() ? 127 : f.glyphs.back().code;
        Opt(o, p, "first", &f.first, 0, 0xFFFF);
        Opt(o, p, "last", &f.last, 0, 0xFFFF);
        m_fonts.push_back(std::move(f));
        m_fontFrames.push_back(frames[0]);
    }
}

void AssetProject::Tilesets(json_object* list, const std::string& path)
{
    const size_t n = json_object_array_length(list);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        OnlyKeys(o, p, {"name", "image", "generate", "tile_width", "tile_height", "border_x", "border_y", "columns",
                        "frames_per_tile", "frame_length", "tile_count", "tile_ids", "transparent", "smooth",
                        "preload"});
        BackgroundDesc b;
        b.name = Name(o, p);
        const std::vector<size_t> frames = Images(o, p, true);
        OptBool(o, p, "transparent", &b.transparent);
        OptBool(o, p, "smooth", &b.smooth);
        OptBool(o, p, "preload", &b.preload);
        Opt(o, p, "tile_width", &b.tileWidth, 1, INT16_MAX);
        Opt(o, p, "tile_height", &b.tileHeight, 1, INT16_MAX);
        Opt(o, p, "border_x", &b.borderX, 0, INT16_MAX);
        Opt(o, p, "border_y", &b.borderY, 0, INT16_MAX);
        const Image& image = m_frames[frames[0]];
        b.columns = std::max(1, image.width / (b.tileWidth + 2 * b.borderX));
        Opt(o, p, "columns", &b.columns, 1, INT16_MAX);
        Opt(o, p, "frames_per_tile", &b.framesPerTile, 1, 1024);
        Opt(o, p, "frame_length", &b.frameValue, 0, INT64_MAX);
        b.tileCount = b.columns * std::max(1, image.height / (b.tileHeight + 2 * b.borderY));
        Opt(o, p, "tile_count", &b.tileCount, 0, 65536);
        if (json_object* ids = Member(o, "tile_ids")) {
            for (int32_t id : Ints(ids, Join(p, "tile_ids"), 0, INT32_MAX)) b.tileIds.push_back(uint32_t(id));
            if (b.tileIds.size() != size_t(b.tileCount) * size_t(b.framesPerTile))
                Fail(Join(p, "tile_ids"), "must hold tile_count x frames_per_tile ids");
        } else {
            for (size_t k = 0; k < size_t(b.tileCount) * size_t(b.framesPerTile); ++k) b.tileIds.push_back(uint32_t(k));
        }
        m_tilesets.push_back(std::move(b));
        m_tilesetFrames.push_back(frames[0]);
    }
}

std::vector<uint32_t> AssetProject::Indices(json_object* v, const std::string& path, const Names& names,
                                            const char* what) const
{
    std::vector<uint32_t> out;
    if (!v) return out;
    const size_t n = NeedArray(v, path);
    for (size_t i = 0; i < n; ++i) out.push_back(uint32_t(Named(json_object_array_get_idx(v, i), At(path, i), names, what, false)));
    return out;
}

void AssetProject::Groups(json_object* list, const std::string& path)
{
    const size_t n = NeedArray(list, path);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        NeedObject(o, p);
        OnlyKeys(o, p, {"name", "textures", "sprites", "fonts", "tilesets"});
        TextureGroupDesc g;
        OptString(o, p, "name", &g.name);
        if (json_object* t = Member(o, "textures"))
            for (int32_t page : Ints(t, Join(p, "textures"), 0, INT32_MAX)) g.textures.push_back(uint32_t(page));
        g.sprites = Indices(Member(o, "sprites"), Join(p, "sprites"), m_spriteNames, "sprite");
        g.fonts = Indices(Member(o, "fonts"), Join(p, "fonts"), m_fontNames, "font");
        g.tilesets = Indices(Member(o, "tilesets"), Join(p, "tilesets"), m_tilesetNames, "tileset");
        m_groups.push_back(std::move(g));
    }
}

void AssetProject::Embedded(json_object* list, const std::string& path)
{
    const size_t n = NeedArray(list, path);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        NeedObject(o, p);
        OnlyKeys(o, p, {"name", "image", "generate"});
        EmbeddedImageDesc e;
        json_object* name = Member(o, "name");
        if (!name) Fail(Join(p, "name"), "is missing");
        e.name = String(name, Join(p, "name"));
        m_embeddedFrames.push_back(Images(o, p, false)[0]);
        m_embedded.push_back(std::move(e));
    }
}

void AssetProject::Effects(json_object* list, const std::string& path)
{
    const size_t n = NeedArray(list, path);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        NeedObject(o, p);
        OnlyKeys(o, p, {"name", "description"});
        EffectDescriptionDesc e;
        json_object* name = Member(o, "name");
        if (!name) Fail(Join(p, "name"), "is missing");
        e.name = String(name, Join(p, "name"));
        json_object* d = Member(o, "description");
        if (!d) Fail(Join(p, "description"), "is missing");
        e.text = json_object_is_type(d, json_type_string) ? String(d, Join(p, "description"))
                                                          : json_object_to_json_string_ext(d, JSON_C_TO_STRING_PLAIN);
        m_effects.push_back(std::move(e));
    }
}

void AssetProject::Curves(json_object* list, const std::string& path)
{
    static const char* const kTypes[] = {"linear", "catmull_rom", "bezier"};
    const size_t n = NeedArray(list, path);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        NeedObject(o, p);
        OnlyKeys(o, p, {"name", "channels"});
        AnimCurveDesc curve;
        OptString(o, p, "name", &curve.name);
        json_object* channels = Member(o, "channels");
        const size_t channelCount = channels ? NeedArray(channels, Join(p, "channels")) : 0;
        for (size_t c = 0; c < channelCount; ++c) {
            json_object* co = json_object_array_get_idx(channels, c);
            const std::string cp = At(Join(p, "channels"), c);
            NeedObject(co, cp);
            OnlyKeys(co, cp, {"name", "type", "iterations", "points"});
            CurveChannelDesc channel;
            OptString(co, cp, "name", &channel.name);
            if (json_object* t = Member(co, "type")) {
                const std::string type = String(t, Join(cp, "type"));
                const auto* found = std::find(std::begin(kTypes), std::end(kTypes), type);
                if (found == std::end(kTypes)) Fail(Join(cp, "type"), "must be linear, catmull_rom or bezier");
                channel.type = int32_t(found - std::begin(kTypes));
            }
            Opt(co, cp, "iterations", &channel.iterations, 1, 1024);
            json_object* points = Member(co, "points");
            const size_t pointCount = points ? NeedArray(points, Join(cp, "points")) : 0;
            for (size_t k = 0; k < pointCount; ++k) {
                json_object* po = json_object_array_get_idx(points, k);
                const std::string pp = At(Join(cp, "points"), k);
                const size_t numbers = NeedArray(po, pp);
                if (numbers != 2 && numbers != 6) Fail(pp, "must hold 2 or 6 numbers: x, value[, in dx, in dy, out dx, out dy]");
                float f[6] = {};
                for (size_t j = 0; j < numbers; ++j) f[j] = float(Real(json_object_array_get_idx(po, j), At(pp, j)));
                channel.points.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
            }
            curve.channels.push_back(std::move(channel));
        }
        m_curves.push_back(std::move(curve));
    }
}

void AssetProject::Tags(json_object* list, const std::string& path, const Names& objects, const Names& rooms)
{
    m_hasTags = true;
    const size_t n = NeedArray(list, path);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        NeedObject(o, p);
        OnlyKeys(o, p, {"asset", "kind", "index", "tags"});
        AssetTagsDesc a;
        if (json_object* asset = Member(o, "asset")) {
            // By name: the first kind that has it, in the order the runner's asset lookup uses.
            const std::string name = String(asset, Join(p, "asset"));
            const std::pair<const Names*, int32_t> kinds[] = {{&objects, ASSET_OBJECT},
                                                              {&m_spriteNames, ASSET_SPRITE},
                                                              {&rooms, ASSET_ROOM},
                                                              {&m_fontNames, ASSET_FONT},
                                                              {&m_tilesetNames, ASSET_TILESET}};
            bool found = false;
            for (const auto& [names, kind] : kinds) {
                auto it = names->find(name);
                if (found || it == names->end()) continue;
                a.kind = kind;
                a.index = it->second;
                found = true;
            }
            if (!found) Fail(Join(p, "asset"), "names no asset ('" + name + "')");
        } else {
            json_object* kind = Member(o, "kind");
            json_object* index = Member(o, "index");
            if (!kind || !index) Fail(p, "needs \"asset\", or \"kind\" and \"index\"");
            a.kind = int32_t(Int(kind, Join(p, "kind"), -1, 127));
            a.index = int32_t(Int(index, Join(p, "index"), 0, 0xFFFFFF));
        }
        json_object* tags = Member(o, "tags");
        if (!tags) Fail(Join(p, "tags"), "is missing");
        const size_t m = NeedArray(tags, Join(p, "tags"));
        for (size_t k = 0; k < m; ++k) {
            a.tags.push_back(String(json_object_array_get_idx(tags, k), At(Join(p, "tags"), k)));
            if (a.tags.back().empty()) Fail(At(Join(p, "tags"), k), "must not be empty");
        }
        m_tags.push_back(std::move(a));
    }
}

void AssetProject::Languages(json_object* v, const std::string& path)
{
    m_hasLanguages = true;
    NeedObject(v, path);
    OnlyKeys(v, path, {"entries", "languages"});
    if (json_object* e = Member(v, "entries")) {
        const size_t n = NeedArray(e, Join(path, "entries"));
        for (size_t i = 0; i < n; ++i) m_entryNames.push_back(String(json_object_array_get_idx(e, i), At(Join(path, "entries"), i)));
    }
    json_object* list = Member(v, "languages");
    if (!list) return;
    const size_t n = NeedArray(list, Join(path, "languages"));
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string p = At(Join(path, "languages"), i);
        NeedObject(o, p);
        OnlyKeys(o, p, {"name", "region", "texts"});
        LanguageDesc l;
        OptString(o, p, "name", &l.name);
        OptString(o, p, "region", &l.region);
        if (json_object* t = Member(o, "texts")) {
            const size_t m = NeedArray(t, Join(p, "texts"));
            for (size_t k = 0; k < m; ++k) l.texts.push_back(String(json_object_array_get_idx(t, k), At(Join(p, "texts"), k)));
        }
        if (l.texts.size() != m_entryNames.size()) Fail(Join(p, "texts"), "must hold one text per entry");
        m_languages.push_back(std::move(l));
    }
}

void AssetProject::RoomWorld(json_object* r, const std::string& p, const Names& objects, RoomDesc* room) const
{
    if (json_object* v = Member(r, "views_enabled"); v && Bool(v, Join(p, "views_enabled")))
        room->flags |= ROOM_FLAG_VIEWS_ENABLED;
    if (json_object* v = Member(r, "clear_view_background"); v && Bool(v, Join(p, "clear_view_background")))
        room->flags |= ROOM_FLAG_CLEAR_VIEW_BACKGROUND;
    if (json_object* views = Member(r, "views")) {
        const size_t n = NeedArray(views, Join(p, "views"));
        if (n > 8) Fail(Join(p, "views"), "holds at most 8 views");
        for (size_t i = 0; i < n; ++i) {
            json_object* o = json_object_array_get_idx(views, i);
            const std::string vp = At(Join(p, "views"), i);
            NeedObject(o, vp);
            OnlyKeys(o, vp, {"visible", "view", "port", "border", "speed", "object"});
            RoomViewDesc v;
            bool visible = false;
            OptBool(o, vp, "visible", &visible);
            v.visible = visible;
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
    room->format = sequences ? ROOM_FORMAT_SEQUENCES : layers ? ROOM_FORMAT_LAYERS : ROOM_FORMAT_PLAIN;
    Opt(r, p, "format", &room->format, 1, 3);
    if (sequences) {
        for (uint32_t id : Indices(sequences, Join(p, "sequences"), m_sequenceNames, "sequence"))
            room->sequences.push_back(int32_t(id));
        if (room->format != ROOM_FORMAT_SEQUENCES) Fail(Join(p, "sequences"), "needs format 3");
        if (Member(r, "sequence_data")) Fail(Join(p, "sequence_data"), "cannot stand beside sequences");
    }
    if (json_object* seq = Member(r, "sequence_data")) {
        // Hexadecimal bytes.
        const std::string hex = String(seq, Join(p, "sequence_data"));
        if (hex.size() % 2 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            Fail(Join(p, "sequence_data"), "must be hexadecimal bytes");
        for (size_t k = 0; k < hex.size(); k += 2) room->sequenceData.push_back(uint8_t(std::stoul(hex.substr(k, 2), nullptr, 16)));
        if (room->format != ROOM_FORMAT_SEQUENCES) Fail(Join(p, "sequence_data"), "needs format 3");
    }
    if (room->format != ROOM_FORMAT_PLAIN && m_version < 6) Fail(Join(p, "format"), "needs bytecode version 6 or later");
    if (!layers) return;
    if (room->format == ROOM_FORMAT_PLAIN) Fail(Join(p, "layers"), "need format 2 or 3");
    const size_t n = NeedArray(layers, Join(p, "layers"));
    std::set<int32_t> ids;
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(layers, i);
        const std::string lp = At(Join(p, "layers"), i);
        NeedObject(o, lp);
        OnlyKeys(o, lp, {"name", "id", "type", "depth", "at", "speed", "visible", "effect", "background", "instances",
                         "tiles", "sprites", "sequences", "tileset", "size", "cells"});
        RoomLayerDesc l;
        json_object* name = Member(o, "name");
        if (!name) Fail(Join(lp, "name"), "is missing");
        l.name = String(name, Join(lp, "name"));
        l.id = int32_t(i) + 1;
        Opt(o, lp, "id", &l.id, 0, INT32_MAX);
        if (!ids.insert(l.id).second) Fail(Join(lp, "id"), "is used twice");
        json_object* type = Member(o, "type");
        if (!type) Fail(Join(lp, "type"), "is missing");
        l.type = LayerType(type, Join(lp, "type"));
        Opt(o, lp, "depth", &l.depth, INT32_MIN, INT32_MAX);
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
            if (json_object* c = Member(bg, "colour")) b.colour = uint32_t(Int(c, Join(bp, "colour"), 0, UINT32_MAX));
            OptFloat(bg, bp, "image_index", &b.imageIndex);
            OptFloat(bg, bp, "image_speed", &b.imageSpeed);
            Opt(bg, bp, "speed_type", &b.speedType, 0, 1);
        }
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
                if (Member(t, "scale")) {
                    OptInts(t, tp, "scale", {&scale[0], &scale[1]});
                    d.xscale = float(scale[0]);
                    d.yscale = float(scale[1]);
                }
                if (json_object* c = Member(t, "colour")) d.colour = uint32_t(Int(c, Join(tp, "colour"), 0, UINT32_MAX));
                l.tiles.push_back(d);
            }
        }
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
                d.name = "graphic_" + std::to_string(k + 1);
                OptString(a, ap, "name", &d.name);
                if (json_object* s = Member(a, "sprite")) d.index = Sprite(s, Join(ap, "sprite"));
                Opt(a, ap, "sequence", &d.index, -1, INT32_MAX);
                OptInts(a, ap, "at", {&d.x, &d.y});
                if (json_object* scale = Member(a, "scale")) {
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
        if (l.cellsWide < 0 || l.cellsHigh < 0 || int64_t(l.cellsWide) * l.cellsHigh > 1 << 24)
            Fail(Join(lp, "size"), "must be two counts of cells");
        if (json_object* cells = Member(o, "cells")) {
            for (int32_t c : Ints(cells, Join(lp, "cells"), 0, UINT32_MAX)) l.cells.push_back(uint32_t(c));
        } else {
            l.cells.assign(size_t(l.cellsWide) * size_t(l.cellsHigh), 0);
        }
        if (l.type == LAYER_TILES && l.tileset >= 0 && l.cells.size() != size_t(l.cellsWide) * size_t(l.cellsHigh))
            Fail(Join(lp, "cells"), "must hold width x height cells");
        room->layers.push_back(std::move(l));
    }
}

void AssetProject::WriteAssets(DataWriter& w)
{
    const bool images = !m_frames.empty();
    if (images) m_packed = PackFrames(m_frames, m_pack);
    const std::vector<uint32_t> entries = images ? WriteTpag(w, m_packed.entries) : std::vector<uint32_t>{};
    // The runner numbers the tracks of sprites' sequences before those of SEQN.
    int32_t nextTrack = 0;
    for (ProjectSprite& sprite : m_sprites) {
        SpriteDesc& s = sprite.desc;
        if (!s.sequenceRecord) continue;
        nextTrack = NumberTracks(*s.sequenceRecord, nextTrack);
        RebaseLinks(*s.sequenceRecord);
    }
    if (!m_sprites.empty()) {
        std::vector<SpriteDesc> records;
        std::vector<uint32_t> vectorEntries;
        for (const ProjectSprite& sprite : m_sprites) {
            SpriteDesc& s = records.emplace_back(sprite.desc);
            std::vector<uint32_t>& frames = sprite.vector ? vectorEntries : s.frames;
            vectorEntries.clear();
            for (size_t k : sprite.frames) frames.push_back(entries[k]);
            if (sprite.vector) s.kindBody = VectorSpriteBody(*sprite.vector, vectorEntries);
        }
        WriteSprt(w, records, m_newFormat);
    }
    if (!m_tilesets.empty()) {
        for (size_t i = 0; i < m_tilesets.size(); ++i) m_tilesets[i].entry = entries[m_tilesetFrames[i]];
        WriteBgnd(w, m_tilesets, m_newFormat);
    }
    if (!m_fonts.empty()) {
        for (size_t i = 0; i < m_fonts.size(); ++i) m_fonts[i].entry = entries[m_fontFrames[i]];
        WriteFont(w, m_fonts, m_version);
    }
    if (!m_embedded.empty()) {
        for (size_t i = 0; i < m_embedded.size(); ++i) m_embedded[i].entry = entries[m_embeddedFrames[i]];
        WriteEmbi(w, m_embedded);
    }
    if (!m_groups.empty()) WriteTgin(w, m_groups);
    if (!m_effects.empty()) WriteFeds(w, m_effects);
    if (!m_curves.empty()) WriteAcrv(w, m_curves);
    if (!m_sequences.empty()) {
        NumberTracks(m_sequences, nextTrack);
        for (SequenceDesc& s : m_sequences) RebaseLinks(s);
        WriteSeqn(w, m_sequences);
    }
    if (m_hasTags) WriteTags(w, m_tags);
    if (m_hasLanguages) WriteLang(w, m_entryNames, m_languages);
}

// One encoding for every page, or a list by page number (pages past it are PNG).
void AssetProject::Encodings(json_object* v, const std::string& path)
{
    auto named = [](json_object* e, const std::string& at) {
        const PageEncoder encoder = PageEncoderNamed(String(e, at));
        if (!encoder) Fail(at, "must be \"png\", \"fioq\", \"2zoq\" or \"raw\"");
        return encoder;
    };
    m_encodingPath = path;
    if (!json_object_is_type(v, json_type_array)) {
        m_everyPage = named(v, path);
        return;
    }
    for (size_t i = 0; i < json_object_array_length(v); ++i)
        m_pageEncoders.push_back(named(json_object_array_get_idx(v, i), At(path, i)));
}

void AssetProject::WriteTextures(DataWriter& w) const
{
    if (m_packed.pages.empty()) return;
    std::vector<PageEncoder> encoders(m_packed.pages.size(), m_everyPage);
    for (size_t k = 0; k < encoders.size() && k < m_pageEncoders.size(); ++k) encoders[k] = m_pageEncoders[k];
    try {
        WriteTxtr(w, EncodePages(m_packed, encoders), m_newFormat);
    } catch (const std::runtime_error& e) {
        Fail(m_encodingPath.empty() ? "texture_pages" : m_encodingPath, e.what());
    }
}

}  // namespace project
