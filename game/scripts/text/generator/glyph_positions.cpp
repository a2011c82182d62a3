// Step 8 of a text model's build: every glyph gets its final place. Glyphs are centred in their
// line by their font's height, each line is cut into runs of one direction and placed by its
// alignment (justified lines spread their spare width between words), right-to-left runs read
// backwards, and pages and the model learn their extents.
#include <cmath>
#include <limits>

#include "game/scripts/text/generator/generator_grids.h"

using ksl::Value;
using lettering::GeneratorGrid;
using lettering::Same;

// Run takes the line count, direction and width limit from the generator state, then walks the
// pages and hands each line to PlaceLine. That calls CutRuns, which refills the stretch grid from
// row 0 for every line, and then moves the line's glyphs word by word along a pen. Positions are
// added to what the glyph grid already holds, so a second run over the same grids would shift
// everything twice. Line extents widen the page's and the model's, which are written back once
// their lines are placed.
KSL_VAR(__lettering_gen_8_position_glyphs)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_glyph_grid)
KSL_VAR(__lettering_word_grid)
KSL_VAR(__lettering_line_grid)
KSL_VAR(__lettering_stretch_grid)
KSL_VAR(__lettering_temp_grid)
KSL_VAR(__line_count)
KSL_VAR(__overall_bidi)
KSL_VAR(__model_max_width)
KSL_VAR(__glyph_count)
KSL_VAR(__pages)
KSL_VAR(__pages_array)
KSL_VAR(__line_start)
KSL_VAR(__line_end)
KSL_VAR(__min_x)
KSL_VAR(__min_y)
KSL_VAR(__max_x)
KSL_VAR(__max_y)
KSL_VAR(__width)
KSL_VAR(__height)

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Left, centre and right place a line around x 0, while the pinned ones and justify work within
// layoutWidth; left and pinned left share one branch.
constexpr double kFaLeft = 0, kFaCenter = 1, kFaRight = 2, kPinLeft = 3, kPinCentre = 4, kPinRight = 5,
                 kFaJustify = 6;
// A glyph's index within its page and its line's within the page share one number.
constexpr double kLineSlots = 1000;

// Truncated to a whole number, then halved toward zero.
double HalfWhole(double a) { return std::trunc(std::trunc(a) / 2); }

// Starts inverted, so the first Widen sets both ends, and a min still at infinity means that
// nothing was added.
struct Extent {
    double min = kInfinity;
    double max = -kInfinity;
    void Widen(double from, double to)
    {
        min = std::fmin(min, from);
        max = std::fmax(max, to);
    }
};

class GlyphPlacer {
public:
    explicit GlyphPlacer(ksl::Frame& frame)
        : c(frame),
          glyphs(frame, v::__lettering_glyph_grid),
          words(frame, v::__lettering_word_grid),
          lines(frame, v::__lettering_line_grid),
          stretches(frame, v::__lettering_stretch_grid),
          temp(frame, v::__lettering_temp_grid)
    {
    }

    void Run();

private:
    ksl::Frame& c;
    GeneratorGrid glyphs, words, lines, stretches, temp;
    bool capped = false;

    int lineCount = 0;
    bool rightToLeft = false;
    double layoutWidth = 0;
    // Kept between lines: an alignment that matches no branch in PlaceLine leaves the previous
    // line's x in force.
    double lineX = 0;
    Extent modelX;

    double Word(int i, int column) const { return words.Get(i, column); }
    void PlaceLine(int l, int pageFirstLine, int pageLastLine, double pageMinY, Extent& pageX);
    int CutRuns(int first, int last);
};

// Runs of words of one class, in logical order from stretch row 0; answers their count.
int GlyphPlacer::CutRuns(int first, int last)
{
    int runs = 0;
    const auto write = [&](int start, int end, double bidi) {
        // A run whose row can't be reserved is neither written nor counted, so the answer covers
        // only rows that hold data.
        if (stretches.Reserve(c, int64_t(runs) + 1, capped)) {
            stretches.Set(runs, STRETCH_WORD_START, start);
            stretches.Set(runs, STRETCH_WORD_END, end);
            stretches.Set(runs, STRETCH_BIDI, bidi);
            ++runs;
        }
    };
    int start = first;
    double bidi = Word(first, WORD_BIDI);
    for (int w = first + 1; w <= last; ++w) {
        const double next = Word(w, WORD_BIDI);
        // Words of classes A A B B A give the runs 0-1, 2-3 and 4-4.
        if (Same(next, bidi)) continue;
        write(start, w - 1, bidi);
        start = w;
        bidi = next;
    }
    // The last run is still open when the loop ends; a line of one class gets its single run here.
    write(start, last, bidi);
    return runs;
}

void GlyphPlacer::PlaceLine(int l, int pageFirstLine, int pageLastLine, double pageMinY, Extent& pageX)
{
    const double y = lines.Get(l, LINE_Y), height = lines.Get(l, LINE_HEIGHT);
    const int wordStart = int(lines.Get(l, LINE_WORD_START)), wordEnd = int(lines.Get(l, LINE_WORD_END));
    double halign = lines.Get(l, LINE_HALIGN);
    const int first = int(Word(wordStart, WORD_GLYPH_START)), last = int(Word(wordEnd, WORD_GLYPH_END));
    const int n = last - first + 1;

    // Run has already multiplied the column by 1000, so glyph 7 on the page's third line ends as
    // 7002.
    glyphs.Add(first, GLYPH_ANIMATION_INDEX, last, GLYPH_ANIMATION_INDEX, l - pageFirstLine);
    // Centred in the line by each glyph's own font height, through the scratch column.
    if (n > 0 && temp.Reserve(c, n, capped)) {
        temp.CopyFrom(glyphs, first, GLYPH_FONT_HEIGHT, last, GLYPH_FONT_HEIGHT, 0, 0);
        temp.Multiply(0, 0, n - 1, 0, -0.5);
        // With line height 40, y 100 and font height 30, the scratch cell goes from -15 to 105,
        // which is then added to the glyph's own y.
        temp.Add(0, 0, n - 1, 0, 0.5 * height + y);
        glyphs.AddFrom(temp, 0, 0, n - 1, 0, first, GLYPH_Y);
    }
    if (!Same(pageMinY, 0)) glyphs.Add(first, GLYPH_Y, last, GLYPH_Y, pageMinY);

    const int runs = CutRuns(wordStart, wordEnd);
    // The text's last line is never spread. Switching before the trim below also lets it keep its
    // trailing space, as left-aligned lines do.
    if (Same(halign, kFaJustify) && !lettering::Below(l, lineCount - 1)) halign = kPinLeft;

    double spacing = 0;
    double lineWidth = lines.Get(l, LINE_WIDTH);
    const bool leftAligned = Same(halign, kFaLeft) || Same(halign, kPinLeft);
    // A single trailing space would push centred or right-aligned text off its edge. Testing
    // wordEnd first keeps the index of the word before it from going negative.
    if (!leftAligned && wordEnd >= 1 && Same(Word(wordEnd, WORD_BIDI_RAW), double(BIDI_WHITESPACE)) &&
        !Same(Word(wordEnd - 1, WORD_BIDI_RAW), double(BIDI_WHITESPACE))) {
        lineWidth -= Word(wordEnd, WORD_WIDTH);
        // The pen loop reads this width again, and a backwards run places its last word first, so
        // a width left here would shift the words after it.
        words.Set(wordEnd, WORD_WIDTH, 0.0);
        const int space = int(Word(wordEnd, WORD_GLYPH_START));
        glyphs.Set(space, GLYPH_WIDTH, 0.0);
        glyphs.Set(space, GLYPH_SEPARATION, 0.0);
    }

    if (leftAligned) {
        lineX = rightToLeft ? layoutWidth - lineWidth : 0;
    } else if (Same(halign, kFaCenter)) {
        // A width of 101.7 is cut to 101 and halved to 50, so the line starts at the whole number
        // -50.
        lineX = -HalfWhole(lineWidth);
    } else if (Same(halign, kFaRight)) {
        lineX = -lineWidth;
    } else if (Same(halign, kPinCentre)) {
        lineX = HalfWhole(layoutWidth - lineWidth);
    } else if (Same(halign, kPinRight)) {
        lineX = layoutWidth - lineWidth;
    } else if (Same(halign, kFaJustify)) {
        lineX = 0;
        const int count = wordEnd - wordStart + 1;
        // Spare width 40 over five words, spaces counted as words, gives 10 after each; a page's
        // last line keeps spacing 0.
        if (l != pageLastLine && count > 1) spacing = (layoutWidth - lineWidth) / (count - 1);
    }
    pageX.Widen(lineX, lineX + lineWidth);
    modelX.Widen(lineX, lineX + lineWidth);

    double pen = lineX;
    for (int k = 0; k < runs; ++k) {
        // Runs were cut in logical order, so right-to-left text takes them from the last to the
        // first.
        const int run = rightToLeft ? runs - 1 - k : k;
        const int start = int(stretches.Get(run, STRETCH_WORD_START)), end = int(stretches.Get(run, STRETCH_WORD_END));
        const bool backwards = !lettering::Below(stretches.Get(run, STRETCH_BIDI), double(BIDI_R2L));
        for (int j = 0; j <= end - start; ++j) {
            // Only the order of the words is reversed; glyphs within a word share one shift and
            // keep their offsets to each other.
            const int w = backwards ? end - j : start + j;
            glyphs.Add(int(Word(w, WORD_GLYPH_START)), GLYPH_X, int(Word(w, WORD_GLYPH_END)), GLYPH_X, pen);
            pen += Word(w, WORD_WIDTH) + spacing;
        }
    }
}

void GlyphPlacer::Run()
{
    ksl::ObjectRef model = c.self();
    temp.Fill(0);
    const Value state = c.global()[v::__lettering_generator_state];
    lineCount = Value(ksl::at(state, v::__line_count)).i32();
    rightToLeft = Same(Value(ksl::at(state, v::__overall_bidi)).real(), double(BIDI_R2L));
    const double maxWidth = Value(ksl::at(state, v::__model_max_width)).real();
    const int glyphCount = Value(ksl::at(state, v::__glyph_count)).i32();
    // Must come before any line is placed, since PlaceLine adds the line's index into the
    // thousands freed here.
    if (glyphCount > 0)
        glyphs.Multiply(0, GLYPH_ANIMATION_INDEX, glyphCount - 1, GLYPH_ANIMATION_INDEX, kLineSlots);

    // Pinned lines of a text that does not wrap align to its widest line over every page.
    layoutWidth = Same(maxWidth, kInfinity) ? Value(model[v::__width]).real() : maxWidth;
    Extent modelY;
    const int pages = int(std::trunc(Value(model[v::__pages]).real()));
    const Value pageArray = model[v::__pages_array];
    for (int p = 0; p < pages; ++p) {
        const Value page = pageArray[p];
        const int firstLine = Value(ksl::at(page, v::__line_start)).i32();
        const int lastLine = Value(ksl::at(page, v::__line_end)).i32();
        const double pageMinY = Value(ksl::at(page, v::__min_y)).real();
        Extent pageX;
        for (int l = firstLine; l <= lastLine; ++l) PlaceLine(l, firstLine, lastLine, pageMinY, pageX);
        if (pageX.min == kInfinity) pageX.min = 0;
        ksl::at(page, v::__min_x) = pageX.min;
        // For a page without lines, min has just become 0 and max is still minus infinity, so both
        // ends come out as 0.
        ksl::at(page, v::__max_x) = std::fmax(pageX.min, pageX.max);
        modelY.Widen(pageMinY, Value(ksl::at(page, v::__max_y)).real());
    }

    if (modelX.min == kInfinity) modelX.min = 0;
    const double maxX = std::fmax(modelX.min, modelX.max);
    model[v::__min_x] = modelX.min;
    model[v::__min_y] = modelY.min;
    model[v::__max_x] = maxX;
    model[v::__max_y] = modelY.max;
    // Both ends count, so an extent from -50 to 50 is 101 wide. This replaces the width that
    // layoutWidth may have been read from, so it has to wait until the lines are placed.
    model[v::__width] = 1 + maxX - modelX.min;
    model[v::__height] = 1 + modelY.max - modelY.min;
}

}  // namespace

KSL_SCRIPT(__lettering_gen_8_position_glyphs)
{
    // A new placer for each call starts with fresh extents and lineX at 0.
    GlyphPlacer(c).Run();
    return {};
}

KSL_GLOBAL_SCRIPT(__lettering_gen_8_position_glyphs)
{
    // Unbound, so that it runs with the model that calls it as self.
    c.global()[v::__lettering_gen_8_position_glyphs] = c.method(ksl_Script___lettering_gen_8_position_glyphs);
    return {};
}
