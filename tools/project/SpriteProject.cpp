// Sprites of a project: bitmap and vector frames, collision kinds, and names or indices.
#include "tools/project/AssetProject.h"

#include "tools/project/JsonFields.h"
#include "tools/project/SequenceProject.h"
#include "tools/project/VectorProject.h"

namespace project {

using namespace datawriter;

int32_t AssetProject::Sprite(json_object* v, const std::string& path) const
{
    return Named(v, path, m_spriteNames, "sprite", true);
}

// A missing member means rectangle. A value that is not a string leaves kind empty and falls
// through to the number at the end, which may lie outside 0 to 2.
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

// An entry takes one of three ways: vector, skeletal or plain frames. Whichever it is, one element
// is appended to m_sprites, so the sprites stay in list order.
void AssetProject::Sprites(json_object* list, const std::string& path)
{
    const size_t n = json_object_array_length(list);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        // Tested before the key check because a vector sprite has its own set of allowed keys, and
        // VectorSprite checks those.
        if (Member(o, "vector")) {
            VectorSprite(o, p);
            continue;
        }
        OnlyKeys(o, p, {"name", "image", "frames", "images", "generate", "origin", "box", "box_mode", "collision",
                        "masks", "speed", "speed_type", "nine_slice", "form", "version", "transparent", "smooth",
                        "preload", "sequence", "skeleton"});
        // The pages live in the sprite's body, so the frame list stays empty and Images is not
        // called.
        if (json_object* k = Member(o, "skeleton")) {
            m_sprites.push_back({SkeletalSprite(o, k, p), {}, {}});
            continue;
        }
        SpriteDesc s;
        s.name = Name(o, p);
        const std::vector<size_t> frames = Images(o, p, false);
        const Image& first = m_frames[frames[0]];
        // The record holds a single width and height, taken from the first frame, so another size
        // could not be expressed.
        for (size_t k : frames)
            if (m_frames[k].width != first.width || m_frames[k].height != first.height)
                Fail(p, "frames must all be of one size");
        s.width = first.width;
        s.height = first.height;
        // The default box covers the whole frame and names its last pixel: a frame 32 wide gets a
        // right edge of 31. It has to be set before "box" is read, which may replace it.
        s.bboxRight = s.width - 1;
        s.bboxBottom = s.height - 1;
        OptInts(o, p, "origin", {&s.xOrigin, &s.yOrigin});
        OptInts(o, p, "box", {&s.bboxLeft, &s.bboxTop, &s.bboxRight, &s.bboxBottom});
        Opt(o, p, "box_mode", &s.bboxMode, 0, 2);
        s.collisionKind = CollisionKind(o, p);
        // Precise collision asks for masks by default, but "masks" can turn them on or off for any
        // kind. The collision kind must therefore be known first.
        bool masks = s.collisionKind == 1;
        OptBool(o, p, "masks", &masks);
        // One mask is packed for each frame, in frame order.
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
        // In a new-format project the form follows the members used. In an older one it defaults
        // to plain even when "speed" is given, while a nine-slice or a sequence is refused further
        // down. An explicit "form" replaces this default.
        std::string form = needsExtended && m_newFormat ? "extended" : "plain";
        OptString(o, p, "form", &form);
        if (form != "plain" && form != "extended") Fail(Join(p, "form"), "must be \"plain\" or \"extended\"");
        s.extended = form == "extended";
        // The nine-slice is tested first because it needs the higher version: a sprite with both a
        // nine-slice and a sequence gets 3, not 2.
        s.version = s.nineSlice ? 3 : s.sequenceRecord ? 2 : 1;
        Opt(o, p, "version", &s.version, 1, 3);
        // These checks come after "form" and "version" are read because either may undercut what
        // the members need: a nine-slice with "version": 2 or "form": "plain" stops here.
        if (s.nineSlice && !m_newFormat) Fail(Join(p, "nine_slice"), "needs header major version 2 or later");
        if (s.nineSlice && (!s.extended || s.version < 3)) Fail(Join(p, "nine_slice"), "needs the extended form, version 3");
        if (s.sequenceRecord && !m_newFormat) Fail(Join(p, "sequence"), "needs header major version 2 or later");
        if (s.sequenceRecord && (!s.extended || s.version < 2))
            Fail(Join(p, "sequence"), "needs the extended form, version 2 or later");
        // Catches an explicit "form": "extended" in an older-format project that has neither a
        // nine-slice nor a sequence, which the checks above let through.
        if (s.extended && !m_newFormat)
            Fail(Join(p, "form"), "an extended record of an older-format file holds no frames");
        m_sprites.push_back({std::move(s), frames, {}});
    }
}

// Builds a vector sprite as an extended record of version 1. The parsed vector data is stored
// beside the record as the third part of the m_sprites element, and the size and default box are
// worked out from its bounds.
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
    // Images insists on exactly one source, so it is called just when "images" is there; "image"
    // and "generate" have already been refused by the key check.
    const std::vector<size_t> images = Member(o, "images") ? Images(o, p, false) : std::vector<size_t>{};
    if (!images.empty() && v.version < 8) Fail(Join(p, "images"), "need vector version 8");
    // The record's size and box are those of the timeline bounds (twips).
    s.width = int32_t(v.bounds[1] / 20), s.height = int32_t(v.bounds[3] / 20);
    // The bounds are ordered left, right, top, bottom and are divided by 20: a right bound of 1280
    // gives 64. The cast drops the fraction towards zero, so -30 gives -1. The right and bottom
    // edges equal the width and height, without the minus one that frame sprites use.
    s.bboxLeft = int32_t(v.bounds[0] / 20), s.bboxTop = int32_t(v.bounds[2] / 20);
    s.bboxRight = s.width, s.bboxBottom = s.height;
    OptInts(o, p, "origin", {&s.xOrigin, &s.yOrigin});
    OptInts(o, p, "box", {&s.bboxLeft, &s.bboxTop, &s.bboxRight, &s.bboxBottom});
    Opt(o, p, "box_mode", &s.bboxMode, 0, 2);
    // Read as a plain number; the collision names of other sprites are not looked up here.
    Opt(o, p, "collision", &s.collisionKind, INT32_MIN, INT32_MAX);
    OptBool(o, p, "transparent", &s.transparent);
    OptBool(o, p, "smooth", &s.smooth);
    OptBool(o, p, "preload", &s.preload);
    OptFloat(o, p, "speed", &s.playbackSpeed);
    Opt(o, p, "speed_type", &s.playbackSpeedType, 0, 1);
    m_sprites.push_back({std::move(s), images, std::move(v)});
}

}  // namespace project
