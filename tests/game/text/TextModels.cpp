// Stand-ins and read-backs for the tests of text models and pages.
#include "tests/game/text/TextModels.h"

#include <cstring>
#include <utility>

#include "game/scripts/text/lettering.h"
#include "runner/Graphics/VertexBuffer.h"

using ksl::Value;

// Supplies a struct that can stand in for a text element, the list of the model's build steps, and
// readers for the vertex buffers. The element is made by the library's empty constructor and then
// filled member by member. The readers build on each other: raw bytes are copied out of the buffer
// first and then laid over the vertex struct.
KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)
KSL_VAR(__lettering_default_font)
KSL_VAR(__lettering_gen_1_model_limits_and_bezier_curves)
KSL_VAR(__lettering_gen_2_parser)
KSL_VAR(__lettering_gen_3_devanagari)
KSL_VAR(__lettering_gen_4_build_words)
KSL_VAR(__lettering_gen_5_finalize_bidi)
KSL_VAR(__lettering_gen_6_build_lines)
KSL_VAR(__lettering_gen_7_build_pages)
KSL_VAR(__lettering_gen_8_position_glyphs)
KSL_VAR(__lettering_gen_9_write_vbuffs)
KSL_VAR(__lettering_gen_10_set_padding_flags)

namespace texttest {

// Needs a script frame for the constructor and the built-ins. The model and its cache name start
// undefined and the dirty flags start true, so the element looks as if nothing has been built for
// it.
Value StandInElement(ksl::Frame& c, const std::string& text, const std::string& font)
{
    const Value element = lettering_empty_struct(c);
    // Made afresh on each call, so every element gets its own array in __bezier_array.
    const std::pair<const char*, Value> members[] = {
        {"__text", text}, {"__unique_id", ""}, {"__cache_name", text + ":"}, {"__flushed", false},
        {"__model_cache_name_dirty", true}, {"__model_cache_name", Value()}, {"__model", Value()},
        {"__last_drawn", 0}, {"__freeze", false}, {"__page", 0}, {"__starting_font", font},
        {"__starting_colour", 16777215}, {"__starting_halign", 0}, {"__starting_valign", 0},
        {"__blend_colour", 16777215}, {"__blend_alpha", 1}, {"__gradient_colour", 0}, {"__gradient_alpha", 0},
        {"__flash_colour", 16777215}, {"__flash_alpha", 0}, {"__origin_x", 0}, {"__origin_y", 0},
        {"__xscale", 1}, {"__yscale", 1}, {"__angle", 0}, {"__z", 0}, {"__matrix_dirty", true},
        {"__matrix_inverse", Value()}, {"__wrap_max_width", -1}, {"__wrap_max_height", -1},
        {"__wrap_per_char", false}, {"__wrap_no_pages", false}, {"__wrap_max_scale", 1},
        {"__scale_to_box_max_width", 0}, {"__scale_to_box_max_height", 0}, {"__scale_to_box_scale", Value()},
        {"__line_height_min", -1}, {"__line_height_max", -1}, {"__line_spacing", "100%"}, {"__padding_l", 0},
        {"__padding_t", 0}, {"__padding_r", 0}, {"__padding_b", 0}, {"__bezier_array", ksl::array_create(c, 6, 0)},
        {"__bezier_using", false}, {"__bidi_hint", Value()}, {"__ignore_command_tags", false},
        {"__template", Value()}, {"__animation_speed", 1}, {"__msdf_feather_thickness", 1},
    };
    for (const auto& [name, value] : members) ksl::variable_struct_set(c, element, name, value);
    return element;
}

const std::array<const ksl::Var*, 10>& StepGlobals()
{
    // Step n is at position n - 1, so the parser, step 2, is at 1. Being static, the array
    // outlives the call and the returned reference stays valid.
    static const std::array<const ksl::Var*, 10> steps = {
        &v::__lettering_gen_1_model_limits_and_bezier_curves, &v::__lettering_gen_2_parser,
        &v::__lettering_gen_3_devanagari,  &v::__lettering_gen_4_build_words,
        &v::__lettering_gen_5_finalize_bidi, &v::__lettering_gen_6_build_lines,
        &v::__lettering_gen_7_build_pages, &v::__lettering_gen_8_position_glyphs,
        &v::__lettering_gen_9_write_vbuffs, &v::__lettering_gen_10_set_padding_flags};
    return steps;
}

// Copies up to the write position, not the whole allocation. A buffer that is not found or has no
// data gives an empty vector.
std::vector<uint8_t> BufferBytes(int buffer)
{
    const VertexBuffer* vb = VertexBuffer_Get(buffer);
    if (!vb || !vb->data) return {};
    return std::vector<uint8_t>(vb->data, vb->data + vb->WritePos());
}

std::vector<TextVertex> BufferVertices(int buffer)
{
    // Eleven fields of four bytes each. Padding or an extra field would shift each vertex after
    // the first.
    static_assert(sizeof(TextVertex) == 44);
    const std::vector<uint8_t> bytes = BufferBytes(buffer);
    // The division drops an incomplete last vertex: 100 bytes give 2 vertices, and 88 bytes are
    // copied.
    std::vector<TextVertex> vertices(bytes.size() / sizeof(TextVertex));
    if (!vertices.empty()) std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(TextVertex));
    return vertices;
}

}  // namespace texttest
