// A project sprite with a skeletal body: "skeleton" names the skeleton JSON file, its atlas and
// the atlas's page images, relative to the project file.
#include <fstream>
#include <iterator>

#include "tools/datawriter/SkeletalBodyWriter.h"
#include "tools/project/AssetProject.h"
#include "tools/project/JsonFields.h"

namespace project {

namespace {
// Binary mode keeps the bytes exactly as they are in the file, which matters because page images
// are read through here as well as the texts.
std::string ReadText(const std::string& full, const std::string& path)
{
    std::ifstream in(full, std::ios::binary);
    if (!in) Fail(path, "cannot read " + full);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

// Takes the whole sprite entry o and its "skeleton" object k; the caller has already checked the
// keys of o. The name, origin, collision and speed come from o, and the body comes from k. Nothing
// is added to the project's frames here, as the pages travel inside kindBody.
datawriter::SpriteDesc AssetProject::SkeletalSprite(json_object* o, json_object* k, const std::string& path) const
{
    const std::string kp = Join(path, "skeleton");
    NeedObject(k, kp);
    OnlyKeys(k, kp, {"json", "atlas", "pages", "version"});
    auto full = [&](const std::string& file) {
        return file.empty() || file[0] == '/' || m_base.empty() ? file : m_base + "/" + file;
    };
    auto text = [&](const char* key) {
        json_object* v = Member(k, key);
        if (!v) Fail(Join(kp, key), "is required");
        return ReadText(full(String(v, Join(kp, key))), Join(kp, key));
    };
    const std::string json = text("json"), atlas = text("atlas");
    std::vector<datawriter::SkeletalPageDesc> pages;
    if (json_object* list = Member(k, "pages")) {
        const std::string lp = Join(kp, "pages");
        for (size_t i = 0; i < json_object_array_length(list); ++i) {
            json_object* page = json_object_array_get_idx(list, i);
            // The page is read twice: decoded to learn its width and height, then again as raw
            // bytes, because the body carries the file's own contents and not the decoded pixels.
            // Decoding also rejects a page that is not a readable PNG.
            const datawriter::Image image = Load(page, At(lp, i));
            const std::string bytes = ReadText(full(String(page, At(lp, i))), At(lp, i));
            pages.push_back({image.width, image.height, std::vector<uint8_t>(bytes.begin(), bytes.end())});
        }
    }
    int32_t version = 3;
    Opt(k, kp, "version", &version, 0, 3);
    // The layouts of versions 0 and 1 have room for one page, so none or two are refused; the
    // default, version 3, takes a list.
    if (version <= 1 && pages.size() != 1) Fail(Join(kp, "version"), "versions 0 and 1 hold exactly one page");

    datawriter::SpriteDesc s;
    s.name = Name(o, path);
    OptInts(o, path, "origin", {&s.xOrigin, &s.yOrigin});
    s.collisionKind = CollisionKind(o, path);
    s.extended = true;
    // This is the version of the sprite record, which follows the project's format; the local
    // version above belongs to the skeletal body.
    s.version = m_newFormat ? 3 : 1;
    s.kind = datawriter::SPRITE_SKELETAL;
    OptFloat(o, path, "speed", &s.playbackSpeed);
    Opt(o, path, "speed_type", &s.playbackSpeedType, 0, 1);
    s.kindBody = datawriter::SkeletalBody(version, json, atlas, pages);
    return s;
}

}  // namespace project
