// A whole build in a running game: an object's Create runs the generator's steps through their
// globals on stand-ins, over a text with a page break.
#include <vector>

#include "game/scripts/text/lettering_constants.h"
#include "tests/game/GameHarness.h"
#include "tests/game/text/GeneratorChain.h"
#include "tests/game/text/SyntheticFont.h"

using ksl::Value;

KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_glyph_grid)
KSL_VAR(__lettering_word_grid)
KSL_VAR(__lettering_line_grid)
KSL_VAR(__word_count)
KSL_VAR(__line_count)
KSL_VAR(__pages)
KSL_VAR(__pages_array)
KSL_VAR(__glyph_start)
KSL_VAR(__pad_bbox_l)
KSL_VAR(__pad_bbox_t)
KSL_VAR(__pad_bbox_r)
KSL_VAR(__pad_bbox_b)

namespace {

struct Built {
    double pages = 0, secondStart = 0, secondIndex = -1;
    std::vector<bool> flags;
    std::vector<std::vector<double>> words;
    std::vector<double> breaks;
};
Built s_built;

}  // namespace

KSL_OBJECT_EVENT(generatorruntest_obj, Create, 0)
{
    texttest::MakeFont(c, {"chain", texttest::GlyphRun(32, 126)});
    const Value model = texttest::BuildModel(c, "Hello wide world[/page]Second page", "chain");
    const Value state = c.global()[v::__lettering_generator_state];
    s_built.pages = Value(ksl::at(model, v::__pages)).real();
    const Value second = Value(ksl::at(model, v::__pages_array))[1];
    s_built.secondStart = Value(ksl::at(second, v::__glyph_start)).real();
    s_built.secondIndex =
        ksl::ds_grid_get(c, c.global()[v::__lettering_glyph_grid], s_built.secondStart, GLYPH_ANIMATION_INDEX).real();
    for (const ksl::Var* flag : {&v::__pad_bbox_l, &v::__pad_bbox_t, &v::__pad_bbox_r, &v::__pad_bbox_b})
        s_built.flags.push_back(bool(Value(ksl::at(model, *flag))));
    const Value words = c.global()[v::__lettering_word_grid];
    for (int w = 0; w <= Value(ksl::at(state, v::__word_count)).i32(); ++w) {
        std::vector<double> row;
        for (int column = 0; column < 6; ++column) row.push_back(ksl::ds_grid_get(c, words, w, column).real());
        s_built.words.push_back(row);
    }
    for (int l = 0; l < Value(ksl::at(state, v::__line_count)).i32(); ++l)
        s_built.breaks.push_back(ksl::ds_grid_get(c, c.global()[v::__lettering_line_grid], l, LINE_FORCE_BREAK).real());
}

namespace {

using LetteringGeneratorInTheGame = gametest::GameHarness;

TEST_F(LetteringGeneratorInTheGame, CreateBuildsATextOfTwoPagesThroughTheGlobalSteps)
{
    s_built = {};
    Place(AddObject("generatorruntest_obj"));
    EXPECT_EQ(Run(1), 0);
    EXPECT_EQ(s_built.pages, 2);
    // The second page opens at the glyph after the break, revealed first.
    EXPECT_EQ(s_built.secondStart, 17);
    EXPECT_EQ(s_built.secondIndex, 0);
    EXPECT_EQ(s_built.flags, (std::vector<bool>{false, false, true, true}));
    // Letters advance 9, the parser's spaces 8; the break and the terminator are words of their
    // own, 16 and 0 high; then the sentinel.
    EXPECT_EQ(s_built.words, (std::vector<std::vector<double>>{{3, 3, 0, 4, 45, 16},
                                                               {0, 0, 5, 5, 8, 16},
                                                               {3, 3, 6, 9, 36, 16},
                                                               {0, 0, 10, 10, 8, 16},
                                                               {3, 3, 11, 15, 45, 16},
                                                               {2, 3, 16, 16, 0, 16},
                                                               {3, 3, 17, 22, 54, 16},
                                                               {0, 0, 23, 23, 8, 16},
                                                               {3, 3, 24, 27, 36, 16},
                                                               {2, 3, 28, 28, 0, 0},
                                                               {1, 1, 29, 29, 0, 0}}));
    // Step 6 breaks the page after the break glyph and never on the first line.
    EXPECT_EQ(s_built.breaks, (std::vector<double>{0, 1}));
    s_built = {};
}

}  // namespace
