// The build step that writes a model's quads, over glyph and control rows written by hand on a
// model whose other steps do nothing: the bytes of a quad, what writes none, colours and effect
// flags, events, regions, curve placement and in-line sprites (on a sprite the test fakes).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "game/scripts/text/generator/vertex_walk.h"
#include "runner/Function/Function_Registry.h"
#include "tests/game/GameHarness.h"
#include "tests/ksl/KslTestUtil.h"
#include "tests/game/text/TextModels.h"

using ksl::Value;
using texttest::TextVertex;

// Runs lettering::QuadWalk directly and checks what it leaves on a model. A test describes glyphs
// as Row values and styling as Control values; Write copies both into the generator's grids, which
// are reached through globals, adds the pages and runs the walk with the model as the current
// instance. The checks then go from the model to a page, to that page's buffer records, and to the
// raw vertices behind a record. The two lists belong together, since each glyph row carries a
// running count of control rows. The sprite tests also depend on s_sprite, which the fake
// built-ins read when called, so it has to be set before Write.
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_glyph_grid)
KSL_VAR(__lettering_control_grid)
KSL_VAR(__glyph_count)
KSL_VAR(__glyph_start)
KSL_VAR(__bezier_lengths_array)
KSL_VAR(__new_page)

KSL_SCRIPT(vertexbufferstest_nothing) { return {}; }

namespace {

constexpr double kWhite = 4294967295.0;

// One row of the glyph grid, with defaults that make a visible 8 by 12 letter at scale 1, so a
// test names just the cells it is about. The helpers below fill it by position, so code, x, y,
// width, height and controls must keep their order.
struct Row {
    double code = 65;
    double x = 0, y = 0, width = 8, height = 12;
    // A running total, not a count for this glyph alone: a row with 2 after a row with 1 brings in
    // the second control row, and a row that repeats the total brings in nothing new.
    double controls = 0;  // control rows applied at or before this glyph
    double texture = 7000;
    double animation = -1;  // the row times 1000 when -1
    double scale = 1;
    double u0 = 0, v0 = 0, u1 = 0.5, v1 = 0.5;
    double image = 0, speed = 0;  // an in-line sprite's first frame and speed
};
Row Letter(double x, double controls = 0) { return Row{65, x, 0, 8, 12, controls}; }
Row Code(double code, double controls = 0) { return Row{code, 0, 0, 8, 12, controls}; }
// The fractions in 10.5 and 20.7 make rounding visible, and 32 by 32 is twice the size the fake
// sprite reports, so its trim offsets count double on the page.
Row Sprite(double image, double speed, double controls = 0)
{
    Row row{-1, 10.5, 20.7, 32, 32, controls};
    row.image = image;
    row.speed = speed;
    return row;
}

// One row of the control grid. For the region and cycle types an empty Value ends what an earlier
// row of the same type began.
struct Control {
    int64_t type;
    Value data;
};

// The page ranges of a build: first glyph and glyph count.
struct PageRange {
    int start, count;
};

// The sprite the sprite built-ins answer for: 16 x 16, frames on one texture.
struct FakeSprite {
    // The frame count decides how many quads a moving sprite gets: the tests expect one per frame,
    // up to 64.
    int frames = 4;
    double trim[4] = {0, 0, 1, 1};  // left and top offset, width and height fraction
} s_sprite;

void SpriteNumber(RValue* result, CInstance*, CInstance*, int, RValue*) { *result = RValue_Real(s_sprite.frames); }
void SpriteSize(RValue* result, CInstance*, CInstance*, int, RValue*) { *result = RValue_Real(16); }
void SpriteName(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_InitString(result, "spr_fake"); }
// Differs from the 7000 a letter has by default, so sprites and letters end up in separate
// buffers, and the order of the records shows which came first.
void SpriteTexture(RValue* result, CInstance*, CInstance*, int, RValue*) { *result = RValue_Real(8000); }
// Frame k's texture coordinates start at k, so each quad shows which frame it took.
void SpriteUvs(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const double frame = args[1].val;
    // Eight entries: left, top, right and bottom texture edge, then the four trim values. For
    // frame 2 the texture runs from 2 to 3 across, so a quad whose first u is 2 took frame 2.
    const double uvs[8] = {frame, 0, frame + 1, 1, s_sprite.trim[0], s_sprite.trim[1], s_sprite.trim[2],
                           s_sprite.trim[3]};
    Value array = ksltest::CallBuiltin("array_create", {8, 0});
    for (int i = 0; i < 8; ++i) ksltest::CallBuiltin("array_set", {array, i, uvs[i]});
    *result = array.Release();
}

class LetteringVertexBuffers : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        // The fake sprite is shared by the whole file, so frames or trim set by one test would
        // otherwise carry over into the next.
        s_sprite = {};
        trace = &ReplaceBuiltin("show_debug_message");
    }

    // Step 9 over the rows on a model of those pages; answers the model.
    Value Write(ksl::Frame& c, const std::vector<Row>& rows, const std::vector<Control>& controls,
                const std::vector<PageRange>& pages = {}, const Value& lengths = Value(), const Value& platform = 0)
    {
        // This comes before the model is made, so that a step run while making it finds the empty
        // script and cannot touch the grids, which are filled by hand below.
        for (const ksl::Var* step : texttest::StepGlobals()) c.global()[*step] = c.method(ksl_Script_vertexbufferstest_nothing);
        const Value model = __lettering_class_model(c, texttest::StandInElement(c, "rows", "none"), "rows");
        lettering::GeneratorGrid glyphs(c, v::__lettering_glyph_grid), control(c, v::__lettering_control_grid);
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            const int row = int(i);
            // Any negative animation value is replaced by the row times 1000, so row 3 gets 3000.
            // The sprite index is 0 throughout, as the fakes look at no argument but the frame.
            const std::pair<int, double> cells[] = {
                {GLYPH_UNICODE, r.code}, {GLYPH_X, r.x}, {GLYPH_Y, r.y}, {GLYPH_WIDTH, r.width},
                {GLYPH_HEIGHT, r.height}, {GLYPH_FONT_SCALE, r.scale}, {GLYPH_TEXTURE, r.texture},
                {GLYPH_U0, r.u0}, {GLYPH_U1, r.u1}, {GLYPH_V0, r.v0}, {GLYPH_V1, r.v1},
                {GLYPH_CONTROL_COUNT, r.controls}, {GLYPH_ANIMATION_INDEX, r.animation < 0 ? 1000.0 * row : r.animation},
                {GLYPH_SPRITE_INDEX, 0}, {GLYPH_IMAGE_INDEX, r.image}, {GLYPH_IMAGE_SPEED, r.speed}};
            for (const auto& [column, value] : cells) glyphs.Set(row, column, value);
            // With both of these undefined the tests expect the glyphs to count as standard font,
            // which they check through the model's two font flags.
            glyphs.Set(row, GLYPH_MSDF_PXRANGE, RValue_Undefined());
            glyphs.Set(row, GLYPH_BILINEAR, RValue_Undefined());
        }
        for (size_t k = 0; k < controls.size(); ++k) {
            control.Set(int(k), CONTROL_TYPE, RValue_Int64(controls[k].type));
            // The grid takes over what Release gives up, so a copy is released and the caller's
            // list stays usable; some tests pass the same list to several writes.
            Value data = controls[k].data;
            control.Set(int(k), CONTROL_DATA, data.Release());
        }
        // Without page ranges a single page covers all the rows, including the closing row of code
        // 0 that the tests put last.
        const std::vector<PageRange> ranges = pages.empty() ? std::vector<PageRange>{{0, int(rows.size())}} : pages;
        for (const PageRange& range : ranges) {
            const Value page = ksl::callMember(c, model, v::__new_page);
            // The start is counted over the whole glyph grid, not within the page: {3, 1} is a
            // page holding just the fourth row.
            ksltest::CallBuiltin("variable_struct_set", {page, "__glyph_start", range.start});
            ksltest::CallBuiltin("variable_struct_set", {page, "__glyph_count", range.count});
        }
        const Value state = c.global()[v::__lettering_generator_state];
        ksl::at(state, v::__glyph_count) = int(rows.size());
        ksl::at(state, v::__bezier_lengths_array) = lengths;
        // The walk is built inside the loop because it takes the frame while the model is the
        // current instance.
        for (auto _ : ksl::With(c, model)) lettering::QuadWalk(c, platform).Run();
        return model;
    }

    static Value Member(const Value& target, const char* name)
    {
        return ksltest::CallBuiltin("variable_struct_get", {target, name});
    }
    static Value Page(const Value& model, int page) { return Value(Member(model, "__pages_array"))[page]; }
    static Value Records(const Value& model, int page = 0) { return Member(Page(model, page), "__vertex_buffer_array"); }
    // The vertices of the page's buffer for its record.
    static std::vector<TextVertex> Vertices(const Value& model, int record = 0, int page = 0)
    {
        const Value records = Records(model, page);
        // A record is an array with the vertex buffer first and its texture second. A record that
        // was not made answers no vertices, so the test fails on a count instead of reading past
        // the array.
        if (record >= records.length()) return {};
        return texttest::BufferVertices(Value(records[record])[0].i32());
    }
    static std::vector<uint32_t> Colours(const std::vector<TextVertex>& vertices)
    {
        std::vector<uint32_t> colours;
        // The first vertex of a quad speaks for it; the other five are not looked at here.
        for (size_t i = 0; i < vertices.size(); i += 6) colours.push_back(vertices[i].colour);
        return colours;
    }

    // Collects the show_debug_message calls. They add up over all the writes of a test until it
    // clears them.
    gametest::Recorder* trace = nullptr;
};

TEST_F(LetteringVertexBuffers, AGlyphIsSixVerticesOfFiveAttributesInCornerOrder)
{
    Run(1, [&](ksl::Frame& c, int) {
        Row glyph{65, 10, 20, 8, 12, 2};
        glyph.animation = 3005;
        glyph.scale = 2;
        glyph.u0 = 0.125, glyph.u1 = 0.25, glyph.v0 = 0.375, glyph.v1 = 0.5;
        const std::vector<Control> style = {{control::colour, Value::Int64(0x80FF0000)},
                                            {control::effect_flags, 6}};
        const Value model = Write(c, {glyph, Code(0, 2)}, style);
        ASSERT_EQ(Records(model).length(), 1);
        // Six vertices of eleven four-byte values make 6 * 44 = 264 bytes, so the closing row of
        // code 0 has added nothing.
        EXPECT_EQ(texttest::BufferBytes(Value(Records(model)[0])[0].i32()).size(), 264u);
        // The quad spans 10 to 18 by 20 to 32, so its centre is (14, 26). Each corner stores the
        // way to that centre: 4 across and 6 down from the top left, -4 and -6 from the bottom
        // right. The across part follows the animation value 3005, and the down part is the last
        // value, after the scale.
        const TextVertex tl{10, 20, 3005, 4, 0, 6, 0x80FF0000, 0.125, 0.375, 2, 6};
        const TextVertex br{18, 32, 3005, -4, 0, 6, 0x80FF0000, 0.25, 0.5, 2, -6};
        const TextVertex bl{10, 32, 3005, 4, 0, 6, 0x80FF0000, 0.125, 0.5, 2, -6};
        const TextVertex tr{18, 20, 3005, -4, 0, 6, 0x80FF0000, 0.25, 0.375, 2, 6};
        // Two triangles that share the diagonal between the top left and bottom right corners.
        const std::vector<TextVertex> expected = {tl, br, bl, br, tl, tr};
        const std::vector<TextVertex> got = Vertices(model);
        ASSERT_EQ(got.size(), 6u);
        // Comparing bytes is stricter than comparing numbers: a zero with the wrong sign would
        // fail too.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(std::memcmp(&got[i], &expected[i], sizeof(TextVertex)), 0) << "vertex " << i + 1;
        EXPECT_TRUE(Member(model, "__uses_standard_font") == true);

        // A platform that orders colours the other way has red and blue swapped.
        const Value swapped = Write(c, {glyph, Code(0, 2)}, style, {}, Value(), 3);
        // 0x80FF0000 becomes 0x800000FF: the lowest and third bytes change places, while alpha and
        // green stay.
        EXPECT_EQ(Colours(Vertices(swapped)), std::vector<uint32_t>{0x800000FF});
    });
}

TEST_F(LetteringVertexBuffers, InvisibleCodesWriteNothingButTheirControlsApply)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value model = Write(c,
                                  {Letter(0), Code(32, 1), Code(9, 1), Code(160, 1), Code(8203, 1), Code(5, 1),
                                   Letter(40, 1), Code(0, 1)},
                                  {{control::colour, Value::Int64(0xFF0000FF)}});
        // Two colours mean two quads from eight rows. The colour row comes in at the space, which
        // writes no quad itself, yet the last letter shows it; the first letter has a total of 0
        // and stays white.
        EXPECT_EQ(Colours(Vertices(model)), (std::vector<uint32_t>{0xFFFFFFFF, 0xFF0000FF}));

        const Value blank = Write(c, {Code(32), Code(0)}, {});
        // No record is made until a quad needs one, so a page with nothing visible has an empty
        // list.
        EXPECT_EQ(Records(blank).length(), 0);
        EXPECT_TRUE(Member(blank, "__uses_standard_font") == true);
        EXPECT_TRUE(Member(blank, "__uses_msdf_font") == false);
    });
}

TEST_F(LetteringVertexBuffers, EachTextureOfAPageHasABufferInOrderOfFirstUse)
{
    Run(1, [&](ksl::Frame& c, int) {
        Row a = Letter(0), b = Letter(10), d = Letter(20), e = Letter(30);
        // The first page uses 7001, 7000, 7001: the third glyph goes back to the first record,
        // which gives it 12 vertices and leaves 6 in the second.
        a.texture = 7001, d.texture = 7001;
        e.texture = 7001;
        // The second page asks again for what the first had.
        const Value model = Write(c, {a, b, d, e}, {}, {{0, 3}, {3, 1}});
        const Value records = Records(model);
        ASSERT_EQ(records.length(), 2);
        EXPECT_EQ(Value(records[0])[1].real(), 7001);
        EXPECT_EQ(Value(records[1])[1].real(), 7000);
        EXPECT_EQ(Vertices(model, 0).size(), 12u);
        EXPECT_EQ(Vertices(model, 1).size(), 6u);
        // Buffers are not shared between pages: 7001 gets a new record here, with just this page's
        // quad.
        EXPECT_EQ(Records(model, 1).length(), 1);
        EXPECT_EQ(Vertices(model, 0, 1).size(), 6u);
    });
}

TEST_F(LetteringVertexBuffers, ABaseColourTakesEffectAtOnceOverACycleUntilTheNextCycleRow)
{
    Run(1, [&](ksl::Frame& c, int) {
        const std::vector<Control> rows = {{control::cycle, Value::Int64(0xFF00FF00)},
                                           {control::colour, Value::Int64(0xFF0000FF)},
                                           {control::cycle, Value::Int64(0xFFFF0000)},
                                           {control::cycle, Value()}};
        const Value model = Write(c, {Letter(0, 1), Letter(10, 2), Letter(20, 3), Letter(30, 4)}, rows);
        // The second letter goes red although no row has ended the cycle. The third takes the new
        // cycle, and the empty cycle row brings the fourth back to the red base colour, not to
        // white.
        EXPECT_EQ(Colours(Vertices(model)), (std::vector<uint32_t>{0xFF00FF00, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF}));
    });
}

TEST_F(LetteringVertexBuffers, EventsAreFiledOnTheirPageUnderTheCharacterPosition)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value first = __lettering_class_event(c, "first"), second = __lettering_class_event(c, "second");
        Row glyph = Letter(0, 2);
        // 12034 is filed under "12", the whole thousands. The glyph is the second row, so a key
        // taken from the row would be "1" and fail the test.
        glyph.animation = 12034;
        const Value model = Write(c, {Letter(0), glyph, Code(0, 2)},
                                  {{control::event, first}, {control::event, second}});
        const Value events = Member(Page(model, 0), "__events");
        // Both events fall on the same position, so they share one key and keep the order of their
        // control rows.
        EXPECT_EQ(ksl::variable_struct_names_count(c, events).i32(), 1);
        const Value list = ksl::variable_struct_get(c, events, "12");
        ASSERT_EQ(list.length(), 2);
        EXPECT_EQ(list[0].object(), first.object());
        EXPECT_EQ(list[1].object(), second.object());
        EXPECT_EQ(Member(first, "position").str(), "12");
        EXPECT_EQ(Member(second, "position").str(), "12");
    });
}

// A region's boxes as text: x1,y1,x2,y2 each.
std::string Boxes(const Value& region)
{
    const Value boxes = ksltest::CallBuiltin("variable_struct_get", {region, "__bbox_array"});
    std::string text;
    for (int b = 0; b < boxes.length(); ++b) {
        const Value box = boxes[b];
        for (const char* edge : {"__x1", "__y1", "__x2", "__y2"})
            text += ksltest::CallBuiltin("variable_struct_get", {box, edge}).str() + (edge[3] == '2' && edge[2] == 'y' ? ";" : ",");
    }
    return text;
}

TEST_F(LetteringVertexBuffers, RegionsKeepABoxALineAndARecordAPage)
{
    Run(1, [&](ksl::Frame& c, int) {
        auto at = [](double x, double y, double controls) { return Row{65, x, y, 8, 12, controls}; };
        Row lineBreak = at(20, 0, 1);
        // A break of no width at x 20 pushes the first line's right edge to 20, where the letter
        // before it ends at 18.
        lineBreak.code = 10, lineBreak.width = 0;
        // Opened before the first glyph, ended before the last: the break belongs to the first line.
        const Value lines = Write(c, {at(0, 0, 1), at(10, 0, 1), lineBreak, at(0, 20, 1), at(10, 20, 2), Code(0, 2)},
                                  {{control::region, "r"}, {control::region, Value()}});
        const Value regions = Member(Page(lines, 0), "__region_array");
        ASSERT_EQ(regions.length(), 1);
        EXPECT_EQ(Member(regions[0], "__name").str(), "r");
        // The end row comes in with the fifth glyph, which is therefore left out: the second
        // line's box ends at 8, and the last glyph of the region is number 3.
        EXPECT_EQ(Boxes(regions[0]), "0,0,20,12;0,20,8,32;");
        EXPECT_EQ(Member(regions[0], "__start_glyph").real(), 0);
        EXPECT_EQ(Member(regions[0], "__end_glyph").real(), 3);

        // Open across a page end: a record on each page, counted from the page's first glyph.
        const Value pages = Write(c, {at(0, 0, 0), at(10, 0, 1), at(0, 0, 1), at(10, 0, 2), Code(0, 2)},
                                  {{control::region, "s"}, {control::region, Value()}}, {{0, 2}, {2, 3}});
        const Value first = Member(Page(pages, 0), "__region_array"), second = Member(Page(pages, 1), "__region_array");
        ASSERT_EQ(first.length(), 1);
        ASSERT_EQ(second.length(), 1);
        EXPECT_EQ(Boxes(first[0]), "10,0,18,12;");
        // The region opens at the page's second glyph, so it both starts and ends at 1 here. On
        // the next page, its one glyph is the third of the grid but number 0 of that page.
        EXPECT_EQ(Member(first[0], "__start_glyph").real(), 1);
        EXPECT_EQ(Member(first[0], "__end_glyph").real(), 1);
        EXPECT_EQ(Member(second[0], "__name").str(), "s");
        EXPECT_EQ(Boxes(second[0]), "0,0,8,12;");
        EXPECT_EQ(Member(second[0], "__start_glyph").real(), 0);
        EXPECT_EQ(Member(second[0], "__end_glyph").real(), 0);

        // Ended before any glyph of its own.
        const Value empty = Write(c, {at(0, 0, 2), Code(0, 2)}, {{control::region, "t"}, {control::region, Value()}});
        // Both rows come in with the same glyph, so the region closes before it has a box and
        // leaves no record.
        EXPECT_EQ(Member(Page(empty, 0), "__region_array").length(), 0);
    });
}

// Cumulative lengths of a curve: entry k of 20.
Value Lengths(ksl::Frame& c, const std::function<double(int)>& entry)
{
    Value table = ksl::array_create(c, 20, 0);
    for (int k = 0; k < 20; ++k) ksltest::CallBuiltin("array_set", {table, k, entry(k)});
    return table;
}

TEST_F(LetteringVertexBuffers, OnACurveEveryCornerSitsAtTheCentresParameterAndHeight)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value straight = Lengths(c, [](int k) { return k * 100.0 / 19; });
        // Centres 4 right of x: at the end of segment 5, beyond the end, then lower down.
        auto centredAt = [](double cx, double cy) { return Row{65, cx - 4, cy - 6, 8, 12}; };
        const Value model =
            Write(c, {centredAt(6 * 100.0 / 19, 6), centredAt(150, 6), centredAt(10, 26), Code(0)}, {}, {}, straight);
        const std::vector<TextVertex> vertices = Vertices(model);
        ASSERT_EQ(vertices.size(), 18u);
        // The table has 20 entries, so a parameter is the segment plus the fraction within it,
        // over 19. A centre at 10 lies 0.9 into segment 1, and 1.9 / 19 is 0.1. The centre at 150
        // is past the total of 100 and is held at 1.
        const double expected[][2] = {{6.0 / 19, 6}, {1, 6}, {0.1, 26}};
        for (int q = 0; q < 3; ++q)
            for (int k = 0; k < 6; ++k) {
                // All six corners get the same position, since only the centre is placed on the
                // curve.
                EXPECT_FLOAT_EQ(vertices[6 * q + k].x, float(expected[q][0])) << q << " " << k;
                EXPECT_FLOAT_EQ(vertices[6 * q + k].y, float(expected[q][1])) << q << " " << k;
            }
        EXPECT_EQ(vertices[0].nx, 4) << "the offset to the centre stays in the normal";
        EXPECT_EQ(vertices[1].cy, -6);

        // A long first segment: only a new, lower line searches from the start again.
        const Value bent = Lengths(c, [](int k) { return k == 0 ? 0 : 50 + (k - 1) * 50.0 / 18; });
        const Value lower = Write(c, {centredAt(90, 6), centredAt(10, 26), Code(0)}, {}, {}, bent);
        // The first segment runs from 0 to 50, so a centre at 10 is 0.2 into it. The glyph before,
        // at 90, had moved the search far along the table, and it has to go back for this one.
        EXPECT_FLOAT_EQ(Vertices(lower)[6].x, float(0.2 / 19));

        // A first segment of no length places its quads at its start, not at no number.
        const Value flat = Lengths(c, [](int k) { return k < 2 ? 0 : k * 10.0; });
        // Entries 0 and 1 are both 0, so the fraction within the first segment would be zero
        // divided by zero.
        const Value zero = Write(c, {centredAt(0, 6), Code(0)}, {}, {}, flat);
        EXPECT_EQ(Vertices(zero)[0].x, 0);
    });
}

// The sprite built-ins answer for the fake sprite while this lives.
class FakeSprites {
public:
    FakeSprites()
    {
        // Each replacement is built in place inside its list node and stays there, so it never has
        // to be copied or moved.
        m_fakes.emplace_back(std::in_place, "sprite_get_number", SpriteNumber);
        m_fakes.emplace_back(std::in_place, "sprite_get_width", SpriteSize);
        m_fakes.emplace_back(std::in_place, "sprite_get_height", SpriteSize);
        m_fakes.emplace_back(std::in_place, "sprite_get_name", SpriteName);
        m_fakes.emplace_back(std::in_place, "sprite_get_texture", SpriteTexture);
        m_fakes.emplace_back(std::in_place, "sprite_get_uvs", SpriteUvs);
    }

private:
    std::list<std::optional<ScopedBuiltinReplace>> m_fakes;
};

class LetteringInlineSprites : public LetteringVertexBuffers {
protected:
    // Per quad: the animation word, the effect flags and the first texture coordinate (the frame).
    static std::vector<std::vector<double>> Quads(const std::vector<TextVertex>& vertices)
    {
        std::vector<std::vector<double>> quads;
        for (size_t i = 0; i < vertices.size(); i += 6)
            quads.push_back({vertices[i].ny, vertices[i].nz, vertices[i].u});
        return quads;
    }
    std::vector<std::string> Traced() const
    {
        std::vector<std::string> lines;
        for (const gametest::RecordedCall& call : trace->calls) lines.push_back(call.args.at(0));
        return lines;
    }
};

TEST_F(LetteringInlineSprites, AQuadAShownFrameWithTheWordOfSpeedCountAndFrame)
{
    Run(1, [&](ksl::Frame& c, int) {
        const FakeSprites fakes;
        const std::vector<Control> flags = {{control::effect_flags, 6}};
        // The word is the speed times 1024 in steps of 4096, plus 64 times the frame count, plus
        // the frame: speed 1 with 4 frames gives 4194304 + 256. A still sprite has a speed part of
        // 0, so its frame 1 of 4 is 257.
        const double moving = 4096.0 * 1024 + 64 * 4;
        const struct {
            const char* what;
            int frames;
            double image, speed;
            std::vector<std::vector<double>> quads;
            std::vector<std::string> traced;
        } rows[] = {
            {"still", 4, 1, 0, {{64 * 4 + 1, 6, 1}}, {}},
            {"moving", 4, 0, 1, {{moving, 7, 0}, {moving + 1, 7, 1}, {moving + 2, 7, 2}, {moving + 3, 7, 3}}, {}},
            {"too fast", 4, 0, 4.5, {}, {"Lettering: Image speed cannot be more than 4.0 (4.50)"}},
            {"backwards", 4, 2, -1, {{64 * 4 + 2, 6, 2}}, {"Lettering: Image speed cannot be less than 0.0 (-1)"}},
        };
        // A still sprite writes one quad for its own frame and keeps flags 6. A moving one writes
        // a quad per frame with the lowest flag bit added, giving 7. A speed below 0 is traced and
        // the sprite then stands still.
        for (const auto& row : rows) {
            trace->calls.clear();
            s_sprite.frames = row.frames;
            const Value model = Write(c, {Sprite(row.image, row.speed, 1), Letter(50, 1), Code(0, 1)}, flags);
            // The sprite's frames share a texture, the letter after it has another.
            const std::vector<std::vector<double>> quads = Quads(Vertices(model, 0));
            // The letter must come out with flags 6 and a word of 0, so nothing of the sprite
            // before it may carry over.
            EXPECT_EQ(Quads(Vertices(model, 1)), (std::vector<std::vector<double>>{{0, 6, 0}}))
                << row.what << ": the letter after it";
            if (!row.quads.empty()) {
                EXPECT_EQ(quads, row.quads) << row.what;
            }
            EXPECT_EQ(Traced(), row.traced) << row.what;
            if (row.speed > 4) {
                ASSERT_EQ(quads.size(), 4u);
                EXPECT_EQ(quads[0][0], 4096.0 * 4095 + 256) << "speed 4, its field capped below the count's";
            }
        }
    });
}

TEST_F(LetteringInlineSprites, FrameCountsStayWithinSixtyFourAndEveryWordFitsAFloat)
{
    Run(1, [&](ksl::Frame& c, int) {
        const FakeSprites fakes;
        s_sprite.frames = 64;
        const std::vector<std::vector<double>> fast = Quads(Vertices(Write(c, {Sprite(0, 4), Code(0)}, {})));
        ASSERT_EQ(fast.size(), 64u);
        EXPECT_TRUE(Traced().empty());
        for (int k = 0; k < 64; ++k) {
            // The largest word is 16773120 + 63, below 16777216, up to which a float holds every
            // whole number. Adding a full 64 * 64 for the count would reach that limit, and odd
            // frames beyond it would be lost.
            EXPECT_EQ(fast[k][0], 4096.0 * 4095 + k) << "frame " << k << " decodes";
            EXPECT_EQ(fast[k][2], k);
        }

        s_sprite.frames = 65;
        const std::vector<std::vector<double>> many = Quads(Vertices(Write(c, {Sprite(0, 1), Code(0)}, {})));
        // The 65th frame is dropped and traced once, and the sprite is still drawn with the first
        // 64.
        EXPECT_EQ(many.size(), 64u);
        EXPECT_EQ(Traced(), std::vector<std::string>{"Lettering: In-line sprites cannot have more than 64 frames "
                                                     "(spr_fake)"});
    });
}

TEST_F(LetteringInlineSprites, FramesCoverTheGlyphFromItsTrimAndKeepTheLastScale)
{
    Run(1, [&](ksl::Frame& c, int) {
        const FakeSprites fakes;
        s_sprite.frames = 1;
        // Both sprite rows have a scale of 1 themselves, so the 3 found in the second sprite's
        // quad can only come from this letter.
        Row scaled = Letter(60);
        scaled.scale = 3;
        const std::vector<TextVertex> whole = Vertices(Write(c, {Sprite(0, 0), scaled, Sprite(0, 0), Code(0)}, {}));
        ASSERT_EQ(whole.size(), 12u) << "both sprites, the letter in a buffer of its own";
        // Rounded down to whole units, the glyph's own size.
        const std::vector<float> corners = {whole[0].x, whole[0].y, whole[1].x, whole[1].y};
        EXPECT_EQ(corners, (std::vector<float>{10, 20, 42, 52}));
        EXPECT_EQ(whole[0].nx, 16);
        EXPECT_EQ(whole[0].scale, 1) << "no glyph before it";
        EXPECT_EQ(whole[6].scale, 3) << "the letter's";

        // Offsets of 2 and 4 sprite pixels, half and a quarter of it stored, at twice the size.
        s_sprite.trim[0] = 2, s_sprite.trim[1] = 4, s_sprite.trim[2] = 0.5, s_sprite.trim[3] = 0.25;
        const std::vector<TextVertex> trimmed = Vertices(Write(c, {Sprite(0, 0), Code(0)}, {}));
        ASSERT_EQ(trimmed.size(), 6u);
        // The offsets 2 and 4 double to 4 and 8, which moves the corner from (10, 20) to (14, 28).
        // Half of 32 is 16 and a quarter is 8, so the quad ends at (30, 36).
        const std::vector<float> inner = {trimmed[0].x, trimmed[0].y, trimmed[1].x, trimmed[1].y};
        EXPECT_EQ(inner, (std::vector<float>{14, 28, 30, 36}));
        // Half of the trimmed height of 8, so the centre is that of the trimmed quad and not of
        // the whole glyph, which would give 8.
        EXPECT_EQ(trimmed[0].cy, 4);
    });
}

}  // namespace
