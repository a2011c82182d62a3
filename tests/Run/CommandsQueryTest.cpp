// Placement, collision and instance queries over a loaded game. Every instance with a sprite
// has the 16 x 16 box (x, y)-(x + 16, y + 16).
#include <gtest/gtest.h>

#include "runner/Object/Instance_Query.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_List.h"
#include "tests/Run/CommandsTestUtil.h"

using namespace commandstest;
using roomtest::At;

namespace {

// Queries run through Real with a chosen self and, where needed, an other; most tests are tables
// of arguments and expected answers. The list forms are read back through ListOf.
class CommandsQueryTest : public CommandsGame {
protected:
    // Copies a list's values out as reals in list order, so that a whole result can be compared at
    // once. A list that does not exist gives an empty vector.
    static std::vector<double> ListOf(int32_t list)
    {
        std::vector<double> out;
        CDS_List* l = DsList_Get(list);
        for (int32_t i = 0; l && i < l->Size(); ++i) out.push_back(RValue_ToReal(l->GetAt(i)));
        return out;
    }
};

TEST_F(CommandsQueryTest, PlaceEmptyWithOwnObjectIgnoresSelfButFindsAnother)
{
    Start({At(kBall, 100001, 0, 0), At(kBall, 100002, 100, 0), At(kWall, 100003, 200, 0)});
    CInstance* self = Find(100001);
    // The self box is tried at (x, y). At 90 it spans 90..106 and overlaps the ball at 100..116;
    // at 84 it ends exactly at 100 and does not. kChild finds nothing at 90, because a parent's
    // instance does not count as one of the child's.
    const struct {
        double x, y;
        std::vector<Arg> target;  // none: two arguments
        double empty;
    } cases[] = {
        {0, 0, {double(kBall)}, 1},     // only self there
        {90, 0, {double(kBall)}, 0},    // overlaps the second ball
        {90, 0, {double(kWall)}, 1},
        {190, 0, {}, 0},                // two arguments: everything
        {150, 50, {}, 1},
        {90, 0, {100002.0}, 0},
        {90, 0, {-3.0}, 0},
        {90, 0, {double(kChild)}, 1},
        {84, 0, {double(kBall)}, 1},    // boxes touching at an edge do not meet
    };
    for (const auto& c : cases) {
        // Builds either the two-argument or the three-argument form from the row, depending on
        // whether it has a target.
        std::vector<Arg> args = {c.x, c.y};
        args.insert(args.end(), c.target.begin(), c.target.end());
        EXPECT_EQ(Real("place_empty", self, args), c.empty) << c.x << "," << c.y << " with " << c.target.size();
        // The query tries self at another place; if the old position were not restored, later
        // cases and the game itself would see it moved.
        EXPECT_FLOAT_EQ(self->x, 0.0f) << "self is put back";
    }
}

TEST_F(CommandsQueryTest, PlaceMeetingAndInstancePlace)
{
    Start({At(kBall, 100001, 0, 0), At(kChild, 100002, 100, 0), At(kWall, 100003, 200, 0)});
    CInstance* self = Find(100001);
    CInstance* child = Find(100002);
    // Target -1 is self and never meets itself, -2 is the other passed with the call, -3 is all
    // and -4 is none. place_free asks about solid instances alone: at 95 it overlaps the child and
    // still answers 1.
    const struct {
        const char* name;
        std::vector<Arg> args;
        // Passed as the call's other; it matters only for target -2.
        CInstance* other;
        double expected;
    } cases[] = {
        {"place_meeting", {95.0, 0.0, double(kBall)}, nullptr, 1},  // the child descends from ball
        {"place_meeting", {95.0, 0.0, -4.0}, nullptr, 0},
        {"place_meeting", {95.0, 0.0, -2.0}, child, 1},
        {"place_meeting", {95.0, 0.0, -1.0}, nullptr, 0},
        {"place_meeting", {300.0, 0.0, -3.0}, nullptr, 0},
        {"instance_place", {195.0, 5.0, -3.0}, nullptr, 100003},
        {"instance_place", {0.0, 0.0, double(kBall)}, nullptr, -4},
        {"place_free", {195.0, 5.0}, nullptr, 0},
        {"place_free", {95.0, 5.0}, nullptr, 1},  // the child is not solid
    };
    for (const auto& c : cases)
        EXPECT_EQ(Real(c.name, self, c.args, c.other), c.expected) << c.name << " " << c.args.size();
    EXPECT_EQ(ErrorOf([&] { Call("place_meeting", nullptr, {0.0, 0.0, -3.0}); }), "current self is not an instance");
}

TEST_F(CommandsQueryTest, NearestAndFurthest)
{
    // Two instances at the same distance from (50, 0): the first in list order wins.
    Start({At(kBall, 100001, 0, 0), At(kBall, 100002, 100, 0), At(kOther, 100003, 50, 300)});
    CInstance* self = Find(100001);
    // Distance is taken from the point to an instance's position, not to its box. From (50, 0)
    // both balls are 50 away; measured to the boxes it would be 34 and 50, and the furthest would
    // not be a tie.
    const struct {
        const char* name;
        double x, y, target, expected;
    } cases[] = {
        {"instance_nearest", 50, 0, double(kBall), 100001},
        {"instance_furthest", 50, 0, double(kBall), 100001},
        {"instance_nearest", 1, 1, -3, 100001},  // self is not excluded
        {"instance_nearest", 99, 0, -3, 100002},
        {"instance_furthest", 0, 0, -3, 100003},
        {"instance_nearest", 0, 0, 100002, -4},  // an id answers none
        {"instance_furthest", 0, 0, 100002, -4},
        {"instance_nearest", 0, 0, double(kWall), -4},
        {"instance_nearest", 0, 0, 55, -4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Real(c.name, self, {c.x, c.y, c.target}), c.expected) << c.name << " " << c.x << " " << c.target;
}

TEST_F(CommandsQueryTest, FindExistsNumber)
{
    Start({At(kBall, 100001), At(kChild, 100002), At(kOther, 100003), At(kBall, 100004)});
    CInstance* self = Find(100001);
    // Marks the instance by hand, so no events run and it stays in the lists where the queries
    // must skip it. The counter below is raised with it, as instance_destroy would do.
    Find(100004)->instanceFlags |= INSTANCE_DESTROYED;
    ++g_RoomDestroyedCount;
    // Positions count from zero and run over live instances, so with two matches n = 2 already
    // answers -4. Querying kBall includes the kChild instance, but querying kChild leaves the
    // balls out.
    const struct {
        const char* name;
        std::vector<Arg> args;
        double expected;
    } cases[] = {
        {"instance_number", {double(kBall)}, 2},  // with the child, without the destroyed one
        {"instance_number", {double(kChild)}, 1},
        {"instance_number", {-3.0}, 3},
        {"instance_number", {100004.0}, 0},
        {"instance_number", {-1.0}, 1},
        {"instance_number", {55.0}, 0},
        {"instance_find", {double(kBall), 0.0}, 100001},
        {"instance_find", {double(kBall), 1.0}, 100002},
        {"instance_find", {double(kBall), 2.0}, -4},  // n equal to the count
        {"instance_find", {-3.0, 2.0}, 100003},
        {"instance_find", {-3.0, 3.0}, -4},
        {"instance_exists", {double(kChild)}, 1},
        {"instance_exists", {100004.0}, 0},
        {"instance_exists", {double(kWall)}, 0},
        {"instance_id_get", {1.0}, 100002},
        {"instance_id_get", {9.0}, -4},
    };
    for (const auto& c : cases) EXPECT_EQ(Real(c.name, self, c.args), c.expected) << c.name << " " << c.args.size();
    // The direct entries answer as the built-ins.
    EXPECT_TRUE(Instance_Exists(self, nullptr, kChild));
    EXPECT_FALSE(Instance_Exists(self, nullptr, 100004));
    EXPECT_EQ(Instance_Number(self, nullptr, kBall), 2);
    // Target -2 needs an other: without one the count is 0, with one it is 1.
    EXPECT_EQ(Instance_Number(self, nullptr, -2), 0);
    EXPECT_EQ(Instance_Number(self, self, -2), 1);
}

TEST_F(CommandsQueryTest, PositionQueries)
{
    Start({At(kBall, 100001, 0, 0), At(kOther, 100002, 10, 10), At(kBare, 100003, 50, 50)});
    CInstance* self = Find(100001);
    // Boxes are 0..16 and 10..26, so (12, 12) lies in both. instance_position answers the first in
    // list order, self included. For points the box reaches to just below 17: 16.9 is inside, 17
    // is not.
    const struct {
        const char* name;
        // In the collision calls the last argument is not-me, which is why collision_point at (12,
        // 12) answers 100002 and at (5, 5) finds nothing.
        std::vector<Arg> args;
        // The circle at (30, 30) with radius 5 has a bounding square that meets the box, but its
        // corner (26, 26) is about 5.7 away. From (28, 28) it is about 2.8 away, a hit. The line
        // to (200, 15) is only at y 6 to 7 over x 10..26 and passes above the box; the line to
        // (200, 50) enters it.
        double expected;
    } cases[] = {
        {"position_meeting", {12.0, 12.0, double(kOther)}, 1},
        {"position_meeting", {12.0, 12.0, -1.0}, 1},
        {"position_meeting", {20.0, 20.0, -1.0}, 0},
        {"position_meeting", {50.0, 50.0, -3.0}, 0},  // no sprite, no mask: never met
        {"position_empty", {30.0, 30.0}, 1},
        {"position_empty", {17.0, 5.0}, 1},  // points test against the box widened by one pixel
        {"position_empty", {16.9, 5.0}, 0},
        {"instance_position", {12.0, 12.0, -3.0}, 100001},
        {"instance_position", {20.0, 20.0, -3.0}, 100002},
        {"collision_point", {12.0, 12.0, -3.0, 1.0, 1.0}, 100002},
        {"collision_point", {5.0, 5.0, -3.0, 1.0, 1.0}, -4},
        {"collision_rectangle", {20.0, 20.0, 40.0, 40.0, -3.0, 0.0, 0.0}, 100002},
        {"collision_rectangle", {-5.0, -5.0, 1.0, 1.0, 100001.0, 0.0, 1.0}, -4},
        {"collision_circle", {40.0, 40.0, 5.0, -3.0, 0.0, 0.0}, -4},
        {"collision_circle", {30.0, 30.0, 5.0, -3.0, 0.0, 0.0}, -4},  // only the rectangles meet
        {"collision_circle", {28.0, 28.0, 5.0, -3.0, 0.0, 0.0}, 100002},
        {"collision_ellipse", {0.0, 20.0, 40.0, 40.0, double(kOther), 0.0, 0.0}, 100002},
        {"collision_line", {-10.0, 5.0, 200.0, 5.0, -3.0, 0.0, 1.0}, -4},
        {"collision_line", {-10.0, 5.0, 200.0, 15.0, -3.0, 0.0, 1.0}, -4},
        {"collision_line", {-10.0, 5.0, 200.0, 50.0, -3.0, 0.0, 1.0}, 100002},
        {"collision_line", {-10.0, 5.0, 200.0, 5.0, -3.0, 0.0, 0.0}, 100001},
    };
    for (const auto& c : cases) EXPECT_EQ(Real(c.name, self, c.args), c.expected) << c.name << " " << c.args.size();
    // Real turns the answer into a number, so the kind is checked apart to show that a bool is
    // returned.
    EXPECT_EQ(Call("position_meeting", self, {12.0, 12.0, -3.0}).v.kind & KIND_MASK, uint32_t(KIND_BOOL));
}

TEST_F(CommandsQueryTest, ListFormsAppendInOrder)
{
    Start({At(kBall, 100001, 0, 0), At(kOther, 100002, 60, 0), At(kOther, 100003, 20, 0)});
    CInstance* self = Find(100001);
    const int32_t list = DsList_Create();
    // A value already in the list shows that the query appends and does not clear, and that its
    // answer counts the new entries alone: 3, not 4.
    RValue kept = RValue_Real(-7);
    DsList_Get(list)->Add(&kept);
    // The rectangle's centre is (70, 8): 100002 is nearest.
    EXPECT_EQ(Real("collision_rectangle_list", self, {0.0, 0.0, 140.0, 16.0, -3.0, 0.0, 0.0, double(list), 1.0}), 3);
    // The last argument asks for order by distance: from x 70 the positions 60, 20 and 0 are 10,
    // 50 and 70 away.
    EXPECT_EQ(ListOf(list), (std::vector<double>{-7, 100002, 100003, 100001}));

    DsList_ClearChecked(list);
    EXPECT_EQ(Real("collision_point_list", self, {25.0, 5.0, double(kOther), 0.0, 0.0, double(list), 0.0}), 1);
    // At (10, 0) the box 10..26 meets 100003 at 20..36. It would also meet self's old box 0..16,
    // which must not be listed.
    EXPECT_EQ(Real("instance_place_list", self, {10.0, 0.0, -3.0, double(list), 1.0}), 1) << "self is skipped";
    EXPECT_EQ(Real("collision_circle_list", self, {0.0, 0.0, 100.0, -3.0, 0.0, 1.0, double(list), 1.0}), 2);
    EXPECT_EQ(Real("instance_position_list", self, {5.0, 5.0, -3.0, double(list), 0.0}), 1);
    // Four calls added 1, 1, 2 and 1 entries in turn, and nothing removes duplicates: 100003 was
    // found by three of them. The circle's pair is ordered from its centre, 20 before 60.
    EXPECT_EQ(ListOf(list), (std::vector<double>{100003, 100003, 100003, 100002, 100001}));

    EXPECT_EQ(ErrorOf([&] { Call("collision_line_list", self, {0.0, 0.0, 1.0, 1.0, -3.0, 0.0, 0.0, 999.0, 0.0}); }),
              "Data structure with index does not exist.");
}

TEST_F(CommandsQueryTest, NewAndMovedInstancesAreFoundInTheSamePhase)
{
    Start({At(kBall, 100001, 0, 0), At(kOther, 100002, 300, 0)});
    CInstance* self = Find(100001);
    // The first query enters the object's instances into the tree; later ones must follow.
    EXPECT_EQ(Real("instance_place", self, {100.0, 100.0, double(kOther)}), -4);
    // Its box 110..126 overlaps self tried at (100, 100). UpdateActiveLists is not called, so a
    // new instance has to be found without it.
    const double made = Real("instance_create_depth", self, {110.0, 110.0, 0.0, double(kOther)});
    EXPECT_EQ(Real("instance_place", self, {100.0, 100.0, double(kOther)}), made);
    EXPECT_EQ(Real("collision_rectangle", self, {115.0, 115.0, 116.0, 116.0, double(kOther), 0.0, 0.0}), made);
    // Moves the instance after earlier queries have seen the old place; a tree still holding (300,
    // 0) would miss it at 195..211.
    Find(100002)->SetPosition(200.0f, 200.0f);
    EXPECT_EQ(Real("instance_place", self, {195.0, 195.0, -3.0}), 100002);
    Call("instance_destroy", self, {made});
    EXPECT_EQ(Real("instance_place", self, {100.0, 100.0, double(kOther)}), -4) << "destroyed instances are ignored";
    // With the created instance destroyed, the form without a target finds the spot empty as well.
    EXPECT_EQ(Real("place_empty", self, {100.0, 100.0}), 1);
}

TEST_F(CommandsQueryTest, Distances)
{
    Start({At(kBall, 100001, 0, 0), At(kOther, 100002, 100, 0)});
    CInstance* self = Find(100001);
    // 2.7 pixels apart horizontally: the gap is truncated to 2.
    Find(100002)->SetPosition(18.7f, 0.0f);
    // Self's box ends at 16 and the other starts at 18.7, a gap of 2.7 cut to 2, not rounded to 3.
    EXPECT_FLOAT_EQ(float(Real("distance_to_object", self, {double(kOther)})), 2.0f);
    // 1000000 is the answer when no instance can be measured, so a caller testing for a small
    // distance needs no separate check.
    EXPECT_EQ(Real("distance_to_object", self, {double(kWall)}), 1000000);
    EXPECT_EQ(Real("distance_to_object", self, {-1.0}), 1000000) << "self to itself";
    // Measured from the edge of the box 0..16: (19, 20) is 3 right and 4 below its corner, so 5. A
    // point inside the box gives 0.
    EXPECT_DOUBLE_EQ(Real("distance_to_point", self, {19.0, 20.0}), 5.0);
    EXPECT_DOUBLE_EQ(Real("distance_to_point", self, {8.0, 8.0}), 0.0);
}

}  // namespace
