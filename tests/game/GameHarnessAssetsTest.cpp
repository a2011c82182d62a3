// A small file carrying assets of the test's own, written through the data-file writer: drawn,
// played and queried by name in the game.
#include <fstream>
#include <string>
#include <vector>

#include "tests/Runner/LoadTestUtil.h"
#include "tests/Sound/WavImage.h"
#include "tests/game/GameHarness.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/FontWriter.h"
#include "tools/datawriter/SoundWriter.h"
#include "tools/datawriter/SpriteWriter.h"
#include "tools/datawriter/TexturePacker.h"

namespace gametest {
namespace {

using GameHarnessAssets = GameHarness;

// Pixels 0xAABBGGRR: an 8 x 8 magenta sprite; glyph "A" a white block.
constexpr uint32_t kMagenta = 0xFFFF00FFu, kWhite = 0xFFFFFFFFu, kBlue = 0xFFFF0000u;

// Binding = 0 in a layout is not part of GLSL 3.30, so the shader needs the 420pack extension. The
// position stands on the left of the product and is taken as a row vector, and row_major fixes how
// the block's memory is read; changing just one of the two would apply a transposed matrix. The
// incoming z is dropped for 0.0.
const char kVertex[] = R"(#version 330 core
#extension GL_ARB_shading_language_420pack : require
layout(std140, row_major, binding = 0) uniform Engine { mat4 cl_Matrices[5]; };
in vec3 in_POSITION;
void main() { gl_Position = vec4(in_POSITION.xy, 0.0, 1.0) * cl_Matrices[4]; }
)";
// Ignores the draw colour, so blue on the screen proves that this shader ran: (0, 0, 1, 1) reads
// back as 0xFFFF0000, which is kBlue.
const char kPixel[] = R"(#version 330 core
out vec4 o_colour;
void main() { o_colour = vec4(0.0, 0.0, 1.0, 1.0); }
)";

// Written as a test would: pages, a sprite, a font, tags, a shader, and a sound in its own
// audio group whose file lies beside data.win.
void WriteOwnAssets(datawriter::DataWriter& w, const datawriter::ShaderDesc& shader, const std::string& programDir)
{
    using namespace datawriter;
    Image sprite(8, 8), glyph(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The bytes run the other way round from those read back: red FF, green 00, blue FF,
            // alpha FF here becomes 0xFFFF00FF in the captured frame.
            sprite.Set(x, y, 0xFF00FFFFu);
            glyph.Set(x, y, 0xFFFFFFFFu);
        }
    PackOptions options;
    options.pageWidth = options.pageHeight = 32;
    // One flag for each frame, in the order PackFrames gets them: false for the sprite, true for
    // the glyph, whose rectangles in the font count from the corner of its image.
    options.keepWhole = {false, true};
    const PackedPages packed = PackFrames({sprite, glyph}, options);
    // The results follow the packing order, so entries[0] belongs to the sprite and entries[1] to
    // the font; swapping the frames above would swap the pictures.
    const std::vector<uint32_t> entries = WriteTpag(w, packed.entries);
    SpriteDesc spr;
    spr.name = "harnesstest_spr";
    spr.width = spr.height = 8;
    // The box includes its last pixel, so a width of 8 ends at 7.
    spr.bboxRight = spr.bboxBottom = 7;
    spr.frames = {entries[0]};
    WriteSprt(w, {spr}, true);
    FontDesc font;
    font.name = font.displayName = "harnesstest_fnt";
    font.entry = entries[1];
    // Every font of the game has a space: the text library measures its lines by it.
    font.first = ' ';
    font.last = 'A';
    // The range runs from 32 to 65, but only its two ends have glyphs. The space is 0 wide, so it
    // shows nothing of the white block.
    font.glyphs = {{' ', 0, 0, 0, 8, 4, 0, {}}, {'A', 0, 0, 8, 8, 8, 0, {}}};
    WriteFont(w, {font}, GameHeaderDesc{}.bytecodeVersion);
    // Index 0 is the file's only sprite.
    WriteTags(w, {{ASSET_SPRITE, 0, {"harnesstest"}}});
    WriteShaders(w, {shader});
    SoundDesc sound;
    sound.name = "harnesstest_snd";
    sound.fileName = "tone.wav";
    // The 1 has to agree in three places: here, as the second name given to WriteAgrp, and in the
    // file name audiogroup1.dat.
    sound.group = 1;
    WriteSond(w, {sound});
    WriteAgrp(w, {"audiogroup_default", "audiogroup_harnesstest"});
    // Empty, because the only sound lies in the group's own file.
    WriteAudo(w, {});
    // 4410 samples at 44100 a second last a tenth of a second.
    const std::vector<int16_t> tone(4410, 8000);
    const std::vector<uint8_t> group = AudioGroupFile({{audiogame::WavImage(tone, 44100, 1)}});
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the game loads the group.
    std::ofstream(programDir + "/audiogroup1.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(group.data()), std::streamsize(group.size()));
    WriteTxtr(w, EncodePages(packed), true);
}

TEST_F(GameHarnessAssets, DrawsPlaysAndQueriesAssetsOfItsOwnByName)
{
    headlessDevice = true;
    const datawriter::ShaderDesc shader = GlslShader("harnesstest_shd", kVertex, kPixel);
    // The lambda holds references, so shader has to live until Run has called it.
    assets = [&](datawriter::DataWriter& w) { WriteOwnAssets(w, shader, programDir); };
    std::vector<std::string> names;
    bool playing = false;
    GameHarness::DrawHooks painter;
    painter.postDraw = [](ksl::Frame& c, int) {
        ksl::shader_set(c, ksl::asset_get_index(c, "harnesstest_shd"));
        ksl::draw_rectangle(c, 32, 0, 39, 7, false);
        // Without the reset, whatever is drawn next would come out blue too.
        ksl::shader_reset(c, 0);
    };
    // Sprite, glyph and rectangle start at x 0, 16 and 32, each 8 wide, so the probes at 4, 20 and
    // 36 fall inside them with gaps between.
    painter.gui = [](ksl::Frame& c, int) {
        ksl::draw_sprite(c, ksl::asset_get_index(c, "harnesstest_spr"), 0, 0, 0);
        ksl::draw_set_font(c, ksl::asset_get_index(c, "harnesstest_fnt"));
        ksl::draw_text(c, 16, 0, "A");
    };
    Place(AddDrawObject("harnesstest_painter_obj", painter));
    constexpr int kFrames = 60;
    Capture(1);
    Run(kFrames, [&](ksl::Frame& c, int frame) {
        const ksl::Value sound = ksl::asset_get_index(c, "harnesstest_snd");
        if (frame == 1) {
            // Post-Draw's output stays on the screen, as in the game.
            ksl::application_surface_draw_enable(c, false);
            const ksl::Value tagged = ksl::tag_get_assets(c, "harnesstest");
            names = {ksl::sprite_get_name(c, ksl::asset_get_index(c, "harnesstest_spr")).str(),
                     ksl::font_get_name(c, ksl::asset_get_index(c, "harnesstest_fnt")).str(),
                     ksl::shader_get_name(c, ksl::asset_get_index(c, "harnesstest_shd")).str(),
                     ksl::audio_get_name(c, sound).str(), tagged.str()};
            EXPECT_TRUE(bool(ksl::shader_is_compiled(c, ksl::asset_get_index(c, "harnesstest_shd"))));
            ksl::audio_group_load(c, 1);
        }
        // Loading takes an unknown number of frames, so each frame asks again. If the sound does
        // not start, playing stays false and the next frame retries; once it has started, it is
        // not played twice.
        if (!playing && bool(ksl::audio_group_is_loaded(c, 1))) {
            ksl::audio_play_sound(c, sound, 0, false);
            playing = bool(ksl::audio_is_playing(c, sound));
        }
        if (frame == kFrames) {
            EXPECT_TRUE(playing) << "the sound of the loaded group plays";
        }
    });
    EXPECT_EQ(names, (std::vector<std::string>{"harnesstest_spr", "harnesstest_fnt", "harnesstest_shd",
                                               "harnesstest_snd", "[ \"harnesstest_spr\" ]"}));
    // Repeated after the run, since the check inside is reached only if the last frame is played.
    EXPECT_TRUE(playing);
    const Image& shot = Captured(1);
    // Stops here if the frame is too narrow, as the probes below index the pixels without a bounds
    // check.
    ASSERT_GE(shot.width, 40);
    auto at = [&](int x, int y) { return shot.pixels[size_t(y * shot.width + x)]; };
    EXPECT_EQ(at(4, 4), kMagenta) << "the sprite";
    EXPECT_EQ(at(20, 4), kWhite) << "the glyph";
    EXPECT_EQ(at(36, 4), kBlue) << "the shader's colour, drawn in Post-Draw";
}

}  // namespace
}  // namespace gametest
