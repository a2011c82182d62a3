// A text model drawn on the headless device: built in an object's Create from a font whose glyphs
// are solid white texels, submitted in its Draw under a moved world matrix with a text shader
// that draws texture times vertex colour. The glyphs' quads take the text's colour; the rest
// keeps the background.
#include <string>
#include <vector>

#include "game/scripts/text/lettering.h"
#include "tests/game/GameHarness.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextModels.h"
#include "tools/datawriter/SpriteWriter.h"
#include "tools/datawriter/TexturePacker.h"

using ksl::Value;

KSL_VAR(__submit)
KSL_VAR(__glyph_data_grid)
KSL_VAR(modelpixelstest_model)

namespace {

// 0xAABBGGRR as read back; the text is red (0x0000FF as the game writes colours).
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr double kTextColour = 0x0000FF;
bool s_freeze = false;

const char kVertex[] = R"(#version 330 core
#extension GL_ARB_shading_language_420pack : require
layout(std140, row_major, binding = 0) uniform Engine { mat4 cl_Matrices[5]; };
in vec3 in_POSITION;
in vec3 in_NORMAL;
in vec4 in_COLOR;
in vec2 in_TEXCOORD;
in vec2 in_COLOR1;
out vec4 v_colour;
out vec2 v_uv;
void main() {
    gl_Position = vec4(in_POSITION.xy, 0.0, 1.0) * cl_Matrices[4];
    v_colour = in_COLOR;
    v_uv = in_TEXCOORD;
}
)";
const char kPixel[] = R"(#version 330 core
#extension GL_ARB_shading_language_420pack : require
layout(binding = 0) uniform sampler2D cl_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 o_colour;
void main() { o_colour = texture(cl_BaseTexture, v_uv) * v_colour; }
)";

// A white 8 x 12 block, the look of every glyph of the font.
void WriteGlyphSprite(datawriter::DataWriter& w)
{
    using namespace datawriter;
    Image block(8, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 8; ++x) block.Set(x, y, 0xFFFFFFFFu);
    PackOptions options;
    options.pageWidth = options.pageHeight = 32;
    const PackedPages packed = PackFrames({block}, options);
    const std::vector<uint32_t> entries = WriteTpag(w, packed.entries);
    SpriteDesc sprite;
    sprite.name = "modelpixelstest_spr";
    sprite.width = 8;
    sprite.height = 12;
    sprite.bboxRight = 7;
    sprite.bboxBottom = 11;
    sprite.frames = {entries[0]};
    WriteSprt(w, {sprite}, true);
    WriteTxtr(w, EncodePages(packed), true);
}

}  // namespace

KSL_OBJECT_EVENT(modelpixelstest_obj, Create, 0)
{
    const Value font = texttest::MakeFont(c, {"pixels", texttest::GlyphRun(32, 126)});
    const Value sprite = ksl::asset_get_index(c, "modelpixelstest_spr");
    const Value texture = ksl::sprite_get_texture(c, sprite, 0);
    const Value uvs = ksl::sprite_get_uvs(c, sprite, 0);
    const Value grid = ksl::at(font, v::__glyph_data_grid);
    const int glyphs = ksl::ds_grid_width(c, grid).i32();
    const std::pair<int, int> corners[] = {{glyph::u0, 0}, {glyph::v0, 1}, {glyph::u1, 2}, {glyph::v1, 3}};
    for (int g = 0; g < glyphs; ++g) {
        ksl::ds_grid_set(c, grid, g, glyph::texture, texture);
        for (const auto& [column, uv] : corners) ksl::ds_grid_set(c, grid, g, column, uvs[uv]);
    }
    const Value element = texttest::StandInElement(c, "AB", "pixels");
    ksl::variable_struct_set(c, element, "__starting_colour", kTextColour);
    ksl::variable_struct_set(c, element, "__freeze", s_freeze);
    c.global()[v::modelpixelstest_model] = __lettering_class_model(c, element, "pixels");
}

KSL_OBJECT_EVENT(modelpixelstest_obj, Draw, 0)
{
    constexpr int kWorld = 2;
    ksl::matrix_set(c, kWorld, ksl::matrix_build(c, 20, 10, 0, 0, 0, 0, 1, 1, 1));
    ksl::callMember(c, c.global()[v::modelpixelstest_model], v::__submit, 0, 1, false);
    ksl::matrix_set(c, kWorld, ksl::matrix_build_identity(c));
}

namespace {

class LetteringModelPixels : public gametest::GameHarness {
protected:
    // Draws the frame with the model built frozen or not and checks its pixels.
    void Check(bool freeze)
    {
        s_freeze = freeze;
        headlessDevice = true;
        const datawriter::ShaderDesc pass = GlslShader("modelpixelstest_pass", kVertex, kPixel);
        assets = [&](datawriter::DataWriter& w) {
            WriteGlyphSprite(w);
            // The standard text shader's slot is 3; the slots before it hold the same program.
            std::vector<datawriter::ShaderDesc> shaders(4, pass);
            for (int i = 0; i < 4; ++i) shaders[size_t(i)].name = "modelpixelstest_shd" + std::to_string(i);
            datawriter::WriteShaders(w, shaders);
        };
        Place(AddObject("modelpixelstest_obj"));
        Capture(2, Source::ApplicationSurface);
        EXPECT_EQ(Run(2), 0);
        const Image& shot = Captured(2, Source::ApplicationSurface);
        ASSERT_GE(shot.width, 40);
        auto at = [&](int x, int y) { return shot.pixels[size_t(y * shot.width + x)]; };
        const uint32_t background = at(0, 0);
        EXPECT_NE(background, kRed);
        // "A" over 20..27 and "B" over 29..36, rows 10..21; the gap between them stays.
        for (const auto& [x, y] : {std::pair{20, 10}, {27, 21}, {29, 10}, {36, 21}})
            EXPECT_EQ(at(x, y), kRed) << "at " << x << "," << y;
        for (const auto& [x, y] : {std::pair{19, 15}, {28, 15}, {37, 15}, {24, 9}, {24, 22}})
            EXPECT_EQ(at(x, y), background) << "at " << x << "," << y;
    }
};

TEST_F(LetteringModelPixels, GlyphTexelsTakeTheTextColourAtTheQuadsAndNowhereElse) { Check(false); }

TEST_F(LetteringModelPixels, AModelBuiltFrozenDrawsTheSamePixels) { Check(true); }

}  // namespace
