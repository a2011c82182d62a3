// Paths through their built-ins: the computed polyline of both kinds, sampling, point edits,
// transforms about the box centre, the table's slots and the raising rows.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Resource.h"
#include "runner/Path/Path.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/PathTable.h"

namespace {

// Calls the path built-ins by name, as a script would, and checks what they return against the
// path table. Call packs plain numbers into arguments and returns the result slot; Real and Text
// reduce that to a number or a string. Computed goes past the built-ins and reads the polyline
// straight from the path, so a test can edit through one route and check through the other. The
// resource functions have to be registered before a name can be called, which SetUp does, and the
// registry is emptied again after the test.
class PathBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Function_Clear();
        InitResourceFunctions();
    }
    void TearDown() override
    {
        Function_Clear();
        // A global that outlives the fixture, so it is reset by hand together with the registry.
        g_CurrentBuiltinName = nullptr;
    }
    static RValue Call(const char* name, std::initializer_list<double> values)
    {
        std::vector<RValue> args;
        for (double v : values) args.push_back(RValue_Real(v));
        // Undefined to begin with, so a built-in that writes no result shows up in Real as -999
        // instead of a plausible number.
        RValue result = RValue_Undefined();
        CallBuiltinByName(name, &result, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : args.data());
        return result;
    }
    static double Real(const char* name, std::initializer_list<double> values)
    {
        const RValue r = Call(name, values);
        // The mask strips the flag bits before the kind is compared. No expectation here uses
        // -999, so a result that is not a number fails its check.
        return (r.kind & KIND_MASK) == KIND_NUMBER ? r.val : -999.0;
    }
    static std::string Text(const char* name, std::initializer_list<double> values)
    {
        // The characters are copied into the std::string before the value is freed; the other
        // order would read released text.
        RValue r = Call(name, values);
        std::string text = RValue_GetStringOrEmpty(&r);
        RValue_Free(&r);
        return text;
    }
    static std::vector<std::pair<float, float>> Computed(int32_t index)
    {
        std::vector<std::pair<float, float>> points;
        // The pointer is used without a test, so the index must name an existing path. The speed
        // of each computed point is dropped.
        for (const PathComputedPoint& p : Path_Get(index)->Computed()) points.emplace_back(p.x, p.y);
        return points;
    }
    using Points = std::vector<std::pair<float, float>>;

    // As a member it is constructed before SetUp and destroyed after TearDown. The tests expect
    // their first path at index 0, so each has to begin with an empty table.
    PathTableScope table;
};

TEST_F(PathBuiltinsTest, NewPathIsEmptyClosedStraightAtPrecisionFour)
{
    const double p = Real("path_add", {});
    EXPECT_EQ(p, 0);
    EXPECT_EQ(Real("path_exists", {p}), 1);
    EXPECT_EQ(Real("path_get_kind", {p}), 0);
    EXPECT_EQ(Real("path_get_closed", {p}), 1);
    EXPECT_EQ(Real("path_get_precision", {p}), 4);
    EXPECT_EQ(Real("path_get_number", {p}), 0);
    EXPECT_EQ(Real("path_get_length", {p}), 0);
    EXPECT_EQ(Real("path_get_x", {p, 0.5}), 0);
    // With no points to interpolate, the speed reads 100, not 0 as the position does.
    EXPECT_EQ(Real("path_get_speed", {p, 0.5}), 100);
}

TEST_F(PathBuiltinsTest, StraightPathsSampleByDistance)
{
    const int32_t closed = AddStraightPath({{0, 0, 100}, {10, 0, 100}}, true);
    EXPECT_EQ(Computed(closed), (Points{{0, 0}, {10, 0}, {0, 0}}));
    // A closed path counts the way back: 10 out and 10 home.
    EXPECT_EQ(Real("path_get_length", {double(closed)}), 20);
    // At t = 0.75 the distance is 15 of 20, which is 5 into the way back and so x = 5 again.
    // Values outside 0 to 1 stop at the ends, which on this closed path are both x = 0.
    const struct {
        double t, x;
    } samples[] = {{0.75, 5}, {0.25, 5}, {0.5, 10}, {-1, 0}, {2, 0}, {0.1, 2}};
    for (const auto& s : samples) EXPECT_NEAR(Real("path_get_x", {double(closed), s.t}), s.x, 1e-5) << s.t;

    // Speeds are interpolated like the coordinates.
    const int32_t open = AddStraightPath({{0, 0, 50}, {0, 40, 150}});
    // A quarter of the way from 50 to 150 is 50 + 0.25 * 100 = 75.
    EXPECT_NEAR(Real("path_get_speed", {double(open), 0.25}), 75, 1e-4);
    EXPECT_NEAR(Real("path_get_y", {double(open), 0.25}), 10, 1e-4);
}

TEST_F(PathBuiltinsTest, SmoothPathsSubdivideEachCorner)
{
    // The points go in while the path is still straight and the settings follow, so these checks
    // also depend on the polyline following both setters.
    const auto smooth = [](std::initializer_list<PathPoint> points, bool closed, int32_t precision) {
        const int32_t index = AddStraightPath(points, closed);
        Path_Get(index)->SetKind(1);
        Path_Get(index)->SetPrecision(precision);
        return index;
    };
    // Two points: the segment; one point: that point twice.
    EXPECT_EQ(Computed(smooth({{0, 0, 100}, {30, 0, 100}}, false, 4)), (Points{{0, 0}, {30, 0}}));
    EXPECT_EQ(Computed(smooth({{7, 8, 100}}, false, 4)), (Points{{7, 8}, {7, 8}}));
    // Precision 1: one point per corner, (A + 2 p1 + C) / 4 with A, C the legs' midpoints.
    EXPECT_EQ(Computed(smooth({{0, 0, 100}, {40, 0, 100}, {40, 40, 100}}, false, 1)),
              (Points{{0, 0}, {35, 5}, {40, 40}}));
    // Precision 0 keeps only the ends of an open path.
    EXPECT_EQ(Computed(smooth({{0, 0, 100}, {40, 0, 100}, {40, 40, 100}}, false, 0)), (Points{{0, 0}, {40, 40}}));
    // Closed at precision 0 nothing is computed: no point to repeat, so it samples as empty.
    const int32_t none = smooth({{0, 0, 100}, {40, 0, 100}, {40, 40, 100}}, true, 0);
    EXPECT_TRUE(Computed(none).empty());
    EXPECT_EQ(Real("path_get_length", {double(none)}), 0);
    EXPECT_EQ(Real("path_get_x", {double(none), 0.5}), 0);
    EXPECT_EQ(Real("path_get_speed", {double(none), 0.5}), 100);
    // Closed: one curve per corner and the first computed point again at the end.
    const Points square = Computed(smooth({{0, 0, 100}, {40, 0, 100}, {40, 40, 100}, {0, 40, 100}}, true, 1));
    // The curves begin at the second point, not the first. For corner (40, 0) the midpoints are
    // (20, 0) and (40, 20), giving x = (20 + 80 + 40) / 4 = 35 and y = (0 + 0 + 20) / 4 = 5.
    // Corner (0, 0) comes last, as (5, 5).
    EXPECT_EQ(square, (Points{{35, 5}, {35, 35}, {5, 35}, {5, 5}, {35, 5}}));
    // Legs of 4 units or less are not subdivided however precise the path.
    EXPECT_EQ(Computed(smooth({{0, 0, 100}, {6, 0, 100}, {6, 6, 100}}, false, 8)),
              (Points{{0, 0}, {5.25f, 0.75f}, {6, 6}}));
}

TEST_F(PathBuiltinsTest, SettersKeepTheirRangesAndPointEditsTheirIndices)
{
    const double p = Real("path_add", {});
    // Precision is clamped to 0 to 8: 12 becomes 8 and -3 becomes 0.
    Call("path_set_precision", {p, 12});
    EXPECT_EQ(Real("path_get_precision", {p}), 8);
    Call("path_set_precision", {p, -3});
    EXPECT_EQ(Real("path_get_precision", {p}), 0);
    // Kind 2 does not stick; the path still reads back as straight.
    Call("path_set_kind", {p, 2});
    EXPECT_EQ(Real("path_get_kind", {p}), 0);
    Call("path_set_kind", {p, 1});
    EXPECT_EQ(Real("path_get_kind", {p}), 1);
    Call("path_set_closed", {p, 0});
    EXPECT_EQ(Real("path_get_closed", {p}), 0);

    Call("path_add_point", {p, 1, 1, 100});
    Call("path_add_point", {p, 2, 2, 100});
    Call("path_insert_point", {p, 2, 3, 3, 50});  // at count: appends
    Call("path_insert_point", {p, 4, 9, 9, 50});  // past count: nothing
    Call("path_insert_point", {p, 0, 0, 0, 100});
    // The x values are now 0, 1, 2, 3. The count was 3 when index 4 was tried, so that insert was
    // dropped, and the insert at 0 moved the rest up by one.
    EXPECT_EQ(Real("path_get_number", {p}), 4);
    EXPECT_EQ(Real("path_get_point_x", {p, 3}), 3);
    EXPECT_EQ(Real("path_get_point_speed", {p, 3}), 50);
    EXPECT_EQ(Real("path_get_point_x", {p, 0}), 0);
    Call("path_change_point", {p, 1, 5, 6, 70});
    EXPECT_EQ(Real("path_get_point_y", {p, 1}), 6);
    Call("path_delete_point", {p, 0});
    Call("path_delete_point", {p, 7});
    // Deleting index 0 moved the changed point (5, 6) to the front; index 7 was past the end and
    // removed nothing.
    EXPECT_EQ(Real("path_get_number", {p}), 3);
    EXPECT_EQ(Real("path_get_point_x", {p, 0}), 5);
    // Out of range: the shared (0, 0, 1); a missing path: -1.
    EXPECT_EQ(Real("path_get_point_x", {p, 9}), 0);
    EXPECT_EQ(Real("path_get_point_speed", {p, -1}), 1);
    EXPECT_EQ(Real("path_get_point_x", {99, 0}), -1);
    // The closed flag does not use -1: a missing path reads as open.
    EXPECT_EQ(Real("path_get_closed", {99}), 0);
    EXPECT_EQ(Real("path_get_x", {99, 0.5}), -1);

    Call("path_clear_points", {p});
    EXPECT_EQ(Real("path_get_number", {p}), 0);
    EXPECT_EQ(Real("path_get_kind", {p}), 1) << "clearing keeps the settings";
}

TEST_F(PathBuiltinsTest, TransformsActAboutTheBoxCentre)
{
    // Box (0, 0)-(20, 10), centre (10, 5).
    const struct {
        const char* name;
        std::vector<double> args;
        // The points in path order afterwards. Rotating by 90 takes an offset (dx, dy) from the
        // centre to (dy, -dx), so (0, 0), at offset (-10, -5), lands on (10 - 5, 5 + 10) = (5,
        // 15). Shift ignores the centre, and reverse changes the order alone.
        Points expected;
    } cases[] = {
        {"path_flip", {}, {{0, 10}, {20, 0}, {20, 10}}},
        {"path_mirror", {}, {{20, 0}, {0, 10}, {0, 0}}},
        {"path_rotate", {90}, {{5, 15}, {15, -5}, {5, -5}}},
        {"path_rescale", {2, 3}, {{-10, -10}, {30, 20}, {30, -10}}},
        {"path_shift", {5, -1}, {{5, -1}, {25, 9}, {25, -1}}},
        {"path_reverse", {}, {{20, 0}, {20, 10}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t p = AddStraightPath({{0, 0, 100}, {20, 10, 100}, {20, 0, 100}});
        // Call wants an initializer list, which cannot be built from a vector at run time, so the
        // arguments are assembled here with the path index first.
        std::vector<RValue> args{RValue_Real(p)};
        for (double v : c.args) args.push_back(RValue_Real(v));
        RValue result = RValue_Undefined();
        CallBuiltinByName(c.name, &result, nullptr, nullptr, int(args.size()), args.data());
        Points got;
        for (int32_t n = 0; n < 3; ++n) got.emplace_back(Path_Get(p)->GetPoint(n).x, Path_Get(p)->GetPoint(n).y);
        // Protects the indexing below should a row be given other than three expected points.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-4) << i;
            EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-4) << i;
        }
        EXPECT_EQ(Path_Get(p)->Computed().size(), 3u) << "recomputed after the change";
    }
    const int32_t one = AddStraightPath({{3, 4, 100}});
    Call("path_reverse", {double(one)});
    // A straight path with one point computes it once, where a smooth one repeats it.
    EXPECT_EQ(Computed(one), (Points{{3, 4}}));
}

TEST_F(PathBuiltinsTest, TableAppendsAndNeverReusesSlots)
{
    const double a = Real("path_add", {});
    const double b = Real("path_add", {});
    // The number in a default name is the slot index, so the second path is 1.
    EXPECT_EQ(Text("path_get_name", {b}), "__newpath1");
    EXPECT_EQ(Real("path_delete", {a}), 1);
    EXPECT_EQ(Real("path_exists", {a}), 0);
    EXPECT_EQ(Text("path_get_name", {a}), "<undefined>");
    EXPECT_EQ(Real("path_add", {}), 2) << "a deleted slot is not reused";
    // Slots 1 and 2 are in use; the emptied slot 0 is not counted.
    EXPECT_EQ(Path_CountUsed(), 2);

    Call("path_add_point", {b, 1, 2, 100});
    Call("path_add_point", {b, 5, 2, 100});
    const double copy = Real("path_duplicate", {b});
    EXPECT_EQ(copy, 3);
    EXPECT_EQ(Text("path_get_name", {copy}), "__newpath3");
    // The copy is closed like its source, so the 4 units between the points count twice.
    EXPECT_EQ(Real("path_get_length", {copy}), 8);
    // Assigning into an emptied slot fills it.
    Call("path_assign", {a, b});
    EXPECT_EQ(Real("path_get_number", {a}), 2);
    Call("path_append", {a, b});
    EXPECT_EQ(Real("path_get_number", {a}), 4);
    Call("path_append", {a, 77});
    EXPECT_EQ(Real("path_get_number", {a}), 4) << "a missing source appends nothing";
    // Source and target are the same list, so the append must stop at the 4 points it began with,
    // although the list grows meanwhile.
    Call("path_append", {a, a});
    EXPECT_EQ(Real("path_get_number", {a}), 8) << "appending a path to itself doubles it";
    EXPECT_EQ(Path_FindByName("__newpath3"), 3);
    // The whole name has to match; a shared beginning is not enough.
    EXPECT_EQ(Path_FindByName("__newpath"), -1);
}

TEST_F(PathBuiltinsTest, RaisingRows)
{
    const double p = Real("path_add", {});
    const struct {
        const char* name;
        // The arrays behind these lists live as long as the table of cases, because it is
        // initialised as an aggregate. A list copied out must not outlive it.
        std::initializer_list<double> args;
        const char* message;
    } cases[] = {
        {"path_duplicate", {5}, "Trying to duplicate non-existing path."},
        {"path_assign", {p, p}, "ERROR: Can not assign a path to itself!"},
        {"path_assign", {p, 5}, "Error assigning a path."},
        {"path_assign", {9, p}, "Error assigning a path."},
        {"path_assign", {-1, p}, "Error assigning a path."},
        {"path_append", {5, p}, "Appending to non-existing path."},
        {"path_delete", {5}, "Trying to delete non-existing path."},
    };
    // Slot 0 is the only one, so 5, 9 and -1 lie outside the table. Assigning there raises, unlike
    // assigning into a slot that was emptied by a delete.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { Call(c.name, c.args); }), c.message) << c.name;
    EXPECT_EQ(Path_Count(), 1) << "no failed call added a slot";
}

}  // namespace
