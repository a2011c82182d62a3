// Fonts baked through shaders: the checks on the names, the page layout and the new glyph data on
// the null device, what each baker hands on, and the baked pages on the headless Mesa device
// through the game's own bake shaders.
#include <json-c/json.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/scripts/text/fonts/font_record.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/VertexBuffer.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Sprite/Sprite.h"
#include "tests/Graphics/PngFixture.h"
#include "tests/Graphics/VertexCapture.h"
#include "tests/TestSupport/GoldenImage.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/GameHarness.h"
#include "tests/game/text/FontAssets.h"
#include "tests/game/text/LetteringError.h"
#include "tests/game/text/ShaderUniform.h"
#include "tests/game/text/SyntheticFont.h"

using ksl::Value;


namespace {
// What the baking object's Create does in the next run.
std::function<void(ksl::Frame& c)> s_create;
}  // namespace

// Bakes fonts through the game's scripts and checks the outcome at two levels. On the null device
// the tests capture the vertices of the copy pass, compare the new glyph data with the source's
// and count surfaces, sprites and vertex buffers before and after. On the headless device this
// event runs the bake held in s_create, the page is saved as a picture, and its texels are checked
// after the cells have been put in character order. Both levels work out expected positions from
// the same rule: a cell is the glyph plus its paddings plus a border.
KSL_OBJECT_EVENT(fontbaketest_obj, Create, 0)
{
    // The function is empty outside a Baked call, and calling an empty std::function throws.
    if (s_create) s_create(c);
}

namespace {

using gametest::GameHarness;

constexpr double kOrange = 4235519;  // c_orange, 0xBBGGRR
// Texels hold alpha in the highest byte and red in the lowest, so an opaque texel is 0xFF000000
// plus the colour number: c_orange is 0x40A0FF and becomes 0xFF40A0FF.
constexpr uint32_t kOrangeTexel = 0xFF40A0FFu, kRedTexel = 0xFF0000FFu, kWhiteTexel = 0xFFFFFFFFu;

// A file that cannot be opened gives an empty text, not an error.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Shader slots 0 to 5 as the game's project fills them (the bake shaders' sources, the text
// shaders' slots left empty), reflected once for the whole program.
const std::vector<datawriter::ShaderDesc>& BakeShaders()
{
    static const std::vector<datawriter::ShaderDesc> shaders = [] {
        std::vector<datawriter::ShaderDesc> out(6);
        json_object* project = json_object_from_file((shipped::BuildDir() + "/game/prismvale.json").c_str());
        json_object* list = nullptr;
        // The failure is recorded but does not stop the function: the loop goes on without a list
        // and marks every slot absent.
        if (!project || !json_object_object_get_ex(project, "shaders", &list)) ADD_FAILURE() << "no game project";
        for (size_t i = 0; i < out.size(); ++i) {
            json_object* entry = list ? json_object_array_get_idx(list, i) : nullptr;
            json_object *name = nullptr, *vertex = nullptr, *pixel = nullptr;
            if (!entry || !json_object_object_get_ex(entry, "name", &name) ||
                !json_object_object_get_ex(entry, "vertex", &vertex) || !json_object_object_get_ex(entry, "pixel", &pixel)) {
                // The slot is kept and marked empty rather than dropped, so the shaders after it
                // keep their numbers.
                out[i].present = false;
                continue;
            }
            // "vertex" and "pixel" hold paths, and the sources are read from there.
            out[i] = GameHarness::GlslShader(json_object_get_string(name), ReadText(json_object_get_string(vertex)),
                                             ReadText(json_object_get_string(pixel)));
        }
        // The entries and strings used in the loop belong to this tree, so it is released only
        // after the last of them has been read.
        if (project) json_object_put(project);
        return out;
    }();
    return shaders;
}

// A two-glyph font of opaque white glyphs ("A" 5 x 8, "B" 3 x 6) and a space without width.
void WriteBakeAssets(datawriter::DataWriter& w)
{
    texttest::WriteFontAssets(
        w, {{"font_a", 16, {{' ', 0, 0, 0, 16, 4, 0, {}}, {'A', 2, 3, 5, 8, 6, 0, {}}, {'B', 10, 3, 3, 6, 4, 0, {}}}}},
        {});
    datawriter::WriteShaders(w, BakeShaders());
}

using texttest::UniformOf;

void ExpectFloats(const std::vector<float>& actual, const std::vector<double>& expected, const std::string& what)
{
    // Stops before the loop when the sizes differ, since the loop indexes both lists by the
    // expected size.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(actual[k], expected[k], 1e-6) << what << " [" << k << "]";
}

// A snapshot of live resources. Comparing one from before a bake with one from after shows
// anything the bake failed to release.
struct Counts {
    int32_t surfaces = 0, sprites = 0, buffers = 0;
    bool operator==(const Counts&) const = default;
};

Counts CountResources()
{
    Counts counts{Surface_Count(), Sprite_CountLive(), 0};
    // The list may hold null slots, so its size is not the number of buffers.
    for (const auto& buffer : g_VertexBuffers) counts.buffers += buffer != nullptr;
    return counts;
}

std::string Text(const Counts& c)
{
    return std::to_string(c.surfaces) + " surfaces, " + std::to_string(c.sprites) + " sprites, " +
           std::to_string(c.buffers) + " vertex buffers";
}

// The members are not in the order of the captured bytes, where the colour stands between the
// position and the texture coordinates.
struct Vertex {
    float x = 0, y = 0, u = 0, v = 0;
    uint32_t colour = 0;
};

// The copy pass: vertices of the draws in the pass-through layout (position, colour, texture
// coordinate: 20 bytes), with the texture view bound for them.
struct CopyPass {
    std::vector<Vertex> vertices;
    std::string texture;
};

CopyPass Decode(const std::vector<gfxtest::CapturedDraw>& draws)
{
    CopyPass pass;
    for (const gfxtest::CapturedDraw& d : draws) {
        // The stride tells the copy pass from draws in other layouts, such as the pass through the
        // bake shader.
        if (d.stride != 20) continue;
        // With several matching draws the last one's texture is kept, while their vertices are
        // joined.
        pass.texture = d.texture;
        // A trailing piece shorter than a full vertex is ignored.
        for (size_t at = 0; at + 20 <= d.bytes.size(); at += 20) {
            Vertex vertex;
            // Copied byte by byte, because the captured bytes need not be aligned for a float. The
            // offsets are x 0, y 4, colour 8, u 12 and v 16.
            std::memcpy(&vertex.x, d.bytes.data() + at, 4);
            std::memcpy(&vertex.y, d.bytes.data() + at + 4, 4);
            std::memcpy(&vertex.colour, d.bytes.data() + at + 8, 4);
            std::memcpy(&vertex.u, d.bytes.data() + at + 12, 4);
            std::memcpy(&vertex.v, d.bytes.data() + at + 16, 4);
            pass.vertices.push_back(vertex);
        }
    }
    return pass;
}

struct GlyphSize {
    double width, height;
};

// The source glyph i's texture coordinates, distinct for every glyph and corner.
double SourceUv(int i, int corner) { return 0.1 * i + 0.01 * (corner + 1); }

// A font "src" of glyphs "a", "b", ... of the sizes, on the fixture font's texture, with offsets
// that no step leaves at 0.
Value MakeSource(ksl::Frame& c, const std::vector<GlyphSize>& sizes, const char* name = "src")
{
    std::vector<texttest::SyntheticGlyph> glyphs;
    for (size_t i = 0; i < sizes.size(); ++i) glyphs.push_back({int('a' + i), sizes[i].width, sizes[i].height});
    const Value record = texttest::MakeFont(c, {name, glyphs});
    const Value grid = ksl::at(record, v::__glyph_data_grid);
    // Taken from the font in the data file, so the copy pass has a real texture to bind.
    const Value texture = ksl::font_get_texture(c, ksl::asset_get_index(c, "font_a"));
    for (int i = 0; i < int(sizes.size()); ++i) {
        // These overwrite what MakeFont stored. Offsets other than 0 make it visible when a bake
        // loses them or fails to move them.
        const std::pair<int, double> cells[] = {
            {glyph::x_offset, 2},        {glyph::y_offset, 3},        {glyph::left_offset, -2},
            {glyph::u0, SourceUv(i, 0)}, {glyph::v0, SourceUv(i, 1)}, {glyph::u1, SourceUv(i, 2)},
            {glyph::v1, SourceUv(i, 3)}};
        for (const auto& [property, value] : cells) ksl::ds_grid_set(c, grid, i, property, value);
        // Set apart from the table because it is not a number of type double.
        ksl::ds_grid_set(c, grid, i, glyph::texture, texture);
    }
    return record;
}

Value Grid(ksl::Frame& c, const char* font) { return ksl::at(texttest::FontRecord(c, font), v::__glyph_data_grid); }

Value Cell(ksl::Frame& c, const char* font, int glyph, int property)
{
    return ksl::ds_grid_get(c, Grid(c, font), glyph, property);
}

// Paddings left, top, right and bottom, and the change of separation.
struct Padding {
    // Separation is a change added to the glyph's own value, not a distance on the page.
    double left = 0, top = 0, right = 0, bottom = 0, separation = 0;
};

// The new glyph data against the source's: metrics moved by the paddings, boxes from the cells
// (top-left corners in page pixels) as coordinates within the new sprite's frame.
void ExpectBakedGlyphs(ksl::Frame& c, const char* from, const char* to, const Padding& p,
                       const std::vector<std::pair<double, double>>& cells, double size, bool smooth)
{
    // The sprite made last is taken to be the baked page, so no other sprite may be created
    // between the bake and this check.
    const Value sprite = Sprite_Count() - 1;
    const Value uvs = ksl::sprite_get_uvs(c, sprite, 0);
    // The frame's left, top, right and bottom on its texture. They need not be 0 and 1, so the
    // glyph coordinates are scaled into this range.
    const double su0 = uvs[0].real(), sv0 = uvs[1].real(), su1 = uvs[2].real(), sv1 = uvs[3].real();
    const Value texture = ksl::sprite_get_texture(c, sprite, 0);
    for (int i = 0; i < int(cells.size()); ++i) {
        auto source = [&](int property) { return Cell(c, from, i, property).real(); };
        // The new box covers the glyph and its paddings but not the border, which only keeps
        // neighbours apart.
        const double w = source(glyph::width) + p.left + p.right, h = source(glyph::height) + p.top + p.bottom;
        const auto [x, y] = cells[size_t(i)];
        // Example: on a page of 64 a glyph 30 wide with paddings of 1 is 32 wide in its new box;
        // in a cell at x = 14 it runs from 14/64 to 46/64 of the frame. The offsets move back by
        // the left and top padding so that the glyph itself stays in place when drawn, and the
        // left offset is carried over unchanged.
        const struct {
            int property;
            double expected;
        } rows[] = {
            {glyph::x_offset, source(glyph::x_offset) - p.left},
            {glyph::y_offset, source(glyph::y_offset) - p.top},
            {glyph::width, w},
            {glyph::height, h},
            {glyph::font_height, source(glyph::font_height) + p.top + p.bottom},
            {glyph::separation, source(glyph::separation) + p.separation},
            {glyph::left_offset, source(glyph::left_offset)},
            {glyph::u0, su0 + x / size * (su1 - su0)},
            {glyph::u1, su0 + (x + w) / size * (su1 - su0)},
            {glyph::v0, sv0 + y / size * (sv1 - sv0)},
            {glyph::v1, sv0 + (y + h) / size * (sv1 - sv0)},
        };
        for (const auto& row : rows)
            EXPECT_NEAR(Cell(c, to, i, row.property).real(), row.expected, 1e-9)
                << "glyph " << i << " property " << row.property;
        EXPECT_TRUE(Cell(c, to, i, glyph::texture) == texture) << "glyph " << i;
        EXPECT_TRUE(Cell(c, to, i, glyph::bilinear) == smooth) << "glyph " << i;
    }
    // The glyphs' own font height grows with the paddings, but the height kept in the font's
    // record does not.
    EXPECT_TRUE(Value(ksl::at(texttest::FontRecord(c, to), v::__height)) ==
                Value(ksl::at(texttest::FontRecord(c, from), v::__height)));
}

// Every source glyph's quad: two triangles over its box (the cell's corner moved by the left and
// top padding), white, with the source's texture coordinates at its corners.
void ExpectQuads(ksl::Frame& c, const CopyPass& pass, const Padding& p, const std::vector<std::pair<double, double>>& cells)
{
    // Two triangles of three vertices for each glyph. A mismatch ends the check before the
    // vertices are indexed.
    ASSERT_EQ(pass.vertices.size(), 6 * cells.size());
    for (int i = 0; i < int(cells.size()); ++i) {
        // The padding lies inside the cell, so with paddings of 1 the cell at (14, 0) has its quad
        // start at (15, 1).
        const double l = cells[size_t(i)].first + p.left, t = cells[size_t(i)].second + p.top;
        // The quad keeps the source's size, since the paddings are left empty for the bake shader
        // to fill. The size is read from "src", so the source font must have that name.
        const double r = l + Cell(c, "src", i, glyph::width).real(), b = t + Cell(c, "src", i, glyph::height).real();
        const double u0 = SourceUv(i, 0), v0 = SourceUv(i, 1), u1 = SourceUv(i, 2), v1 = SourceUv(i, 3);
        // Corner order: top left, top right, bottom left, then top right, bottom right, bottom
        // left.
        const Vertex expected[] = {{float(l), float(t), float(u0), float(v0)}, {float(r), float(t), float(u1), float(v0)},
                                   {float(l), float(b), float(u0), float(v1)}, {float(r), float(t), float(u1), float(v0)},
                                   {float(r), float(b), float(u1), float(v1)}, {float(l), float(b), float(u0), float(v1)}};
        for (int k = 0; k < 6; ++k) {
            const Vertex& got = pass.vertices[size_t(6 * i + k)];
            // Positions are whole numbers in these tests and compare exactly; texture coordinates
            // are computed fractions and are compared with a float's tolerance.
            EXPECT_EQ(got.x, expected[k].x) << "glyph " << i << " vertex " << k;
            EXPECT_EQ(got.y, expected[k].y) << "glyph " << i << " vertex " << k;
            EXPECT_FLOAT_EQ(got.u, expected[k].u) << "glyph " << i << " vertex " << k;
            EXPECT_FLOAT_EQ(got.v, expected[k].v) << "glyph " << i << " vertex " << k;
            EXPECT_EQ(got.colour, 0xFFFFFFFFu) << "glyph " << i << " vertex " << k;
        }
    }
}

// Runs on the harness's default device, where the tests look at vertices, glyph data and uniforms
// rather than at pixels.
class LetteringFontBake : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        assets = WriteBakeAssets;
    }
    // Runs the bake in frame 1 and answers the copy pass it drew.
    CopyPass Drawn(const std::function<void()>& bake)
    {
        // Geometry still waiting from earlier drawing is sent out first, so that it does not end
        // up in the capture.
        VertexBuilder_Flush();
        gfxtest::VertexCapture capture;
        capture.Start();
        bake();
        // Sends out whatever the bake left in the batch, so that the capture is complete before it
        // is decoded.
        VertexBuilder_Flush();
        return Decode(capture.Draws());
    }
    // The shader baker with border 2, paddings 1 and separation change 1.
    void BakeByOne(ksl::Frame& c, const Value& smooth, const Value& size, const Value& from = "src",
                   const Value& to = "baked")
    {
        // After the shader come the border, the four paddings and the separation. With border 2
        // and paddings 1 every cell is 4 wider and 4 higher than its glyph.
        Call(c, "lettering_font_bake_shader", from, to, shd::bake_outline_4dir, 2, 1, 1, 1, 1, 1, smooth, size);
    }
};

TEST_F(LetteringFontBake, NamesAreCheckedInOrderAndAFailedCheckRegistersNothing)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeSource(c, {{10, 12}});
        texttest::MakeFont(c, {"msdf", texttest::GlyphRun(65, 66), 16, true, 4});
        const std::string invalid =
            "Fonts should be specified using their name as a string.\n(Input was an invalid datatype)";
        // The order of the checks shows in the third row: two undefined names are equal, yet the
        // datatype is what gets reported. The other rows each break one rule.
        const struct {
            Value source, target;
            std::string message;
        } cases[] = {
            {3, "baked", invalid},
            {"src", Value(), invalid},
            {Value(), Value(), invalid},
            {"src", "src", "Source font and new font cannot share the same name"},
            {"missing", "baked", "Source font \"missing\" not found\n\"baked\" will not be available"},
            {"msdf", "baked", "Source font cannot be an MSDF font"},
        };
        const Value fonts = c.global()[v::__lettering_font_data];
        for (const auto& row : cases) {
            // Taken again for each row, so a row is judged by its own effect.
            const double registered = ksl::ds_map_size(c, fonts).real();
            const Counts before = CountResources();
            EXPECT_EQ(texttest::LetteringErrorOf(c, [&] { BakeByOne(c, false, 64, row.source, row.target); }), row.message)
                << row.source.str() << " " << row.target.str();
            EXPECT_EQ(ksl::ds_map_size(c, fonts).real(), registered) << row.message;
            EXPECT_EQ(CountResources(), before) << row.message;
        }
    });
}

// One row of the layout test: glyph sizes and page size in, cell corners or a refusal out.
struct LayoutCase {
    const char* what;
    std::vector<GlyphSize> glyphs;
    Value size;
    // The cells' top-left corners; none when the page has no room.
    std::vector<std::pair<double, double>> cells;
};

TEST_F(LetteringFontBake, GlyphsFillShelvesLeftToRightAndACellOffThePageIsAnError)
{
    // Cells are glyph + 4 wide and glyph + 4 high (border 2, paddings 1).
    const LayoutCase cases[] = {
        {"two cells on one shelf", {{10, 12}, {30, 12}}, 64, {{0, 0}, {14, 0}}},
        {"a cell ending on the page's right edge starts a shelf", {{10, 12}, {30, 12}}, 48, {{0, 0}, {0, 16}}},
        {"a cell as wide as the page", {{30, 12}}, 34, {{0, 0}}},
        {"page size undefined", {{10, 12}}, Value(), {{0, 0}}},
        {"a cell wider than the page", {{30, 12}}, 33, {}},
        {"a cell ending on the page's bottom", {{10, 12}}, 16, {}},
        {"a new shelf passing the page's bottom", {{10, 12}, {10, 12}, {10, 12}}, 30, {}},
    };
    const Padding byOne{1, 1, 1, 1, 1};
    Run(1, [&](ksl::Frame& c, int) {
        for (const LayoutCase& row : cases) {
            SCOPED_TRACE(row.what);
            // The previous row registered "baked", so it is removed to let this row show its own
            // registration.
            ksl::ds_map_delete(c, c.global()[v::__lettering_font_data], "baked");
            MakeSource(c, row.glyphs);
            // Counted after the source font is made, so that only the bake's own resources make a
            // difference.
            const Counts before = CountResources();
            std::string error;
            // The error is caught inside the captured call, so the vertices are decoded even when
            // the bake stops half way.
            const CopyPass pass =
                Drawn([&] { error = texttest::LetteringErrorOf(c, [&] { BakeByOne(c, true, row.size); }); });
            // An undefined size stands for a page of 2048.
            const double size = row.size.isUndefined() ? 2048 : row.size.real();
            // The new font is registered before the layout, with the source's data.
            ASSERT_TRUE(ksl::is_struct(c, texttest::FontRecord(c, "baked")));
            if (row.cells.empty()) {
                const std::string s = std::to_string(int(size));
                EXPECT_EQ(error, "No space left on " + s + "x" + s +
                                     " texture page\nPlease increase the size of the texture page");
                // A bake that runs out of room must give back the surfaces and buffers it had
                // made, and must not have drawn anything.
                EXPECT_EQ(CountResources(), before) << Text(CountResources());
                EXPECT_TRUE(pass.vertices.empty());
                // The registered font still carries the source's width, without paddings, because
                // the new glyph data is written only after a layout that fits.
                EXPECT_TRUE(Cell(c, "baked", 0, glyph::width) == Cell(c, "src", 0, glyph::width));
                continue;
            }
            EXPECT_EQ(error, "");
            Counts after = before;
            // The page lives on as one new sprite; the surfaces and vertex buffers used on the way
            // must be gone.
            ++after.sprites;
            EXPECT_EQ(CountResources(), after) << Text(CountResources());
            EXPECT_EQ(ksl::sprite_get_width(c, Sprite_Count() - 1).real(), size);
            ExpectQuads(c, pass, byOne, row.cells);
            ExpectBakedGlyphs(c, "src", "baked", byOne, row.cells, size, true);
        }
    });
}

TEST_F(LetteringFontBake, TheDrawingStateIsLeftAsTheBakeFoundItButForBlending)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeSource(c, {{10, 12}, {30, 12}});
        const Value target = ksl::surface_get_target(c);
        // Both states are set to off, so that a bake which merely switched them on or put them
        // back can be told apart below.
        ksl::gpu_set_blendenable(c, false);
        ksl::gpu_set_tex_filter(c, false);
        BakeByOne(c, true, 64);
        // Blending was off before and is on afterwards: the bake sets it and does not restore it.
        EXPECT_TRUE(bool(ksl::gpu_get_blendenable(c)));
        // The bake was asked for smoothing, yet the filter has to be off again as it was found.
        EXPECT_FALSE(bool(ksl::gpu_get_tex_filter(c)));
        // -1 means that no shader is set.
        EXPECT_EQ(ksl::shader_current(c).real(), -1);
        EXPECT_TRUE(Value(ksl::surface_get_target(c)) == target);
        // Uniform values can still be read after the shader is reset. One texel on a page of 64 is
        // 1/64 in both directions.
        ExpectFloats(UniformOf(shd::bake_outline_4dir, "u_vTexel", 2), {1.0 / 64, 1.0 / 64}, "u_vTexel");
    });
}

TEST_F(LetteringFontBake, EveryQuadSamplesTheFirstGlyphTextureThatIsOne)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeSource(c, {{10, 12}, {30, 12}});
        const CopyPass whole = Drawn([&] { BakeByOne(c, false, 64); });
        // Guards the comparison further down, which two draws without a recorded texture would
        // also pass.
        EXPECT_NE(whole.texture, "-");
        // A sprite font's space holds the number of its page, not a texture.
        ksl::ds_grid_set(c, Grid(c, "src"), 0, glyph::texture, texttest::FakeTexture(0));
        ksl::ds_map_delete(c, c.global()[v::__lettering_font_data], "baked");
        const CopyPass spaceFirst = Drawn([&] { BakeByOne(c, false, 64); });
        EXPECT_EQ(spaceFirst.texture, whole.texture);
        // Glyph 0 is still drawn, with the texture of the other: two glyphs of six vertices each.
        EXPECT_EQ(spaceFirst.vertices.size(), 12u);
    });
}

TEST_F(LetteringFontBake, AFontWithoutGlyphsIsRegisteredEmptyAndNothingIsDrawn)
{
    Run(1, [&](ksl::Frame& c, int) {
        // A font with an empty glyph list still has a record and a grid, the latter without
        // columns.
        texttest::MakeFont(c, {"src", {}});
        const Counts before = CountResources();
        const CopyPass pass = Drawn([&] { BakeByOne(c, false, 64); });
        EXPECT_TRUE(ksl::is_struct(c, texttest::FontRecord(c, "baked")));
        EXPECT_EQ(ksl::ds_grid_width(c, Grid(c, "baked")).real(), 0);
        // No sprite is added either, unlike after a bake that has glyphs to place.
        EXPECT_EQ(CountResources(), before) << Text(CountResources());
        EXPECT_TRUE(pass.vertices.empty());
    });
}

TEST_F(LetteringFontBake, OutlineBakersPadBySizeAndSetTheirColourOnTheirShader)
{
    // The padding is the outline's reach in texels: 2 for the baker whose shader goes two texels
    // out, otherwise 1.
    const struct {
        const char* baker;
        int shader;
        double padding;
    } bakers[] = {{"lettering_font_bake_outline_4dir", shd::bake_outline_4dir, 1},
                  {"lettering_font_bake_outline_8dir", shd::bake_outline_8dir, 1},
                  {"lettering_font_bake_outline_8dir_2px", shd::bake_outline_8dir_2px, 2}};
    Run(1, [&](ksl::Frame& c, int) {
        MakeSource(c, {{10, 12}, {30, 12}});
        for (const auto& row : bakers) {
            SCOPED_TRACE(row.baker);
            // The separation grows by the padding as well, by the padding's size once and not
            // twice.
            const Padding p{row.padding, row.padding, row.padding, row.padding, row.padding};
            // The baker's name also serves as the new font's name, so each row registers a font of
            // its own.
            const CopyPass pass = Drawn([&] { Call(c, row.baker, "src", row.baker, "c_orange", false, 64); });
            // The second cell follows the first's glyph, border and two paddings.
            const std::vector<std::pair<double, double>> cells = {{0, 0}, {10 + 2 + 2 * row.padding, 0}};
            ExpectQuads(c, pass, p, cells);
            ExpectBakedGlyphs(c, "src", row.baker, p, cells, 64, false);
            // c_orange is 0x40A0FF: red 0xFF, green 0xA0 = 160 and blue 0x40 = 64, each over 255.
            ExpectFloats(UniformOf(row.shader, "u_vOutlineColor", 3), {1, 160 / 255.0, 64 / 255.0}, "u_vOutlineColor");
            ExpectFloats(UniformOf(row.shader, "u_vTexel", 2), {1.0 / 64, 1.0 / 64}, "u_vTexel");
        }
    });
}

TEST_F(LetteringFontBake, AnOutlineColourIsANameOrANumberReadByItsLow24Bits)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeSource(c, {{10, 12}});
        const Counts before = CountResources();
        EXPECT_EQ(texttest::LetteringErrorOf(
                      c, [&] { Call(c, "lettering_font_bake_outline_4dir", "src", "nope", "c_nope", false, 64); }),
                  "Colour \"c_nope\" not recognised");
        // An unknown colour stops the baker before it sets a shader, a uniform or a font.
        EXPECT_EQ(ksl::shader_current(c).real(), -1);
        ExpectFloats(UniformOf(shd::bake_outline_4dir, "u_vOutlineColor", 3), {0, 0, 0}, "no colour set");
        EXPECT_FALSE(ksl::is_struct(c, texttest::FontRecord(c, "nope")));
        EXPECT_EQ(CountResources(), before) << Text(CountResources());

        // The bits above the lower 24 are filled and must be dropped, which leaves c_orange. The
        // other outline shader is used, so its colour can only come from this call.
        const Value high = Value::Int64(0x7F000000LL + int64_t(kOrange));
        Call(c, "lettering_font_bake_outline_8dir", "src", "high", high, false, 64);
        ExpectFloats(UniformOf(shd::bake_outline_8dir, "u_vOutlineColor", 3), {1, 160 / 255.0, 64 / 255.0}, "masked");
    });
}

TEST_F(LetteringFontBake, TheShadowBakerPadsTowardTheShadowOnAFullPage)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeSource(c, {{10, 12}, {30, 12}});
        const CopyPass pass =
            Drawn([&] { Call(c, "lettering_font_bake_shadow", "src", "shadow", 3, -2, "c_orange", 0.5, 4, false); });
        // Paddings left 0, top 2, right 3, bottom 0: the glyphs grow 3 wide and 2 high, 2 higher up.
        const Padding p{0, 2, 3, 0, 4};
        // The second cell starts after the glyph's 10, the border's 2 and the right padding of 3,
        // with no left padding to add.
        const std::vector<std::pair<double, double>> cells = {{0, 0}, {15, 0}};
        ExpectQuads(c, pass, p, cells);
        ExpectBakedGlyphs(c, "src", "shadow", p, cells, 2048, false);
        // This baker is given no page size, so the page has the full 2048.
        EXPECT_EQ(ksl::sprite_get_width(c, Sprite_Count() - 1).real(), 2048);
        // The offset goes to the shader with its sign, although the paddings are made from its
        // size on the side the shadow falls.
        ExpectFloats(UniformOf(shd::bake_shadow, "u_vShadowDelta", 2), {3, -2}, "u_vShadowDelta");
        ExpectFloats(UniformOf(shd::bake_shadow, "u_vShadowColor", 4), {1, 160 / 255.0, 64 / 255.0, 0.5},
                     "u_vShadowColor");
    });
}

// The baked pages on the headless device: the object's Create bakes and saves the new font's
// sprite into the save area. A project font's glyphs come in the order the runtime lists the
// members of font_get_info's "glyphs", which follows the ids their names get and so moves with
// every name the game's code adds; the page is therefore checked with its cells laid out again
// in character order, as a font whose glyphs come space, "A", "B" has them.
class LetteringBakedPages : public GameHarness {
protected:
    struct Page {
        int width = 0, height = 0;
        std::vector<uint32_t> texels;
        // The column has to lie within the width: at checks the combined index alone, so a column
        // too far right would read from the next row.
        uint32_t At(int x, int y) const { return texels.at(size_t(y * width + x)); }
    };
    // A glyph's cell on the page: its padded box and the empty border right of and below it.
    struct GlyphCell {
        double code = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };
    // The border the bakers leave between cells; it is not part of the glyph's box and has to be
    // added to find the whole cell.
    static constexpr int kBorder = 2;

    // Runs one game with the bake in the object's Create and answers the saved page, its cells put
    // in character order. The device and the assets are chosen before Run, which starts the game
    // with them.
    Page Baked(const char* font, const std::function<void(ksl::Frame& c)>& bake)
    {
        headlessDevice = true;
        assets = WriteBakeAssets;
        std::vector<GlyphCell> cells;
        // Refers to bake, font and cells of this call, so it may run only until the call ends.
        s_create = [&](ksl::Frame& c) {
            bake(c);
            const Value sprite = Sprite_Count() - 1;
            ksl::sprite_save(c, sprite, 0, "baked.png");
            const Value uvs = ksl::sprite_get_uvs(c, sprite, 0);
            const double size = ksl::sprite_get_width(c, sprite).real();
            // Turns a texture coordinate back into a page pixel, the reverse of the sum in
            // ExpectBakedGlyphs. Axis 0 uses the frame's left and right, axis 1 its top and
            // bottom. Rounding removes the small error of the division, and the one size serves
            // both axes because the pages are square.
            auto at = [&](int i, int property, int axis) {
                const double from = uvs[axis].real(), to = uvs[axis + 2].real();
                return int(std::lround((Cell(c, font, i, property).real() - from) / (to - from) * size));
            };
            for (int i = 0; i < ksl::ds_grid_width(c, Grid(c, font)).i32(); ++i) {
                const int x = at(i, glyph::u0, 0), y = at(i, glyph::v0, 1);
                cells.push_back({Cell(c, font, i, glyph::unicode).real(), x, y, at(i, glyph::u1, 0) - x + kBorder,
                                 at(i, glyph::v1, 1) - y + kBorder});
            }
        };
        Place(AddObject("fontbaketest_obj"));
        EXPECT_EQ(Run(1), 0);
        // Cleared as soon as the run is over, since the function refers to local variables.
        s_create = nullptr;
        Page page;
        // Read back from the save area, where the Create event wrote it under this name.
        page.texels = pngtest::DecodeFile(saveDir + "/baked.png", &page.width, &page.height);
        return InCharacterOrder(page, cells);
    }
    // The page with its cells moved onto one shelf in character order; every texel outside the
    // cells must be clear, as the bottom-right one.
    static Page InCharacterOrder(const Page& page, std::vector<GlyphCell> cells)
    {
        // Without texels there is no corner to read; the page is passed on and the size checks of
        // the tests report it.
        if (page.texels.empty()) return page;
        // The reference for empty texels. The corner is taken to be free of cells, which the next
        // line checks by its alpha.
        const uint32_t clear = page.At(page.width - 1, page.height - 1);
        EXPECT_TRUE(Clear(clear));
        std::vector<bool> inCell(page.texels.size());
        for (const GlyphCell& cell : cells)
            for (int y = cell.y; y < cell.y + cell.height; ++y)
                for (int x = cell.x; x < cell.x + cell.width; ++x) inCell.at(size_t(y * page.width + x)) = true;
        std::vector<std::string> outside;
        // Compared as whole texels, so a stray colour counts even where its alpha is 0.
        for (size_t i = 0; i < inCell.size(); ++i)
            if (!inCell[i] && page.texels[i] != clear)
                outside.push_back(std::to_string(i % size_t(page.width)) + "," + std::to_string(i / size_t(page.width)));
        EXPECT_EQ(outside, std::vector<std::string>{}) << "texels outside every cell";

        // Gives space, "A", "B" whatever order the runtime listed them in, which lets the tests
        // name fixed columns.
        std::sort(cells.begin(), cells.end(), [](const GlyphCell& a, const GlyphCell& b) { return a.code < b.code; });
        Page ordered{page.width, page.height, std::vector<uint32_t>(page.texels.size(), clear)};
        // The cells are set side by side from the top left, so their widths together must not
        // exceed the page's. Each is copied from the untouched page into a new one, so no cell can
        // overwrite another that is still to be read.
        int shelf = 0;
        for (const GlyphCell& cell : cells) {
            for (int y = 0; y < cell.height; ++y)
                for (int x = 0; x < cell.width; ++x)
                    ordered.texels.at(size_t(y * page.width + shelf + x)) = page.At(cell.x + x, cell.y + y);
            shelf += cell.width;
        }
        return ordered;
    }
    // Texels of the box (columns left..right, rows top..bottom) that are not the expected one.
    static std::vector<std::string> Off(const Page& page, int left, int top, int right, int bottom,
                                        const std::function<bool(uint32_t)>& expected, const char* what)
    {
        // The wrong texels are gathered as texts such as "ring 4,1", so that a test can compare
        // one list with an empty one and show all of them at once.
        std::vector<std::string> off;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (!expected(page.At(x, y)))
                    off.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
        return off;
    }
    // Only alpha counts; the colour under a clear texel is of no interest here.
    static bool Clear(uint32_t texel) { return (texel >> 24) == 0; }
};

TEST_F(LetteringBakedPages, AnOutlineBakeInCreateSavesAPageOfRingedGlyphs)
{
    const Page page = Baked("font_a_outline", [this](ksl::Frame& c) {
        Call(c, "lettering_font_bake_outline_4dir", "font_a", "font_a_outline", "c_orange", false, 32);
        // One shelf in the source's glyph order, each cell 4 wider than its glyph (the padding
        // each side and the border).
        std::vector<std::pair<double, double>> cells;
        // Works in the grid's own order, because ExpectBakedGlyphs matches cells to glyphs by
        // column. The three cells are 4, 9 and 7 wide, 20 of the page's 32, so they share one
        // shelf in any order.
        double x = 0;
        for (int i = 0; i < 3; ++i) {
            cells.push_back({x, 0});
            x += Cell(c, "font_a", i, glyph::width).real() + 4;
        }
        ExpectBakedGlyphs(c, "font_a", "font_a_outline", {1, 1, 1, 1, 1}, cells, 32, false);
    });
    ASSERT_EQ(page.width, 32);
    ASSERT_EQ(page.height, 32);
    // The page is already in character order, so the stored picture does not depend on the order
    // of the glyphs.
    goldentest::ExpectMatchesGolden(page.texels, page.width, page.height, "game/golden/font_bake_outline_4dir.png");
    // "A" over columns 5..9 and rows 1..8, "B" over 14..16 and 1..6; each ringed 1 texel along
    // the axes, the ring's corners left clear.
    auto is = [](uint32_t want) { return [want](uint32_t t) { return goldentest::Near(t, want); }; };
    std::vector<std::string> off;
    // In character order the space's cell takes columns 0 to 3, "A" has its cell at 4 and its
    // glyph at 5 after the padding, and "B" follows at 4 + 9 = 13 with its glyph at 14.
    for (const auto& [l, t, r, b] : {std::array{5, 1, 9, 8}, std::array{14, 1, 16, 6}}) {
        for (const auto& box : Off(page, l, t, r, b, is(kWhiteTexel), "glyph")) off.push_back(box);
        // The four sides of the ring: left, right, above and below, each as long as the glyph's
        // own side.
        for (const auto& ring : {std::array{l - 1, t, l - 1, b}, std::array{r + 1, t, r + 1, b},
                                 std::array{l, t - 1, r, t - 1}, std::array{l, b + 1, r, b + 1}})
            for (const auto& texel : Off(page, ring[0], ring[1], ring[2], ring[3], is(kOrangeTexel), "ring"))
                off.push_back(texel);
        // A shader that looks along the axes alone cannot reach the diagonal neighbours.
        for (const auto& [x, y] : {std::pair{l - 1, t - 1}, {r + 1, t - 1}, {l - 1, b + 1}, {r + 1, b + 1}})
            for (const auto& texel : Off(page, x, y, x, y, Clear, "corner")) off.push_back(texel);
    }
    // Columns 11 and 12 are the border of the cell of "A", between its ring at 10 and the ring of
    // "B" at 13.
    for (const auto& texel : Off(page, 11, 0, 12, 31, Clear, "between")) off.push_back(texel);
    for (const auto& texel : Off(page, 0, 11, 31, 31, Clear, "below")) off.push_back(texel);
    EXPECT_EQ(off, std::vector<std::string>{});
}

TEST_F(LetteringBakedPages, ATwoTexelOutlineReachesTheDiagonalsTwoTexelsOut)
{
    const Page page = Baked("font_a_outline", [this](ksl::Frame& c) {
        Call(c, "lettering_font_bake_outline_8dir_2px", "font_a", "font_a_outline", "c_orange", false, 32);
    });
    ASSERT_EQ(page.width, 32);
    // "A" over 8..12 and rows 2..9: ringed out to 2 texels in all eight directions.
    auto orange = [](uint32_t t) { return goldentest::Near(t, kOrangeTexel); };
    std::vector<std::string> off =
        Off(page, 8, 2, 12, 9, [](uint32_t t) { return goldentest::Near(t, kWhiteTexel); }, "glyph");
    // The outermost corners, a texel on the inner diagonal at two of them, and the middle of the
    // sides. The space's cell is 2 + 2 + 2 = 6 wide here, so the ring of "A" starts at column 6.
    for (const auto& [x, y] :
         {std::pair{6, 0}, {14, 0}, {6, 11}, {14, 11}, {7, 1}, {13, 10}, {6, 5}, {14, 5}, {10, 0}, {10, 11}})
        for (const auto& texel : Off(page, x, y, x, y, orange, "ring")) off.push_back(texel);
    // One texel past the ring to the left, to the right and below, and beside its top left corner.
    for (const auto& [x, y] : {std::pair{5, 5}, {15, 5}, {10, 12}, {5, 0}})
        for (const auto& texel : Off(page, x, y, x, y, Clear, "beyond")) off.push_back(texel);
    EXPECT_EQ(off, std::vector<std::string>{});
}

TEST_F(LetteringBakedPages, AShadowFallsTwoTexelsRightAndBelowEachGlyph)
{
    const Page page = Baked("font_a_shadow", [this](ksl::Frame& c) {
        // An offset of 2 and 2 pads right and bottom alone, so the space's cell is 4 wide and "A"
        // starts at column 4 and row 0. The cell of "A" is 5 + 2 + 2 = 9 wide, which puts "B" at
        // 13.
        Call(c, "lettering_font_bake_shadow", "font_a", "font_a_shadow", 2, 2, "c_red", 1, 0, false);
    });
    ASSERT_EQ(page.width, 2048);
    // "A" over 4..8 and rows 0..7, its shadow over 6..10 and 2..9; "B" over 13..15 and 0..5, its
    // shadow over 15..17 and 2..7.
    auto is = [](uint32_t want) { return [want](uint32_t t) { return goldentest::Near(t, want); }; };
    std::vector<std::string> off = Off(page, 4, 0, 8, 7, is(kWhiteTexel), "glyph");
    for (const auto& texel : Off(page, 13, 0, 15, 5, is(kWhiteTexel), "glyph")) off.push_back(texel);
    // The parts of the shadows that their glyphs do not cover: for "A" the strip right of it,
    // columns 9 and 10, and the strip below it, rows 8 and 9 from column 6; the same for "B".
    for (const auto& box :
         {std::array{9, 2, 10, 9}, std::array{6, 8, 8, 9}, std::array{16, 2, 17, 7}, std::array{15, 6, 15, 7}})
        for (const auto& texel : Off(page, box[0], box[1], box[2], box[3], is(kRedTexel), "shadow")) off.push_back(texel);
    // Places the shadow must leave clear: above and to the left of where it starts, the border
    // between the two cells, and the rows below both.
    for (const auto& box :
         {std::array{9, 0, 12, 1}, std::array{4, 8, 5, 9}, std::array{11, 0, 12, 9}, std::array{0, 10, 20, 12}})
        for (const auto& texel : Off(page, box[0], box[1], box[2], box[3], Clear, "clear")) off.push_back(texel);
    EXPECT_EQ(off, std::vector<std::string>{});
}

}  // namespace
