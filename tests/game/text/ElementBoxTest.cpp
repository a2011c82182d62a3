// Where an element's page lands relative to its drawing position: the box after origin, scale,
// angle and the box factor, cached until something moves or re-pages the text, and the
// revealed box, switched off in this configuration.
#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "tests/game/text/ElementSettings.h"
#include "tests/game/text/SyntheticFont.h"

using elementtest::ElementSettings;
using elementtest::ModelShape;
using ksl::Value;

// Places elements over page boxes of known size and compares the box they report for a drawing
// position. Element makes the element, writes members straight into it and serves it a model
// shape; Box then turns the reported struct into one text in the order of kMembers. Further tests
// check what sets the cached box aside: turning the page does, asking for the page already shown
// does not. The last test lays out text with a synthetic font and compares the element's box with
// the model's own.
KSL_DECLARE_SCRIPT(lettering_font_set_default)
KSL_VAR(__get_bbox)

namespace {

const char* const kMembers[] = {"left", "top", "right", "bottom", "width", "height", "x0",
                                "y0",   "x1",  "y1",    "x2",     "y2",    "x3",     "y3"};

class ElementBox : public ElementSettings {
protected:
    // The box's fourteen members in order, each rounded to 1/1000.
    static std::string Box(const Value& box)
    {
        std::string out;
        for (const char* member : kMembers) {
            const double value = std::round(Member(box, member).real() * 1000) / 1000;
            // Turning by an angle can leave a negative zero, whose text form might differ, so it
            // is written as plain 0.
            out += (out.empty() ? "" : " ") + Value(value == 0 ? 0 : value).str();
        }
        return out;
    }
    // An element over the page box (0, 0)-(99, 19) with the members the setters would write.
    Value Element(ksl::Frame& c, const char* text, std::vector<std::pair<const char*, Value>> members = {},
                  const ModelShape& shape = {})
    {
        const Value element = lettering_entry(c, text);
        for (const auto& [name, value] : members) SetMember(element, name, value);
        Serve(c, element, shape);
        return element;
    }
};

// Edges are inclusive, so a width is right - left + 1. With an origin of 50 the left edge is 10 -
// 50 = -40. Doubled, 99 becomes 198 and the width 199, not 200. At 90 degrees the corner (99, 0)
// goes to (0, -99). A width limit of 50 over 100 scales by 0.5: 10 + 99 * 0.5 = 59.50, width
// 50.50.
TEST_F(ElementBox, OriginScaleAngleAndTheBoxFactorMoveTheBoxButNotTheUnscaledSize)
{
    Run(1, [&](ksl::Frame& c, int) {
        const struct {
            const char* text;
            std::vector<std::pair<const char*, Value>> members;
            double x, y;
            const char* box;
            double width, height;
        } rows[] = {
            {"plain", {}, 10, 20, "10 20 109 39 100 20 10 20 109 20 10 39 109 39", 100, 20},
            {"origin", {{"__origin_x", 50}, {"__origin_y", 10}}, 10, 20,
             "-40 10 59 29 100 20 -40 10 59 10 -40 29 59 29", 100, 20},
            {"doubled", {{"__xscale", 2}, {"__yscale", 2}}, 0, 0, "0 0 198 38 199 39 0 0 198 0 0 38 198 38", 100, 20},
            {"turned", {{"__angle", 90}}, 0, 0, "0 -99 19 0 20 100 0 0 0 -99 19 0 19 -99", 100, 20},
            {"near one", {{"__xscale", 1.000001}}, 0, 0, "0 0 99 19 100 20 0 0 99 0 0 19 99 19", 100, 20},
            {"halved", {{"__scale_to_box_max_width", 50}}, 10, 0,
             "10 0 59.50 9.50 50.50 10.50 10 0 59.50 0 10 9.50 59.50 9.50", 100, 20},
        };
        for (const auto& row : rows) {
            const Value element = Element(c, row.text, row.members);
            EXPECT_EQ(Box(Method(c, element, "get_bbox", row.x, row.y)), row.box) << row.text;
            // The size getters leave scale and angle out and answer 100 by 20 in each row.
            EXPECT_EQ(Method(c, element, "get_width").real(), row.width) << row.text;
            EXPECT_EQ(Method(c, element, "get_height").real(), row.height) << row.text;
        }
    });
}

TEST_F(ElementBox, EdgesTakeThePositionOrZero)
{
    Run(1, [&](ksl::Frame& c, int) {
        // Over the page box (0, 0)-(99, 19), right is 10 + 99 - 3 = 106 and bottom 10 + 19 - 4 =
        // 25.
        const Value element = Element(c, "edges", {{"__origin_x", 3}, {"__origin_y", 4}});
        for (const auto& [method, given, answer] : {std::tuple{"get_left", 10, 7}, {"get_top", 10, 6},
                                                    {"get_right", 10, 106}, {"get_bottom", 10, 25}}) {
            EXPECT_EQ(Method(c, element, method, given).real(), answer) << method;
            // A position left out counts as 0, so the edge lies lower by the position given
            // before.
            EXPECT_EQ(Method(c, element, method).real(), answer - given) << method << " without a position";
            EXPECT_EQ(Method(c, element, method, Value()).real(), answer - given) << method << " undefined";
        }
        const std::vector<std::string> names = [&] {
            std::vector<std::string> out;
            const Value got = ksl::variable_struct_get_names(c, Method(c, element, "get_bbox"));
            for (int i = 0; i < got.length(); ++i) out.push_back(Value(got[i]).str());
            std::sort(out.begin(), out.end());
            return out;
        }();
        std::vector<std::string> expected(std::begin(kMembers), std::end(kMembers));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    });
}

// A scale of 1.000001 is close enough to 1 to be taken as no scale, so the box is had without
// matrix_multiply.
TEST_F(ElementBox, TheUsualCaseBuildsNoMatrixProducts)
{
    gametest::Recorder& products = ReplaceBuiltin("matrix_multiply");
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = Element(c, "near one", {{"__xscale", 1.000001}});
        Method(c, element, "get_bbox", 0, 0);
        EXPECT_EQ(products.calls.size(), 0u);
    });
}

TEST_F(ElementBox, APageTurnRebuildsTheBoxAndTheSamePageDoesNot)
{
    Run(1, [&](ksl::Frame& c, int) {
        ModelShape shape;
        shape.pages = 2;
        // The first page keeps the default box, 100 wide; the second runs from 0 to 49 and 0 to 9,
        // so 50 by 10.
        shape.pageShapes = {{}, {0, 0, 49, 9}};
        const Value element = Element(c, "paged", {}, shape);
        EXPECT_EQ(Method(c, element, "get_width").real(), 100);
        Method(c, element, "page", 1);
        EXPECT_EQ(Method(c, element, "get_width").real(), 50);
        EXPECT_EQ(Box(Method(c, element, "get_bbox", 1, 1)), "1 1 50 10 50 10 1 1 50 1 1 10 50 10");
        // A box changed behind the cache's back shows only after a rebuild.
        SetMember(Value(Member(Member(element, "__model"), "__pages_array")[1]), "__max_x", 199);
        Method(c, element, "page", 1);
        EXPECT_EQ(Method(c, element, "get_width").real(), 50) << "the same page keeps the cache";
        // Leaving the page and coming back drops the cached box, and the changed edge shows: 199 +
        // 1 = 200.
        Method(c, element, "page", 0);
        Method(c, element, "page", 1);
        EXPECT_EQ(Method(c, element, "get_width").real(), 200);
    });
}

TEST_F(ElementBox, WithoutAModelTheBoxIsAPointAndTheRevealedBoxNeedsTheGlyphGetter)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value empty = lettering_entry(c, "");
        // All corners fall on the position, and the inclusive size of a point is 1 by 1.
        EXPECT_EQ(Box(Method(c, empty, "get_bbox", 5, 7)), "5 7 5 7 1 1 5 7 5 7 5 7 5 7");
        EXPECT_EQ(Method(c, empty, "get_width").real(), 1);
        // With no model even a set reveal raises no error, in contrast to the element below.
        Method(c, empty, "reveal", 3);
        EXPECT_EQ(Box(Method(c, empty, "get_bbox_revealed", 5, 7)), "5 7 5 7 1 1 5 7 5 7 5 7 5 7");

        const Value element = Element(c, "revealed", {{"__origin_x", 2}});
        // Until a reveal is set, the revealed box is the whole one, origin included.
        EXPECT_EQ(Box(Method(c, element, "get_bbox_revealed", 10, 20)), Box(Method(c, element, "get_bbox", 10, 20)));
        EXPECT_EQ(Box(Method(c, element, "get_bbox_revealed")), Box(Method(c, element, "get_bbox")));
        Method(c, element, "reveal", 3);
        EXPECT_EQ(ErrorOf(c, [&] { Method(c, element, "get_bbox_revealed", 10, 20); }),
                  "Getting the revealed glyph bounding box requires LETTERING_ALLOW_GLYPH_DATA_GETTER to be set to "
                  "<true>");
    });
}

// A new layout after a drawn element's alignment changes: the box is the new model's, even
// though alignment raises no box flag itself.
TEST_F(ElementBox, ANewModelAfterAlignmentGivesItsOwnBox)
{
    Run(1, [&](ksl::Frame& c, int) {
        texttest::MakeFont(c, {"boxes", texttest::GlyphRun(32, 126)});
        lettering_font_set_default(c, "boxes");
        Record();
        const Value element = lettering_entry(c, "AB");
        Method(c, element, "padding", 3, 4, 5, 6);
        Method(c, element, "draw", 0, 0);
        // Asked for under the old alignment, so a box that was kept and not rebuilt would show up
        // below.
        const std::string left = Box(Method(c, element, "get_bbox", 100, 50));
        Method(c, element, "align", 2);
        // The model is asked for its box directly, with the paddings set above; without origin,
        // scale or angle the element's box has to be this one moved by (100, 50).
        const Value model = Method(c, element, "__get_model", true);
        const Value box = ksl::callMember(c, model, v::__get_bbox, 0, 3, 4, 5, 6);
        const Value got = Method(c, element, "get_bbox", 100, 50);
        // Makes sure the alignment moved the box at all; equal boxes would let a stale one pass.
        EXPECT_NE(Box(got), left);
        // The first letter picks the axis: left and right move by 100, top and bottom by 50.
        for (const char* edge : {"left", "top", "right", "bottom"})
            EXPECT_EQ(Member(got, edge).real(), Member(box, edge).real() + (edge[0] == 'l' || edge[0] == 'r' ? 100 : 50))
                << edge;
    });
}

}  // namespace
