// The element's transform over a model of chosen size and pad flags: the translation of the
// usual case, padding that moves the text, the scale at which text and padding fit the box,
// and when the matrix is rebuilt.
#include "tests/game/text/ElementGame.h"

using elementtest::ElementGame;
using elementtest::ModelShape;
using ksl::Value;

namespace {

class ElementMatrix : public ElementGame {
protected:
    // An element over a model of the shape, with the members the setters would write.
    Value Element(ksl::Frame& c, const char* text, const ModelShape& shape,
                  std::vector<std::pair<const char*, Value>> members = {})
    {
        const Value element = lettering_entry(c, text);
        // Written before Serve, because wrap and padding settings can enter the model cache name
        // under which Serve registers the model. The text enters it too, so a text of its own
        // keeps each table row off the models of the others.
        for (const auto& [name, value] : members) SetMember(element, name, value);
        Serve(c, element, shape);
        return element;
    }
    // Where the matrix takes the model's origin, and whether it is a pure translation.
    static std::string Placement(const Value& m)
    {
        // The matrix is a flat list of 16 in rows, with the translation at 12 to 14. The
        // comparison with 1 and 0 is exact, so the "near one" row, scaled by 1.000001, passes only
        // if that scale is treated as 1.
        bool pure = true;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col) pure = pure && m[row * 4 + col].real() == (row == col ? 1 : 0);
        return m[12].str() + " " + m[13].str() + " " + m[14].str() + (pure ? "" : " transformed");
    }
};

TEST_F(ElementMatrix, TheUsualCaseIsATranslationAndPaddingMovesTheTextWhereTheModelDoesNotPad)
{
    Run(1, [&](ksl::Frame& c, int) {
        // Each placement starts from the drawing position 10, 20. An origin is subtracted (10 - 4
        // = 6 and, from the string "3", 20 - 3 = 17); left and top padding add, right and bottom
        // padding subtract. The two "pads" rows show no move where the model already pads that
        // side.
        const struct {
            const char* text;
            ModelShape shape;
            std::vector<std::pair<const char*, Value>> members;
            const char* placement;
        } rows[] = {
            {"plain", {}, {}, "10 20 0"},
            {"deep", {}, {{"__z", 5}}, "10 20 5"},
            {"near one", {}, {{"__xscale", 1.000001}}, "10 20 0"},
            {"origin", {}, {{"__origin_x", 4}, {"__origin_y", "3"}}, "6 17 0"},
            {"left moves", {}, {{"__padding_l", 10}}, "20 20 0"},
            {"left pads", {.padL = true}, {{"__padding_l", 10}}, "10 20 0"},
            {"right moves", {}, {{"__padding_r", 10}}, "0 20 0"},
            {"top moves", {}, {{"__padding_t", 10}}, "10 30 0"},
            {"bottom moves", {}, {{"__padding_b", 10}}, "10 10 0"},
            {"bottom pads", {.padB = true}, {{"__padding_b", 10}}, "10 20 0"},
            {"scaled", {}, {{"__xscale", 2}}, "10 20 0 transformed"},
            {"fitted", {.fitScale = 0.5}, {}, "10 20 0 transformed"},
        };
        for (const auto& row : rows) {
            const Value element = Element(c, row.text, row.shape, row.members);
            EXPECT_EQ(Placement(Method(c, element, "__update_matrix", 10, 20)), row.placement) << row.text;
        }
    });
}

TEST_F(ElementMatrix, ScaleRotationAndPlacementApplyInThatOrder)
{
    Run(1, [&](ksl::Frame& c, int) {
        // The unequal scales expose the order: turning before scaling would multiply the offset of
        // 1 by 2 instead of 3.
        const Value element =
            Element(c, "turned", {}, {{"__origin_x", 5}, {"__xscale", 2}, {"__yscale", 3}, {"__angle", 90}});
        const Value m = Method(c, element, "__update_matrix", 100, 50);
        // The model point (5, 1): offset to (0, 1), scaled to (0, 3), turned, placed.
        const double x = 5 * m[0].real() + 1 * m[4].real() + m[12].real();
        const double y = 5 * m[1].real() + 1 * m[5].real() + m[13].real();
        // The runtime's own rotation supplies the expected point, so the test assumes no direction
        // for a positive angle.
        const Value turned = ksl::matrix_transform_vertex(c, ksl::matrix_build(c, 0, 0, 0, 0, 0, 90, 1, 1, 1), 0, 3, 0);
        EXPECT_NEAR(x, 100 + turned[0].real(), 1e-5);
        EXPECT_NEAR(y, 50 + turned[1].real(), 1e-5);
    });
}

TEST_F(ElementMatrix, TheBoxFactorIsTheSmallerRatioAndNeverAboveOne)
{
    Run(1, [&](ksl::Frame& c, int) {
        // The factor is the box size over the model size plus both paddings, the smaller of the
        // two ratios, capped at 1. For "height smaller" that is 100 / (180 + 20) = 0.5 against 20
        // / (60 + 20) = 0.25; "narrow" gives 100 / 50 = 2 and is capped. A limit of 0 or -1 leaves
        // that side out.
        const struct {
            const char* text;
            double width, height, boxWidth, boxHeight;
            double factor;
        } rows[] = {
            {"too wide", 180, 20, 100, 0, 0.5},
            {"narrow", 30, 20, 100, 0, 1},
            {"height smaller", 180, 60, 100, 20, 0.25},
            {"width smaller", 180, 20, 50, 100, 0.25},
            {"width unlimited", 180, 60, 0, 40, 0.5},
            {"height unlimited", 380, 60, 100, -1, 0.25},
        };
        for (const auto& row : rows) {
            const Value element = Element(c, row.text, {.width = row.width, .height = row.height},
                                          {{"__padding_l", 10}, {"__padding_r", 10}, {"__padding_t", 10},
                                           {"__padding_b", 10}, {"__scale_to_box_max_width", row.boxWidth},
                                           {"__scale_to_box_max_height", row.boxHeight}});
            const Value m = Method(c, element, "__update_matrix", 0, 0);
            EXPECT_EQ(Member(element, "__scale_to_box_scale").real(), row.factor) << row.text;
            // The element has no scale or rotation of its own here, so this entry is the box
            // factor alone. Exact comparison works because the factors are powers of two.
            EXPECT_EQ(m[0].real(), row.factor) << row.text;
        }
    });
}

TEST_F(ElementMatrix, TheFactorMarksBothFlagsOnlyWhenItChanges)
{
    Run(1, [&](ksl::Frame& c, int) {
        // The limit gives a first factor of 90 / 180 = 0.5; the later limit of 45 gives 0.25.
        const Value element = Element(c, "flags", {.width = 180}, {{"__scale_to_box_max_width", 90}});
        const auto flags = [&] {
            return Member(element, "__matrix_dirty").str() + Member(element, "__bbox_dirty").str();
        };
        // Cleared first, so that a flag found set can only come from the update.
        SetMember(element, "__matrix_dirty", false);
        SetMember(element, "__bbox_dirty", false);
        Method(c, element, "__update_scale_to_box_scale");
        EXPECT_EQ(flags(), "11") << "the first factor";
        SetMember(element, "__matrix_dirty", false);
        SetMember(element, "__bbox_dirty", false);
        Method(c, element, "__update_scale_to_box_scale");
        EXPECT_EQ(flags(), "00") << "the same factor";
        SetMember(element, "__scale_to_box_max_width", 45);
        Method(c, element, "__update_scale_to_box_scale");
        EXPECT_EQ(flags(), "11") << "another factor";
    });
}

TEST_F(ElementMatrix, TheMatrixIsKeptForTheSamePositionAndRebuiltForAnother)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = Element(c, "kept", {});
        const Value first = Method(c, element, "__update_matrix", 10, 20);
        // A marker that survives if the matrix is reused and turns undefined when it is rebuilt.
        SetMember(element, "__matrix_inverse", "worked out");
        SetMember(element, "__z", 9);
        const Value again = Method(c, element, "__update_matrix", 10, 20);
        EXPECT_EQ(again.object(), first.object());
        EXPECT_EQ(Member(element, "__matrix_inverse").str(), "worked out");
        EXPECT_EQ(Placement(again), "10 20 0") << "another z waits for a rebuild";

        // A new x alone forces the rebuild, which then also picks up the z of 9 set earlier.
        const Value moved = Method(c, element, "__update_matrix", 11, 20);
        EXPECT_TRUE(Member(element, "__matrix_inverse").isUndefined());
        EXPECT_EQ(Placement(moved), "11 20 9");
        EXPECT_EQ(Member(element, "__matrix_x").real(), 11);
        EXPECT_FALSE(bool(Member(element, "__matrix_dirty")));
    });
}

TEST_F(ElementMatrix, WithoutAModelNothingIsBuiltOrChanged)
{
    Run(1, [&](ksl::Frame& c, int) {
        for (const char* text : {"", "flushed"}) {
            const Value element = lettering_entry(c, text);
            if (std::string(text) == "flushed") Method(c, element, "flush");
            EXPECT_TRUE(Method(c, element, "__update_matrix", 1, 2).isUndefined()) << text;
            Method(c, element, "__update_scale_to_box_scale");
            // Members still undefined show that the update stops before it stores a position or a
            // factor. The dirty flag stays up, so the matrix still counts as due.
            EXPECT_TRUE(Member(element, "__matrix_x").isUndefined()) << text;
            EXPECT_TRUE(Member(element, "__scale_to_box_scale").isUndefined()) << text;
            EXPECT_TRUE(bool(Member(element, "__matrix_dirty"))) << text;
        }
    });
}

}  // namespace
