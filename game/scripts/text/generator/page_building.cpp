// Step 7 of a text model's build: the lines are stacked into pages under the height limit and
// at forced page breaks. Each page learns its lines, glyphs, size and vertical extent, each line
// its top within its page, and each page's reveal order counts from 0.
#include <cmath>
#include <limits>

#include "game/scripts/text/generator/generator_grids.h"

using ksl::Value;
using lettering::GeneratorGrid;

// Walks the line rows once with a running y, and closes the current page when a line has to start
// a new one. Run drives the walk: Open takes a fresh page from the model and notes its first line
// and glyph, and Close, given the last line and the summed height, fills in the rest. The two must
// alternate, because Close measures from what Open noted. Lines point to words and words to glyphs
// by inclusive start and end rows, which is how a page finds its glyphs.
KSL_VAR(__lettering_gen_7_build_pages)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_glyph_grid)
KSL_VAR(__lettering_word_grid)
KSL_VAR(__lettering_line_grid)
KSL_VAR(__element)
KSL_VAR(__model_max_height)
KSL_VAR(__line_count)
KSL_VAR(__line_spacing_add)
KSL_VAR(__line_spacing_multiply)
KSL_VAR(__wrap_no_pages)
KSL_VAR(__fit_scale)
KSL_VAR(__valign)
KSL_VAR(__new_page)
KSL_VAR(__line_start)
KSL_VAR(__line_end)
KSL_VAR(__glyph_start)
KSL_VAR(__glyph_end)
KSL_VAR(__glyph_count)
KSL_VAR(__width)
KSL_VAR(__height)
KSL_VAR(__min_y)
KSL_VAR(__max_y)
KSL_VAR(__character_count)

namespace {

class PageBuilder {
public:
    explicit PageBuilder(ksl::Frame& frame)
        : c(frame),
          glyphs(frame, v::__lettering_glyph_grid),
          words(frame, v::__lettering_word_grid),
          lines(frame, v::__lettering_line_grid)
    {
    }

    void Run();

private:
    ksl::Frame& c;
    GeneratorGrid glyphs, words, lines;
    Value valign;
    Value page;
    int first = 0;
    int glyphStart = 0;

    void Open(int line);
    void Close(int last, double height);
};

void PageBuilder::Open(int line)
{
    page = ksl::callMember(c, Value(c.self()), v::__new_page);
    first = line;
    glyphStart = int(words.Get(int(lines.Get(line, LINE_WORD_START)), WORD_GLYPH_START));
    ksl::at(page, v::__line_start) = line;
    ksl::at(page, v::__glyph_start) = glyphStart;
}

void PageBuilder::Close(int last, double height)
{
    const int glyphEnd = int(words.Get(int(lines.Get(last, LINE_WORD_END)), WORD_GLYPH_END));
    ksl::at(page, v::__line_end) = last;
    ksl::at(page, v::__line_count) = 1 + last - first;
    ksl::at(page, v::__glyph_end) = glyphEnd;
    // Both ends are inclusive, hence the 1: glyphs 12 to 20 make 9.
    ksl::at(page, v::__glyph_count) = 1 + glyphEnd - glyphStart;
    ksl::at(page, v::__width) = lines.Max(first, LINE_WIDTH, last, LINE_WIDTH, 0);
    ksl::at(page, v::__height) = height;
    double top = 0, bottom = height;
    if (valign == 1) {
        // The half is cut to a whole number: a height of 45 gives 22, so the extent runs from -22
        // to 22.
        const double half = std::trunc(std::trunc(height) / 2);
        top = -half;
        bottom = half;
    } else if (valign == 2) {
        top = -height;
        bottom = 0;
    }
    ksl::at(page, v::__min_y) = top;
    ksl::at(page, v::__max_y) = bottom;
    // Shifts the page's indices by that of its first glyph, so 40 to 52 becomes 0 to 12. The
    // character count below reads the shifted index, here giving 13, so it has to come second.
    glyphs.Add(glyphStart, GLYPH_ANIMATION_INDEX, glyphEnd, GLYPH_ANIMATION_INDEX,
               -glyphs.Get(glyphStart, GLYPH_ANIMATION_INDEX));
    ksl::at(page, v::__character_count) = 1 + glyphs.Get(glyphEnd, GLYPH_ANIMATION_INDEX);
}

void PageBuilder::Run()
{
    const Value state = c.global()[v::__lettering_generator_state];
    const Value element = ksl::at(state, v::__element);
    // Dividing by the fit scale turns the maximum into unscaled layout units: 300 at a scale of
    // 0.5 leaves room for 600.
    const double limit = bool(Value(ksl::at(element, v::__wrap_no_pages)))
                             ? std::numeric_limits<double>::infinity()
                             : Value(ksl::at(state, v::__model_max_height)).real() / Value(c.self()[v::__fit_scale]).real();
    const int lineCount = Value(ksl::at(state, v::__line_count)).i32();
    const double spacingAdd = Value(ksl::at(state, v::__line_spacing_add)).real();
    const double spacingMultiply = Value(ksl::at(state, v::__line_spacing_multiply)).real();
    valign = c.self()[v::__valign];

    Open(0);
    double y = 0;
    for (int i = 0; i < lineCount; ++i) {
        const double height = lines.Get(i, LINE_HEIGHT);
        const double advance = height * spacingMultiply + spacingAdd;
        // The first line stays on the first page, however tall and whatever break it carries.
        const bool forced = lines.Get(i, LINE_FORCE_BREAK) != 0;
        // The sum must stay below the limit: with a limit of 100 and 50-high lines without extra
        // spacing, the second line reaches 100 and moves to a new page. The spacing after a line
        // is not tested here, though y and the page height include it.
        if (i == 0 || (!forced && lettering::Below(y + height, limit))) {
            lines.Set(i, LINE_Y, y);
            y += advance;
            continue;
        }
        // Close goes first, because Open replaces the page, first line and first glyph that Close
        // reads.
        Close(i - 1, y);
        Open(i);
        lines.Set(i, LINE_Y, 0.0);
        y = advance;
    }
    Close(lineCount - 1, y);
}

}  // namespace

KSL_SCRIPT(__lettering_gen_7_build_pages)
{
    PageBuilder(c).Run();
    return {};
}

KSL_GLOBAL_SCRIPT(__lettering_gen_7_build_pages)
{
    // Unbound, so that it runs with the model that calls it as self.
    c.global()[v::__lettering_gen_7_build_pages] = c.method(ksl_Script___lettering_gen_7_build_pages);
    return {};
}
