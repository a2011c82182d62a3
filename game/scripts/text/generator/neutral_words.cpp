// Step 5 of a text model's build: a word of spaces or punctuation takes the direction of the
// words beside it, so that it is laid out inside the left-to-right or right-to-left run it
// stands in. Only texts with right-to-left characters need it.
#include "game/scripts/text/generator/generator_grids.h"

using ksl::Value;
using lettering::GeneratorGrid;

KSL_VAR(__lettering_gen_5_finalize_bidi)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_word_grid)
KSL_VAR(__has_r2l)
KSL_VAR(__word_count)
KSL_VAR(__overall_bidi)

KSL_SCRIPT(__lettering_gen_5_finalize_bidi)
{
    if (!bool(Value(c.self()[v::__has_r2l]))) return {};
    const Value state = c.global()[v::__lettering_generator_state];
    const int count = Value(ksl::at(state, v::__word_count)).i32();
    const double paragraph = Value(ksl::at(state, v::__overall_bidi)).real();
    GeneratorGrid words(c, v::__lettering_word_grid);
    const auto neutral = [](double bidi) { return !lettering::Above(bidi, double(BIDI_SYMBOL)); };

    for (int i = 0; i < count; ++i) {
        if (!neutral(words.Get(i, WORD_BIDI_RAW))) continue;
        // The word before already has its final class; the one after still shows step 4's.
        double previous = i > 0 ? words.Get(i - 1, WORD_BIDI) : double(BIDI_SYMBOL);
        double next = i < count - 1 ? words.Get(i + 1, WORD_BIDI) : double(BIDI_SYMBOL);
        if (neutral(previous)) previous = next;
        if (neutral(next)) next = previous;
        double result = lettering::Same(previous, paragraph) || lettering::Same(next, paragraph) ? paragraph : previous;
        if (neutral(result)) result = double(BIDI_L2R);
        words.Set(i, WORD_BIDI, RValue_Int64(int64_t(result)));
    }
    return {};
}

KSL_GLOBAL_SCRIPT(__lettering_gen_5_finalize_bidi)
{
    // Unbound, so that it runs with the model that calls it as self.
    c.global()[v::__lettering_gen_5_finalize_bidi] = c.method(ksl_Script___lettering_gen_5_finalize_bidi);
    return {};
}
