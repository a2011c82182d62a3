// The page an element draws and what it tells of its layout: a page brought into range with a
// warning, never building a model; page counts, wrapping, lines and glyphs; the getters switched
// off in this configuration; and the answers of an element without a model.
#include <string>
#include <vector>

#include "tests/game/text/ElementSettings.h"

using elementtest::ElementSettings;
using elementtest::ModelShape;
using ksl::Value;

namespace {

class ElementPages : public ElementSettings {
protected:
    Value Element(ksl::Frame& c, const char* text, int pages)
    {
        const Value element = lettering_entry(c, text);
        ModelShape shape;
        shape.pages = pages;
        shape.wrapped = true;
        shape.pageShapes = {{.lines = 2, .glyphs = 7}, {.lines = 3, .glyphs = 9}, {.lines = 1, .glyphs = 2}};
        Serve(c, element, shape);
        // Making the element and serving its model may leave flags up. Lowering them here lets the
        // first check see just what its own call raised.
        TakeFlags(element);
        return element;
    }
};

TEST_F(ElementPages, APageIsBroughtIntoRangeWithAWarningAndRaisesTheBoxFlagOnlyOnAChange)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = Element(c, "three pages", 3);
        // The rows run in order on one element, so each starts from the page and the lowered flags
        // the row before it left. With three pages the highest index is 2: 7 comes down to 2 and
        // raises the box flag, and asking for 2 next changes nothing. -3 stops at 0, while 1.5
        // stays fractional.
        const struct {
            Value asked;
            const char* page;
            const char* flags;  // name, matrix, box
            const char* warning;
        } rows[] = {
            {1, "1", "0 0 1", nullptr},
            {1, "1", "0 0 0", nullptr},
            {-3, "0", "0 0 1", "Lettering: Warning! Cannot set a text element's page to less than 0"},
            {7, "2", "0 0 1",
             "Lettering: Warning! Page 7.0000 is too big. Valid pages are from 0 to 2.0000 (pages are 0-indexed)"},
            {2, "2", "0 0 0", nullptr},
            {1.5, "1.50", "0 0 1", nullptr},
        };
        for (const auto& row : rows) {
            // Drops the earlier rows' log lines, so a row without a warning can be compared with
            // an empty list.
            log->calls.clear();
            const Value answer = Method(c, element, "page", row.asked);
            EXPECT_EQ(answer.object(), element.object()) << row.asked.str();
            EXPECT_EQ(Method(c, element, "get_page").str(), row.page) << row.asked.str();
            EXPECT_EQ(TakeFlags(element), row.flags) << row.asked.str();
            EXPECT_EQ(Logged(), row.warning ? std::vector<std::string>{row.warning} : std::vector<std::string>{})
                << row.asked.str();
        }
    });
}

TEST_F(ElementPages, APageOfAnElementNeverBuiltStaysZeroAndBuildsNothing)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = lettering_entry(c, "never built");
        Method(c, element, "page", 1);
        EXPECT_EQ(Method(c, element, "get_page").real(), 0);
        EXPECT_TRUE(Member(element, "__model").isUndefined());
        EXPECT_EQ(Logged(), std::vector<std::string>{});
    });
}

TEST_F(ElementPages, QueriesAnswerFromTheModelsPages)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = Element(c, "queries", 2);
        EXPECT_EQ(Method(c, element, "get_page_count").real(), 2);
        EXPECT_EQ(Method(c, element, "on_last_page").real(), 0);
        EXPECT_EQ(Method(c, element, "get_wrapped").str(), "1");
        // An undefined page stands for the current one, which is 0 here, so the first two rows
        // expect the same numbers.
        const struct {
            Value page;
            double lines, glyphs;
        } rows[] = {{Value(), 2, 6}, {0, 2, 6}, {1, 3, 8}};
        for (const auto& row : rows) {
            EXPECT_EQ(Method(c, element, "get_line_count", row.page).real(), row.lines) << row.page.str();
            EXPECT_EQ(Method(c, element, "get_glyph_count", row.page).real(), row.glyphs) << row.page.str();
        }
        EXPECT_EQ(Method(c, element, "get_line_count").real(), 2);
        // Once the page is 1 the count without an argument follows it, from 2 lines to 3, and page
        // 1 of two is also the last.
        Method(c, element, "page", 1);
        EXPECT_EQ(Method(c, element, "get_line_count").real(), 3);
        EXPECT_EQ(Method(c, element, "on_last_page").real(), 1);
    });
}

TEST_F(ElementPages, ErrorsNameTheMissingPageTheSwitchedOffGetterOrTheReplacement)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = Element(c, "errors", 2);
        const std::string text = "Cannot get text, LETTERING_ALLOW_TEXT_GETTER = <false>\nPlease set "
                                 "LETTERING_ALLOW_TEXT_GETTER to <true> to get text";
        const std::string glyphs = "Cannot get glyph data, LETTERING_ALLOW_GLYPH_DATA_GETTER = <false>\nPlease set "
                                   "LETTERING_ALLOW_GLYPH_DATA_GETTER to <true> to get glyph data";
        // The two get_glyph_data rows show the order of the checks: page 0 exists, so the
        // switched-off getter is what fails, while page 9, the second argument, is refused before
        // the switch matters.
        const struct {
            const char* method;
            std::vector<Value> args;
            std::string error;
        } rows[] = {
            {"get_line_count", {2}, "Page index 2 doesn't exist. Maximum page index is 1"},
            {"get_glyph_count", {-1}, "Page index -1 doesn't exist. Minimum page index is 0"},
            {"get_text", {}, text},
            {"get_glyph_data", {0}, glyphs},
            {"get_glyph_data", {0, 9}, "Page index 9 doesn't exist. Maximum page index is 1"},
            {"get_pages", {}, ".get_pages() has been replaced by .get_page_count()"},
        };
        for (const auto& row : rows) {
            const std::string got = ErrorOf(c, [&] {
                if (row.args.empty()) Method(c, element, row.method);
                else if (row.args.size() == 1) Method(c, element, row.method, row.args[0]);
                else Method(c, element, row.method, row.args[0], row.args[1]);
            });
            EXPECT_EQ(got, row.error) << row.method;
        }
    });
}

TEST_F(ElementPages, WithoutAModelQueriesGiveTheirEmptyAnswers)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value empty = lettering_entry(c, "");
        EXPECT_EQ(Method(c, empty, "get_page_count").str(), "0");
        EXPECT_EQ(Method(c, empty, "on_last_page").str(), "1");
        // A false bool and the number 0 have the same text, so the type is compared as well.
        EXPECT_EQ(ksl::CallNamed<"typeof">(c, Method(c, empty, "get_wrapped")).str() + " " +
                      Method(c, empty, "get_wrapped").str(),
                  "bool 0");
        // The two switched-off getters answer 0 here instead of raising their error, so the
        // missing model decides before the switch does.
        for (const char* method : {"get_line_count", "get_glyph_count", "get_text", "get_glyph_data"})
            EXPECT_EQ(Method(c, empty, method).str(), "0") << method;

        const Value flushed = Element(c, "flushed", 2);
        // The element had a model until this flush; afterwards the switched-off getters answer as
        // they do for the empty text.
        Method(c, flushed, "flush");
        EXPECT_EQ(Method(c, flushed, "get_text").str(), "0");
        EXPECT_EQ(Method(c, flushed, "get_glyph_data", 0).str(), "0");
    });
}

}  // namespace
