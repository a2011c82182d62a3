// Step 4 of a text model's build: the glyph rows are cut into words, each glyph placed inside
// its word (right-to-left words from their right edge) and numbered in the order the text is
// revealed. Spaces and line breaks stand alone; punctuation sticks to the word before it.
#include <cmath>

#include "game/scripts/text/generator/generator_grids.h"

using ksl::Value;
using lettering::GeneratorGrid;

KSL_VAR(__lettering_gen_4_build_words)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_glyph_grid)
KSL_VAR(__lettering_word_grid)
KSL_VAR(__element)
KSL_VAR(__glyph_count)
KSL_VAR(__word_count)
KSL_VAR(__wrap_per_char)

namespace {

class WordBuilder {
public:
    explicit WordBuilder(ksl::Frame& frame)
        : glyphs(frame, v::__lettering_glyph_grid), words(frame, v::__lettering_word_grid)
    {
    }

    // Answers the word count.
    int Run(int glyphCount, bool perCharacter);

private:
    GeneratorGrid glyphs, words;
    int count = 0;
    int start = 0;
    int64_t kind = 0;
    double advance = 0;

    void Open(int i, int64_t c);
    void Close(int e);
    void Place(int i);
};

void WordBuilder::Open(int i, int64_t c)
{
    advance = 0;
    start = i;
    kind = c;
    words.Set(count, WORD_GLYPH_START, double(i));
    words.Set(count, WORD_BIDI_RAW, RValue_Int64(c));
    words.Set(count, WORD_BIDI, RValue_Int64(c == BIDI_ISOLATED ? BIDI_L2R : c));
}

void WordBuilder::Close(int e)
{
    const double width = std::fabs(advance);
    if (kind == BIDI_R2L_ARABIC) {
        glyphs.Add(start, GLYPH_X, e, GLYPH_X, width);
        glyphs.SetRegion(start, GLYPH_ANIMATION_INDEX, e, GLYPH_ANIMATION_INDEX, double(start));
        words.Set(count, WORD_BIDI, RValue_Int64(BIDI_R2L));
    } else if (kind == BIDI_R2L) {
        glyphs.Add(start, GLYPH_X, e, GLYPH_X, width);
    }
    words.Set(count, WORD_GLYPH_END, double(e));
    words.Set(count, WORD_WIDTH, width);
    words.Set(count, WORD_HEIGHT, glyphs.Max(start, GLYPH_FONT_HEIGHT, e, GLYPH_FONT_HEIGHT, 0));
    ++count;
}

void WordBuilder::Place(int i)
{
    const double separation = glyphs.Get(i, GLYPH_SEPARATION);
    if (kind < BIDI_R2L) {
        glyphs.Set(i, GLYPH_X, glyphs.Get(i, GLYPH_X) + advance);
        advance += separation;
        glyphs.Set(i, GLYPH_ANIMATION_INDEX, double(i));
        return;
    }
    advance -= separation;
    glyphs.Set(i, GLYPH_X, glyphs.Get(i, GLYPH_X) + advance);
    // An Arabic word is revealed at once, numbered when it closes.
    if (kind == BIDI_R2L) glyphs.Set(i, GLYPH_ANIMATION_INDEX, double(i));
}

int WordBuilder::Run(int glyphCount, bool perCharacter)
{
    const auto classOf = [&](int i) { return int64_t(glyphs.Get(i, GLYPH_BIDI)); };
    Open(0, classOf(0));
    Place(0);
    for (int i = 1; i < glyphCount; ++i) {
        const int64_t g = classOf(i);
        bool split = false;
        if (g == BIDI_WHITESPACE || g == BIDI_ISOLATED) {
            split = true;
        } else if (g == BIDI_SYMBOL) {
            split = kind == BIDI_WHITESPACE || kind == BIDI_ISOLATED;
        } else if (g >= BIDI_L2R && g <= BIDI_R2L_ARABIC) {
            if (kind == BIDI_SYMBOL) {
                // Punctuation leading a word takes the class of the word's first letter.
                kind = g;
                words.Set(count, WORD_BIDI_RAW, RValue_Int64(g));
                words.Set(count, WORD_BIDI, RValue_Int64(g));
            } else {
                split = perCharacter || g != kind;
            }
        }
        if (split) {
            Close(i - 1);
            Open(i, g);
        }
        Place(i);
    }
    Close(glyphCount - 1);

    const double sentinel[] = {BIDI_SYMBOL, BIDI_SYMBOL, double(glyphCount), double(glyphCount), 0, 0};
    for (int column = WORD_BIDI_RAW; column <= WORD_HEIGHT; ++column) words.Set(count, column, sentinel[column]);
    words.Set(count, WORD_BIDI_RAW, RValue_Int64(BIDI_SYMBOL));
    words.Set(count, WORD_BIDI, RValue_Int64(BIDI_SYMBOL));
    return count;
}

}  // namespace

KSL_SCRIPT(__lettering_gen_4_build_words)
{
    const Value state = c.global()[v::__lettering_generator_state];
    const int glyphCount = Value(ksl::at(state, v::__glyph_count)).i32();
    const bool perCharacter = bool(Value(ksl::at(Value(ksl::at(state, v::__element)), v::__wrap_per_char)));
    ksl::at(state, v::__word_count) = WordBuilder(c).Run(glyphCount, perCharacter);
    return {};
}

KSL_GLOBAL_SCRIPT(__lettering_gen_4_build_words)
{
    // Unbound, so that it runs with the model that calls it as self.
    c.global()[v::__lettering_gen_4_build_words] = c.method(ksl_Script___lettering_gen_4_build_words);
    return {};
}
