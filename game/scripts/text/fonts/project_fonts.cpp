// The project's own fonts as font records: one font asset read from the engine's description of
// its glyphs, and at start-up every font asset not kept out, then every sprite tagged as an MSDF
// font.
#include <iterator>
#include <string>
#include <vector>

#include "game/scripts/text/fonts/font_assets.h"

using ksl::Value;

// Start-up walks the font indices from 0 and turns each font that is not skipped into a record,
// then hands the tagged sprites to the MSDF importer. For one font, the glyph structs are listed
// first, because their count sizes the grid; each then fills one grid column and one map entry
// from code to column. Height and the scale correction come last, since both look up the space
// glyph. The global font map and the bidi table must exist before a font is added.
KSL_DECLARE_SCRIPT(lettering_font_scale)
KSL_DECLARE_SCRIPT(__lettering_font_add_from_project)
KSL_DECLARE_SCRIPT(__lettering_font_add_all_from_project)

KSL_VAR(size)
KSL_VAR(x)
KSL_VAR(y)
KSL_VAR(w)
KSL_VAR(h)
KSL_VAR(shift)
KSL_VAR(offset)

namespace {

constexpr int kFontAsset = 7;
constexpr int kSpriteAsset = 1;
// Upper bound of the start-up walk: indices 0 to 999 are tried at most.
constexpr int kMostFonts = 1000;
constexpr int kKrutidevShift = 65535;
// The properties a project font's glyph has of its own, in the order written.
constexpr int kPerGlyph[] = {glyph::character, glyph::unicode,    glyph::bidi, glyph::x_offset,
                             glyph::width,     glyph::height,     glyph::separation, glyph::left_offset,
                             glyph::u0,        glyph::u1,         glyph::v0,   glyph::v1};

// Exact spellings: the engine's tags keep their case.
constexpr const char* kKrutidevTags[] = {"lettering krutidev", "Lettering krutidev", "Lettering Krutidev"};
constexpr const char* kMsdfTags[] = {"Lettering MSDF", "lettering MSDF", "Lettering msdf", "lettering msdf",
                                     "letteringmsdf"};

// An index alone does not say which kind of asset is meant, so the font type goes with it.
Value TagsOf(ksl::Frame& c, const Value& font) { return ksl::CallNamed<"asset_get_tags">(c, font, kFontAsset); }

bool IsKrutidev(ksl::Frame& c, const Value& font)
{
    const Value tags = TagsOf(c, font);
    const int count = tags.length();
    for (int i = 0; i < count; ++i)
        for (const char* spelling : kKrutidevTags)
            if (tags[i] == spelling) return true;
    return false;
}

// ASCII letters only: the user's locale must not decide whether a tag matches.
std::string LowerAscii(std::string text)
{
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return text;
}

// Tags are lowered first, so "Lettering Skip" matches too, unlike the exact spellings used for the
// other tags. The name test compares the first nine characters, so a numbered "__newfont12" is
// also skipped.
bool Skipped(ksl::Frame& c, int font)
{
    const Value tags = TagsOf(c, font);
    const int count = tags.length();
    for (int i = 0; i < count; ++i)
        if (LowerAscii(ksl::string(c, tags[i]).str()) == "lettering skip") return true;
    // The engine's name for fonts made while the game runs.
    return ksl::font_get_name(c, font).str().compare(0, 9, "__newfont") == 0;
}

}  // namespace

KSL_SCRIPT_DECLARED(__lettering_font_add_from_project)
{
    const Value font = c.arg(0);
    const Value name = ksl::font_get_name(c, font);
    // Comes before the constructor, which takes over the map entry of this name without freeing
    // the tables of a record already there.
    lettering::MakeRoomFor(c, name, "A", "font");
    const bool krutidev = IsKrutidev(c, font);

    const Value info = ksl::font_get_info(c, font);
    const Value glyphs = ksl::at(info, v::glyphs);
    const Value names = ksl::variable_struct_get_names(c, glyphs);
    const int count = ksl::array_length(c, names).i32();
    std::vector<Value> list;
    list.reserve(size_t(count));
    // A glyph's position in this list becomes its grid index, so indices follow the order of the
    // struct's names, not the character codes.
    for (int i = 0; i < count; ++i) list.push_back(ksl::variable_struct_get(c, glyphs, names[i]));

    const Value texture = ksl::font_get_texture(c, ksl::asset_get_index(c, name));
    // Texel sizes turn pixel positions into texture coordinates: on a texture 512 wide, a glyph at
    // x 128 with width 16 gets u0 = 0.25 and u1 = 0.28125.
    const Value tw = ksl::texture_get_texel_width(c, texture), th = ksl::texture_get_texel_height(c, texture);
    const Value record = __lettering_class_font(c, name, count, false);
    if (krutidev) ksl::at(record, v::__is_krutidev) = true;
    const Value grid = ksl::at(record, v::__glyph_data_grid), map = ksl::at(record, v::__glyphs_map);
    const Value bidi = ksl::at(Value(c.global()[v::__lettering_glyph_data]), v::__bidi_map);

    for (int i = 0; i < count; ++i) {
        const Value& g = list[size_t(i)];
        Value code = ksl::at(g, v::glyph_char);
        // Code 65 is stored as 65600. The space stays at 32 because the height measurement and the
        // ratio check below look it up under that key.
        if (krutidev && code != 32) code = code + kKrutidevShift;
        const Value w = ksl::at(g, v::w), h = ksl::at(g, v::h), offset = ksl::at(g, v::offset);
        const Value u0 = ksl::at(g, v::x) * tw, v0 = ksl::at(g, v::y) * th;
        // Must match kPerGlyph entry for entry, since the loop below pairs the two arrays by
        // position; a property added to one needs its value at the same place in the other.
        const Value cells[] = {ksl::chr(c, code),    code, lettering::BidiClass(c, bidi, code),
                               offset,               w,    h,
                               ksl::at(g, v::shift), Value(0) - offset,
                               u0,                   u0 + w * tw,
                               v0,                   v0 + h * th};
        for (size_t k = 0; k < std::size(kPerGlyph); ++k) ksl::ds_grid_set(c, grid, i, kPerGlyph[k], cells[k]);
        // Keyed by the shifted code, the same one written to the unicode row.
        ksl::ds_map_set(c, map, code, i);
    }
    // What every glyph shares, a row at a time; a line is as high as the glyph.
    if (count > 0) {
        const struct {
            int property;
            Value value;
        } shared[] = {{glyph::y_offset, 0},           {glyph::scale, 1},         {glyph::texture, texture},
                      {glyph::msdf_pxrange, Value()}, {glyph::bilinear, Value()}};
        for (const auto& row : shared) ksl::ds_grid_set_region(c, grid, 0, row.property, count - 1, row.property, row.value);
        // Copies the finished height row into font_height, so it has to run after the loop that
        // writes the heights.
        ksl::ds_grid_set_grid_region(c, grid, grid, 0, glyph::height, count - 1, glyph::height, 0, glyph::font_height);
    }
    ksl::callMember(c, record, v::__calculate_font_height);

    // A font the build rasterised below its size is scaled back up; a space without height
    // gives no factor to scale by.
    const Value size = ksl::at(info, v::size);
    const Value spaceHeight = ksl::ds_grid_get(c, grid, ksl::ds_map_find_value(c, map, 32), glyph::height);
    // With size 16 and a space 12 high the ratio is 0.75, so the font is scaled by 1 / 0.75, about
    // 1.333, as 12 * 1.333 gives 16. A ratio of 1 or more changes nothing.
    const Value ratio = spaceHeight / size;
    if (ratio < 1) {
        __lettering_trace(c, "Warning! Font \"", name, "\" may have been scaled during compilation (font size = ", size,
                          ", space height = ", spaceHeight, ", scaling factor = ", ratio, ")");
        // Works by name on the registered record and measures the height again itself, so no
        // second measurement is needed here. A ratio of 0 is still traced but would mean dividing
        // by zero.
        if (ratio > 0) lettering_font_scale(c, name, Value(1) / ratio);
    }
    return {};
}

KSL_SCRIPT_DECLARED(__lettering_font_add_all_from_project)
{
    // The first index without a font ends the walk, so fonts are expected to be numbered without
    // gaps.
    for (int font = 0; font < kMostFonts && bool(ksl::font_exists(c, font)); ++font)
        if (!Skipped(c, font)) __lettering_font_add_from_project(c, font);

    std::vector<Value> tagged;
    for (const char* tag : kMsdfTags) {
        const Value names = ksl::tag_get_assets(c, tag);
        for (int i = 0; i < names.length(); ++i) tagged.push_back(names[i]);
    }
    for (const Value& name : tagged) {
        // One wrongly tagged asset ends the import: sprites before it in the list stay added,
        // those after it are not reached.
        if (!(ksl::asset_get_type(c, name) == kSpriteAsset)) {
            __lettering_error(c, "\"lettering msdf\" tag should only be applied to sprite assets (\"", name,
                              "\" had the tag)");
            return {};
        }
        __lettering_font_add_msdf_from_project(c, ksl::asset_get_index(c, name));
    }
    return {};
}

KSL_VAR(__lettering_font_add_from_project)
KSL_VAR(__lettering_font_add_all_from_project)

KSL_GLOBAL_SCRIPT(lettering_project_fonts)
{
    c.global()[v::__lettering_font_add_from_project] = c.method(ksl_Script___lettering_font_add_from_project, c.self().get());
    c.global()[v::__lettering_font_add_all_from_project] =
        c.method(ksl_Script___lettering_font_add_all_from_project, c.self().get());
    return {};
}
