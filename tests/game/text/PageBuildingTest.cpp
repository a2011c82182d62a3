// Lines stacked into pages: the height limit, forced breaks, spacing, vertical alignment, page
// widths and each page's reveal order counted from 0.
#include <vector>

#include "tests/game/text/LayoutRows.h"

using ksl::Value;
using layouttest::kInfinity;
using layouttest::Letter;
using layouttest::Word;
using Row = std::vector<double>;

KSL_DECLARE_SCRIPT(__lettering_gen_7_build_pages)

KSL_VAR(__pages)
KSL_VAR(__pages_array)
KSL_VAR(__line_start)
KSL_VAR(__line_end)
KSL_VAR(__line_count)
KSL_VAR(__glyph_start)
KSL_VAR(__glyph_end)
KSL_VAR(__glyph_count)
KSL_VAR(__width)
KSL_VAR(__height)
KSL_VAR(__min_y)
KSL_VAR(__max_y)
KSL_VAR(__character_count)

// A page as the page constructor starts it.
KSL_STRUCT(pagebuildingtest_page, v::__line_start, v::__line_end, v::__line_count, v::__glyph_start, v::__glyph_end,
           v::__glyph_count, v::__width, v::__height, v::__min_y, v::__max_y, v::__character_count)

// The model's page maker: a new page appended to the model's pages.
KSL_SCRIPT(pagebuildingtest_new_page)
{
    // The first and last indices start undefined, since 0 would already name a line or glyph; the
    // counts and sizes start at 0.
    const Value page = pagebuildingtest_page(c, Value(), Value(), 0, Value(), Value(), 0, 0, 0, 0, 0, 0);
    Value pages = c.self()[v::__pages_array];
    ksl::array_push(c, pages, page);
    // The count has to grow together with the array, because Pages() loops up to the count and
    // reads the pages by index. Both members are changed on self, so the step must call this with
    // the model as self.
    c.self()[v::__pages] += 1;
    return page;
}

namespace {

// The defaults make {} a plain line of 10 by 10 in the tables below, {50} a tall one and {10, 10,
// true} one that asks for a new page before it.
struct LineCase {
    double height = 10;
    double width = 10;
    bool forced = false;
};

class PageBuilding : public layouttest::LayoutGame {
protected:
    void SetUp() override
    {
        LayoutGame::SetUp();
        // A script can be bound as a method only with a frame at hand, so the page maker is put on
        // the model inside one.
        texttest::InFrame([&](ksl::Frame& c) { SetModel("__new_page", c.method(ksl_Script_pagebuildingtest_new_page)); });
        SetModel("__valign", Value());
    }
    // One two-glyph word per line; pages made afresh.
    void Build(const std::vector<LineCase>& cases, double limit = kInfinity)
    {
        std::vector<Word> words;
        for (const LineCase& row : cases) {
            // Two glyphs of half the width each add up to the line's width: a line of 40 gets two
            // of 20. Line l therefore owns glyphs 2l and 2l + 1.
            Word word = layouttest::Letters(2, row.width / 2);
            for (auto& glyph : word.glyphs) glyph.fontHeight = row.height;
            words.push_back(word);
        }
        Fill(words);
        texttest::InFrame([&](ksl::Frame& c) {
            lettering::GeneratorGrid lines(c, v::__lettering_line_grid);
            for (size_t l = 0; l < cases.size(); ++l) {
                // Line l holds just word l, so the same index is written as its first and its last
                // word. The width and height come from the case, not from an earlier layout step.
                const double cells[] = {-1, double(l), double(l), cases[l].width, cases[l].height, 0};
                for (int column = 0; column < 6; ++column) lines.Set(int(l), column, cells[column]);
                // Written after the loop over the six leading columns, and as a bool rather than
                // as a number.
                lines.Set(int(l), LINE_FORCE_BREAK, RValue_Bool(cases[l].forced));
            }
        });
        SetState("__line_count", int(cases.size()));
        SetState("__model_max_height", limit);
        // Tests call Build more than once on one model, and the page maker appends. Without
        // clearing both the count and the array, pages of the build before would be counted again.
        SetModel("__pages", 0);
        SetModel("__pages_array", Builtin("array_create", {0}));
        RunStep(ksl_Script___lettering_gen_7_build_pages);
    }
    // First and last line and height of every page.
    std::vector<Row> Pages() const
    {
        std::vector<Row> out;
        for (int p = 0; p < int(ModelMember("__pages")); ++p)
            out.push_back({PageMember(p, "__line_start"), PageMember(p, "__line_end"), PageMember(p, "__height")});
        return out;
    }
    // The y is counted from the top of the line's own page, so it goes back to 0 where a new page
    // starts.
    Row LineY(int count) const { return Column("__lettering_line_grid", LINE_Y, 0, count - 1); }
};

TEST_F(PageBuilding, LinesFillAPageUpToTheHeightLimit)
{
    struct Case {
        const char* what;
        std::vector<LineCase> lines;
        double limit;
        std::vector<Row> pages;
        Row y;
    };
    // Under the limit of 30 three lines of 10 end at 10, 20 and 30, and the one that ends on 30
    // moves to the next page. A line of 50 can fit nowhere, yet it gets a page of its own instead
    // of an endless run of empty ones. A forced break starts a page before its line, unless that
    // line is the first.
    const Case cases[] = {
        {"a bottom on the limit goes over", {{}, {}, {}}, 30, {{0, 1, 20}, {2, 2, 10}}, {0, 10, 0}},
        {"a tall line: alone on its page, first or not",
         {{50}, {10}, {50}, {10}},
         30,
         {{0, 0, 50}, {1, 1, 10}, {2, 2, 50}, {3, 3, 10}},
         {0, 0, 0, 0}},
        {"forced breaks",
         {{}, {10, 10, true}, {10, 10, true}, {}},
         kInfinity,
         {{0, 0, 10}, {1, 1, 10}, {2, 3, 20}},
         {0, 0, 0, 10}},
        {"a break on the first line is not a page", {{10, 10, true}, {}}, kInfinity, {{0, 1, 20}}, {0, 10}},
        {"no limit", {{}, {20}, {}}, kInfinity, {{0, 2, 40}}, {0, 10, 30}},
    };
    for (const Case& test : cases) {
        Build(test.lines, test.limit);
        EXPECT_EQ(Pages(), test.pages) << test.what;
        EXPECT_EQ(LineY(int(test.lines.size())), test.y) << test.what;
    }
}

TEST_F(PageBuilding, FittingAndBoxesWithoutPagesChangeTheLimit)
{
    // Five lines of 10 are 50 high, past the limit of 30, but at a scale of 0.5 they take up 25
    // and stay on one page.
    SetModel("__fit_scale", 0.5);
    Build({{}, {}, {}, {}, {}}, 30);
    EXPECT_EQ(Pages(), (std::vector<Row>{{0, 4, 50}}));

    // The scale goes back to 1 so that the one page below can come only from the element's switch.
    SetModel("__fit_scale", 1);
    SetElement("__wrap_no_pages", true);
    Build({{}, {}, {}, {}, {}}, 30);
    EXPECT_EQ(Pages(), (std::vector<Row>{{0, 4, 50}}));
}

TEST_F(PageBuilding, SpacingAdvancesEveryLine)
{
    // A line of 10 advances by 10 * 1.5 + 2 = 17. The last line advances too, so two lines make a
    // page 34 high, not 27.
    SetState("__line_spacing_multiply", 1.5);
    SetState("__line_spacing_add", 2);
    Build({{}, {}});
    EXPECT_EQ(LineY(2), (Row{0, 17}));
    EXPECT_EQ(PageMember(0, "__height"), 34);
}

TEST_F(PageBuilding, AlignmentPlacesThePageAroundItsAnchor)
{
    struct Case {
        Value valign;
        double height;
        Row extent;
    };
    // The middle alignment drops the fraction of half the height: 25.5 / 2 = 12.75 and 25 / 2 =
    // 12.5 both give 12 on either side. Bottom and top keep the full 25.5, and an undefined
    // alignment counts as top.
    const Case cases[] = {{1, 25.5, {-12, 12}}, {1, 25, {-12, 12}}, {2, 25.5, {-25.5, 0}},
                          {0, 25.5, {0, 25.5}},  {Value(), 25.5, {0, 25.5}}};
    for (const Case& test : cases) {
        SetModel("__valign", test.valign);
        Build({{test.height}});
        EXPECT_EQ((Row{PageMember(0, "__min_y"), PageMember(0, "__max_y")}), test.extent) << test.height;
    }
}

TEST_F(PageBuilding, EachPageHoldsItsGlyphsWidthAndRevealCount)
{
    // The break on the third line makes two pages of two lines. A page is as wide as its widest
    // line, hence 60 from 40 and 60, and 30 from 20 and 30.
    Build({{10, 40}, {10, 60}, {10, 20, true}, {10, 30}});
    EXPECT_EQ((Row{PageMember(0, "__width"), PageMember(1, "__width")}), (Row{60, 30}));
    const auto summary = [&](int page) {
        return Row{PageMember(page, "__line_count"), PageMember(page, "__glyph_start"), PageMember(page, "__glyph_end"),
                   PageMember(page, "__glyph_count"), PageMember(page, "__character_count")};
    };
    // The glyph bounds are inclusive and index the whole text, so the second page runs from 4 to
    // 7, while its reveal order below starts again at 0.
    EXPECT_EQ(summary(0), (Row{2, 0, 3, 4, 4}));
    EXPECT_EQ(summary(1), (Row{2, 4, 7, 4, 4}));
    EXPECT_EQ(Column("__lettering_glyph_grid", GLYPH_ANIMATION_INDEX, 0, 7), (Row{0, 1, 2, 3, 0, 1, 2, 3}));
}

}  // namespace
