// The game's two text shaders on the headless device: every uniform the library looks up is
// there, and text drawn onto a surface shows what the element's settings ask for: the reveal,
// the active region, blend, flash and gradient, blinking, curve placement and the frames of an
// in-line sprite; an MSDF glyph's fill, edge, thickness and border. A font of solid 8 x 8 cells,
// one every 10 pixels, makes each glyph a block; the sprite's four frames light one column pair
// each; the MSDF font's square glyph is a distance field made here.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/scripts/text/elements/element.h"
#include "tests/game/GameHarness.h"
#include "tests/game/QuietText.h"
#include "tests/game/text/FontAssets.h"
#include "tests/game/text/SyntheticFont.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(lettering_font_set_default)
KSL_DECLARE_SCRIPT(lettering_anim_blink)
KSL_DECLARE_SCRIPT(lettering_msdf_thickness_offset)
KSL_VAR(__glyph_data_grid)
KSL_VAR(lettering)
KSL_VAR(draw)
KSL_VAR(reveal)
KSL_VAR(region_set_active)
KSL_VAR(region_detect)
KSL_VAR(get_bbox)
KSL_VAR(left)
KSL_VAR(top)
KSL_VAR(right)
KSL_VAR(bottom)
KSL_VAR(msdf_border)

namespace {

constexpr int kX = 4, kY = 4, kCell = 8, kAdvance = 10;
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0, kRed = 0x0000FF;

std::function<void(ksl::Frame& c)> s_draw;

std::string ShaderSource(const std::string& file)
{
    const char* data = std::getenv("PRISMVALE_TEST_DATA");
    std::ifstream in(std::string(data ? data : "tests") + "/../game/data/shaders/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

datawriter::Image White() { return texttest::Block(kCell, kCell, 0, 0, kCell - 1, kCell - 1); }

// The MSDF font: a square of kSquare texels centred in a 32 x 32 cell, its distances spread over
// kRange texels. Each edge is in two of the three channels (left red and green, top green and
// blue, right blue and red, bottom red and green) and each channel holds the signed distance to
// its edges only, so one channel alone draws a shape open on some side and only the median of
// the three draws the square, corners sharp.
constexpr int kMsdfCell = 32, kSquare = 16, kRange = 8;
// "A" and the Thai letter ko kai are both the square.
constexpr char kMsdfDescription[] = R"({"atlas": {"size": 32, "distanceRange": 8}, "metrics": {"lineHeight": 1},
  "glyphs": [{"unicode": 32, "advance": 0.25},
    {"unicode": 65, "advance": 0.53125, "planeBounds": {"left": 0, "top": 1, "right": 1, "bottom": 0},
     "atlasBounds": {"left": 0, "right": 32, "top": 32, "bottom": 0}},
    {"unicode": 3585, "advance": 0.53125, "planeBounds": {"left": 0, "top": 1, "right": 1, "bottom": 0},
     "atlasBounds": {"left": 0, "right": 32, "top": 32, "bottom": 0}}]})";

datawriter::Image MsdfSquare()
{
    datawriter::Image image(kMsdfCell, kMsdfCell);
    constexpr double low = (kMsdfCell - kSquare) / 2.0, high = low + kSquare;
    for (int y = 0; y < kMsdfCell; ++y)
        for (int x = 0; x < kMsdfCell; ++x) {
            // Positive inside each edge's half-plane.
            const double px = x + 0.5, py = y + 0.5;
            const double left = px - low, top = py - low, right = high - px, bottom = high - py;
            const double channels[3] = {std::min({left, right, bottom}), std::min({left, top, bottom}),
                                        std::min(top, right)};
            uint32_t texel = 0xFF;
            for (int k = 0; k < 3; ++k) {
                const double value = std::clamp(0.5 + channels[k] / kRange, 0.0, 1.0);
                texel |= uint32_t(std::lround(value * 255)) << (24 - 8 * k);
            }
            image.Set(x, y, texel);
        }
    return image;
}

// The pixel's red, green and blue as 0xBBGGRR.
uint32_t Pixel(ksl::Frame& c, const Value& surface, int x, int y)
{
    return uint32_t(ksl::surface_getpixel_ext(c, surface, x, y).i64()) & 0xFFFFFF;
}

// The centre of cell k.
int CellX(int k) { return kX + kAdvance * k + kCell / 2; }
constexpr int kCellY = kY + kCell / 2;

}  // namespace

KSL_VAR(message)

// An error the drawing raises fails the test. The harness ends the game before the last
// frame's drawing: a run of n frames draws n - 1 of them.
KSL_OBJECT_EVENT(shadertest_obj, Draw, 0)
{
    if (!s_draw) return;
    ksl::Try(c, [&] { s_draw(c); }, [&](const Value& error) {
        ADD_FAILURE() << Value(ksl::at(error, v::message)).str();
        s_draw = nullptr;
    });
}

namespace {

class TextShaders : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        gametest::QuietText(false);
        headlessDevice = true;
        const datawriter::ShaderDesc text = GlslShader("__lettering_shader", ShaderSource("text.vsh"), ShaderSource("text.fsh"));
        const datawriter::ShaderDesc msdf =
            GlslShader("__lettering_msdf_shader", ShaderSource("text.vsh"), ShaderSource("text_msdf.fsh"));
        assets = [text, msdf](datawriter::DataWriter& w) {
            // Frame k lights columns 2k and 2k + 1.
            std::vector<datawriter::Image> frames;
            for (int k = 0; k < 4; ++k) frames.push_back(texttest::Block(kCell, kCell, 2 * k, 0, 2 * k + 1, kCell - 1));
            texttest::WriteFontAssets(w, {}, {{"shadertest_white", {White()}, 0, 0, false, {}},
                                              {"shadertest_frames", frames, 0, 0, false, {}},
                                              {"shadertest_msdf", {MsdfSquare()}, 0, 0, false, {"lettering msdf"}}});
            std::vector<datawriter::ShaderDesc> shaders(6);
            for (int i = 0; i < 6; ++i) {
                shaders[size_t(i)].name = "shadertest_empty" + std::to_string(i);
                shaders[size_t(i)].present = false;
            }
            shaders[3] = text;
            shaders[5] = msdf;
            datawriter::WriteShaders(w, shaders);
        };
        Place(AddObject("shadertest_obj"));
        std::ofstream(programDir + "/shadertest_msdf.json", std::ios::binary) << kMsdfDescription;
    }
    void TearDown() override
    {
        s_draw = nullptr;
        gametest::QuietText(true);
        GameHarness::TearDown();
    }

    // The cells font as the default: glyphs A to D and the space, each a solid white block on the
    // fixture's glyph block.
    static void MakeCells(ksl::Frame& c)
    {
        std::vector<texttest::SyntheticGlyph> glyphs;
        for (int code : {' ', 'A', 'B', 'C', 'D'}) glyphs.push_back({code, kCell, kCell, kAdvance});
        const Value font = texttest::MakeFont(c, {"cells", glyphs, kCell});
        const Value sprite = ksl::asset_get_index(c, "shadertest_white");
        const Value texture = ksl::sprite_get_texture(c, sprite, 0);
        const Value uvs = ksl::sprite_get_uvs(c, sprite, 0);
        const Value grid = ksl::at(font, v::__glyph_data_grid);
        for (int g = 0; g < int(glyphs.size()); ++g) {
            ksl::ds_grid_set(c, grid, g, glyph::texture, texture);
            for (const auto& [column, uv] : {std::pair{glyph::u0, 0}, {glyph::v0, 1}, {glyph::u1, 2}, {glyph::v1, 3}})
                ksl::ds_grid_set(c, grid, g, column, Value(uvs[uv]));
        }
        lettering_font_set_default(c, "cells");
    }

    static Value Element(ksl::Frame& c, const char* text, const char* id)
    {
        return ksl::call(c, c.global()[v::lettering], text, id);
    }

    // The element drawn at (kX, kY) onto a new cleared surface; answers the surface.
    static Value DrawOnSurface(ksl::Frame& c, const Value& element, int width = 64, int height = 24)
    {
        const Value surface = ksl::surface_create(c, width, height);
        ksl::surface_set_target(c, surface);
        ksl::draw_clear_alpha(c, 0, 1);
        ksl::callMember(c, element, v::draw, kX, kY);
        ksl::surface_reset_target(c);
        return surface;
    }
};

}  // namespace

namespace {

TEST_F(TextShaders, EveryUniformTheLibraryLooksUpIsThere)
{
    const char* const both = "fTime vColourBlend vGradient vFlash vRegionActive vRegionColour aDataFields aBezier "
                             "fBlinkState iTypewriterMethod iTypewriterCharMax fTypewriterWindowArray "
                             "fTypewriterSmoothness vTypewriterStartPos vTypewriterStartScale fTypewriterStartRotation "
                             "fTypewriterAlphaDuration";
    const char* const msdfOnly = "vTexel fMSDFRange vShadowColour vShadowOffsetAndSoftness vBorderColour "
                                 "fBorderThickness vOutputSize fMSDFThicknessOffset fSecondDraw";
    std::vector<std::string> globals;
    for (const char* list : {both, msdfOnly}) {
        std::istringstream names(list);
        for (std::string name; names >> name;) {
            if (list == both) globals.push_back("__lettering_u_" + name);
            globals.push_back("__lettering_msdf_u_" + name);
        }
    }
    ASSERT_EQ(globals.size(), 43u);
    Run(1, [&](ksl::Frame& c, int) {
        for (const std::string& name : globals)
            EXPECT_GE(ksl::variable_global_get(c, name.c_str()).real(), 0) << name;
    });
}

TEST_F(TextShaders, TheElementsSettingsShowInThePixels)
{
    struct Row {
        const char* what;
        const char* text;
        std::function<void(ksl::Frame& c, const Value& element)> set;
        std::vector<uint32_t> cells;  // the colour at each cell's centre, 0xBBGGRR
    };
    auto method = [](const char* name, std::vector<Value> args) {
        return [name, args](ksl::Frame& c, const Value& element) {
            const Value callee = ksl::variable_struct_get(c, element, name);
            std::vector<RValue*> pointers;
            std::vector<Value> copies = args;
            for (Value& arg : copies) pointers.push_back(&arg.v);
            ksl::CallValue(c, callee, element.object(), int(pointers.size()), pointers.data());
        };
    };
    const std::vector<Row> rows = {
        {"plain", "ABCD", nullptr, {kWhite, kWhite, kWhite, kWhite}},
        {"revealed", "ABCD", method("reveal", {2}), {kWhite, kWhite, kBlack, kBlack}},
        {"region", "[region,r]AB[/region]CD",
         [](ksl::Frame& c, const Value& e) { ksl::callMember(c, e, v::region_set_active, "r", 255, 1); },
         {kRed, kRed, kWhite, kWhite}},
        {"blend", "ABCD", method("blend", {65280, 0.5}), {0x008000, 0x008000, 0x008000, 0x008000}},
        {"flash", "ABCD", method("flash", {16711680, 1}), {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}},
    };
    std::vector<std::string> failures;
    size_t drawn = 0;
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 2) return false;
        return true;
    };
    s_draw = [&](ksl::Frame& c) {
        MakeCells(c);
        for (const Row& row : rows) {
            const Value element = Element(c, row.text, row.what);
            if (row.set) row.set(c, element);
            const Value surface = DrawOnSurface(c, element);
            ++drawn;
            for (int k = 0; k < 4; ++k) {
                const uint32_t got = Pixel(c, surface, CellX(k), kCellY);
                if (!near(got, row.cells[size_t(k)])) {
                    std::ostringstream out;
                    out << row.what << " cell " << k << ": " << std::hex << got;
                    failures.push_back(out.str());
                }
            }
        }

        const Value graded = Element(c, "ABCD", "gradient");
        method("gradient", {0, 1})(c, graded);
        const Value surface = DrawOnSurface(c, graded);
        EXPECT_TRUE(near(Pixel(c, surface, CellX(0), kY), kWhite) || Pixel(c, surface, CellX(0), kY) > 0xE0E0E0)
            << std::hex << Pixel(c, surface, CellX(0), kY);
        EXPECT_LT(Pixel(c, surface, CellX(0), kY + kCell - 1) & 255, 0x20u)
            << std::hex << Pixel(c, surface, CellX(0), kY + kCell - 1);
        s_draw = nullptr;
    };
    EXPECT_EQ(Run(2), 0);
    EXPECT_EQ(drawn, rows.size());
    EXPECT_EQ(failures, std::vector<std::string>{});
}

TEST_F(TextShaders, ABlinkingGlyphIsHiddenWhileTheBlinkIsOff)
{
    std::vector<uint32_t> seen;
    s_draw = [&](ksl::Frame& c) {
        MakeCells(c);
        const Value element = Element(c, "[blink]A[/blink]B", "blink");
        Value surface = DrawOnSurface(c, element);
        seen.push_back(Pixel(c, surface, CellX(0), kCellY));
        lettering_anim_blink(c, 0, 50, 0);
        surface = DrawOnSurface(c, element);
        seen.push_back(Pixel(c, surface, CellX(0), kCellY));
        seen.push_back(Pixel(c, surface, CellX(1), kCellY));
        s_draw = nullptr;
    };
    EXPECT_EQ(Run(2), 0);
    EXPECT_EQ(seen, (std::vector<uint32_t>{kWhite, kBlack, kWhite}));
}

TEST_F(TextShaders, OnAStraightCurveEveryCellKeepsItsFlatPlace)
{
    std::vector<std::string> misplaced;
    bool drawn = false;
    s_draw = [&](ksl::Frame& c) {
        MakeCells(c);
        const Value element = Element(c, "ABCD", "curve");
        std::vector<Value> args = {0, 0, 100.0 / 3, 0, 200.0 / 3, 0, 100, 0};
        std::vector<RValue*> pointers;
        for (Value& arg : args) pointers.push_back(&arg.v);
        ksl::CallValue(c, ksl::variable_struct_get(c, element, "bezier"), element.object(), 8, pointers.data());
        const Value surface = DrawOnSurface(c, element);
        drawn = true;
        for (int k = 0; k < 4; ++k) {
            const int left = kX + kAdvance * k, right = left + kCell - 1;
            // One pixel in from each edge lit, two pixels out dark.
            for (const auto& [x, y, lit] : {std::tuple{left + 1, kY + 1, true}, {right - 1, kY + kCell - 2, true},
                                            {left - 2, kCellY, false}, {right + 2, kCellY, false},
                                            {left + 4, kY - 2, false}, {left + 4, kY + kCell + 1, false}})
                if ((Pixel(c, surface, x, y) == kWhite) != lit)
                    misplaced.push_back("cell " + std::to_string(k) + " at " + std::to_string(x) + "," +
                                        std::to_string(y));
        }
        s_draw = nullptr;
    };
    EXPECT_EQ(Run(2), 0);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(misplaced, std::vector<std::string>{});
}

TEST_F(TextShaders, AnInlineSpriteShowsTheFrameOfTheAnimationTime)
{
    // Per animation time k + 0.5: which of the four column pairs are lit, as "1000".
    std::vector<std::string> seen;
    s_draw = [&](ksl::Frame& c) {
        MakeCells(c);
        const Value element = Element(c, "[shadertest_frames,0,1]", "sprite");
        for (int k = 0; k < 4; ++k) {
            ksl::variable_struct_set(c, element, "__animation_time", k + 0.5);
            const Value surface = DrawOnSurface(c, element);
            std::string lit;
            for (int pair = 0; pair < 4; ++pair) lit += Pixel(c, surface, kX + 2 * pair, kCellY) == kWhite ? "1" : "0";
            seen.push_back(lit);
        }
        s_draw = nullptr;
    };
    EXPECT_EQ(Run(2), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"1000", "0100", "0010", "0001"}));
}

// The square of the MSDF font, along its middle row as "w" white, "r" red, "k" black: filled
// inside and dark outside, each edge one pixel further out for an eighth of the range of
// thickness offset, and a border of 2 ringing the fill in red. Two squares a column apart: in
// Latin text the second's border covers the first's last column; in Thai text (drawn twice, the
// second time the fill alone) the first keeps its fill there.
TEST_F(TextShaders, AnMsdfGlyphShowsItsFillEdgeThicknessAndBorder)
{
    constexpr int kWidth = 64, kHeight = 40, kAdvanceMsdf = 17, kMargin = 4;
    constexpr int kSpan = kMargin + kAdvanceMsdf + kSquare + kMargin;
    struct Row {
        const char* what;
        const char* text;
        bool border;
        double thickness;
        std::string expected;
    };
    const auto run = [](int count, char kind) { return std::string(size_t(count), kind); };
    const std::vector<Row> rows = {
        {"plain", "A", false, 0, run(4, 'k') + run(kSquare, 'w') + run(kSpan - 4 - kSquare, 'k')},
        {"thicker", "A", false, 0.125, run(3, 'k') + run(kSquare + 2, 'w') + run(kSpan - 5 - kSquare, 'k')},
        {"bordered", "A", true, 0, "kkrr" + run(kSquare, 'w') + "rr" + run(kSpan - 6 - kSquare, 'k')},
        {"latin", "AA", true, 0, "kkrr" + run(kSquare - 1, 'w') + "rr" + run(kSquare, 'w') + "rrkk"},
        {"thai", "\xE0\xB8\x81\xE0\xB8\x81", true, 0, "kkrr" + run(kSquare, 'w') + "r" + run(kSquare, 'w') + "rrkk"},
    };
    const auto kind = [](uint32_t p) {
        const int r = int(p & 255), g = int((p >> 8) & 255), b = int(p >> 16);
        if (r >= 0xC0 && g >= 0xC0 && b >= 0xC0) return 'w';
        if (r >= 0xC0 && g <= 0x40 && b <= 0x40) return 'r';
        if (r <= 0x40 && g <= 0x40 && b <= 0x40) return 'k';
        return '?';
    };
    // Per row: the white pixels' box (left, top, right, bottom) and the middle row's pixels.
    std::vector<std::vector<int>> boxes;
    std::vector<std::vector<uint32_t>> middles;
    s_draw = [&](ksl::Frame& c) {
        lettering_font_set_default(c, "shadertest_msdf");
        for (const Row& row : rows) {
            const Value element = Element(c, row.text, row.what);
            if (row.border) ksl::callMember(c, element, v::msdf_border, 255, 2);
            lettering_msdf_thickness_offset(c, row.thickness);
            const Value surface = DrawOnSurface(c, element, kWidth, kHeight);
            std::vector<int> box = {kWidth, kHeight, -1, -1};
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    if (kind(Pixel(c, surface, x, y)) == 'w')
                        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            const int middle = box[3] >= 0 ? (box[1] + box[3]) / 2 : kHeight / 2;
            middles.emplace_back();
            for (int x = 0; x < kWidth; ++x) middles.back().push_back(Pixel(c, surface, x, middle));
            boxes.push_back(box);
        }
        lettering_msdf_thickness_offset(c, 0);
        s_draw = nullptr;
    };
    EXPECT_EQ(Run(2), 0);
    ASSERT_EQ(boxes.size(), rows.size());
    // The plain square, kSquare across and down, places the rows.
    const int left = boxes[0][0] - kMargin;
    EXPECT_EQ(boxes[0][2] - boxes[0][0] + 1, kSquare) << "across";
    EXPECT_EQ(boxes[0][3] - boxes[0][1] + 1, kSquare) << "down";
    EXPECT_EQ(boxes[1], (std::vector<int>{boxes[0][0] - 1, boxes[0][1] - 1, boxes[0][2] + 1, boxes[0][3] + 1}))
        << "thicker by a pixel on every side";
    ASSERT_GE(left, 0);
    ASSERT_LE(left + kSpan, kWidth);
    for (size_t r = 0; r < rows.size(); ++r) {
        std::string seen;
        for (int x = left; x < left + kSpan; ++x) seen += kind(middles[r][size_t(x)]);
        EXPECT_EQ(seen, rows[r].expected) << rows[r].what;
    }
}

// Through the game's global, frame after frame: the revealed, highlighted text, its box and its
// regions.
TEST_F(TextShaders, AnObjectDrawsRevealedHighlightedTextThroughTheGlobal)
{
    std::vector<uint32_t> cells;
    std::string box, detected;
    int frames = 0;
    s_draw = [&](ksl::Frame& c) {
        if (++frames == 1) MakeCells(c);
        const Value element = ksl::call(c, c.global()[v::lettering], "[region,r]AB[/region] CD");
        ksl::callMember(c, element, v::reveal, 3);
        ksl::callMember(c, element, v::region_set_active, "r", 255, 1);
        const Value surface = DrawOnSurface(c, element);
        if (frames < 3) return;
        for (int k : {0, 1, 3, 4}) cells.push_back(Pixel(c, surface, CellX(k), kCellY));
        const Value bbox = ksl::callMember(c, element, v::get_bbox, kX, kY);
        for (const ksl::Var* edge : {&v::left, &v::top, &v::right, &v::bottom})
            box += (box.empty() ? "" : " ") + Value(ksl::at(bbox, *edge)).str();
        for (int k : {1, 4})
            detected += (detected.empty() ? "" : " ") +
                        ksl::callMember(c, element, v::region_detect, kX, kY, CellX(k), kCellY).str();
    };
    EXPECT_EQ(Run(4), 0);
    EXPECT_EQ(cells, (std::vector<uint32_t>{kRed, kRed, kBlack, kBlack}));
    // The model's box runs to the quads' far edges.
    EXPECT_EQ(box, "4 4 52 12");
    EXPECT_EQ(detected, "r undefined");
}

}  // namespace
