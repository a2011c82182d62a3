/*
 * Lets a test run one layout step without the steps before it. SetUp makes a fresh model and
 * element and resets the generator state; Fill then writes glyph, word and control rows, FillLines
 * adds lines and pages for steps that need them, and RunStep calls the script with the model as
 * self. The readers at the end fetch cells and members as plain doubles for comparison. Rows,
 * counts and limits live in grids and a state shared by the whole game, so a test sets what it
 * needs before each step.
 */
#pragma once
// Glyph, word, control, line and page rows written by hand for the layout steps, over a stand-in
// model (self) and element; the generator state filled as the model and step 1 fill it.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "game/scripts/text/generator/generator_grids.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextGame.h"

KSL_VAR(__lettering_glyph_grid)
KSL_VAR(__lettering_word_grid)
KSL_VAR(__lettering_control_grid)
KSL_VAR(__lettering_line_grid)

namespace layouttest {

// Means no limit when used as a wrap width or a maximum height.
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The defaults give a letter 10 wide and 20 high, so a test names only what it varies. The
// separation serves as both the glyph's width and its advance.
struct Glyph {
    double separation = 10;
    double code = 65;
    double leftOffset = 0;
    double fontHeight = 20;
    double animationIndex = -1;  // the glyph's row when -1
};

// A word of glyphs; its width is the sum of their separations, its height the tallest.
struct Word {
    int64_t bidiRaw = BIDI_L2R;
    std::vector<Glyph> glyphs = {Glyph{}};
    // Differs from the raw class for line breaks and the terminator, which are isolated but
    // resolve to left-to-right.
    int64_t bidi = -1;  // bidiRaw when -1
    // A count given here also holds for the words after it until another one is given: 1, -1, 2,
    // -1 writes 1, 1, 2, 2.
    int controls = -1;  // control rows counted by its glyphs; the previous word's when -1
};

// Replaces the single default glyph with count equal ones. A count of 0 gives a word whose last
// glyph row is one before its first.
inline Word Letters(int count, double separation = 10, int64_t bidi = BIDI_L2R)
{
    Word word{bidi};
    word.glyphs.assign(count, Glyph{separation});
    return word;
}
inline Word Letter(double width, int64_t bidi = BIDI_L2R) { return Letters(1, width, bidi); }
// The resolved direction is left out, so it stays whitespace like the raw one.
inline Word Space(double width = 10) { return Word{BIDI_WHITESPACE, {Glyph{width, 32}}}; }
inline Word Newline() { return Word{BIDI_ISOLATED, {Glyph{0, 10}}, BIDI_L2R}; }
// Has the same code and width as the terminator; only the height differs, 20 here and 0 there.
inline Word PageBreak() { return Word{BIDI_ISOLATED, {Glyph{0, 0}}, BIDI_L2R}; }
inline Word Terminator() { return Word{BIDI_ISOLATED, {Glyph{0, 0, 0, 0}}, BIDI_L2R}; }

// The members stand in the order of the line grid's first six columns, and FillLines relies on
// that. The last word is part of the line.
struct Line {
    double y = 0;
    int wordStart = 0;
    int wordEnd = 0;
    double width = 0;
    double height = 20;
    double halign = 0;
};

// The last line is part of the page, so a start greater than the end makes a page without lines.
struct Page {
    int lineStart = 0;
    int lineEnd = 0;
    double minY = 0;
    double maxY = 0;
};

class LayoutGame : public texttest::TextGame {
protected:
    void SetUp() override
    {
        TextGame::SetUp();
        model = ksl::Value::Object(NewStruct());
        element = ksl::Value::Object(NewStruct());
        // Gives the model its members before a step can read them, with scale 1 and empty extents.
        const std::pair<const char*, ksl::Value> modelStart[] = {
            {"__has_r2l", false}, {"__fit_scale", 1}, {"__wrapped", false}, {"__width", 0},
            {"__pages", 0},       {"__min_x", 0},     {"__min_y", 0},       {"__max_x", 0},
            {"__max_y", 0},       {"__height", 0}};
        for (const auto& [name, value] : modelStart) SetModel(name, value);
        SetElement("__wrap_no_pages", false);
        SetElement("__wrap_max_scale", 1);
        // Every limit starts as infinite and spacing as neutral (add 0, multiply by 1), so a test
        // sees only the limits it sets itself.
        const std::pair<const char*, ksl::Value> stateStart[] = {
            {"__element", element},        {"__glyph_count", 0},           {"__control_count", 0},
            {"__word_count", 0},           {"__line_count", 0},            {"__line_height_min", 0},
            {"__line_height_max", kInfinity}, {"__line_spacing_add", 0},   {"__line_spacing_multiply", 1},
            {"__model_max_width", kInfinity}, {"__model_max_height", kInfinity}, {"__overall_bidi", BIDI_L2R},
            {"__uses_halign_left", false}, {"__uses_halign_center", false}, {"__uses_halign_right", false}};
        for (const auto& [name, value] : stateStart) SetState(name, value);
    }

    // The rows of the words in order, each glyph's x its offset in its word, the sentinel after
    // them; control row k is an alignment row of aligns[k].
    void Fill(const std::vector<Word>& words, const std::vector<double>& aligns = {0})
    {
        // The total must be known before any row is written, because the grids are reserved once
        // up front.
        int glyphCount = 0;
        for (const Word& word : words) glyphCount += int(word.glyphs.size());
        texttest::InFrame([&](ksl::Frame& c) {
            lettering::GeneratorGrid glyphs(c, v::__lettering_glyph_grid), wordRows(c, v::__lettering_word_grid),
                controls(c, v::__lettering_control_grid);
            bool capped = false;
            glyphs.Reserve(c, glyphCount + 1, capped);
            // One row more than there are words, for the sentinel.
            wordRows.Reserve(c, int64_t(words.size()) + 1, capped);
            controls.Reserve(c, int64_t(aligns.size()), capped);
            for (size_t k = 0; k < aligns.size(); ++k) {
                controls.Set(int(k), CONTROL_TYPE, RValue_Int64(control::halign));
                controls.Set(int(k), CONTROL_DATA, aligns[k]);
            }
            // Starts at 1 to match the single alignment row of the default argument. The glyph row
            // runs on across words and is never reset.
            int row = 0, counted = 1;
            for (size_t w = 0; w < words.size(); ++w) {
                const Word& word = words[w];
                if (word.controls >= 0) counted = word.controls;
                double x = 0, height = 0;
                const int start = row;
                for (const Glyph& g : word.glyphs) {
                    // Here x is the offset in the word, not on the line: three letters of 10 get
                    // 0, 10 and 20. Positioning later turns it into the final x.
                    const double cells[][2] = {{GLYPH_UNICODE, g.code},       {GLYPH_X, x},
                                               {GLYPH_Y, 0},                  {GLYPH_WIDTH, g.separation},
                                               {GLYPH_FONT_HEIGHT, g.fontHeight}, {GLYPH_SEPARATION, g.separation},
                                               {GLYPH_LEFT_OFFSET, g.leftOffset}, {GLYPH_CONTROL_COUNT, double(counted)},
                                               {GLYPH_ANIMATION_INDEX, g.animationIndex < 0 ? row : g.animationIndex}};
                    for (const auto& [column, value] : cells) glyphs.Set(row, int(column), value);
                    x += g.separation;
                    height = std::max(height, g.fontHeight);
                    ++row;
                }
                // The last glyph is row - 1, since row already points past the word. By now x is
                // the sum of the separations and so the word's width.
                const double cells[] = {double(word.bidiRaw), double(word.bidi < 0 ? word.bidiRaw : word.bidi),
                                        double(start), double(row - 1), x, height};
                for (int column = 0; column < 6; ++column) wordRows.Set(int(w), column, cells[column]);
                // The loop above stored the two direction cells as doubles; they are written again
                // as 64-bit integers.
                wordRows.Set(int(w), WORD_BIDI_RAW, RValue_Int64(word.bidiRaw));
                wordRows.Set(int(w), WORD_BIDI, RValue_Int64(word.bidi < 0 ? word.bidiRaw : word.bidi));
            }
            // Starts and ends at the row after the last glyph, with no size. It is not part of the
            // word count, so a step that looks one word ahead finds a valid row.
            const double sentinel[] = {BIDI_SYMBOL, BIDI_SYMBOL, double(glyphCount), double(glyphCount), 0, 0};
            for (int column = 0; column < 6; ++column) wordRows.Set(int(words.size()), column, sentinel[column]);
        });
        SetState("__glyph_count", glyphCount);
        SetState("__control_count", int(aligns.size()));
        SetState("__word_count", int(words.size()));
    }

    // Line rows, and the pages over them as the model's page array.
    void FillLines(const std::vector<Line>& lines, const std::vector<Page>& pages)
    {
        texttest::InFrame([&](ksl::Frame& c) {
            // Nothing is reserved here, so the lines must fit in the grid as it already is.
            lettering::GeneratorGrid grid(c, v::__lettering_line_grid);
            for (size_t l = 0; l < lines.size(); ++l) {
                const Line& line = lines[l];
                const double cells[] = {line.y, double(line.wordStart), double(line.wordEnd),
                                        line.width, line.height, line.halign};
                for (int column = 0; column < 6; ++column) grid.Set(int(l), column, cells[column]);
            }
        });
        SetState("__line_count", int(lines.size()));
        // The zeros are placeholders; each is replaced below by a struct of its own, so that a
        // step can store extents in one page without touching another.
        const ksl::Value array = Builtin("array_create", {int(pages.size()), 0});
        for (size_t p = 0; p < pages.size(); ++p) {
            const ksl::Value record = ksl::Value::Object(NewStruct());
            const std::pair<const char*, double> members[] = {{"__line_start", pages[p].lineStart},
                                                              {"__line_end", pages[p].lineEnd},
                                                              {"__min_y", pages[p].minY},
                                                              {"__max_y", pages[p].maxY}};
            for (const auto& [name, value] : members) Builtin("variable_struct_set", {record, name, value});
            Builtin("array_set", {array, int(p), record});
        }
        SetModel("__pages_array", array);
        SetModel("__pages", int(pages.size()));
    }

    // The step finds the model as self, while everything else reaches it through the globals and
    // the element held in the state.
    ksl::Value RunStep(ScriptRoutine step) { return Run(step, reinterpret_cast<CInstance*>(model.object())); }

    void SetState(const char* name, const ksl::Value& value) const
    {
        Builtin("variable_struct_set", {Global("__lettering_generator_state"), name, value});
    }
    void SetElement(const char* name, const ksl::Value& value) const
    {
        Builtin("variable_struct_set", {element, name, value});
    }
    void SetModel(const char* name, const ksl::Value& value) const
    {
        Builtin("variable_struct_set", {model, name, value});
    }
    // Converts to a number, so it suits only numeric members.
    double State(const char* name) const
    {
        return Builtin("variable_struct_get", {Global("__lettering_generator_state"), name}).real();
    }
    double ModelMember(const char* name) const { return Builtin("variable_struct_get", {model, name}).real(); }
    double PageMember(int page, const char* name) const
    {
        // Fetched from the model on each call, so it follows a step that puts a new array there.
        const ksl::Value array = Builtin("variable_struct_get", {model, "__pages_array"});
        return Builtin("variable_struct_get", {Builtin("array_get", {array, page}), name}).real();
    }

    // The row is the grid's first coordinate and the column its second.
    double Cell(const char* grid, int row, int column) const
    {
        return Builtin("ds_grid_get", {Global(grid), row, column}).real();
    }
    double GlyphCell(int row, int column) const { return Cell("__lettering_glyph_grid", row, column); }
    double WordCell(int row, int column) const { return Cell("__lettering_word_grid", row, column); }
    double LineCell(int row, int column) const { return Cell("__lettering_line_grid", row, column); }
    // A column of rows first to last.
    std::vector<double> Column(const char* grid, int column, int first, int last) const
    {
        std::vector<double> out;
        for (int row = first; row <= last; ++row) out.push_back(Cell(grid, row, column));
        return out;
    }
    // The first six columns, the same ones Fill writes, which makes the sentinel readable at the
    // row equal to the word count.
    std::vector<double> WordRow(int row) const
    {
        std::vector<double> out;
        for (int column = 0; column < 6; ++column) out.push_back(WordCell(row, column));
        return out;
    }
    // Begins after the y column and includes the forced-break flag, so it suits lines whose y has
    // not been worked out.
    std::vector<double> LineRow(int row) const
    {
        std::vector<double> out;
        for (int column = LINE_WORD_START; column <= LINE_FORCE_BREAK; ++column) out.push_back(LineCell(row, column));
        return out;
    }

    // Kept as members so the same two structs serve every step of a test; SetUp replaces them for
    // the next one.
    ksl::Value model, element;
};

}  // namespace layouttest
