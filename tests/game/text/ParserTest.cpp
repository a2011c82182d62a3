// The markup parser over stand-in model and element structs: the glyph and control rows a text
// gives, its tags, its errors and the tables' capacity.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "runner/Code/ScriptError.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextGame.h"

using ksl::Value;
using texttest::g_logged;

KSL_DECLARE_SCRIPT(escape_markup)
KSL_DECLARE_SCRIPT(__lettering_gen_2_parser)

namespace {

// The opacity sits in the top byte of a colour, so 255 there is fully opaque. 64 bits keep the
// value positive.
constexpr int64_t kOpaque = 0xFF000000;
// Its three bytes differ, so swapped channels would show.
constexpr int64_t kStart = 0x123456;
// A negative number that the parser does not write in the rows tested, so a cell that still holds
// it was not touched.
constexpr double kPoison = -7;

// The element members the parser reads.
struct Element {
    std::string text;
    Value font = "f";
    Value halign = 0;
    Value valign = 2;
    bool ignoreTags = false;
    // Undefined lets the text decide the direction. A value goes to the element and to the
    // generator state alike.
    Value bidiHint;
};

// Fonts "f" (space 5 wide, other glyphs 8), "g" (glyphs 10 wide) and "nospace"; a new stand-in
// model and element for every parse, the generator state filled as the model fills it.
class ParserGame : public texttest::TextGame {
protected:
    void SetUp() override
    {
        TextGame::SetUp();
        texttest::InFrame([](ksl::Frame& c) {
            std::vector<texttest::SyntheticGlyph> latin = texttest::GlyphRun(32, 126);
            // The run starts at code 32, so its first entry is the space. Its width of 5 differs
            // from the other glyphs' 8, which shows whether a row took its size from the space.
            latin[0].width = 5;
            // The no-break space is a glyph of its own here and keeps the default width of 8,
            // unlike the row that the [nbsp] tag makes.
            latin.push_back({0xA0});
            texttest::MakeFont(c, {"f", latin});
            std::vector<texttest::SyntheticGlyph> wide = texttest::GlyphRun(32, 126);
            for (auto& glyph : wide) glyph.width = 10;
            texttest::MakeFont(c, {"g", wide});
            texttest::MakeFont(c, {"nospace", texttest::GlyphRun(65, 70)});
        });
    }

    // Model, element and counts are new for each call, but the grids are global and keep their
    // size and old rows. The tests on growth and on leftovers rely on that.
    Value Parse(const Element& e)
    {
        m_model = Value::Object(NewStruct());
        for (const char* flag : {"__has_r2l", "__has_arabic", "__has_thai", "__has_hebrew", "__has_devanagari"})
            Builtin("variable_struct_set", {m_model, flag, false});
        // Undefined until the parser sets it, from a tag or from the element's starting value.
        Builtin("variable_struct_set", {m_model, "__valign", Value()});
        const Value element = Value::Object(NewStruct());
        const std::pair<const char*, Value> members[] = {
            {"__text", e.text},           {"__starting_font", e.font},      {"__starting_colour", double(kStart)},
            {"__starting_halign", e.halign}, {"__starting_valign", e.valign}, {"__ignore_command_tags", e.ignoreTags},
            {"__bidi_hint", e.bidiHint}};
        for (const auto& [name, value] : members) Builtin("variable_struct_set", {element, name, value});
        const Value state = Global("__lettering_generator_state");
        const std::pair<const char*, Value> start[] = {
            {"__element", element}, {"__glyph_count", 0}, {"__control_count", 0}, {"__overall_bidi", e.bidiHint}};
        for (const auto& [name, value] : start) Builtin("variable_struct_set", {state, name, value});
        // The model is passed as self. The result is undefined after a complete parse and false
        // when a suppressed error cut it short.
        return Run(ksl_Script___lettering_gen_2_parser, reinterpret_cast<CInstance*>(m_model.object()));
    }
    Value Parse(const std::string& text)
    {
        Element e;
        e.text = text;
        return Parse(e);
    }
    std::string ErrorOf(const Element& e)
    {
        return ksltest::ErrorOf([&] { Parse(e); });
    }

    Value State(const char* member) const
    {
        return Builtin("variable_struct_get", {Global("__lettering_generator_state"), member});
    }
    Value ModelMember(const char* member) const { return Builtin("variable_struct_get", {m_model, member}); }
    // The first grid coordinate is the row, so the number of rows a grid can hold is its width.
    Value Cell(int row, int col) const { return Builtin("ds_grid_get", {Global("__lettering_glyph_grid"), row, col}); }
    Value Control(int row, int col) const
    {
        return Builtin("ds_grid_get", {Global("__lettering_control_grid"), row, col});
    }
    // Column 0 of the rows before the terminator.
    std::vector<double> Codes() const { return Column(0, false); }
    // Column 17 of every row, the terminator's last.
    std::vector<double> ControlCounts() const { return Column(17, true); }
    // Changes the font's shared record, so it stays in force for the later parses of the same
    // test.
    void SetFontMember(const char* font, const char* member, const Value& value) const
    {
        const Value record = Builtin("ds_map_find_value", {Global("__lettering_font_data"), font});
        Builtin("variable_struct_set", {record, member, value});
    }
    // Fills the whole glyph grid, including rows past the current text, and leaves its size alone.
    void Poison() const { Builtin("ds_grid_clear", {Global("__lettering_glyph_grid"), kPoison}); }

private:
    std::vector<double> Column(int col, bool withTerminator) const
    {
        std::vector<double> out;
        // The count includes the terminator. After a parse that failed with a count of 0 this
        // gives -1, and the loop then returns an empty list.
        const int rows = State("__glyph_count").i32() - (withTerminator ? 0 : 1);
        for (int row = 0; row < rows; ++row) out.push_back(Cell(row, col).real());
        return out;
    }
    // Kept after the parse so that its flags can be read; holding it in a Value keeps the struct
    // alive.
    Value m_model;
};

using LetteringParser = ParserGame;

// With the switch on, a script error does not throw, so a test can see what the parser does next.
// The destructor turns it off again even when a failed assertion leaves the test early.
struct SuppressedErrors {
    SuppressedErrors() { g_SuppressErrors = 1; }
    // The flag a suppressed error raises is left for no later test to find.
    ~SuppressedErrors()
    {
        g_SuppressErrors = 0;
        g_ErrorOccurred = false;
    }
};


TEST_F(LetteringParser, PlainTextGivesOneRowPerDrawnCharacter)
{
    struct Case {
        const char* text;
        std::vector<double> codes;
        bool ignoreTags = false;
    };
    // A doubled bracket draws one, so four draw two. An unclosed bracket swallows the rest of the
    // text: "a[b" leaves just the a. A typed backslash and n break the line, but a lone backslash
    // at the end is drawn. "\r\n" gives one break, since the 13 is dropped like the other codes
    // below 32.
    const Case cases[] = {
        {"", {}},
        {"abc", {97, 98, 99}},
        {"a\\nb", {97, 10, 98}},
        {"a\\", {97, 92}},
        {"[[b", {91, 98}},
        {"a[[[[b", {97, 91, 91, 98}},
        {"a[b", {97}},
        {"a[b,c", {97}},
        {"[b]", {91, 98, 93}, true},
        {"x\r\ny", {120, 10, 121}},
        {"#", {35}},
        {"a]b", {97, 93, 98}},
        {"\xC2\xA0", {160}},           // no-break space: a glyph of the font
        {"\xE2\x80\x8B", {8203}},      // zero-width space row
        {"\xE4\xB8\x80", {32}},        // missing from the font: the space stands in
        {"\x01~", {126}},              // control characters below 32 are dropped
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Element e;
        e.text = k.text;
        e.ignoreTags = k.ignoreTags;
        EXPECT_TRUE(Parse(e).isUndefined());
        EXPECT_EQ(Codes(), k.codes);
        const int terminator = int(k.codes.size());
        // The terminator is a row of its own, so even an empty text has one row.
        EXPECT_EQ(State("__glyph_count").real(), terminator + 1);
        EXPECT_EQ(State("__control_count").real(), 2);
        EXPECT_EQ(Cell(terminator, 0).real(), 0);
        // The kind is checked because a real 2 would read the same through i64().
        EXPECT_EQ(Cell(terminator, 1).kind(), KIND_INT64);
        EXPECT_EQ(Cell(terminator, 1).i64(), 2);
        for (int row = 0; row <= terminator; ++row) EXPECT_EQ(Cell(row, 17).real(), 2) << "row " << row;
    }
    // Neither an unclosed tag nor a character missing from the font is traced.
    EXPECT_TRUE(g_logged.empty());
}

TEST_F(LetteringParser, StartsWithTheAlignmentAndOpaqueStartingColour)
{
    Element e;
    e.text = "";
    e.halign = 2;
    Parse(e);
    EXPECT_EQ(Control(0, 0).kind(), KIND_INT64);
    // Type 1 is the alignment row, whose data is the element's halign of 2; type 2 is the colour
    // row after it.
    EXPECT_EQ(Control(0, 0).i64(), 1);
    EXPECT_EQ(Control(0, 1).real(), 2);
    EXPECT_EQ(Control(1, 0).i64(), 2);
    EXPECT_EQ(Control(1, 1).kind(), KIND_INT64);
    EXPECT_EQ(Control(1, 1).i64(), kStart | kOpaque);
    // With no characters to decide the direction it falls back to 3, left to right.
    EXPECT_EQ(State("__overall_bidi").real(), 3);
    EXPECT_EQ(ModelMember("__valign").real(), e.valign.real()) << "no tag: the starting valign";
}

TEST_F(LetteringParser, RowsTheParserMakesItselfTakeTheFontsSpace)
{
    // Space glyph: width 5; line height 16. Other glyphs: width 8, height 12, advance 9.
    struct Case {
        const char* text;
        std::vector<double> columns0to7;
        int64_t bidi;
    };
    // The columns run code, direction, two zeros, width, height, font height, advance. A tab is
    // four spaces wide, 4 * 5 = 20. Rows the parser makes itself take the line height of 16 and
    // advance by their width. The last two cases copy a font glyph instead, with its height of 12
    // and advance of 9: the real no-break space, and the space standing in for a missing
    // character.
    const Case cases[] = {
        {"\n", {10, 0, 0, 0, 0, 16, 16, 0}, 2},      {"\t", {9, 0, 0, 0, 20, 16, 16, 20}, 0},
        {" ", {32, 0, 0, 0, 5, 16, 16, 5}, 0},        {"\xE2\x80\x8B", {8203, 0, 0, 0, 0, 16, 16, 0}, 0},
        {"[zwsp]", {8203, 0, 0, 0, 0, 16, 16, 0}, 0}, {"[nbsp]", {160, 0, 0, 0, 5, 16, 16, 5}, 1},
        {"[/page]", {0, 0, 0, 0, 0, 16, 16, 0}, 2},   {"\xC2\xA0", {160, 0, 0, 0, 8, 12, 16, 9}, 1},
        {"\xE4\xB8\x80", {32, 0, 0, 0, 5, 12, 16, 9}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Parse(k.text);
        // One row under test and the terminator; [/page] also makes a row with code 0, which must
        // not be mistaken for the end.
        ASSERT_EQ(State("__glyph_count").real(), 2);
        // Column 1 is left out here because its kind is checked too, just below.
        for (int col = 0; col < 8; ++col)
            if (col != 1) {
                EXPECT_EQ(Cell(0, col).real(), k.columns0to7[col]) << "column " << col;
            }
        EXPECT_EQ(Cell(0, 1).kind(), KIND_INT64);
        EXPECT_EQ(Cell(0, 1).i64(), k.bidi);
    }
}

TEST_F(LetteringParser, DevanagariRowsHoldOnlyTheirCodeAndControlCount)
{
    Parse("a\xE0\xA4\x95");  // U+0915
    // The flag must be set even though font "f" has no Devanagari glyphs, and the code stays in
    // the row instead of giving way to the space.
    EXPECT_TRUE(bool(ModelMember("__has_devanagari")));
    EXPECT_EQ(Codes(), (std::vector<double>{97, 0x915}));
    EXPECT_EQ(Cell(1, 17).real(), 2);
    // Columns 17 and 18 are skipped: 17 is checked above, and 18 is not covered by this test.
    for (int col = 1; col < 22; ++col)
        if (col != 17 && col != 18) {
            EXPECT_EQ(Cell(1, col).real(), 0) << "column " << col;
        }
}

TEST_F(LetteringParser, ParagraphDirectionFollowsTheFirstStrongCharacterOutsideTags)
{
    struct Case {
        const char* text;
        Value hint;
        double direction;
        bool hebrew;
    };
    // The alef's literal is split before the "a" because a hex escape would take the letter in as
    // a further digit. Any Hebrew letter outside a tag sets the flags, even after a Latin one has
    // fixed the direction at 3. Digits and signs decide nothing, and a hint of 4 holds against
    // Latin text without setting the flags.
    const Case cases[] = {
        {"\xD7\x90" "a", Value(), 4, true},       // Hebrew alef first
        {"a\xD7\x90", Value(), 3, true},
        {"12 +", Value(), 3, false},
        {"[\xD7\x90]1", Value(), 3, false},        // inside a tag
        {"[[\xD7\x90", Value(), 4, true},          // after a literal bracket
        {"abc", 4, 4, false},                      // a direction given is kept
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Element e;
        e.text = k.text;
        e.bidiHint = k.hint;
        Parse(e);
        EXPECT_EQ(State("__overall_bidi").real(), k.direction);
        EXPECT_EQ(bool(ModelMember("__has_hebrew")), k.hebrew);
        EXPECT_EQ(bool(ModelMember("__has_r2l")), k.hebrew);
    }
}

TEST_F(LetteringParser, EveryRowCountsTheControlRowsBeforeIt)
{
    // The two starting rows come before a. Red makes 3 for b, blue and its end make 5 for c. The
    // last tag has no character after it, so only the terminator counts it.
    Parse("a[c_red]b[c_blue][/c]c[c_red]");
    EXPECT_EQ(Codes(), (std::vector<double>{97, 98, 99}));
    EXPECT_EQ(ControlCounts(), (std::vector<double>{2, 3, 5, 6}));
    EXPECT_EQ(State("__control_count").real(), 6);
}

TEST_F(LetteringParser, ColourTagsSetColourAndOpacity)
{
    struct Case {
        const char* text;
        int64_t colour;
    };
    // Half of 255 is 127.5, and the fraction is dropped.
    const int64_t half = int64_t(127) << 24;
    // Red is the low byte, so #FF0000 gives 255 and $00FF00 gives 65280. Opacity is held between 0
    // and 1, so 2 is opaque and -1 clear. Colour and opacity are separate: [/colour] goes back to
    // the starting colour but keeps the alpha of 0.5, while [] resets both. A decimal that cannot
    // be read gives the starting colour.
    const Case cases[] = {
        {"[c_red]", 255 | kOpaque},
        {"[c_red][alpha,0.5][/colour]", kStart | half},
        {"[alpha,0.5]", kStart | half},
        {"[alpha,2]", kStart | kOpaque},
        {"[alpha,-1]", kStart},
        {"[alpha,-1][/alpha]", kStart | kOpaque},
        {"[alpha,-1][/a]", kStart | kOpaque},
        {"[alpha,0.5][#FF0000]", 255 | half},
        {"[$00FF00]", 65280 | kOpaque},
        {"[#ff0000]", 255 | kOpaque},
        {"[d#255]", 255 | kOpaque},
        {"[D$255]", 255 | kOpaque},
        {"[c_red][d#red]", kStart | kOpaque},
        {"[c_red][/c]", kStart | kOpaque},
        {"[c_red][alpha,0][]", kStart | kOpaque},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Parse(k.text);
        // Later tags write further rows, so the colour in force at the end of the text is in the
        // last one.
        const int last = State("__control_count").i32() - 1;
        EXPECT_EQ(Control(last, 0).i64(), 2);
        EXPECT_EQ(Control(last, 1).kind(), KIND_INT64);
        EXPECT_EQ(Control(last, 1).i64(), k.colour);
    }
}

TEST_F(LetteringParser, UnusableTagsAreTracedAndDrawNothing)
{
    struct Case {
        const char* text;
        const char* logged;
    };
    // Names are matched by case here: [FA_LEFT] is unknown although [fa_left] is a tag. A traced
    // tag is dropped as a whole, so the x after it is the sole character, drawn in the unchanged
    // font.
    const Case cases[] = {
        {"[#FF000080]", "Lettering: Warning! Unrecognised command tag [#FF000080]"},
        {"[foo,1,bar]", "Lettering: Warning! Unrecognised command tag [foo,1,bar]"},
        {"[foo,,bar]", "Lettering: Warning! Unrecognised command tag [foo,,bar]"},
        {"[FA_LEFT]", "Lettering: Warning! Unrecognised command tag [FA_LEFT]"},
        {"[d255]", "Lettering: Warning! Unrecognised command tag [d255]"},
        {"[d#red]", "Lettering: Error! \"red\" could not be converted into a decimal"},
        {"[scale]", "Lettering: Not enough parameters for [scale] tag!"},
        {"[scaleStack]", "Lettering: Not enough parameters for [scaleStack] tag!"},
        {"[b]", "Lettering: Bold style not set for font \"f\""},
        {"[i]", "Lettering: Italic style not set for font \"f\""},
        {"[bi]", "Lettering: Bold-Italic style not set for font \"f\""},
        {"[r]", "Lettering: Regular style not set for font \"f\""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // The log is shared by the cases, and the comparison below expects exactly one line.
        g_logged.clear();
        Parse(std::string(k.text) + "x");
        EXPECT_EQ(g_logged, std::vector<std::string>{k.logged});
        EXPECT_EQ(Codes(), std::vector<double>{120});
        EXPECT_EQ(Cell(0, 4).real(), 8) << "font and scale unchanged";
    }
    // Names claimed before the unknown-tag test: effects and typist events write their rows.
    g_logged.clear();
    // Two effect rows and one event row come on top of the two starting rows, which makes 5.
    Parse("[wave][/WAVE][pause]x");
    EXPECT_TRUE(g_logged.empty());
    EXPECT_EQ(State("__control_count").real(), 5);
}

TEST_F(LetteringParser, EventTagsLeaveRecordsOfTheirArguments)
{
    // Any script that exists will do, since the test looks at the recorded event and not at what
    // the script would do.
    const Value script = Builtin("asset_get_index", {"escape_markup"});
    Builtin("ds_map_set", {Global("__lettering_typewriter_events"), "ding", script});
    Builtin("ds_map_set", {Global("__lettering_typewriter_events"), "g", script});
    Builtin("ds_map_set", {Global("__lettering_external_sound_map"), "beep", 7});
    struct Case {
        const char* text;
        const char* name;
        std::vector<Value> data;
    };
    // Arguments stay text, so [speed,2] records "2" and not a number. A sound tag becomes a
    // playback event that carries the mapped sound, 7, and its own argument x is dropped.
    const Case cases[] = {
        {"a[speed,2]b", "speed", {"2"}},
        {"a[pause]b", "pause", {}},
        {"a[ding,a,b]b", "ding", {"a", "b"}},
        {"a[g]b", "g", {}},  // an event before a font of the same name
        {"a[beep,x]b", "__lettering_audio_playback__", {7}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Parse(k.text);
        ASSERT_EQ(State("__control_count").real(), 3);
        // The a comes before the event's row and the b after it, and this count is what ties an
        // event to its place in the text.
        EXPECT_EQ(ControlCounts(), (std::vector<double>{2, 3, 3}));
        EXPECT_EQ(Control(2, 0).i64(), 0);
        const Value record = Control(2, 1);
        EXPECT_EQ(Builtin("variable_struct_get", {record, "name"}).str(), k.name);
        // The member exists but is left undefined by the parser.
        EXPECT_TRUE(Builtin("variable_struct_get", {record, "position"}).isUndefined());
        const Value data = Builtin("variable_struct_get", {record, "data"});
        ASSERT_EQ(Builtin("array_length", {data}).real(), double(k.data.size()));
        for (size_t i = 0; i < k.data.size(); ++i) {
            const Value item = Builtin("array_get", {data, double(i)});
            EXPECT_EQ(item.kind(), k.data[i].kind()) << i;
            EXPECT_TRUE(item == k.data[i]) << i;
        }
        // A width of 10 would mean that [g] had switched to the font of that name.
        EXPECT_EQ(Cell(1, 4).real(), 8) << "the font is unchanged";
    }
}

// The UTF-8 text of the code points.
std::string Utf8(std::initializer_list<int> codes)
{
    std::string out;
    for (int code : codes) {
        // Covers codes up to 0xFFFF, in one to three bytes. Beh, 0x628, takes two: 0xC0 | 0x18 =
        // 0xD8 and 0x80 | 0x28 = 0xA8.
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// A font "shaped" holding Latin, Arabic with its presentation forms, Thai and the Thai variants.
void MakeShapingFont()
{
    texttest::InFrame([](ksl::Frame& c) {
        std::vector<texttest::SyntheticGlyph> glyphs = texttest::GlyphRun(32, 126);
        // Only the first range names its type; the others take it from there, as the list must
        // have one element type.
        for (const auto& [first, last] : {std::pair{0x600, 0x6FF}, {0xFE70, 0xFEFF}, {0xE00, 0xE7F}, {0xF700, 0xF71A}}) {
            const std::vector<texttest::SyntheticGlyph> run = texttest::GlyphRun(first, last);
            glyphs.insert(glyphs.end(), run.begin(), run.end());
        }
        texttest::MakeFont(c, {"shaped", glyphs});
    });
}

TEST_F(LetteringParser, ArabicLettersTakeTheFormThatJoinsTheirNeighbours)
{
    MakeShapingFont();
    // Beh joins on both sides, alef only to the letter before it. Fatha is a mark that joining
    // looks past.
    constexpr int BEH = 0x628, ALEF = 0x627, LAM = 0x644, FATHA = 0x64E;
    struct Case {
        const char* what;
        std::string text;
        std::vector<double> codes;
    };
    // Beh's forms are 0xFE8F alone, 0xFE91 first, 0xFE92 between and 0xFE90 last. Lam and alef
    // merge into one row, 0xFEFB alone and 0xFEFC after a joining letter, but a fatha between them
    // prevents the merge and they just join. A tag stops the look ahead but not the look back, so
    // the first beh stands alone while the second takes its last form.
    const Case cases[] = {
        {"beh alone", Utf8({BEH}), {0xFE8F}},
        {"three behs", Utf8({BEH, BEH, BEH}), {0xFE91, 0xFE92, 0xFE90}},
        {"beh alef", Utf8({BEH, ALEF}), {0xFE91, 0xFE8E}},
        {"alef does not join after it", Utf8({ALEF, BEH}), {0xFE8D, 0xFE8F}},
        {"lam alef", Utf8({LAM, ALEF}), {0xFEFB}},
        {"lam with alef madda", Utf8({LAM, 0x622}), {0xFEF5}},
        {"beh lam alef", Utf8({BEH, LAM, ALEF}), {0xFE91, 0xFEFC}},
        {"lam fatha alef", Utf8({LAM, FATHA, ALEF}), {0xFEDF, FATHA, 0xFE8E}},
        {"a colour tag between", Utf8({BEH}) + "[c_red]" + Utf8({BEH}), {0xFE8F, 0xFE90}},
        {"beh then a space", Utf8({BEH, ' '}), {0xFE8F, 32}},
        {"beh then a latin letter", Utf8({BEH, BEH, 'a'}), {0xFE91, 0xFE90, 97}},
        {"tatweel", Utf8({BEH, 0x640, BEH}), {0xFE8F, 0x640, 0xFE8F}},
        {"arabic comma", Utf8({BEH, 0x60C, BEH}), {0xFE8F, 0x60C, 0xFE8F}},
        {"arabic-indic digits", Utf8({BEH, 0x661, BEH}), {0xFE8F, 0x661, 0xFE8F}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Element e;
        e.text = k.text;
        e.font = "shaped";
        Parse(e);
        EXPECT_EQ(Codes(), k.codes);
        EXPECT_TRUE(bool(ModelMember("__has_arabic")));
        // Arabic turns on the right-to-left flag as Hebrew does, but must not set the Hebrew flag.
        EXPECT_TRUE(bool(ModelMember("__has_r2l")));
        EXPECT_FALSE(bool(ModelMember("__has_hebrew")));
    }
}

TEST_F(LetteringParser, ThaiMarksTakeTheVariantThatFitsTheirConsonant)
{
    MakeShapingFont();
    struct Case {
        std::initializer_list<int> text;
        std::vector<double> codes;
    };
    // The mark 0xE48 becomes 0xF705 on 0xE1B and 0xF70A on 0xE01. With 0xE33 after it, 0xE1B gets
    // 0xF713 and the vowel splits into 0xF711 and 0xE32, so three characters give four rows; on
    // 0xE01 nothing changes. A vowel below may change the consonant instead, as 0xE0D turns into
    // 0xF70F. A mark with no consonant before it stays as it is.
    const Case cases[] = {
        {{0xE1B, 0xE48}, {0xE1B, 0xF705}},
        {{0xE01, 0xE48}, {0xE01, 0xF70A}},
        {{0xE01, 0xE48, 0xE33}, {0xE01, 0xE48, 0xE33}},
        {{0xE1B, 0xE48, 0xE33, 'a'}, {0xE1B, 0xF713, 0xF711, 0xE32, 97}},
        {{0xE1B, 0xE48, 0xE4D}, {0xE1B, 0xF713, 0xF711}},
        {{0xE1B, 0xE34}, {0xE1B, 0xF701}},
        {{0xE01, 0xE34}, {0xE01, 0xE34}},
        {{0xE0E, 0xE38}, {0xE0E, 0xF718}},
        {{0xE0D, 0xE38}, {0xF70F, 0xE38}},
        {{0xE10, 0xE39}, {0xF700, 0xE39}},
        {{0xE1B, 0xE38, 0xE48}, {0xE1B, 0xE38, 0xF705}},
        {{0xE01, 0xE34, 0xE48}, {0xE01, 0xE34, 0xE48}},
        {{0xE48, 0xE01}, {0xE48, 0xE01}},
    };
    for (const Case& k : cases) {
        Element e;
        e.text = Utf8(k.text);
        e.font = "shaped";
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>(k.text)));
        Parse(e);
        EXPECT_EQ(Codes(), k.codes);
        EXPECT_TRUE(bool(ModelMember("__has_thai")));
    }

    // Three rows for two characters, past the rows the text's length asked for.
    std::string text;
    // Each group of three characters gives four rows: 600 * 4 = 2400, and the terminator makes
    // 2401. The last group starts at row 2396.
    for (int i = 0; i < 600; ++i) text += Utf8({0xE1B, 0xE48, 0xE33});
    Element e;
    e.text = text;
    e.font = "shaped";
    Parse(e);
    EXPECT_EQ(State("__glyph_count").real(), 2401);
    EXPECT_EQ(Cell(2396, 0).real(), 0xE1B);
    EXPECT_EQ(Cell(2399, 0).real(), 0xE32);
    EXPECT_EQ(Cell(2400, 0).real(), 0) << "the terminator";
}

TEST_F(LetteringParser, EffectsCyclesAndRegionsWriteControlRows)
{
    // The type numbers in column 0 of the control rows.
    constexpr int64_t kEffects = 3, kCycle = 4, kRegion = 5;
    struct Row {
        int64_t type;
        Value data;
    };
    struct Case {
        const char* text;
        std::vector<Row> rows;  // after the two first
        std::vector<double> controlCounts;
    };
    const Value none;
    // An effects row holds the full set of bits after its tag: shake is 4, wave makes it 6, and
    // ending shake leaves 2. [cycle] adds bit 128 and a second row with its numbers packed from
    // the lowest byte up, so 10, 20, 30, 40 give 0x281E140A. A 0 is stored as 1, 2.9 as 2, and 300
    // is not cut to a byte. [CYCLE] in capitals sets the bit without the second row.
    const Case cases[] = {
        {"[wave]a[/wave]b", {{kEffects, Value::Int64(2)}, {kEffects, Value::Int64(0)}}, {3, 4, 4}},
        {"[WAVE]a[/WAVE]b", {{kEffects, Value::Int64(2)}, {kEffects, Value::Int64(0)}}, {3, 4, 4}},
        {"[shake][wave][/shake]",
         {{kEffects, Value::Int64(4)}, {kEffects, Value::Int64(6)}, {kEffects, Value::Int64(2)}},
         {5}},
        {"[cycle,10,20,30,40]", {{kEffects, Value::Int64(128)}, {kCycle, Value::Int64(0x281E140A)}}, {4}},
        {"[cycle]", {{kEffects, Value::Int64(128)}, {kCycle, Value::Int64(0)}}, {4}},
        {"[cycle,0]", {{kEffects, Value::Int64(128)}, {kCycle, Value::Int64(1)}}, {4}},
        {"[cycle,300,2.9]", {{kEffects, Value::Int64(128)}, {kCycle, Value::Int64(300 | (2 << 8))}}, {4}},
        {"[wave][cycle,1][/cycle]",
         {{kEffects, Value::Int64(2)},
          {kEffects, Value::Int64(130)},
          {kCycle, Value::Int64(1)},
          {kEffects, Value::Int64(2)},
          {kCycle, none}},
         {7}},
        {"[CYCLE]", {{kEffects, Value::Int64(128)}}, {3}},
        {"[wave][]", {{kEffects, Value::Int64(2)}, {kEffects, 0}, {2, Value::Int64(kStart | kOpaque)}}, {5}},
        {"a[region,my region]b[/region,x]",
         {{kRegion, "my region"}, {kRegion, none}},
         {2, 3, 4}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        g_logged.clear();
        Parse(k.text);
        ASSERT_EQ(State("__control_count").real(), 2 + double(k.rows.size()));
        for (size_t i = 0; i < k.rows.size(); ++i) {
            const int row = 2 + int(i);
            EXPECT_EQ(Control(row, 0).i64(), k.rows[i].type) << "row " << row;
            // The kind matters: [] writes its effects as a real 0, where [/wave] writes a 64-bit
            // one.
            EXPECT_EQ(Control(row, 1).kind(), k.rows[i].data.kind()) << "row " << row;
            // For undefined data the kind says it all, so there is no value to compare.
            if (!k.rows[i].data.isUndefined()) {
                EXPECT_TRUE(Control(row, 1) == k.rows[i].data) << "row " << row;
            }
        }
        EXPECT_EQ(ControlCounts(), k.controlCounts);
        EXPECT_TRUE(g_logged.empty());
    }

    // A region needs exactly one name; the error writes nothing.
    for (const char* text : {"[region]", "[region,a,b]"}) {
        Element e;
        e.text = text;
        EXPECT_EQ(ErrorOf(e), "Lettering:\n[region] tags must contain a name e.g. [region,This is a region]\n ") << text;
    }
    // When the error does not stop the game, the tag is skipped without a row and the text after
    // it is still parsed.
    SuppressedErrors suppressed;
    Parse("[region,a,b]x");
    EXPECT_EQ(State("__control_count").real(), 2);
    EXPECT_EQ(Codes(), std::vector<double>{120});
}

TEST_F(LetteringParser, ScaleRunsMultiplyTheGeometryOfTheirRows)
{
    struct Case {
        const char* text;
        std::vector<double> factors;
    };
    // [scale] replaces the factor, so 2 and then 3 give 3, while [scaleStack] multiplies, and 2
    // and 3 give 6. [/scale], [/s] and [] all go back to 1, and a [scale] without a number changes
    // nothing.
    const Case cases[] = {
        {"[scale,2]ab[scale,3]c[/scale]d", {2, 2, 3, 1}},
        {"[scaleStack,2][scaleStack,3]x", {6}},
        {"[scale,2]a[/s]b[scale,0.5]c", {2, 1, 0.5}},
        {"[scale,2]a[]b", {2, 1}},
        {"[scale]x", {1}},
    };
    // Unscaled columns 4 to 9: width, height, font height, advance, left offset, scale.
    const double base[] = {8, 12, 16, 9, 0, 1};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Parse(k.text);
        // An assertion, because the loop below reads one row per factor.
        ASSERT_EQ(Codes().size(), k.factors.size());
        for (size_t row = 0; row < k.factors.size(); ++row)
            for (int col = 4; col <= 9; ++col)
                EXPECT_DOUBLE_EQ(Cell(int(row), col).real(), base[col - 4] * k.factors[row])
                    << "row " << row << " column " << col;
    }
}

TEST_F(LetteringParser, FontsAndStylesSwitchTheFontGlyphsComeFrom)
{
    // Font "f" has a bold style that names a font which does not exist. The regular and italic
    // styles of "g" lead to "f", so a change of style shows as a change of width from 10 to 8.
    SetFontMember("f", "__style_bold", "gone");
    SetFontMember("g", "__style_regular", "f");
    SetFontMember("g", "__style_italic", "f");
    struct Case {
        const char* text;
        std::vector<double> widths;  // f's glyphs are 8 wide, g's 10
        const char* logged;
    };
    // [/b] and [/bi] switch to the regular style even where bold was never on. [/font] and []
    // return to the starting font. A scale outlives the change of font, so g's glyph is 10 * 2 =
    // 20 wide. A style whose font is missing is traced and the font stays.
    const Case cases[] = {
        {"a[g]b[/font]c", {8, 10, 8}, nullptr},
        {"[g]a[/b]b", {10, 8}, nullptr},
        {"[g]a[/bi]b", {10, 8}, nullptr},
        {"[g]a[i]b", {10, 8}, nullptr},
        {"[g]a[]b", {10, 8}, nullptr},
        {"[scale,2]a[g]b", {16, 20}, nullptr},
        {"[b]a", {8}, "Lettering: Font \"gone\" not found (bold style for \"f\")"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        g_logged.clear();
        Parse(k.text);
        std::vector<double> widths;
        // The last row is left out, since the terminator has no width of interest.
        for (int row = 0; row + 1 < State("__glyph_count").i32(); ++row) widths.push_back(Cell(row, 4).real());
        EXPECT_EQ(widths, k.widths);
        EXPECT_EQ(g_logged, k.logged ? std::vector<std::string>{k.logged} : std::vector<std::string>{});
        EXPECT_FALSE(bool(ModelMember("__has_devanagari")));
    }
    // Comes last because the font's record keeps the member. The flag then follows from the font
    // alone, as the text is plain Latin.
    SetFontMember("g", "__is_krutidev", true);
    Parse("a[g]b");
    EXPECT_TRUE(bool(ModelMember("__has_devanagari")));
}

TEST_F(LetteringParser, FontsThatCannotBeUsedAreFatal)
{
    Element e;
    e.text = "a";
    // An undefined font has a message of its own, apart from a name that is not known.
    e.font = Value();
    EXPECT_EQ(ErrorOf(e), "Lettering:\nThe default font has not been set\nCheck that you've added fonts to Lettering "
                          "(lettering_font_add() / lettering_font_add_from_sprite() etc.)\n ");
    e.font = "nospace";
    EXPECT_EQ(ErrorOf(e), "Lettering:\nThe space character is missing from font definition for \"nospace\"\n ");
    e.font = "unknown";
    EXPECT_EQ(ErrorOf(e), "Lettering:\nFont \"unknown\" not recognised\n ");

    // With errors suppressed the parse ends at once, writing nothing more.
    SuppressedErrors suppressed;
    e.font = "nospace";
    // A complete parse returns undefined, which would also read as false, so the kind is what
    // tells the two apart.
    EXPECT_EQ(Parse(e).kind(), KIND_BOOL);
    EXPECT_FALSE(bool(Parse(e)));
    EXPECT_EQ(State("__glyph_count").real(), 0);
    Poison();
    // Here the error comes in mid-text. The a is already in row 0, but row 1 still holds the
    // poison and both counts are 0, since the state gets its counts at the end of a complete
    // parse.
    EXPECT_FALSE(bool(Parse("a[nospace]b")));
    EXPECT_EQ(Cell(0, 0).real(), 97);
    EXPECT_EQ(Cell(1, 0).real(), kPoison);
    EXPECT_EQ(State("__glyph_count").real(), 0);
    EXPECT_EQ(State("__control_count").real(), 0);
}

TEST_F(LetteringParser, AlignmentTagsBreakTheLineOnceAndSetTheValignOnce)
{
    struct Case {
        const char* text;
        std::vector<double> codes;
        std::vector<double> controlCounts;  // every row's, the terminator's last
        int controls;
    };
    // A change of alignment after text puts in a line break, code 10, which already counts the new
    // alignment row. After a break or a page end no second one is added; the existing row's count
    // is raised instead, hence the 3 for the break in "a\n[fa_center]b". A tag that repeats the
    // alignment in force does nothing. [nbsp,3] makes three rows, but with a further argument the
    // tag makes one.
    const Case cases[] = {
        {"[fa_center]", {}, {3}, 3},
        {"ab[fa_center]c", {97, 98, 10, 99}, {2, 2, 3, 3, 3}, 3},
        {"a\n[fa_center]b", {97, 10, 98}, {2, 3, 3, 3}, 3},
        {"a[/page][pin_right]b", {97, 0, 98}, {2, 3, 3, 3}, 3},
        {"[fa_left]a", {97}, {2, 2}, 2},
        {"a[fa_right][fa_right]b", {97, 10, 98}, {2, 3, 3, 3}, 3},
        {"[fa_right][/]a", {97}, {5, 5}, 5},
        {"[nbsp,3]", {160, 160, 160}, {2, 2, 2, 2}, 2},
        {"[&nbsp;,3,4]", {160}, {2, 2}, 2},
        {"[nbsp,0]", {}, {2}, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Parse(k.text);
        EXPECT_EQ(Codes(), k.codes);
        EXPECT_EQ(ControlCounts(), k.controlCounts);
        EXPECT_EQ(State("__control_count").real(), k.controls);
    }
    // [/] resets effects and colour but keeps the alignment.
    Parse("[fa_right][c_red][/]");
    EXPECT_EQ(Control(2, 1).real(), 2);
    EXPECT_EQ(Control(4, 0).i64(), 3);
    EXPECT_EQ(Control(4, 1).real(), 0);
    EXPECT_EQ(Control(5, 1).i64(), kStart | kOpaque);
    EXPECT_EQ(State("__control_count").real(), 6);

    // Repeating the same vertical alignment is allowed; a different one later in the text is
    // fatal.
    Parse("[fa_top]a[fa_top]");
    EXPECT_EQ(ModelMember("__valign").real(), 0);
    Parse("[fa_middle]");
    EXPECT_EQ(ModelMember("__valign").real(), 1);
    Element e;
    e.text = "[fa_top]a[fa_bottom]";
    EXPECT_EQ(ErrorOf(e), "Lettering:\nIn-line vertical alignment cannot be set more than once\n ");
}

TEST_F(LetteringParser, GridsGrowAndNeverShrink)
{
    // The grids are sized from the text's length plus two, 2000 + 2 = 2002. The three are indexed
    // by the same rows, so they must grow together.
    Parse(std::string(2000, 'a'));
    for (const char* grid : {"__lettering_glyph_grid", "__lettering_word_grid", "__lettering_vbuff_pos_grid"})
        EXPECT_EQ(Builtin("ds_grid_width", {Global(grid)}).real(), 2002) << grid;
    // A short text afterwards must leave the width as it was.
    Parse("ab");
    for (const char* grid : {"__lettering_glyph_grid", "__lettering_word_grid", "__lettering_vbuff_pos_grid"})
        EXPECT_EQ(Builtin("ds_grid_width", {Global(grid)}).real(), 2002) << grid;

    std::string tags;
    // Tag i writes row i + 2, so odd rows are red and even ones have the starting colour, which
    // the loop below checks.
    for (int i = 0; i < 1500; ++i) tags += i % 2 ? "[c_red]" : "[/c]";
    Parse(tags + "x");
    EXPECT_EQ(State("__control_count").real(), 1502);
    for (int row = 2; row < 1502; ++row) {
        ASSERT_EQ(Control(row, 0).i64(), 2) << row;
        ASSERT_EQ(Control(row, 1).i64(), ((row % 2) ? 255 : kStart) | kOpaque) << row;
    }
    // The x and the terminator both come after all 1500 tags and the two starting rows.
    EXPECT_EQ(ControlCounts(), (std::vector<double>{1502, 1502}));

    // Many rows from a few characters: the grids double as rows are written.
    Parse("[nbsp,5000]");
    EXPECT_EQ(State("__glyph_count").real(), 5001);
    EXPECT_EQ(Cell(4999, 0).real(), 160);
    EXPECT_TRUE(g_logged.empty());
}

TEST_F(LetteringParser, RowsPastTheCapAreDroppedWithOneTrace)
{
    // Rows asked for by a tag on new grids, then by the text's own length on grids the first left
    // at the cap: in both the last row is the terminator's.
    const std::pair<std::string, double> texts[] = {{"[nbsp,2000000]a", 160}, {std::string(1048576, 'b'), 'b'}};
    for (const auto& [text, code] : texts) {
        // The label is cut to 16 characters, as the second text is a million long.
        SCOPED_TRACE(text.substr(0, 16));
        g_logged.clear();
        Parse(text);
        EXPECT_EQ(g_logged, std::vector<std::string>{"Lettering: Warning! Text too long, rows past 1048576 dropped"});
        EXPECT_EQ(State("__glyph_count").real(), 1048576);
        for (const char* grid : {"__lettering_glyph_grid", "__lettering_word_grid", "__lettering_vbuff_pos_grid"})
            EXPECT_EQ(Builtin("ds_grid_width", {Global(grid)}).real(), 1048576) << grid;
        // The terminator keeps the last row, so the text's last character is in the row before it.
        // The a after the first text's tag is dropped without a second trace.
        EXPECT_EQ(Cell(1048574, 0).real(), code);
        EXPECT_EQ(Cell(1048575, 0).real(), 0) << "the terminator";
    }
}

TEST_F(LetteringParser, RowsOfALaterTextShowNothingOfAnEarlierOne)
{
    Parse(std::string(50, 'a'));
    // The whole grid is filled, so any cell the next parse fails to write shows as -7.
    Poison();
    // These are the kinds of row made without a font glyph, which the parser has to fill or clear
    // on its own.
    Parse("\t\xE0\xA4\x95[nbsp][zwsp][/page]");
    EXPECT_EQ(Codes(), (std::vector<double>{9, 0x915, 160, 8203, 0}));
    // Five rows and the terminator. Columns 17 and 18 are passed over, as 17 holds the control
    // count and is not 0.
    for (int row = 0; row <= 5; ++row) {
        SCOPED_TRACE(row);
        for (int col = 8; col <= 16; ++col) EXPECT_EQ(Cell(row, col).real(), 0) << "column " << col;
        for (int col = 19; col <= 21; ++col) EXPECT_EQ(Cell(row, col).real(), 0) << "column " << col;
    }
}

TEST_F(LetteringParser, EscapedOutsideTextIsDrawnAsItStands)
{
    // A bracket is doubled. Between a backslash and an n goes the code 0x1F, which the parser
    // drops as it does others below 32, so the two are drawn and do not become a line break.
    const std::pair<const char*, const char*> escapes[] = {
        {"", ""}, {"a[b]", "a[[b]"}, {"[[", "[[[["}, {"\xC3\xA9[x", "\xC3\xA9[[x"}, {"C:\\new", "C:\\\x1Fnew"}};
    for (const auto& [text, escaped] : escapes)
        EXPECT_EQ(Run(ksl_Script_escape_markup, nullptr, text).str(), escaped) << text;

    // A backslash before "n" would break the line: "C:\new\nfolder" is a path, not three lines.
    for (const char* text : {"[c_red]x", "[", "a[[b", "[nbsp,1000000000]", "C:\\new\\nfolder", "\\\\n[n", "x\\"}) {
        SCOPED_TRACE(text);
        // The round trip is what counts: the parser must draw the outside text character by
        // character, so a tag such as [nbsp,1000000000] gives its 17 characters and no extra rows.
        Parse(Run(ksl_Script_escape_markup, nullptr, text).str());
        std::vector<double> expected;
        // The texts are plain ASCII, so each byte is one code and the sign of char makes no
        // difference.
        for (const char* p = text; *p; ++p) expected.push_back(*p);
        EXPECT_EQ(Codes(), expected);
        // Just the two starting rows, which shows that nothing in the text was taken as a tag.
        EXPECT_EQ(State("__control_count").real(), 2);
        EXPECT_TRUE(g_logged.empty());
    }
}

}  // namespace
