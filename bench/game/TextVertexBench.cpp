// The build step that writes a model's quads, over a page of 2000 laid-out glyphs, against the
// vertex buffers' fast writers filling the same 12 000 vertices in the same run ("vs_writers",
// its CPU time over theirs; goal: 3 or less). The page's buffers are flushed between iterations,
// outside the timing. Also the whole build of a model (the ten steps) for a 200-character
// paragraph.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "bench/game/GameBench.h"
#include "game/scripts/text/fonts/font_record.h"
#include "game/scripts/text/generator/vertex_walk.h"
#include "runner/Graphics/VertexBuffer.h"

using ksl::Value;

// Scripts run inside a loaded game do the work, and the C++ benchmarks time them from outside. The
// setup script fills a font and leaves a finished model, without quads, in a static that the part
// script then reads, so setup has to run before any part. Each benchmark loads its own game, takes
// the seconds that `Part` returns as its iteration time, and empties the statics before that game
// goes away.
KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)
KSL_VAR(__lettering_gen_9_write_vbuffs)
KSL_VAR(__pages_array)
KSL_VAR(__flush)
KSL_VAR(__uses_standard_font)
KSL_VAR(__vertex_buffer_array)

namespace {

constexpr int kGlyphs = 2000;

// Both hold values of the loaded game, so a benchmark clears them while its `LoadedGame` is still
// in scope.
Value s_model, s_step;

// With spaces, each seventh character is a blank that replaces its letter: index 5 gives 'f', 6 a
// space and 7 'h'. Without them the count of letters equals the count of characters, which gives
// the page its 2000 glyphs.
std::string Letters(int count, bool spaces)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += char(spaces && i % 7 == 6 ? ' ' : 'a' + i % 26);
    return text;
}

}  // namespace

KSL_SCRIPT(textvertexbench_nothing) { return {}; }

// The element's members the steps read, at an element's start values.
KSL_SCRIPT(textvertexbench_element)
{
    const Value element = lettering_empty_struct(c);
    // The starting font has to be the name that setup gives its font, and the wrap width comes
    // from the caller: -1 for the page, 300 for the paragraph.
    const std::pair<const char*, Value> members[] = {
        {"__text", c.arg(0)}, {"__freeze", false}, {"__starting_font", "bench"}, {"__starting_colour", 16777215},
        {"__starting_halign", 0}, {"__starting_valign", 0}, {"__wrap_max_width", c.arg(1)},
        {"__wrap_max_height", -1}, {"__wrap_per_char", false}, {"__wrap_no_pages", false}, {"__wrap_max_scale", 1},
        {"__line_height_min", -1}, {"__line_height_max", -1}, {"__line_spacing", "100%"}, {"__padding_l", 0},
        {"__padding_t", 0}, {"__padding_r", 0}, {"__padding_b", 0}, {"__bezier_array", ksl::array_create(c, 6, 0)},
        {"__bidi_hint", Value()}, {"__ignore_command_tags", false}};
    for (const auto& [name, value] : members) ksl::variable_struct_set(c, element, name, value);
    return element;
}

// The font and a model of 2000 glyphs built without its quads.
KSL_SCRIPT(textvertexbench_setup)
{
    const Value font = __lettering_class_font(c, "bench", 95, false);
    const Value grid = ksl::at(font, v::__glyph_data_grid);
    const Value map = ksl::at(font, v::__glyphs_map);
    for (int i = 0; i < 95; ++i) {
        // Column i stands for character 32 + i, so 'a' (97) is column 65, and the map leads from
        // the code to that column. Only the space, column 0, is marked as whitespace.
        const Value cells[glyph::kPropertyCount] = {
            ksl::chr(c, 32 + i), 32 + i, Value::Int64(i == 0 ? BIDI_WHITESPACE : BIDI_L2R), 0, 0, 8, 12, 16, 9, 0, 1, 0,
            0, 1, 0, 1, Value(), Value()};
        for (int p = 0; p < glyph::kPropertyCount; ++p) ksl::ds_grid_set(c, grid, i, p, cells[p]);
        ksl::ds_map_set(c, map, 32 + i, i);
    }
    s_step = c.global()[v::__lettering_gen_9_write_vbuffs];
    // The empty script stands in for the quad step just while the page model is built. The real
    // step must be back before a paragraph is built, or that build would leave out its quads.
    c.global()[v::__lettering_gen_9_write_vbuffs] = c.method(ksl_Script_textvertexbench_nothing);
    s_model = __lettering_class_model(c, textvertexbench_element(c, Letters(kGlyphs, false), -1), "bench page");
    c.global()[v::__lettering_gen_9_write_vbuffs] = s_step;
    return {};
}

// Which: 0 flushes the page's buffers; 1 writes them; 2 builds and flushes a paragraph; 3 answers
// the page's buffer.
KSL_SCRIPT(textvertexbench_part)
{
    const int which = c.arg(0).i32();
    if (which == 0) {
        ksl::callMember(c, Value(ksl::at(s_model, v::__pages_array))[0], v::__flush);
        // Reset together with the flush, so that each timed write starts from the same flag.
        ksl::at(s_model, v::__uses_standard_font) = false;
    } else if (which == 1) {
        // The walk runs with the model as self, directly and not through the step's global.
        for (auto self : ksl::With(c, s_model)) lettering::QuadWalk(c, 0).Run();
    } else if (which == 3) {
        return Value(Value(ksl::at(Value(ksl::at(s_model, v::__pages_array))[0], v::__vertex_buffer_array))[0])[0];
    } else {
        // The time of this part includes making the text and the element, and the flush at the
        // end.
        const Value element = textvertexbench_element(c, Letters(200, true), 300);
        ksl::callMember(c, __lettering_class_model(c, element, "bench paragraph"), v::__flush);
    }
    return {};
}

namespace {

double Part(int which, Value* result = nullptr)
{
    Value arg = which, answer;
    // The argument is prepared before the clock starts and the answer copied after it stops, so
    // only the script call is timed.
    RValue* args[] = {&arg.v};
    const double start = ThreadSeconds();
    ksl_Script_textvertexbench_part(nullptr, nullptr, &answer.v, 1, args);
    const double spent = ThreadSeconds() - start;
    if (result) *result = answer;
    return spent;
}

// The same vertices through the fast writers into one buffer.
double Writers(int buffer, int format)
{
    const double start = ThreadSeconds();
    Vertex_Begin(buffer, format);
    for (int q = 0; q < kGlyphs; ++q) {
        // Quad 2 starts at x = 18; its six vertices take x 18 or 26 from the low bit of k, and y 0
        // or 12 from the next bit.
        const float x = float(9 * q);
        for (int k = 0; k < 6; ++k) {
            Vertex_Position3D(buffer, x + (k & 1) * 8, float(k & 2) * 6, float(q * 1000));
            Vertex_Normal(buffer, 4, 0, 0);
            Vertex_Argb(buffer, 0xFFFFFFFFu);
            Vertex_Texcoord(buffer, float(k & 1), float(k & 2));
            Vertex_Float2(buffer, 1, 6);
        }
    }
    Vertex_End(buffer);
    return ThreadSeconds() - start;
}

void BM_TextVertexBuffers(benchmark::State& state)
{
    gamebench::LoadedGame game({"game", KSL_LIBRARY_TEXT});
    Value none;
    ksl_Script_textvertexbench_setup(nullptr, nullptr, &none.v, 0, nullptr);
    double stepSeconds = 0;
    for (auto _ : state) {
        // The flush comes before the write, so the last iteration leaves its vertices in the
        // buffer for the count below.
        Part(0);
        const double spent = Part(1);
        stepSeconds += spent;
        state.SetIterationTime(spent);
    }
    Value written;
    Part(3, &written);
    state.counters["step_vertices"] = double(VertexBuffer_Get(written.i32())->VertexCount());
    const int buffer = VertexBuffer_Create(kVertexBuffer_DefaultCapacity);
    const int format = Value::Copy(*g_GlobalObject->FindMemberByName("__lettering_vertex_format")).i32();
    double writerSeconds = 0;
    for (int64_t i = 0; i < state.iterations(); ++i) writerSeconds += Writers(buffer, format);
    state.counters["vertices"] = double(VertexBuffer_Get(buffer)->VertexCount());
    VertexBuffer_Delete(buffer);
    s_model = Value();
    s_step = Value();
    state.counters["writers_us"] = writerSeconds * 1e6 / double(state.iterations());
    // Both sums cover the same number of iterations, so they divide directly.
    state.counters["vs_writers"] = stepSeconds / writerSeconds;
}
BENCHMARK(BM_TextVertexBuffers)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_TextModelBuild(benchmark::State& state)
{
    gamebench::LoadedGame game({"game", KSL_LIBRARY_TEXT});
    Value none;
    // The paragraph needs the font made here; the page model is built too but stays out of the
    // timing.
    ksl_Script_textvertexbench_setup(nullptr, nullptr, &none.v, 0, nullptr);
    for (auto _ : state) state.SetIterationTime(Part(2));
    s_model = Value();
    s_step = Value();
}
BENCHMARK(BM_TextModelBuild)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
