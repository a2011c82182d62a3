// In-line sprites, surfaces and sounds in a running game whose data file holds a 16 x 8 sprite
// "spr_icon" and a sound "snd_click": the glyph and control rows the parser writes for them.
#include <string>
#include <vector>

#include "tests/Sound/WavImage.h"
#include "tests/game/GameHarness.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/ksl/KslTestUtil.h"
#include "tools/datawriter/SoundWriter.h"
#include "tools/datawriter/SpriteWriter.h"
#include "tools/datawriter/TexturePacker.h"

using ksl::Value;

KSL_VAR(__lettering_gen_2_parser)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_glyph_grid)
KSL_VAR(__lettering_control_grid)
KSL_VAR(__lettering_font_data)
KSL_VAR(lettering_typists_add_event)
KSL_VAR(lettering_external_sound_add)
KSL_VAR(__element)
KSL_VAR(__glyph_count)
KSL_VAR(__control_count)
KSL_VAR(__overall_bidi)
KSL_VAR(__text)
KSL_VAR(__starting_font)
KSL_VAR(__starting_colour)
KSL_VAR(__starting_halign)
KSL_VAR(__starting_valign)
KSL_VAR(__ignore_command_tags)
KSL_VAR(__has_r2l)
KSL_VAR(__has_arabic)
KSL_VAR(__has_thai)
KSL_VAR(__has_hebrew)
KSL_VAR(__has_devanagari)
KSL_VAR(__valign)

KSL_STRUCT(inlineassetstest_element, v::__text, v::__starting_font, v::__starting_colour, v::__starting_halign,
           v::__starting_valign, v::__ignore_command_tags)
KSL_STRUCT(inlineassetstest_model, v::__has_r2l, v::__has_arabic, v::__has_thai, v::__has_hebrew,
           v::__has_devanagari, v::__valign)

namespace {

// Builds the data in order of reference: the icon is packed first, its page entry is written next,
// and only then the sprite that points to that entry.
void WriteIconAndClick(datawriter::DataWriter& w)
{
    using namespace datawriter;
    Image icon(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) icon.Set(x, y, 0xFF00FFFFu);
    PackOptions options;
    // One page of 32 x 32 has room for the single 16 x 8 frame.
    options.pageWidth = options.pageHeight = 32;
    const PackedPages packed = PackFrames({icon}, options);
    const std::vector<uint32_t> entries = WriteTpag(w, packed.entries);
    SpriteDesc sprite;
    sprite.name = "spr_icon";
    sprite.width = 16;
    sprite.height = 8;
    // The box edges are the last pixels inside the sprite, so 15 and 7 for a size of 16 x 8.
    sprite.bboxRight = 15;
    sprite.bboxBottom = 7;
    sprite.frames = {entries[0]};
    WriteSprt(w, {sprite}, true);
    SoundDesc click;
    click.name = "snd_click";
    WriteSond(w, {click});
    WriteAgrp(w, {"audiogroup_default"});
    // 441 samples at 44100 a second are a hundredth of a second of sound.
    WriteAudo(w, {{audiogame::WavImage(std::vector<int16_t>(441, 8000), 44100, 1)}});
    WriteTxtr(w, EncodePages(packed), true);
}

// The rows one text gives, read back while the game runs.
struct Parsed {
    std::vector<std::vector<Value>> glyphs;  // every column of the rows before the terminator
    std::vector<std::pair<int64_t, Value>> controls;
};

Parsed ParseText(ksl::Frame& c, const std::string& text, const char* font = "run")
{
    // The values follow the order in which the struct's members are declared above.
    const Value element = inlineassetstest_element(c, text, font, 0, 0, 0, false);
    const Value model = inlineassetstest_model(c, false, false, false, false, false, Value());
    const Value state = c.global()[v::__lettering_generator_state];
    ksl::at(state, v::__element) = element;
    // The state is shared by every parse of a run, so the counts go back to 0 and the direction to
    // undefined; otherwise a second text would start from the first one's values.
    ksl::at(state, v::__glyph_count) = 0;
    ksl::at(state, v::__control_count) = 0;
    ksl::at(state, v::__overall_bidi) = Value();
    // The loop runs once, with the model as self for the parser.
    for (auto self : ksl::With(c, model)) ksl::call(c, c.global()[v::__lettering_gen_2_parser]);
    Parsed out;
    const Value glyphs = c.global()[v::__lettering_glyph_grid];
    const Value controls = c.global()[v::__lettering_control_grid];
    // The last counted row is the terminator and is left out: a count of 2 gives one row, and a
    // count of 1 none.
    for (int row = 0; row + 1 < Value(ksl::at(state, v::__glyph_count)).i32(); ++row) {
        std::vector<Value> cells;
        // Takes columns 0 to 21, so the tests can index a row by its grid column.
        for (int col = 0; col < 22; ++col) cells.push_back(ksl::ds_grid_get(c, glyphs, row, col));
        out.glyphs.push_back(cells);
    }
    // Controls have no terminator, so all counted rows are taken: column 0 is the type, column 1
    // the data.
    for (int row = 0; row < Value(ksl::at(state, v::__control_count)).i32(); ++row)
        out.controls.emplace_back(ksl::ds_grid_get(c, controls, row, 0).i64(), ksl::ds_grid_get(c, controls, row, 1));
    return out;
}

// Turns each entry into a string, so that numbers and text in an event's data compare alike.
std::vector<std::string> DataOf(ksl::Frame& c, const Value& record)
{
    std::vector<std::string> out;
    const Value data = ksl::variable_struct_get(c, record, "data");
    for (int i = 0; i < ksl::array_length(c, data).i32(); ++i) out.push_back(ksl::string(c, data[i]).str());
    return out;
}

using LetteringInlineAssets = gametest::GameHarness;

TEST_F(LetteringInlineAssets, SpriteTagsWriteARowSizedByTheSprite)
{
    assets = WriteIconAndClick;
    struct Case {
        const char* text;
        double frame;
        double speed;
    };
    // A bare tag starts at frame 0 and animates at 0.1. Naming a frame holds it there with speed
    // 0, unless a speed follows; a further argument changes nothing.
    const Case cases[] = {
        {"[spr_icon]", 0, 0.1},
        {"[spr_icon,2]", 2, 0},
        {"[spr_icon,2,0.5]", 2, 0.5},
        {"[spr_icon,2,0.5,9]", 2, 0.5},
    };
    bool ran = false;
    Run(1, [&](ksl::Frame& c, int) {
        texttest::MakeFont(c, {"run", texttest::GlyphRun(32, 126)});
        const double sprite = ksl::asset_get_index(c, "spr_icon").real();
        for (const Case& k : cases) {
            SCOPED_TRACE(k.text);
            const Parsed p = ParseText(c, k.text);
            // A failed ASSERT leaves only the callback, not the test. It also skips the setting of
            // the flag, which is checked after the run and would catch a callback that was never
            // called too.
            ASSERT_EQ(p.glyphs.size(), 1u);
            const std::vector<Value>& row = p.glyphs[0];
            // The first column holds -1 where a character's row has its code. The sprite's size
            // appears twice, as 16, 8 and then as 8, 16.
            const double geometry[] = {-1, 1, 0, 0, 16, 8, 8, 16};
            for (int col = 0; col < 8; ++col) EXPECT_EQ(row[size_t(col)].real(), geometry[col]) << col;
            EXPECT_TRUE(row[15].isUndefined()) << "no distance-field range";
            EXPECT_EQ(row[19].real(), sprite);
            EXPECT_EQ(row[20].real(), k.frame);
            EXPECT_EQ(row[21].real(), k.speed);
        }
        ran = true;
    });
    EXPECT_TRUE(ran);
}

TEST_F(LetteringInlineAssets, EventsAndFontsWinOverSpritesOfTheSameName)
{
    assets = WriteIconAndClick;
    bool ran = false;
    Run(1, [&](ksl::Frame& c, int) {
        texttest::MakeFont(c, {"run", texttest::GlyphRun(32, 126)});
        texttest::MakeFont(c, {"spr_icon", texttest::GlyphRun(32, 126)});
        // If the tag were taken as the sprite there would be two glyphs; selecting a font writes
        // none, so only the x remains.
        Parsed p = ParseText(c, "[spr_icon]x");
        ASSERT_EQ(p.glyphs.size(), 1u);
        EXPECT_EQ(p.glyphs[0][0].real(), 'x') << "the font is selected";
        // The font goes first, so that the second parse sets the event against the sprite alone.
        ksl::ds_map_delete(c, c.global()[v::__lettering_font_data], "spr_icon");
        // The event needs a callable script, and any existing one will do, as only the parsed rows
        // are looked at.
        ksl::call(c, c.global()[v::lettering_typists_add_event], "spr_icon",
                  ksl::asset_get_index(c, "escape_markup"));
        p = ParseText(c, "[spr_icon]x");
        ASSERT_EQ(p.glyphs.size(), 1u);
        EXPECT_EQ(p.glyphs[0][0].real(), 'x');
        // The parser writes two control rows of its own before the text's, so the event is at
        // index 2.
        ASSERT_EQ(p.controls.size(), 3u);
        EXPECT_EQ(ksl::variable_struct_get(c, p.controls[2].second, "name").str(), "spr_icon");
        ran = true;
    });
    EXPECT_TRUE(ran);
}

TEST_F(LetteringInlineAssets, EventSpriteSoundAndSurfaceTagsTogether)
{
    assets = WriteIconAndClick;
    bool ran = false;
    Run(1, [&](ksl::Frame& c, int) {
        texttest::MakeFont(c, {"run", texttest::GlyphRun(32, 126)});
        ksl::call(c, c.global()[v::lettering_typists_add_event], "ding",
                  ksl::asset_get_index(c, "escape_markup"));
        // The tag carries the surface's id as text, so the surface must exist before the string is
        // built.
        const Value surface = ksl::surface_create(c, 32, 20);
        const Parsed p = ParseText(c, "[ding,1][spr_icon][snd_click,x][surface," +
                                          ksl::string(c, surface).str() + "]");
        // The starting alignment and colour, the event, then the sound after the sprite.
        ASSERT_EQ(p.controls.size(), 4u);
        EXPECT_EQ(p.controls[2].first, 0);
        EXPECT_EQ(ksl::variable_struct_get(c, p.controls[2].second, "name").str(), "ding");
        EXPECT_EQ(DataOf(c, p.controls[2].second), (std::vector<std::string>{"1"}));
        // A sound tag becomes an ordinary event under a reserved name, with the sound's name first
        // in its data and the tag's arguments after it.
        EXPECT_EQ(p.controls[3].first, 0);
        EXPECT_EQ(ksl::variable_struct_get(c, p.controls[3].second, "name").str(), "__lettering_audio_playback__");
        EXPECT_EQ(DataOf(c, p.controls[3].second), (std::vector<std::string>{"snd_click", "x"}));
        ASSERT_EQ(p.glyphs.size(), 2u);
        EXPECT_EQ(p.glyphs[0][0].real(), -1);
        // Column 17 counts the controls written before the glyph: two starting rows and the event
        // make 3 at the sprite, and the sound after it makes 4 at the surface.
        EXPECT_EQ(p.glyphs[0][17].real(), 3) << "the event belongs to the sprite";
        EXPECT_EQ(p.glyphs[1][17].real(), 4) << "the sound to the surface";
        const std::vector<Value>& row = p.glyphs[1];
        // Same layout as a sprite's row, with -2 in the first column and the surface's 32 x 20.
        const double geometry[] = {-2, 1, 0, 0, 32, 20, 20, 32};
        for (int col = 0; col < 8; ++col) EXPECT_EQ(row[size_t(col)].real(), geometry[col]) << col;
        EXPECT_TRUE(row[10] == ksl::surface_get_texture(c, surface));
        // The surface is drawn whole, so both texture axes run from 0 to 1.
        const double uv[] = {0, 1, 0, 1};
        for (int col = 11; col < 15; ++col) EXPECT_EQ(row[size_t(col)].real(), uv[col - 11]) << col;
        EXPECT_TRUE(row[15].isUndefined());
        // Freed only after the texture comparison, which still needs the surface.
        ksl::surface_free(c, surface);
        ran = true;
    });
    EXPECT_TRUE(ran);
}

// Without audio no sound exists, so no alias can be bound to one.
TEST_F(LetteringInlineAssets, AnAliasOfTheGamesSoundNeedsAudio)
{
    assets = WriteIconAndClick;
    for (const bool audio : {true, false}) {
        SCOPED_TRACE(audio ? "with audio" : "-noaudio");
        arguments = audio ? std::vector<std::string>{} : std::vector<std::string>{"-noaudio"};
        // Declared outside the callback as plain strings, so they can be compared once the game
        // has ended.
        std::string raised;
        std::string expected;
        std::vector<std::string> data;
        Run(1, [&](ksl::Frame& c, int) {
            texttest::MakeFont(c, {"run", texttest::GlyphRun(32, 126)});
            const Value click = ksl::asset_get_index(c, "snd_click");
            expected = audio ? "" : "Lettering:\nAudio asset " + ksl::string(c, click).str() + " could not be found\n ";
            // Catches the error so that the same callback can go on to parse the tag.
            raised = ksltest::ErrorOf([&] { ksl::call(c, c.global()[v::lettering_external_sound_add], click, "click"); });
            const Parsed p = ParseText(c, "[click]");
            // Three controls mean the two starting rows and one event. Without the alias there is
            // no third row and the data stays empty.
            if (p.controls.size() == 3) data = DataOf(c, p.controls[2].second);
            if (audio) {
                // An alias passes on the sound's asset index, where a tag with the sound's own
                // name passes the name.
                EXPECT_EQ(data, std::vector<std::string>{ksl::string(c, click).str()});
            }
        });
        EXPECT_EQ(raised, expected);
        if (!audio) {
            EXPECT_TRUE(data.empty()) << "no alias, no event";
        }
    }
}

}  // namespace
