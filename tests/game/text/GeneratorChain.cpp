// The generator's steps run in order on stand-ins, for the tests that need a whole build.
#include "tests/game/text/GeneratorChain.h"

#include <limits>
#include <utility>

#include "game/scripts/text/lettering.h"

using ksl::Value;

// BuildModel fills plain structs for the element and the model, resets the shared generator state
// and then calls the steps with the model as self. The steps take no arguments: they find the
// model through self and everything else through globals. State and grids are shared by all
// builds, so a caller must read them before it builds again. Pages are made by
// generatorchain_new_page, which the model carries as a member.
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_gen_1_model_limits_and_bezier_curves)
KSL_VAR(__lettering_gen_2_parser)
KSL_VAR(__lettering_gen_3_devanagari)
KSL_VAR(__lettering_gen_4_build_words)
KSL_VAR(__lettering_gen_5_finalize_bidi)
KSL_VAR(__lettering_gen_6_build_lines)
KSL_VAR(__lettering_gen_7_build_pages)
KSL_VAR(__lettering_gen_8_position_glyphs)
KSL_VAR(__lettering_gen_10_set_padding_flags)
KSL_VAR(__element)
KSL_VAR(__glyph_count)
KSL_VAR(__control_count)
KSL_VAR(__word_count)
KSL_VAR(__line_count)
KSL_VAR(__line_height_min)
KSL_VAR(__line_height_max)
KSL_VAR(__model_max_width)
KSL_VAR(__model_max_height)
KSL_VAR(__overall_bidi)
KSL_VAR(__uses_halign_left)
KSL_VAR(__uses_halign_center)
KSL_VAR(__uses_halign_right)
KSL_VAR(__bezier_lengths_array)
KSL_VAR(__line_spacing_add)
KSL_VAR(__line_spacing_multiply)
KSL_VAR(__text)
KSL_VAR(__starting_font)
KSL_VAR(__starting_colour)
KSL_VAR(__starting_halign)
KSL_VAR(__starting_valign)
KSL_VAR(__ignore_command_tags)
KSL_VAR(__bidi_hint)
KSL_VAR(__wrap_max_width)
KSL_VAR(__wrap_max_height)
KSL_VAR(__wrap_no_pages)
KSL_VAR(__wrap_max_scale)
KSL_VAR(__wrap_per_char)
KSL_VAR(__padding_l)
KSL_VAR(__padding_r)
KSL_VAR(__padding_t)
KSL_VAR(__padding_b)
KSL_VAR(__bezier_array)
KSL_VAR(__line_spacing)
KSL_VAR(__has_r2l)
KSL_VAR(__has_arabic)
KSL_VAR(__has_thai)
KSL_VAR(__has_hebrew)
KSL_VAR(__has_devanagari)
KSL_VAR(__valign)
KSL_VAR(__fit_scale)
KSL_VAR(__wrapped)
KSL_VAR(__pages)
KSL_VAR(__pages_array)
KSL_VAR(__new_page)
KSL_VAR(__width)
KSL_VAR(__height)
KSL_VAR(__min_x)
KSL_VAR(__min_y)
KSL_VAR(__max_x)
KSL_VAR(__max_y)
KSL_VAR(__pad_bbox_l)
KSL_VAR(__pad_bbox_t)
KSL_VAR(__pad_bbox_r)
KSL_VAR(__pad_bbox_b)
KSL_VAR(__line_start)
KSL_VAR(__line_end)
KSL_VAR(__glyph_start)
KSL_VAR(__glyph_end)
KSL_VAR(__character_count)

KSL_STRUCT(generatorchain_element, v::__text, v::__starting_font, v::__starting_colour, v::__starting_halign,
           v::__starting_valign, v::__ignore_command_tags, v::__bidi_hint, v::__wrap_max_width, v::__wrap_max_height,
           v::__wrap_no_pages, v::__wrap_max_scale, v::__wrap_per_char, v::__padding_l, v::__padding_r, v::__padding_t,
           v::__padding_b, v::__bezier_array, v::__line_height_min, v::__line_height_max, v::__line_spacing)
KSL_STRUCT(generatorchain_model, v::__has_r2l, v::__has_arabic, v::__has_thai, v::__has_hebrew, v::__has_devanagari,
           v::__valign, v::__fit_scale, v::__wrapped, v::__pages, v::__pages_array, v::__width, v::__height, v::__min_x,
           v::__min_y, v::__max_x, v::__max_y, v::__pad_bbox_l, v::__pad_bbox_t, v::__pad_bbox_r, v::__pad_bbox_b)
KSL_STRUCT(generatorchain_page, v::__line_start, v::__line_end, v::__line_count, v::__glyph_start, v::__glyph_end,
           v::__glyph_count, v::__width, v::__height, v::__min_x, v::__min_y, v::__max_x, v::__max_y,
           v::__character_count)

KSL_SCRIPT(generatorchain_new_page)
{
    // Starts and ends stay undefined until a step sets them, while counts and sizes begin at zero.
    // The values are positional and must follow the member order of generatorchain_page.
    const Value page = generatorchain_page(c, Value(), Value(), 0, Value(), Value(), 0, 0, 0, 0, 0, 0, 0, 0);
    // Works on self, which must be the model.
    Value pages = c.self()[v::__pages_array];
    ksl::array_push(c, pages, page);
    // Kept equal to the length of the array, because readers loop up to __pages and index the
    // array with it.
    c.self()[v::__pages] += 1;
    // The caller gets the same struct that the array holds, so what it fills in later shows up in
    // the model's pages.
    return page;
}

namespace texttest {

// The font must already be registered under this name, and the library must have stored its state
// and steps in the globals. Only the answered model belongs to this build alone.
Value BuildModel(ksl::Frame& c, const std::string& text, const std::string& font)
{
    // Positional, in the member order of generatorchain_element. Both wrap limits and both line
    // height limits are -1, paddings are 0, and __ignore_command_tags is false, so a tag such as
    // [/page] in the text takes effect.
    const Value element =
        generatorchain_element(c, text, font, 0xFFFFFF, 0, 0, false, Value(), -1, -1, false, 1, false, 0, 0, 0, 0,
                               ksl::array_create(c, 6, 0), -1, -1, "100%");
    // Each model gets a new, empty page array to match its page count of 0; a shared one would
    // carry pages from build to build.
    Value model = generatorchain_model(c, false, false, false, false, false, Value(), 1, false, 0,
                                       ksl::array_create(c, 0), 0, 0, 0, 0, 0, 0, false, false, false, false);
    // Added after construction because __new_page is not among the struct's declared members.
    ksl::at(model, v::__new_page) = c.method(ksl_Script_generatorchain_new_page);
    const Value state = c.global()[v::__lettering_generator_state];
    // The state outlives a build. If the last one left __word_count at 10, this one must still
    // start from 0. A counter added to the steps needs its starting value here too.
    const std::pair<const ksl::Var*, Value> start[] = {
        {&v::__element, element},         {&v::__glyph_count, 0},         {&v::__control_count, 0},
        {&v::__word_count, 0},            {&v::__line_count, 0},          {&v::__line_height_min, 0},
        {&v::__line_height_max, 0},       {&v::__model_max_width, 0},     {&v::__model_max_height, 0},
        {&v::__overall_bidi, Value()},    {&v::__uses_halign_left, false}, {&v::__uses_halign_center, false},
        {&v::__uses_halign_right, false}, {&v::__bezier_lengths_array, Value()}};
    for (const auto& [name, value] : start) ksl::at(state, *name) = value;

    // The order matters: words hold glyph ranges, lines hold word ranges and pages hold line
    // ranges, so each of these steps needs the result of the one before.
    const ksl::Var* const steps[] = {&v::__lettering_gen_1_model_limits_and_bezier_curves,
                                     &v::__lettering_gen_2_parser,
                                     &v::__lettering_gen_3_devanagari,
                                     &v::__lettering_gen_4_build_words,
                                     &v::__lettering_gen_5_finalize_bidi,
                                     &v::__lettering_gen_6_build_lines,
                                     &v::__lettering_gen_7_build_pages,
                                     &v::__lettering_gen_8_position_glyphs,
                                     &v::__lettering_gen_10_set_padding_flags};
    // Self is the model only inside this loop. Each step is looked up in its global at the moment
    // of the call, so whatever function is stored there is the one that runs.
    for (auto self : ksl::With(c, model))
        for (const ksl::Var* step : steps) ksl::call(c, c.global()[*step]);
    return model;
}

}  // namespace texttest
