// Sprite fonts: the engine makes a font of its own from a sprite, one frame per character, and
// the library builds a record from that font's glyph list and the sprite's frames. The record
// answers under the sprite's name and under the engine font's.
#include <string>

#include "game/scripts/text/fonts/font_assets.h"

using ksl::Value;

KSL_VAR(__lettering_font_add_sprite)
KSL_VAR(__lettering_font_add_sprite_ext)
KSL_VAR(__lettering_font_add_sprite_common)
KSL_VAR(__lettering_tex_index_lookup_map)
KSL_VAR(frames)
KSL_VAR(texture)
KSL_VAR(x_offset)
KSL_VAR(y_offset)
KSL_VAR(crop_width)
KSL_VAR(crop_height)

KSL_DECLARE_SCRIPT(__lettering_font_add_sprite_common)

namespace {

constexpr int kSpace = 32;

// The entries a replaced record still has under engine font names: left behind, they would
// keep a destroyed record whose grid and map indices the next structures of their kind reuse.
void ForgetEngineNames(ksl::Frame& c, const Value& fonts, const Value& name, const Value& old)
{
    const Value keys = ksl::ds_map_keys_to_array(c, fonts, ksl::array_create(c, 0));
    for (int i = 0; i < keys.length(); ++i) {
        const Value key = keys[i];
        if (key == name || !ksl::is_string(c, key) || key.str().compare(0, 9, "__newfont") != 0) continue;
        if (Value(ksl::ds_map_find_value(c, fonts, key)).object() == old.object()) ksl::ds_map_delete(c, fonts, key);
    }
}

// The texture of the frame's page, asked of the engine once per page.
Value PageTexture(ksl::Frame& c, const Value& sprite, const Value& frame, const Value& page)
{
    const Value pages = c.global()[v::__lettering_tex_index_lookup_map];
    Value texture = ksl::ds_map_find_value(c, pages, page);
    if (texture.isUndefined()) {
        texture = ksl::sprite_get_texture(c, sprite, frame);
        ksl::ds_map_set(c, pages, page, texture);
    }
    return texture;
}

}  // namespace

KSL_SCRIPT_DECLARED(__lettering_font_add_sprite_common)
{
    const Value sprite = c.arg(0), font = c.arg(1), separation = c.arg(3);
    const bool proportional = bool(c.arg(2));
    const Value info = ksl::font_get_info(c, font);
    const Value name = ksl::sprite_get_name(c, sprite);
    const Value fonts = c.global()[v::__lettering_font_data];
    const Value old = lettering::MakeRoomFor(c, name, "A", "spritefont");
    if (!old.isUndefined()) ForgetEngineNames(c, fonts, name, old);
    const Value bidi = ksl::at(Value(c.global()[v::__lettering_glyph_data]), v::__bidi_map);

    const Value width = ksl::sprite_get_width(c, sprite), height = ksl::sprite_get_height(c, sprite);
    const Value frames = ksl::at(ksl::sprite_get_info(c, sprite), v::frames);
    const int frameCount = frames.length();
    const Value originX = ksl::sprite_get_xoffset(c, sprite), originY = ksl::sprite_get_yoffset(c, sprite);
    const Value glyphs = ksl::at(info, v::glyphs);
    const Value names = ksl::variable_struct_get_names(c, glyphs);
    const int count = ksl::array_length(c, names).i32();

    const Value record = __lettering_class_font(c, name, count, false);
    ksl::ds_map_set(c, fonts, ksl::font_get_name(c, font), record);
    const Value grid = ksl::at(record, v::__glyph_data_grid), map = ksl::at(record, v::__glyphs_map);

    for (int i = 0; i < count; ++i) {
        const Value character = names[i];
        const Value code = ksl::ord(c, character);
        const Value frame = ksl::at(ksl::variable_struct_get(c, glyphs, character), v::glyph_char);
        if (code == kSpace) {
            // The engine appends a space of its own past the last frame when the mapping has none.
            Value advance;
            if (!proportional) advance = width + separation;
            else if (frame < frameCount) advance = ksl::at(frames[frame.i32()], v::crop_width) + separation;
            else
                advance = Value(1) + ksl::sprite_get_bbox_right(c, sprite) - ksl::sprite_get_bbox_left(c, sprite) +
                          separation;
            const Value cells[glyph::kPropertyCount] = {character, kSpace,  Value::Int64(BIDI_WHITESPACE),
                                                        Value(0) - originX, Value(0) - originY, advance, height,
                                                        height, advance, 0, 1, ksl::at(frames[0], v::texture), 0, 0,
                                                        0, 0, Value(), Value()};
            lettering::WriteGlyph(c, grid, i, cells);
        } else {
            const Value image = frames[frame.i32()];
            const Value texture = PageTexture(c, sprite, frame, ksl::at(image, v::texture));
            const Value cropWidth = ksl::at(image, v::crop_width);
            const Value left = proportional ? Value(0) : Value(ksl::at(image, v::x_offset));
            const Value advance = (proportional ? cropWidth : width) + separation;
            const Value uvs = ksl::sprite_get_uvs(c, sprite, frame);
            const Value cells[glyph::kPropertyCount] = {
                character, code, lettering::BidiClass(c, bidi, code), left - originX,
                ksl::at(image, v::y_offset) - originY, cropWidth, ksl::at(image, v::crop_height), height, advance,
                Value(0) - left, 1, texture, uvs[0], uvs[2], uvs[1], uvs[3], Value(), Value()};
            lettering::WriteGlyph(c, grid, i, cells);
        }
        ksl::ds_map_set(c, map, code, i);
    }
    ksl::callMember(c, record, v::__calculate_font_height);
    return font;
}

// Frame i draws the character first code + i.
KSL_SCRIPT(__lettering_font_add_sprite)
{
    const Value font = ksl::font_add_sprite(c, c.arg(0), c.arg(1), c.arg(2), c.arg(3));
    __lettering_font_add_sprite_common(c, c.arg(0), font, c.arg(2), c.arg(3));
    return font;
}

// Frame j draws the mapping's j-th character.
KSL_SCRIPT(__lettering_font_add_sprite_ext)
{
    const Value font = ksl::font_add_sprite_ext(c, c.arg(0), c.arg(1), c.arg(2), c.arg(3));
    __lettering_font_add_sprite_common(c, c.arg(0), font, c.arg(2), c.arg(3));
    return font;
}

KSL_GLOBAL_SCRIPT(lettering_sprite_fonts)
{
    c.global()[v::__lettering_font_add_sprite] = c.method(ksl_Script___lettering_font_add_sprite, c.self().get());
    c.global()[v::__lettering_font_add_sprite_ext] = c.method(ksl_Script___lettering_font_add_sprite_ext, c.self().get());
    c.global()[v::__lettering_font_add_sprite_common] =
        c.method(ksl_Script___lettering_font_add_sprite_common, c.self().get());
    return {};
}
