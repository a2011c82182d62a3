// Fonts of a project: glyph tables over their packed images.
#include "tools/project/AssetProject.h"

#include <algorithm>

#include "tools/project/JsonFields.h"

namespace project {

using namespace datawriter;

// Builds one font description per list element, with its glyphs checked against the image they are
// cut from. m_fonts and m_fontFrames grow together at the end of each round, so the same index
// gives a font and its frame. The list must already be known to be an array of objects, as neither
// is tested here.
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
        // Glyph rectangles are measured on the whole image, hence the true for keepWhole. The
        // first frame serves as the glyph sheet.
        const std::vector<size_t> frames = Images(o, p, true);
        json_object* glyphs = Member(o, "glyphs");
        if (!glyphs) Fail(Join(p, "glyphs"), "is missing");
        const size_t m = NeedArray(glyphs, Join(p, "glyphs"));
        // A reference into m_frames, so nothing may add frames while the glyph loop runs.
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
                // The size counts bytes, so a character that takes several in UTF-8 is refused and
                // has to be given as a number. "A" becomes 65.
                if (t.size() != 1) Fail(Join(gp, "char"), "must be one ASCII character or a code");
                d.code = uint8_t(t[0]);
            } else {
                d.code = uint16_t(Int(c, Join(gp, "char"), 0, 0xFFFF));
            }
            Opt(g, gp, "x", &d.x, 0, INT16_MAX);
            Opt(g, gp, "y", &d.y, 0, INT16_MAX);
            Opt(g, gp, "width", &d.width, 0, INT16_MAX);
            Opt(g, gp, "height", &d.height, 0, INT16_MAX);
            // Each given value is at most 32767, so the sums stay within an int. A glyph may touch
            // the edge: x 20 with width 12 fits a sheet 32 wide.
            if (d.x + d.width > sheet.width || d.y + d.height > sheet.height) Fail(gp, "lies outside the glyph image");
            // The advance defaults to the glyph's width, so this must stand after the width is
            // read and before "shift" can replace it.
            d.shift = d.width;
            Opt(g, gp, "shift", &d.shift, INT16_MIN, INT16_MAX);
            Opt(g, gp, "offset", &d.offset, INT16_MIN, INT16_MAX);
            if (json_object* kern = Member(g, "kerning")) {
                const std::string kp = Join(gp, "kerning");
                const size_t pairs = NeedArray(kern, kp);
                for (size_t q = 0; q < pairs; ++q) {
                    // Both numbers must fit 16 bits, which makes the narrowing casts below
                    // lossless.
                    const std::vector<int32_t> pair = Ints(json_object_array_get_idx(kern, q), At(kp, q), INT16_MIN, INT16_MAX);
                    if (pair.size() != 2) Fail(At(kp, q), "must be [character, amount]");
                    d.kerning.emplace_back(int16_t(pair[0]), int16_t(pair[1]));
                }
            }
            f.glyphs.push_back(std::move(d));
        }
        // Sorting puts equal codes side by side, so comparing neighbours finds every duplicate,
        // and it leaves the lowest and highest codes at the ends.
        std::sort(f.glyphs.begin(), f.glyphs.end(), [](const GlyphDesc& a, const GlyphDesc& b) { return a.code < b.code; });
        for (size_t k = 1; k < f.glyphs.size(); ++k)
            if (f.glyphs[k].code == f.glyphs[k - 1].code) Fail(Join(p, "glyphs"), "give a character twice");
        // The range comes from the sorted glyphs: codes 97, 48 and 65 give 48 to 97. A font
        // without glyphs gets 32 to 127. "first" and "last" are read afterwards so that they can
        // override this.
        f.first = f.glyphs.empty() ? 32 : f.glyphs.front().code;
        f.last = f.glyphs.empty() ? 127 : f.glyphs.back().code;
        Opt(o, p, "first", &f.first, 0, 0xFFFF);
        Opt(o, p, "last", &f.last, 0, 0xFFFF);
        m_fonts.push_back(std::move(f));
        m_fontFrames.push_back(frames[0]);
    }
}

}  // namespace project
