// Images and texture pages: frames loaded or generated, texture groups, embedded images, the
// pages' encodings, and TXTR.
#include "tools/project/AssetProject.h"

#include <stdexcept>

#include "tools/project/JsonFields.h"

namespace project {

using namespace datawriter;

// Errors thrown by the PNG reader are turned into a Fail that names the JSON member, so the user
// sees which entry is wrong. Nothing is returned after the catch, which relies on Fail not coming
// back.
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

// Collects frames from a strip, a list of files or a generator, then appends them to m_frames and
// returns their positions there. Callers keep these indices, which stay valid while m_frames
// grows; a pointer into it would not.
std::vector<size_t> AssetProject::Images(json_object* o, const std::string& path, bool keepWhole)
{
    std::vector<Image> images;
    json_object* image = Member(o, "image");
    json_object* list = Member(o, "images");
    json_object* generate = Member(o, "generate");
    // Adding up the three tests refuses both an entry with no source and one with several.
    if (int(image != nullptr) + int(list != nullptr) + int(generate != nullptr) != 1)
        Fail(path, "needs one of \"image\", \"images\" and \"generate\"");
    if (image) {
        // A strip: frames side by side, left to right.
        const Image strip = Load(image, Join(path, "image"));
        int32_t frames = 1;
        Opt(o, path, "frames", &frames, 1, 4096);
        // Each frame must get a whole number of pixels: 96 wide with 3 frames gives 32 each,
        // starting at 0, 32 and 64, while 100 with 3 is refused.
        if (strip.width % frames != 0) Fail(Join(path, "frames"), "must divide the image's width");
        const int32_t w = strip.width / frames;
        for (int32_t k = 0; k < frames; ++k) images.push_back(strip.Crop(k * w, 0, w, strip.height));
    } else if (list) {
        // The length of the list is already the frame count, so a separate number could contradict
        // it.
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
        // The limit of 4096 also keeps w * w in the disk test, computed as a 32-bit integer, at
        // 16777216 or less.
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
                    // Measured from the pixel's centre to the middle of the image, moved k pixels
                    // right. At x = 0 of a 16-wide first frame, dx is 0.5 - 8 = -7.5.
                    const double dx = x + 0.5 - w / 2.0 - k, dy = y + 0.5 - h / 2.0;
                    // The rectangle leaves its first k columns unset. The disk is an ellipse with
                    // half the width and height as radii: in a 16x16 first frame the corner gives
                    // 56.25 / 64 twice, about 1.76, and stays out, while x = 0, y = 7 gives about
                    // 0.88 and is set. Once k reaches the width, no pixel is set.
                    const bool in = shape == "rectangle" ? x >= k : dx * dx / (w * w / 4.0) + dy * dy / (h * h / 4.0) <= 1.0;
                    if (in) f.Set(x, y, colour);
                }
            images.push_back(std::move(f));
        }
    }
    std::vector<size_t> indices;
    for (Image& f : images) {
        // Checked after the strip is cut, so a strip may be wider than 32767 as long as its single
        // frames are not.
        if (f.width > INT16_MAX || f.height > INT16_MAX) Fail(path, "an image is too large");
        indices.push_back(m_frames.size());
        m_frames.push_back(std::move(f));
        // Grows in step with m_frames, one flag per frame, so both are read with the same index.
        m_pack.keepWhole.push_back(keepWhole);
    }
    return indices;
}

// Sprites, fonts and tilesets are looked up by name, so they have to be read before the groups.
// Texture page numbers are just kept from being negative, not compared with the number of pages.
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
        // The key check leaves "image" and "generate" as sources, and both give at least one
        // frame, so the first element exists. A generator asked for several frames adds them all,
        // but the first is the one used. The frame index gets the same position in
        // m_embeddedFrames as the description has in m_embedded.
        m_embeddedFrames.push_back(Images(o, p, false)[0]);
        m_embedded.push_back(std::move(e));
    }
}

// One encoding for every page, or a list by page number (pages past it are PNG).
void AssetProject::Encodings(json_object* v, const std::string& path)
{
    // An unknown name yields an encoder that tests false, so the mistake is reported here, at its
    // own place in the JSON, and not when the pages are written.
    auto named = [](json_object* e, const std::string& at) {
        const PageEncoder encoder = PageEncoderNamed(String(e, at));
        if (!encoder) Fail(at, "must be \"png\", \"fioq\", \"2zoq\" or \"raw\"");
        return encoder;
    };
    // Kept so that WriteTextures, which runs without the JSON, can still say which member an
    // encoding error belongs to.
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
    // Without packed pages nothing is written, not even an empty chunk.
    if (m_packed.pages.empty()) return;
    // Each page starts with the common encoder, then the list replaces the first ones. With three
    // pages and a list of one, pages 1 and 2 keep the common encoder; list entries beyond the last
    // page are ignored.
    std::vector<PageEncoder> encoders(m_packed.pages.size(), m_everyPage);
    for (size_t k = 0; k < encoders.size() && k < m_pageEncoders.size(); ++k) encoders[k] = m_pageEncoders[k];
    try {
        WriteTxtr(w, EncodePages(m_packed, encoders), m_newFormat);
    } catch (const std::runtime_error& e) {
        // An encoder can refuse a page at this late point, so the error is tied to the stored
        // path, or to "texture_pages" when the project chose no encoding.
        Fail(m_encodingPath.empty() ? "texture_pages" : m_encodingPath, e.what());
    }
}

}  // namespace project
