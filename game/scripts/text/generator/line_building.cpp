// Step 6 of a text model's build: the words become lines within the wrap width. Words too wide
// for any line are split glyph by glyph, a space that overflows is squeezed into what is left of
// its line, and newlines and page breaks end their lines. An element fitted into a box without
// pages repeats the layout at other scales to find the largest one at which the text fits.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "game/scripts/text/generator/generator_grids.h"

using ksl::Value;
using lettering::Above;
using lettering::Below;
using lettering::GeneratorGrid;
using lettering::kMaxRows;

KSL_VAR(__lettering_gen_6_build_lines)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_glyph_grid)
KSL_VAR(__lettering_control_grid)
KSL_VAR(__lettering_word_grid)
KSL_VAR(__lettering_line_grid)
KSL_VAR(__lettering_temp_grid)
KSL_VAR(__lettering_temp2_grid)
KSL_VAR(__element)
KSL_VAR(__word_count)
KSL_VAR(__line_count)
KSL_VAR(__line_height_min)
KSL_VAR(__line_height_max)
KSL_VAR(__line_spacing_add)
KSL_VAR(__line_spacing_multiply)
KSL_VAR(__model_max_width)
KSL_VAR(__model_max_height)
KSL_VAR(__uses_halign_left)
KSL_VAR(__uses_halign_center)
KSL_VAR(__uses_halign_right)
KSL_VAR(__wrap_no_pages)
KSL_VAR(__wrap_max_scale)
KSL_VAR(__fit_scale)
KSL_VAR(__wrapped)
KSL_VAR(__width)

namespace {

constexpr int kWordColumns = 6;
constexpr int kMaxPasses = 7;
constexpr double kFaLeft = 0, kFaCenter = 1, kFaRight = 2;
constexpr double kNewline = 10, kPageBreak = 0;
// Where the fit search keeps the glyph columns a pass may change, beside the word rows.
constexpr int kSavedGlyphColumns[] = {GLYPH_X, GLYPH_WIDTH, GLYPH_SEPARATION};
constexpr int kSavedGlyphsAt = kWordColumns;

class LineBuilder {
public:
    explicit LineBuilder(ksl::Frame& frame)
        : c(frame),
          glyphs(frame, v::__lettering_glyph_grid),
          controls(frame, v::__lettering_control_grid),
          words(frame, v::__lettering_word_grid),
          lines(frame, v::__lettering_line_grid),
          temp(frame, v::__lettering_temp_grid),
          saved(frame, v::__lettering_temp2_grid)
    {
    }

    void Run();

private:
    ksl::Frame& c;
    GeneratorGrid glyphs, controls, words, lines, temp, saved;
    bool capped = false;

    int wordCount = 0;
    double heightMin = 0, heightMax = 0, spacingAdd = 0, spacingMultiply = 1;
    bool usesLeft = false, usesCenter = false, usesRight = false, wrapped = false;
    // While fitting: the word and glyph rows a pass changed, which the next pass puts back.
    bool fitting = false;
    std::vector<std::pair<int, int>> changedWords, changedGlyphs;
    void Changed(std::vector<std::pair<int, int>>& rows, int first, int last)
    {
        if (fitting) rows.emplace_back(first, last);
    }

    // One pass.
    double wrapWidth = 0;
    double align = 0;
    int controlCursor = 0;
    int lineCount = 0;
    int lineStart = 0;
    double openOffset = 0;  // the first-glyph offset the open line's first word was given
    double lineWidth = 0;
    double wordWidth = 0;
    double lineY = 0;
    double measured = 0;

    double Word(int i, int column) const { return words.Get(i, column); }
    bool LeftToRight(int i) const { return Below(Word(i, WORD_BIDI), double(BIDI_R2L)); }

    void LayOut();
    void ApplyControls(int upTo);
    bool LineRow(int line) { return lines.Reserve(c, int64_t(line) + 1, capped); }
    void Open(int s, bool placing);
    void OpenInside(int s, int firstGlyph, int lastGlyph);
    void Close(int e);
    void Squeeze(int i);
    int Split(int i);
    void Save(int glyphRows);
    void Restore(int savedWords, int glyphRows);
};

void LineBuilder::ApplyControls(int upTo)
{
    for (; controlCursor < upTo; ++controlCursor)
        if (lettering::Same(controls.Get(controlCursor, CONTROL_TYPE), double(control::halign)))
            align = controls.Get(controlCursor, CONTROL_DATA);
}

void LineBuilder::Open(int s, bool placing)
{
    if (LineRow(lineCount)) {
        lines.Set(lineCount, LINE_WORD_START, s);
        lines.Set(lineCount, LINE_HALIGN, align);
        lines.Set(lineCount, LINE_FORCE_BREAK, RValue_Bool(false));
    }
    lineWidth = 0;
    lineStart = s;
    openOffset = 0;
    // The row at the word count is the sentinel, not a word.
    if (s >= wordCount || !LeftToRight(s)) return;
    const int first = int(Word(s, WORD_GLYPH_START));
    const double offset = glyphs.Get(first, GLYPH_LEFT_OFFSET);
    if (!Above(offset, 0)) return;
    const int last = int(Word(s, WORD_GLYPH_END));
    glyphs.Add(first, GLYPH_X, last, GLYPH_X, offset);
    words.Set(s, WORD_WIDTH, Word(s, WORD_WIDTH) + offset);
    Changed(changedWords, s, s);
    Changed(changedGlyphs, first, last);
    if (placing) wordWidth += offset;
    openOffset = offset;
}

// A line opened by a piece of a word being split: the offset moves the piece's glyphs and is
// counted in the line width at once, since the piece's width is measured from there.
void LineBuilder::OpenInside(int s, int firstGlyph, int lastGlyph)
{
    if (LineRow(lineCount)) {
        lines.Set(lineCount, LINE_WORD_START, s);
        lines.Set(lineCount, LINE_HALIGN, align);
        lines.Set(lineCount, LINE_FORCE_BREAK, RValue_Bool(false));
    }
    lineWidth = 0;
    lineStart = s;
    openOffset = 0;
    const double offset = glyphs.Get(firstGlyph, GLYPH_LEFT_OFFSET);
    if (!Above(offset, 0)) return;
    glyphs.Add(firstGlyph, GLYPH_X, lastGlyph, GLYPH_X, offset);
    lineWidth = offset;
}

void LineBuilder::Close(int e)
{
    const double tallest = words.Max(lineStart, WORD_HEIGHT, e, WORD_HEIGHT, 0);
    const double height = std::fmin(heightMax, std::fmax(heightMin, tallest));
    if (LineRow(lineCount)) {
        lines.Set(lineCount, LINE_WORD_END, e);
        lines.Set(lineCount, LINE_WIDTH, lineWidth);
        lines.Set(lineCount, LINE_HEIGHT, height);
    }
    ++lineCount;
    if (Above(lineY + height, measured)) measured = lineY + height;
    lineY += spacingAdd + height * spacingMultiply;
}

// A space that overflows takes what is left of its line and ends it.
void LineBuilder::Squeeze(int i)
{
    const double room = wrapWidth - lineWidth;
    const int first = int(Word(i, WORD_GLYPH_START));
    words.Set(i, WORD_WIDTH, room);
    glyphs.Set(first, GLYPH_WIDTH, room);
    glyphs.Set(first, GLYPH_SEPARATION, room);
    Changed(changedWords, i, i);
    Changed(changedGlyphs, first, first);
    lineWidth += room;
    Close(i);
    Open(i + 1, false);
}

// Cuts word i into pieces that each fill a line; the words after it, sentinel included, move
// along behind the last piece. Answers the last piece's index, whose line stays open.
int LineBuilder::Split(int i)
{
    const int after = wordCount - i;  // the words after it and the sentinel
    temp.Reserve(c, after, capped);
    temp.CopyFrom(words, i + 1, 0, wordCount, kWordColumns - 1, 0, 0);

    const double bidiRaw = Word(i, WORD_BIDI_RAW), bidi = Word(i, WORD_BIDI), height = Word(i, WORD_HEIGHT);
    const int glyphStart = int(Word(i, WORD_GLYPH_START)), glyphEnd = int(Word(i, WORD_GLYPH_END));
    Changed(changedWords, i, kMaxRows);
    Changed(changedGlyphs, glyphStart, glyphEnd);
    const bool firstOnLine = lineStart == i;
    double pieceStart = lineWidth;
    if (firstOnLine) lineWidth += openOffset;
    int pieceFirst = glyphStart;
    const auto writePiece = [&](int row, int last) {
        const double cells[kWordColumns] = {bidiRaw, bidi, double(pieceFirst), double(last), lineWidth - pieceStart, height};
        for (int column = 0; column < kWordColumns; ++column) words.Set(row, column, cells[column]);
    };

    // The first glyph stays on the line it starts, so every piece holds one at least.
    const double firstSeparation = glyphs.Get(glyphStart, GLYPH_SEPARATION);
    if (!firstOnLine && !Below(lineWidth + firstSeparation, wrapWidth)) {
        Close(i - 1);
        OpenInside(i, glyphStart, glyphEnd);
        pieceStart = 0;
    }
    lineWidth += firstSeparation;
    for (int g = glyphStart + 1; g <= glyphEnd; ++g) {
        const double separation = glyphs.Get(g, GLYPH_SEPARATION);
        if (!Below(lineWidth + separation, wrapWidth)) {
            writePiece(i, g - 1);
            glyphs.Add(g, GLYPH_X, glyphEnd, GLYPH_X, -(lineWidth - pieceStart));
            Close(i);
            ++i;
            ++wordCount;
            words.Reserve(c, int64_t(wordCount) + 1, capped);
            OpenInside(i, g, glyphEnd);
            pieceStart = 0;
            pieceFirst = g;
        }
        lineWidth += separation;
    }
    writePiece(i, glyphEnd);
    words.Reserve(c, int64_t(wordCount) + 1, capped);
    words.CopyFrom(temp, 0, 0, after - 1, kWordColumns - 1, i + 1, 0);
    return i;
}

void LineBuilder::LayOut()
{
    align = kFaLeft;
    controlCursor = 0;
    lineWidth = 0;
    lineY = 0;
    ApplyControls(int(glyphs.Get(0, GLYPH_CONTROL_COUNT)));
    int i = 0;
    wordWidth = 0;
    Open(0, false);

    for (int pass = wordCount; pass > 0; --pass, ++i) {
        wordWidth = Word(i, WORD_WIDTH);
        const int first = int(Word(i, WORD_GLYPH_START));
        ApplyControls(int(glyphs.Get(first, GLYPH_CONTROL_COUNT)));
        if (lettering::Same(align, kFaLeft)) usesLeft = true;
        if (lettering::Same(align, kFaCenter)) usesCenter = true;
        if (lettering::Same(align, kFaRight)) usesRight = true;

        if (Above(lineWidth + wordWidth, wrapWidth)) {
            wrapped = true;
            if (!Below(wordWidth, wrapWidth)) {
                if (LeftToRight(i)) {
                    i = Split(i);
                } else {
                    lineWidth += wordWidth;
                    Close(i);
                    Open(i + 1, false);
                }
                wordWidth = 0;
            } else if (lettering::Same(Word(i, WORD_BIDI_RAW), double(BIDI_WHITESPACE))) {
                Squeeze(i);
                wordWidth = 0;
            } else {
                Close(i - 1);
                Open(i, true);
            }
        } else {
            const double code = glyphs.Get(first, GLYPH_UNICODE);
            if (lettering::Same(code, kNewline)) {
                lineWidth += wordWidth;
                Close(i);
                Open(i + 1, false);
                wordWidth = 0;
            } else if (lettering::Same(code, kPageBreak)) {
                lineWidth += wordWidth;
                Close(i);
                lineY = 0;
                Open(i + 1, false);
                if (i < wordCount - 1 && LineRow(lineCount)) lines.Set(lineCount, LINE_FORCE_BREAK, RValue_Bool(true));
                wordWidth = 0;
            }
        }
        lineWidth += wordWidth;
    }
    if (lineStart <= i - 1) {
        Close(i - 1);
        __lettering_trace(c, "Warning! Model generator found hanging line data");
    }
}

// The word rows with the sentinel, and the glyph columns a pass changes, as step 5 left them.
void LineBuilder::Save(int glyphRows)
{
    saved.Reserve(c, std::max(wordCount + 1, glyphRows), capped);
    saved.CopyFrom(words, 0, 0, wordCount, kWordColumns - 1, 0, 0);
    if (glyphRows <= 0) return;
    for (int k = 0; k < int(std::size(kSavedGlyphColumns)); ++k)
        saved.CopyFrom(glyphs, 0, kSavedGlyphColumns[k], glyphRows - 1, kSavedGlyphColumns[k], 0, kSavedGlyphsAt + k);
}

void LineBuilder::Restore(int savedWords, int glyphRows)
{
    wordCount = savedWords;
    // A row past the first count was made by a split, whose own span puts back every row from it.
    for (const auto& [first, last] : changedWords)
        if (first <= savedWords) words.CopyFrom(saved, first, 0, std::min(last, savedWords), kWordColumns - 1, first, 0);
    for (const auto& [first, last] : changedGlyphs)
        for (int k = 0; k < int(std::size(kSavedGlyphColumns)); ++k)
            glyphs.CopyFrom(saved, first, kSavedGlyphsAt + k, std::min(last, glyphRows - 1), kSavedGlyphsAt + k, first,
                            kSavedGlyphColumns[k]);
    changedWords.clear();
    changedGlyphs.clear();
}

void LineBuilder::Run()
{
    ksl::ObjectRef model = c.self();
    const Value state = c.global()[v::__lettering_generator_state];
    const Value element = ksl::at(state, v::__element);
    wordCount = Value(ksl::at(state, v::__word_count)).i32();
    heightMin = Value(ksl::at(state, v::__line_height_min)).real();
    heightMax = Value(ksl::at(state, v::__line_height_max)).real();
    spacingAdd = Value(ksl::at(state, v::__line_spacing_add)).real();
    spacingMultiply = Value(ksl::at(state, v::__line_spacing_multiply)).real();
    const double maxWidth = Value(ksl::at(state, v::__model_max_width)).real();
    const double maxHeight = Value(ksl::at(state, v::__model_max_height)).real();
    fitting = bool(Value(ksl::at(element, v::__wrap_no_pages)));
    const double maxScale = Value(ksl::at(element, v::__wrap_max_scale)).real();
    double scale = Value(model[v::__fit_scale]).real();

    // Without the saved rows every pass would start from the last one's splits and offsets.
    const int firstWords = wordCount;
    const int glyphRows = wordCount > 0 ? int(Word(wordCount - 1, WORD_GLYPH_END)) + 1 : 0;
    if (fitting) Save(glyphRows);

    std::optional<double> lower, upper;
    for (int pass = 1; pass <= kMaxPasses; ++pass) {
        if (pass > 1) Restore(firstWords, glyphRows);
        measured = 0;
        wrapWidth = maxWidth / scale;
        const double heightLimit = maxHeight / scale;
        lineCount = 0;
        if (wordCount > 0) LayOut();
        if (!fitting) break;

        // Equal to the limit does not fit.
        if (Below(measured, heightLimit)) {
            if (!Below(scale, maxScale)) break;
            lower = scale;
        } else {
            upper = scale;
        }
        if (pass < 6) {
            if (!lower)
                scale *= 0.5;
            else if (!upper)
                scale = std::fmin(maxScale, scale * 2);
            else
                scale = *lower + 0.5 * (*upper - *lower);
        } else {
            if (lower && lettering::Same(scale, *lower)) break;
            scale = lower ? *lower : *upper;
        }
        model[v::__fit_scale] = scale;
    }
    model[v::__fit_scale] = scale;

    if (wrapped) model[v::__wrapped] = true;
    if (lineCount > 0) model[v::__width] = lines.Max(0, LINE_WIDTH, lineCount - 1, LINE_WIDTH, 0);
    if (usesLeft) ksl::at(state, v::__uses_halign_left) = true;
    if (usesCenter) ksl::at(state, v::__uses_halign_center) = true;
    if (usesRight) ksl::at(state, v::__uses_halign_right) = true;
    ksl::at(state, v::__word_count) = wordCount;
    ksl::at(state, v::__line_count) = lineCount;
}

}  // namespace

KSL_SCRIPT(__lettering_gen_6_build_lines)
{
    LineBuilder(c).Run();
    return {};
}

KSL_GLOBAL_SCRIPT(__lettering_gen_6_build_lines)
{
    // Unbound, so that it runs with the model that calls it as self.
    c.global()[v::__lettering_gen_6_build_lines] = c.method(ksl_Script___lettering_gen_6_build_lines);
    return {};
}
