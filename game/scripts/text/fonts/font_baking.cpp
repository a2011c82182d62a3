// Baking a font through a shader: every glyph of a standard font copied, padded, into a cell of
// its own on a square page, the page drawn once through a shader, and a new font registered whose
// glyphs sample the result. The outline and shadow bakers set their shader's uniforms and call it.
#include "game/data/Resources.h"
#include "game/scripts/text/fonts/font_record.h"

using ksl::Value;

KSL_VAR(__lettering_passthrough_vertex_format)
KSL_VAR(lettering_font_bake_shader)
KSL_VAR(lettering_font_bake_outline_4dir)
KSL_VAR(lettering_font_bake_outline_8dir)
KSL_VAR(lettering_font_bake_outline_8dir_2px)
KSL_VAR(lettering_font_bake_shadow)

KSL_DECLARE_SCRIPT(lettering_font_bake_shader)

namespace {

constexpr double kWhite = 16777215;
constexpr int kTriangleList = 4;

// The message joined from its pieces, as the library reports no space on the page.
void NoSpace(ksl::Frame& c, const Value& size)
{
    __lettering_error(c, "No space left on ", size, "x", size,
                      " texture page\nPlease increase the size of the texture page");
}

// The texture of the first glyph holding one: a sprite font's space holds a page number instead.
Value SourceTexture(ksl::Frame& c, const Value& grid, int glyphs)
{
    for (int i = 0; i < glyphs; ++i) {
        const Value texture = ksl::ds_grid_get(c, grid, i, glyph::texture);
        if (ksl::is_ptr(c, texture)) return texture;
    }
    return ksl::ds_grid_get(c, grid, 0, glyph::texture);
}

// A colour given by name becomes its value kept to 24 bits; false (after the error, while errors
// are suppressed) for a name the library does not know.
bool BakeColour(ksl::Frame& c, Value& colour)
{
    if (!ksl::is_string(c, colour)) return true;
    const Value found = ksl::ds_map_find_value(c, c.global()[v::__lettering_colours], colour);
    if (found.isUndefined()) {
        __lettering_error(c, "Colour \"", colour, "\" not recognised");
        return false;
    }
    colour = Value::Int64(found.i64() & 0xFFFFFF);
    return true;
}

struct Channels {
    Value red, green, blue;
};

Channels ChannelsOf(ksl::Frame& c, const Value& colour)
{
    return {Value(ksl::colour_get_red(c, colour)) / 255, Value(ksl::colour_get_green(c, colour)) / 255,
            Value(ksl::colour_get_blue(c, colour)) / 255};
}

// One outline baker: its shader, and the padding (and separation change) on every side.
Value BakeOutline(ksl::Frame& c, int32_t shader, int padding)
{
    Value colour = c.arg(2);
    if (!BakeColour(c, colour)) return {};
    const Channels rgb = ChannelsOf(c, colour);
    ksl::shader_set(c, shader);
    ksl::shader_set_uniform_f(c, ksl::shader_get_uniform(c, ksl::shader_current(c), "u_vOutlineColor"), rgb.red,
                              rgb.green, rgb.blue);
    ksl::shader_reset(c, Value());
    lettering_font_bake_shader(c, c.arg(0), c.arg(1), shader, 2, padding, padding, padding, padding, padding, c.arg(3),
                               c.arg(4));
    return {};
}

}  // namespace

// Arguments: source name, new name, shader, empty border, left, top, right and bottom padding,
// separation change, smooth flag, page size (2048 when undefined).
KSL_SCRIPT_DECLARED(lettering_font_bake_shader)
{
    const Value sourceName = c.arg(0), newName = c.arg(1), shader = c.arg(2), border = c.arg(3);
    const Value left = c.arg(4), top = c.arg(5), right = c.arg(6), bottom = c.arg(7);
    const Value separation = c.arg(8), smooth = c.arg(9);
    const Value size = c.arg(10).isUndefined() ? Value(2048) : c.arg(10);

    if (!ksl::is_string(c, sourceName) || !ksl::is_string(c, newName)) {
        __lettering_error(c, "Fonts should be specified using their name as a string.\n(Input was an invalid datatype)");
        return {};
    }
    if (sourceName == newName) {
        __lettering_error(c, "Source font and new font cannot share the same name");
        return {};
    }
    const Value source = ksl::ds_map_find_value(c, c.global()[v::__lettering_font_data], sourceName);
    if (!ksl::is_struct(c, source)) {
        __lettering_error(c, "Source font \"", sourceName, "\" not found\n\"", newName, "\" will not be available");
        return {};
    }
    if (Value(ksl::at(source, v::__msdf)) == true) {
        __lettering_error(c, "Source font cannot be an MSDF font");
        return {};
    }

    const Value sourceGrid = ksl::at(source, v::__glyph_data_grid);
    const int glyphs = ksl::ds_grid_width(c, sourceGrid).i32();
    const Value record = __lettering_class_font(c, newName, glyphs, false);
    const Value grid = ksl::at(record, v::__glyph_data_grid);
    ksl::callMember(c, source, v::__copy_to, record, false);
    // Nothing to draw: the new font keeps the copied (empty) data.
    if (glyphs == 0) return {};

    // Shelves filled left to right in glyph order; each cell holds the padded glyph and the
    // empty border to its right and below.
    const Value buffer = ksl::vertex_create_buffer(c);
    ksl::vertex_begin(c, buffer, c.global()[v::__lettering_passthrough_vertex_format]);
    Value x = 0, y = 0, shelf = 0;
    for (int i = 0; i < glyphs; ++i) {
        const Value w = ksl::ds_grid_get(c, sourceGrid, i, glyph::width);
        const Value h = ksl::ds_grid_get(c, sourceGrid, i, glyph::height);
        const Value u0 = ksl::ds_grid_get(c, sourceGrid, i, glyph::u0);
        const Value v0 = ksl::ds_grid_get(c, sourceGrid, i, glyph::v0);
        const Value u1 = ksl::ds_grid_get(c, sourceGrid, i, glyph::u1);
        const Value v1 = ksl::ds_grid_get(c, sourceGrid, i, glyph::v1);
        const Value cellWidth = w + border + left + right;
        const Value cellHeight = h + border + top + bottom;
        if (x + cellWidth >= size) {
            x = 0;
            y = y + shelf;
            shelf = 0;
        }
        // Tested on the shelf the cell lands on, and for a cell wider than the page, so that
        // no glyph is cut at the page's edge without a word. Cleaned up first: the report stops.
        if (y + cellHeight >= size || cellWidth > size) {
            ksl::vertex_end(c, buffer);
            ksl::vertex_delete_buffer(c, buffer);
            NoSpace(c, size);
            return {};
        }
        const Value l = x + left, t = y + top;
        const Value r = l + w, b = t + h;
        const struct {
            const Value &px, &py, &u, &v;
        } corners[] = {{l, t, u0, v0}, {r, t, u1, v0}, {l, b, u0, v1}, {r, t, u1, v0}, {r, b, u1, v1}, {l, b, u0, v1}};
        for (const auto& corner : corners) {
            ksl::vertex_position(c, buffer, corner.px, corner.py);
            ksl::vertex_colour(c, buffer, kWhite, 1);
            ksl::vertex_texcoord(c, buffer, corner.u, corner.v);
        }
        ksl::ds_grid_set(c, grid, i, glyph::u0, x);
        ksl::ds_grid_set(c, grid, i, glyph::v0, y);
        ksl::ds_grid_set(c, grid, i, glyph::u1, x + w + left + right);
        ksl::ds_grid_set(c, grid, i, glyph::v1, y + h + top + bottom);
        x = x + cellWidth;
        if (cellHeight > shelf) shelf = cellHeight;
    }
    ksl::vertex_end(c, buffer);

    const Value atlas = ksl::surface_create(c, size, size);
    const Value baked = ksl::surface_create(c, size, size);

    // Unblended, each glyph's texels, alpha included, replace the cleared page.
    ksl::surface_set_target(c, atlas);
    ksl::draw_clear_alpha(c, kWhite, 0);
    ksl::gpu_set_blendenable(c, false);
    ksl::vertex_submit(c, buffer, kTriangleList, SourceTexture(c, sourceGrid, glyphs));
    ksl::gpu_set_blendenable(c, true);
    ksl::surface_reset_target(c);

    const Value atlasTexture = ksl::surface_get_texture(c, atlas);
    ksl::surface_set_target(c, baked);
    ksl::draw_clear_alpha(c, kWhite, 0);
    const Value filter = ksl::gpu_get_tex_filter(c);
    ksl::gpu_set_tex_filter(c, smooth);
    ksl::gpu_set_blendenable(c, false);
    ksl::shader_set(c, shader);
    ksl::shader_set_uniform_f(c, ksl::shader_get_uniform(c, shader, "u_vTexel"),
                              ksl::texture_get_texel_width(c, atlasTexture),
                              ksl::texture_get_texel_height(c, atlasTexture));
    ksl::draw_surface(c, atlas, 0, 0);
    ksl::shader_reset(c, Value());
    ksl::gpu_set_tex_filter(c, filter);
    ksl::gpu_set_blendenable(c, true);
    ksl::surface_reset_target(c);

    const Value sprite = ksl::sprite_create_from_surface(c, baked, 0, 0, size, size, false, false, 0, 0);
    ksl::surface_free(c, atlas);
    ksl::surface_free(c, baked);
    ksl::vertex_delete_buffer(c, buffer);

    // The new boxes, in page pixels so far, become texture coordinates of the sprite's frame.
    const int last = glyphs - 1;
    const Value across = left + right, down = top + bottom;
    ksl::ds_grid_add_region(c, grid, 0, glyph::x_offset, last, glyph::x_offset, Value(0) - left);
    ksl::ds_grid_add_region(c, grid, 0, glyph::y_offset, last, glyph::y_offset, Value(0) - top);
    ksl::ds_grid_add_region(c, grid, 0, glyph::width, last, glyph::width, across);
    ksl::ds_grid_add_region(c, grid, 0, glyph::height, last, glyph::height, down);
    ksl::ds_grid_add_region(c, grid, 0, glyph::font_height, last, glyph::font_height, down);
    ksl::ds_grid_add_region(c, grid, 0, glyph::separation, last, glyph::separation, separation);
    ksl::ds_grid_set_region(c, grid, 0, glyph::texture, last, glyph::texture, ksl::sprite_get_texture(c, sprite, 0));
    ksl::ds_grid_set_region(c, grid, 0, glyph::bilinear, last, glyph::bilinear, smooth);
    const Value uvs = ksl::sprite_get_uvs(c, sprite, 0);
    const Value su0 = uvs[0], sv0 = uvs[1], su1 = uvs[2], sv1 = uvs[3];
    ksl::ds_grid_multiply_region(c, grid, 0, glyph::u0, last, glyph::v1, Value(1) / size);
    ksl::ds_grid_multiply_region(c, grid, 0, glyph::u0, last, glyph::u1, su1 - su0);
    ksl::ds_grid_multiply_region(c, grid, 0, glyph::v0, last, glyph::v1, sv1 - sv0);
    ksl::ds_grid_add_region(c, grid, 0, glyph::u0, last, glyph::u1, su0);
    ksl::ds_grid_add_region(c, grid, 0, glyph::v0, last, glyph::v1, sv0);
    return {};
}

// Arguments of the three outline bakers: source name, new name, outline colour (a value or a
// colour name), smooth flag, page size (optional).
KSL_SCRIPT(lettering_font_bake_outline_4dir) { return BakeOutline(c, shd::bake_outline_4dir, 1); }

KSL_SCRIPT(lettering_font_bake_outline_8dir) { return BakeOutline(c, shd::bake_outline_8dir, 1); }

KSL_SCRIPT(lettering_font_bake_outline_8dir_2px) { return BakeOutline(c, shd::bake_outline_8dir_2px, 2); }

// Arguments: source name, new name, dx, dy, shadow colour, shadow alpha, separation change,
// smooth flag. The glyphs grow on the side the shadow falls to; the page is always 2048.
KSL_SCRIPT(lettering_font_bake_shadow)
{
    const Value dx = c.arg(2), dy = c.arg(3);
    Value colour = c.arg(4);
    if (!BakeColour(c, colour)) return {};
    const Channels rgb = ChannelsOf(c, colour);
    ksl::shader_set(c, shd::bake_shadow);
    ksl::shader_set_uniform_f(c, ksl::shader_get_uniform(c, ksl::shader_current(c), "u_vShadowDelta"), dx, dy);
    ksl::shader_set_uniform_f(c, ksl::shader_get_uniform(c, ksl::shader_current(c), "u_vShadowColor"), rgb.red,
                              rgb.green, rgb.blue, c.arg(5));
    ksl::shader_reset(c, Value());
    const Value zero = 0;
    lettering_font_bake_shader(c, c.arg(0), c.arg(1), shd::bake_shadow, 2, ksl::max(c, zero, zero - dx),
                               ksl::max(c, zero, zero - dy), ksl::max(c, zero, dx), ksl::max(c, zero, dy), c.arg(6),
                               c.arg(7), Value());
    return {};
}

KSL_GLOBAL_SCRIPT(lettering_font_baking)
{
    c.global()[v::lettering_font_bake_shader] = c.method(ksl_Script_lettering_font_bake_shader, c.self().get());
    c.global()[v::lettering_font_bake_outline_4dir] = c.method(ksl_Script_lettering_font_bake_outline_4dir, c.self().get());
    c.global()[v::lettering_font_bake_outline_8dir] = c.method(ksl_Script_lettering_font_bake_outline_8dir, c.self().get());
    c.global()[v::lettering_font_bake_outline_8dir_2px] =
        c.method(ksl_Script_lettering_font_bake_outline_8dir_2px, c.self().get());
    c.global()[v::lettering_font_bake_shadow] = c.method(ksl_Script_lettering_font_bake_shadow, c.self().get());
    return {};
}
