// The named regions of an element's page: the region under a point through the element's
// matrix and the world matrix, with the inverse kept while the element stays put, and the
// highlighted region's glyph range and colour.
#include <string>
#include <vector>

#include "tests/game/text/ElementSettings.h"

using elementtest::ElementSettings;
using ksl::Value;

KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)

namespace {

// Corners in the element's own coordinates, before its position is added; points on an edge count
// as inside.
struct Box {
    double x1, y1, x2, y2;
};
struct Region {
    const char* name;
    std::vector<Box> boxes;
    int start, end;
};

class ElementRegions : public ElementSettings {
protected:
    // An element over a one-page stand-in model whose page has the regions.
    Value Element(ksl::Frame& c, const char* text, const std::vector<Region>& regions)
    {
        const Value element = lettering_entry(c, text);
        const Value model = Serve(c, element, {});
        // The list is the model's own array, taken by reference: the records pushed below reach
        // the page without being written back.
        const Value list = Member(Value(Member(model, "__pages_array")[0]), "__region_array");
        for (const Region& region : regions) {
            const Value record = lettering_empty_struct(c);
            SetMember(record, "__name", region.name);
            Value boxes = ksl::array_create(c, 0);
            for (const Box& box : region.boxes) {
                const Value b = lettering_empty_struct(c);
                SetMember(b, "__x1", box.x1);
                SetMember(b, "__y1", box.y1);
                SetMember(b, "__x2", box.x2);
                SetMember(b, "__y2", box.y2);
                ksl::array_push(c, boxes, b);
            }
            SetMember(record, "__bbox_array", boxes);
            SetMember(record, "__start_glyph", region.start);
            SetMember(record, "__end_glyph", region.end);
            ksl::array_push(c, list, record);
        }
        return element;
    }
    // Joins the five members into one text, so a single comparison shows whether a call changed
    // any of them.
    static std::string Active(const Value& element)
    {
        std::string out = Member(element, "__region_active").str();
        for (const char* member : {"__region_glyph_start", "__region_glyph_end", "__region_colour", "__region_blend"})
            out += " " + Member(element, member).str();
        return out;
    }
};

TEST_F(ElementRegions, ThePointFindsTheFirstRegionThroughAnyOfItsBoxes)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = Element(c, "regions", {{"a", {{0, 0, 30, 12}}, 0, 3},
                                                     {"over", {{20, 0, 40, 12}}, 2, 5},
                                                     {"lines", {{50, 0, 90, 12}, {0, 14, 20, 26}}, 6, 12}});
        // Taking off the position (100, 50) gives the local point. (130, 62) becomes (30, 12), the
        // far corner of a, which still counts; (131, 50) is past a but inside over. (125, 50) lies
        // in both and the earlier region wins. (110, 70) becomes (10, 20) and hits the second box
        // of lines, while (100, 63) becomes (0, 13) and falls in the gap between 12 and 14.
        const struct {
            double x, y;
            const char* found;
        } rows[] = {
            {100, 50, "a"}, {130, 62, "a"}, {131, 50, "over"}, {141, 50, "undefined"}, {125, 50, "a"},
            {150, 55, "lines"}, {110, 70, "lines"}, {125, 70, "undefined"}, {100, 63, "undefined"},
        };
        for (const auto& row : rows)
            EXPECT_EQ(Method(c, element, "region_detect", 100, 50, row.x, row.y).str(), row.found)
                << row.x << "," << row.y;
    });
}

TEST_F(ElementRegions, TheInverseIsWorkedOutOncePerPlacement)
{
    // The element asks matrix_get for the world matrix when it works out its inverse, so the
    // number of recorded calls tells how often that happened.
    gametest::Recorder& worlds = ReplaceBuiltin("matrix_get");
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = Element(c, "placed", {{"a", {{0, 0, 30, 12}}, 0, 3}});
        worlds.answer = ksl::matrix_build_identity(c);
        const size_t before = worlds.calls.size();
        EXPECT_EQ(Method(c, element, "region_detect", 100, 50, 110, 55).str(), "a");
        // Just the point moves here, to local (40, 5), so the kept inverse serves again.
        EXPECT_EQ(Method(c, element, "region_detect", 100, 50, 140, 55).str(), "undefined");
        EXPECT_EQ(worlds.calls.size() - before, 1u) << "the same position";
        EXPECT_EQ(Method(c, element, "region_detect", 0, 0, 10, 5).str(), "a");
        EXPECT_EQ(worlds.calls.size() - before, 2u) << "another position";
        // The world matrix moved by 100: the point lands 100 further right.
        worlds.answer = ksl::matrix_build(c, 100, 0, 0, 0, 0, 0, 1, 1, 1);
        // The position changes along with the world matrix, since an element that stays put does
        // not ask for the world matrix again. 310 less 100 for the world and 200 for the element
        // leaves 10, inside a.
        EXPECT_EQ(Method(c, element, "region_detect", 200, 0, 310, 5).str(), "a");
    });
}

TEST_F(ElementRegions, AZeroScaleWarnsAndGoesOn)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = Element(c, "flat", {{"a", {{0, 0, 30, 12}}, 0, 3}});
        // A scale of 0 flattens the matrix, which then has no inverse. The look-up must log this
        // and return without raising an error; what it answers is not checked.
        Method(c, element, "transform", 0);
        EXPECT_EQ(ErrorOf(c, [&] { Method(c, element, "region_detect", 0, 0, 5, 5); }), "");
        EXPECT_EQ(Logged(), std::vector<std::string>{"Lettering: Warning! Determinant of the matrix is zero"});
    });
}

TEST_F(ElementRegions, TheActiveRegionTakesTheFirstOfItsNameAndKeepsItsMembersOnAMiss)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = Element(c, "active", {{"a", {{0, 0, 30, 12}}, 0, 3},
                                                    {"b", {{40, 0, 50, 12}}, 4, 6},
                                                    {"b", {{60, 0, 70, 12}}, 7, 9}});
        EXPECT_TRUE(Method(c, element, "region_set_active", "b", 255, 0.5).isUndefined());
        // The first b wins, with glyphs 4 to 6; the one with 7 to 9 cannot be reached by name.
        EXPECT_EQ(Active(element), "b 4 6 255 0.50");
        EXPECT_EQ(Method(c, element, "region_get_active").str(), "b");
        // The name is looked for before anything is written, so the colour and blend of the failed
        // call do not reach the element.
        EXPECT_EQ(ErrorOf(c, [&] { Method(c, element, "region_set_active", "c", 65280, 1); }),
                  "Region \"c\" not found");
        EXPECT_EQ(Active(element), "b 4 6 255 0.50");
        // An undefined name clears the highlight and takes the glyph range, colour and blend back
        // to 0.
        Method(c, element, "region_set_active", Value());
        EXPECT_EQ(Active(element), "undefined 0 0 0 0");
        EXPECT_TRUE(Method(c, element, "region_get_active").isUndefined());
    });
}

TEST_F(ElementRegions, WithoutAModelANamedRegionIsAnError)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value empty = lettering_entry(c, "");
        EXPECT_NE(ErrorOf(c, [&] { Method(c, empty, "region_detect", 0, 0, 0, 0); }), "");
        EXPECT_NE(ErrorOf(c, [&] { Method(c, empty, "region_set_active", "a", 255, 1); }), "");
        // Clearing needs no page to search, so it works without a model.
        EXPECT_EQ(ErrorOf(c, [&] { Method(c, empty, "region_set_active", Value()); }), "");
    });
}

}  // namespace
