// MSDF fonts: one sprite holds the whole atlas of distance fields, and a JSON description beside
// the game (named after the sprite) places each glyph in it and measures it in ems.
#include "game/scripts/text/font_assets.h"
#include "runner/Support/Support_Buffer.h"

using ksl::Value;

// Builds an MSDF font record from one sprite and its JSON description. The script decodes the
// JSON, creates a record with one grid row per glyph entry, then turns em measures into pixels and
// atlas bounds into texture coordinates, filling the map from character code to row as it goes.
// The space's row is corrected after the loop, and the font height is worked out last, from the
// finished rows. The global script at the end publishes the function under its global name.
KSL_VAR(__lettering_font_directory)

namespace {

constexpr int kSpace = 32;

// JSON objects decode to maps and arrays to lists, so fields go through here while the glyph
// entries are walked as a list.
Value Member(ksl::Frame& c, const Value& map, const char* key) { return ksl::ds_map_find_value(c, map, key); }

// The atlas rectangle's corners in the whole sprite's texture coordinates: left, top, right,
// bottom.
struct Corners {
    Value left, top, right, bottom;
};

}  // namespace

KSL_SCRIPT_DECLARED(__lettering_font_add_msdf_from_project)
{
    const Value sprite = c.arg(0);
    const Value name = ksl::sprite_get_name(c, sprite);
    lettering::MakeRoomFor(c, name, "An", "MSDF font");
    const Value bidi = ksl::at(Value(c.global()[v::__lettering_glyph_data]), v::__bidi_map);

    const Value width = ksl::sprite_get_width(c, sprite), height = ksl::sprite_get_height(c, sprite);
    // Elements 4 and 5 count trimmed pixels, so they are multiplied by the texel size before they
    // are mixed with the corners in elements 0 to 3.
    const Value uvs = ksl::sprite_get_uvs(c, sprite, 0);
    const Value texture = ksl::sprite_get_texture(c, sprite, 0);
    const Value tw = ksl::texture_get_texel_width(c, texture), th = ksl::texture_get_texel_height(c, texture);
    // Widened past the trim to the whole sprite: the atlas bounds count from its corner.
    const Corners page{uvs[0] - tw * uvs[4], uvs[1] - th * uvs[5], uvs[2] + tw * width * (Value(1) - uvs[6]),
                       uvs[3] + th * height * (Value(1) - uvs[7])};

    const Value directory = c.global()[v::__lettering_font_directory];
    Value buffer = ksl::buffer_load(c, directory + name + ".json");
    // A negative handle means the load failed; the second try covers a description saved without
    // an extension.
    if (buffer < 0) buffer = ksl::buffer_load(c, directory + name);
    if (buffer < 0) {
        __lettering_error(c, "Could not find \"",
                          directory + name + ".json\"\nPlease add it to the project's Included Files");
        // The record is created further down, so leaving here registers no empty font.
        return {};
    }
    const Value text = ksl::buffer_read(c, buffer, int(BUFFER_STRING));
    ksl::buffer_delete(c, buffer);
    const Value json = ksl::json_decode(c, text);

    const Value metrics = Member(c, json, "metrics"), entries = Member(c, json, "glyphs"), atlas = Member(c, json, "atlas");
    // The em size in atlas pixels: each em measure below is multiplied by it.
    const Value size = Member(c, atlas, "size"), range = Member(c, atlas, "distanceRange");
    const Value lineHeight = size * Member(c, metrics, "lineHeight");
    const int count = ksl::ds_list_size(c, entries).i32();

    const Value record = __lettering_class_font(c, name, count, true);
    ksl::at(record, v::__msdf_pxrange) = range;
    const Value grid = ksl::at(record, v::__glyph_data_grid), map = ksl::at(record, v::__glyphs_map);
    for (int i = 0; i < count; ++i) {
        const Value entry = ksl::ds_list_find_value(c, entries, i);
        const Value code = Member(c, entry, "unicode");
        // One pixel in from each edge of the bounds, rows counted down from the top.
        Value left = 0, top = 0, right = 0, bottom = 0;
        // A glyph without ink has no bounds and keeps four zeros, giving it a width and height of
        // 0.
        if (ksl::ds_map_exists(c, entry, "atlasBounds")) {
            const Value bounds = Member(c, entry, "atlasBounds");
            left = Member(c, bounds, "left") + 1;
            // The JSON counts rows up from the bottom. With a height of 256, a top of 200 and a
            // bottom of 168 become 57 and 87, a cell 30 rows high.
            top = height - Member(c, bounds, "top") + 1;
            right = Member(c, bounds, "right") - 1;
            bottom = height - Member(c, bounds, "bottom") - 1;
        }
        Value xOffset = 0, yOffset = 0;
        if (ksl::ds_map_exists(c, entry, "planeBounds")) {
            const Value plane = Member(c, entry, "planeBounds");
            xOffset = size * Member(c, plane, "left");
            // Measured down from the top of the em: size 32 and a plane top of 0.75 give 8 pixels.
            yOffset = size - size * Member(c, plane, "top");
        }
        const Value advance = ksl::round(c, size * Member(c, entry, "advance"));
        // The order must match the glyph:: columns, because the parser copies a row from unicode
        // to bilinear as one block.
        const Value cells[glyph::kPropertyCount] = {ksl::chr(c, code),
                                                    code,
                                                    lettering::BidiClass(c, bidi, code),
                                                    xOffset,
                                                    yOffset,
                                                    right - left,
                                                    bottom - top,
                                                    lineHeight,
                                                    advance,
                                                    Value(1) - xOffset - range * 0.5,
                                                    1,
                                                    texture,
                                                    ksl::lerp(c, page.left, page.right, left / width),
                                                    ksl::lerp(c, page.left, page.right, right / width),
                                                    ksl::lerp(c, page.top, page.bottom, top / height),
                                                    ksl::lerp(c, page.top, page.bottom, bottom / height),
                                                    range,
                                                    true};
        lettering::WriteGlyph(c, grid, i, cells);
        // If a code occurs twice, the later row wins in the map.
        ksl::ds_map_set(c, map, code, i);
    }

    const Value space = ksl::ds_map_find_value(c, map, kSpace);
    if (space.isUndefined()) {
        __lettering_error(c, "Space character not found in character string for MSDF font \"", name, "\"");
        return {};
    }
    // The space usually has no bounds and so a width of 0. The parser measures spaces and tabs by
    // this cell, so it takes the advance instead.
    ksl::ds_grid_set(c, grid, space, glyph::width, ksl::ds_grid_get(c, grid, space, glyph::separation));
    ksl::ds_grid_set(c, grid, space, glyph::height, lineHeight);
    // Destroying the root also frees the nested maps and lists, so entries, metrics and atlas are
    // dead from here on.
    ksl::ds_map_destroy(c, json);
    ksl::callMember(c, record, v::__calculate_font_height);
    return {};
}

KSL_VAR(__lettering_font_add_msdf_from_project)

KSL_GLOBAL_SCRIPT(lettering_msdf_fonts)
{
    c.global()[v::__lettering_font_add_msdf_from_project] =
        c.method(ksl_Script___lettering_font_add_msdf_from_project, c.self().get());
    return {};
}
