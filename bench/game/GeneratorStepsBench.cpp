// The generator steps around the layout (limits, the Devanagari pass, words, pages, padding
// flags) over the rows of a 2000-character paragraph parsed once, against the markup parser's
// parse of the same text in the same run ("vs_parse", their CPU time over the parse's; goal:
// 0.5 or less). Lines are made between the timed steps, outside the timing, and the glyph rows
// the steps change are put back between iterations.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/game/GameBench.h"
#include "game/scripts/text/fonts/font_record.h"

using ksl::Value;

// Times a chain of text generator scripts on hand-built data. A setup script makes a font, a text
// element and a model, parses the text once and copies the resulting glyph rows aside. The
// benchmark then calls one dispatcher script with a part number: restore, first timed steps,
// untimed lines, last timed steps. After the loop it calls the same script as many times again for
// the parse alone. The scripts share the generator's global state and glyph grid as well as three
// file-level values, so setup must run first and the parts must keep their order.
KSL_DECLARE_SCRIPT(__lettering_gen_1_model_limits_and_bezier_curves)
KSL_DECLARE_SCRIPT(__lettering_gen_2_parser)
KSL_DECLARE_SCRIPT(__lettering_gen_3_devanagari)
KSL_DECLARE_SCRIPT(__lettering_gen_4_build_words)
KSL_DECLARE_SCRIPT(__lettering_gen_5_finalize_bidi)
KSL_DECLARE_SCRIPT(__lettering_gen_6_build_lines)
KSL_DECLARE_SCRIPT(__lettering_gen_7_build_pages)
KSL_DECLARE_SCRIPT(__lettering_gen_10_set_padding_flags)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_glyph_grid)
KSL_VAR(__element)
KSL_VAR(__glyph_count)
KSL_VAR(__control_count)
KSL_VAR(__word_count)
KSL_VAR(__line_count)
KSL_VAR(__overall_bidi)
KSL_VAR(__uses_halign_left)
KSL_VAR(__uses_halign_center)
KSL_VAR(__uses_halign_right)
KSL_VAR(__text)
KSL_VAR(__starting_font)
KSL_VAR(__starting_colour)
KSL_VAR(__starting_halign)
KSL_VAR(__starting_valign)
KSL_VAR(__ignore_command_tags)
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
KSL_VAR(__line_height_min)
KSL_VAR(__line_height_max)
KSL_VAR(__line_spacing)
KSL_VAR(__has_r2l)
KSL_VAR(__has_arabic)
KSL_VAR(__has_thai)
KSL_VAR(__has_hebrew)
KSL_VAR(__has_devanagari)
KSL_VAR(__valign)
KSL_VAR(__fit_scale)
KSL_VAR(__wrapped)
KSL_VAR(__width)
KSL_VAR(__pages)
KSL_VAR(__pages_array)
KSL_VAR(__new_page)
KSL_VAR(__pad_bbox_l)
KSL_VAR(__pad_bbox_t)
KSL_VAR(__pad_bbox_r)
KSL_VAR(__pad_bbox_b)
KSL_VAR(__line_start)
KSL_VAR(__line_end)
KSL_VAR(__glyph_start)
KSL_VAR(__glyph_end)
KSL_VAR(__min_y)
KSL_VAR(__max_y)
KSL_VAR(__character_count)

// Wrapped at 300 into pages 200 high.
KSL_STRUCT(generatorbench_element, v::__text, v::__starting_font, v::__starting_colour, v::__starting_halign,
           v::__starting_valign, v::__ignore_command_tags, v::__wrap_max_width, v::__wrap_max_height,
           v::__wrap_no_pages, v::__wrap_max_scale, v::__wrap_per_char, v::__padding_l, v::__padding_r,
           v::__padding_t, v::__padding_b, v::__bezier_array, v::__line_height_min, v::__line_height_max,
           v::__line_spacing)
KSL_STRUCT(generatorbench_model, v::__has_r2l, v::__has_arabic, v::__has_thai, v::__has_hebrew, v::__has_devanagari,
           v::__valign, v::__fit_scale, v::__wrapped, v::__width, v::__pages, v::__pages_array, v::__pad_bbox_l,
           v::__pad_bbox_t, v::__pad_bbox_r, v::__pad_bbox_b)
KSL_STRUCT(generatorbench_page, v::__line_start, v::__line_end, v::__line_count, v::__glyph_start, v::__glyph_end,
           v::__width, v::__height, v::__min_y, v::__max_y, v::__character_count)

namespace {

// The parsed text fills one row more than this, so the glyph count is 2001 and the rows run from 0
// to 2000.
constexpr int kCharacters = 2000;

// These live at namespace scope and would outlast the loaded game, so the benchmark empties them
// itself before the game goes.
Value s_model, s_element, s_backup;

std::string Paragraph()
{
    std::string text;
    // Each seventh character is a space: "abcdef", a space where g would be, then "hijklm". The
    // 2000 characters give 285 spaces and 286 words, the last one five letters long.
    for (int i = 0; i < kCharacters; ++i) text += char(i % 7 == 6 ? ' ' : 'a' + i % 26);
    return text;
}

}  // namespace

// Installed on the model as its __new_page method. It reads and writes the page array and count
// through self, so self has to be the model.
KSL_SCRIPT(generatorbench_new_page)
{
    const Value page = generatorbench_page(c, Value(), Value(), 0, Value(), Value(), 0, 0, 0, 0, 0);
    Value pages = c.self()[v::__pages_array];
    ksl::array_push(c, pages, page);
    // The count moves together with the array; part 0 resets both for the same reason.
    c.self()[v::__pages] += 1;
    return page;
}

// A font, the element and the model, and the parsed rows kept in a backup grid.
KSL_SCRIPT(generatorbench_setup)
{
    // The name must match the starting font given to the element below. The 95 rows cover the
    // character codes 32 to 126.
    const Value font = __lettering_class_font(c, "bench", 95, false);
    const Value grid = ksl::at(font, v::__glyph_data_grid);
    const Value map = ksl::at(font, v::__glyphs_map);
    for (int i = 0; i < 95; ++i) {
        // One glyph row, its cells in the column order of the font's data grid. Row 0 is the space
        // and the only whitespace; "a", code 97, lands in row 65.
        const Value cells[glyph::kPropertyCount] = {ksl::chr(c, 32 + i), 32 + i, Value::Int64(i == 0 ? BIDI_WHITESPACE : BIDI_L2R),
                                                    0, 0, 8, 12, 16, 9, 0, 1, 0, 0, 1, 0, 1, Value(), Value()};
        for (int p = 0; p < glyph::kPropertyCount; ++p) ksl::ds_grid_set(c, grid, i, p, cells[p]);
        // Maps the character code to its row in the grid, so 97 gives 65.
        ksl::ds_map_set(c, map, 32 + i, i);
    }
    // The arguments are positional and follow the member order in KSL_STRUCT: 300 and 200 are the
    // wrap width and height, and the false after them leaves paging on.
    s_element = generatorbench_element(c, Paragraph(), "bench", 0xFFFFFF, 0, 0, false, 300, 200, false, 1, false, 0, 0,
                                       0, 0, ksl::array_create(c, 6, 0), -1, -1, "100%");
    s_model = generatorbench_model(c, false, false, false, false, false, Value(), 1, false, 0, 0,
                                   ksl::array_create(c, 0), false, false, false, false);
    // Not a member of the struct declaration, so it is added once the model exists.
    ksl::at(s_model, v::__new_page) = c.method(ksl_Script_generatorbench_new_page);
    const Value state = c.global()[v::__lettering_generator_state];
    ksl::at(state, v::__element) = s_element;
    // The generator state is global, so the counts are set to zero before the parse.
    ksl::at(state, v::__glyph_count) = 0;
    ksl::at(state, v::__control_count) = 0;
    ksl::at(state, v::__overall_bidi) = 3;
    // Makes the model self for the steps, which are called here without any other reference to it.
    for (auto self : ksl::With(c, s_model)) {
        __lettering_gen_1_model_limits_and_bezier_curves(c);
        __lettering_gen_2_parser(c);
    }
    // Taken right after the parse, before a timed step can change the rows. The region's bounds
    // are inclusive: rows 0 to 2000 are copied, and the grid has one row to spare.
    s_backup = ksl::ds_grid_create(c, kCharacters + 2, GLYPH_COLUMNS);
    ksl::ds_grid_set_grid_region(c, s_backup, c.global()[v::__lettering_glyph_grid], 0, 0, kCharacters,
                                 GLYPH_COLUMNS - 1, 0, 0);
    return ksl::at(state, v::__glyph_count);
}

// Which: 0 puts the rows back and starts the model's pages over; 1 runs steps 1, 3 and 4; 2 the
// lines between; 3 steps 7 and 10; 4 one parse.
KSL_SCRIPT(generatorbench_part)
{
    const Value state = c.global()[v::__lettering_generator_state];
    const int which = c.arg(0).i32();
    for (auto self : ksl::With(c, s_model)) {
        switch (which) {
        case 0:
            // The same copy as in setup with source and destination exchanged.
            ksl::ds_grid_set_grid_region(c, c.global()[v::__lettering_glyph_grid], s_backup, 0, 0, kCharacters,
                                         GLYPH_COLUMNS - 1, 0, 0);
            // Without this, new pages would be appended to those of the previous iteration, and
            // both the work and the reported page count would grow with each pass.
            ksl::at(s_model, v::__pages) = 0;
            ksl::at(s_model, v::__pages_array) = ksl::array_create(c, 0);
            // The 2000 characters and the row that ends them, as the parse left it.
            ksl::at(state, v::__glyph_count) = kCharacters + 1;
            for (const ksl::Var* flag : {&v::__uses_halign_left, &v::__uses_halign_center, &v::__uses_halign_right})
                ksl::at(state, *flag) = false;
            break;
        case 1:
            // Step 2 is left out because part 0 has already put its rows back.
            __lettering_gen_1_model_limits_and_bezier_curves(c);
            __lettering_gen_3_devanagari(c);
            __lettering_gen_4_build_words(c);
            break;
        case 2:
            // The page step needs lines to work on, so these must run between parts 1 and 3, but
            // their cost belongs to another benchmark.
            __lettering_gen_5_finalize_bidi(c);
            __lettering_gen_6_build_lines(c);
            break;
        case 3:
            __lettering_gen_7_build_pages(c);
            __lettering_gen_10_set_padding_flags(c);
            break;
        // Any other number also ends up here. The counts are cleared as in setup, so each parse
        // starts from the same point.
        default:
            ksl::at(state, v::__glyph_count) = 0;
            ksl::at(state, v::__control_count) = 0;
            __lettering_gen_2_parser(c);
        }
    }
    return ksl::at(s_model, v::__pages);
}

namespace {

// Runs one part and answers its CPU seconds; the script's own return value, the page count, goes
// to result. The argument is prepared before the clock starts.
double Part(int which, Value& result)
{
    Value arg = which;
    RValue* args[] = {&arg.v};
    const double start = ThreadSeconds();
    ksl_Script_generatorbench_part(nullptr, nullptr, &result.v, 1, args);
    return ThreadSeconds() - start;
}

void BM_GeneratorSteps(benchmark::State& state)
{
    gamebench::LoadedGame game({"game", KSL_LIBRARY_TEXT});
    Value glyphs, pages;
    ksl_Script_generatorbench_setup(nullptr, nullptr, &glyphs.v, 0, nullptr);
    double stepSeconds = 0;
    // Only parts 1 and 3 add to the time. If they take 90 and 30 us, the iteration counts as 120
    // us, whatever the restore and the lines cost.
    for (auto _ : state) {
        Part(0, pages);
        double spent = Part(1, pages);
        Part(2, pages);
        spent += Part(3, pages);
        stepSeconds += spent;
        state.SetIterationTime(spent);
    }
    double parseSeconds = 0;
    Value parsed;
    // As many parses as iterations, so the two sums can be divided directly. They come after the
    // loop because a parse writes over the state the steps use.
    for (int64_t i = 0; i < state.iterations(); ++i) parseSeconds += Part(4, parsed);
    // Released while the game is still loaded, as its destructor runs at the end of this function.
    s_model = Value();
    s_element = Value();
    s_backup = Value();
    state.counters["glyphs"] = glyphs.real();
    state.counters["pages"] = pages.real();
    state.counters["parse_us"] = parseSeconds * 1e6 / double(state.iterations());
    // Total over total: 0.2 s of steps against 0.5 s of parsing gives 0.4, within the goal.
    state.counters["vs_parse"] = stepSeconds / parseSeconds;
}
// Manual time makes the library use the values from SetIterationTime in place of its own clock,
// which would include the untimed parts.
BENCHMARK(BM_GeneratorSteps)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
