// Grids and planners through the mp_* built-ins in a running room: the breadth-first search and
// the paths it writes, the cells instances and rectangles cover, and the straight and
// potential-field steps among solid instances.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runner/Object/Instance.h"
#include "runner/Path/Motion.h"
#include "runner/Path/Path.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Run/CommandsTestUtil.h"
#include "tests/TestSupport/PathTable.h"
#include "tests/TestSupport/SpriteShapes.h"

namespace {

using namespace commandstest;
using namespace roomtest;
using Points = std::vector<std::pair<float, float>>;

// Drives the motion planning built-ins by name, as a script would, and checks the paths, cells and
// instance positions they leave behind. Each test starts a room with balls and walls, creates a
// grid or a path, calls the mp_* functions through Real or Call and reads the control points back.
// Grid searches look only at the cells marked in a grid, while the linear and potential functions
// test for collisions with instances in the room. Grids and potential settings outlive a test, so
// TearDown frees the former and resets the latter.
class MotionPlanningTest : public CommandsGame {
protected:
    void TearDown() override
    {
        Grid_FreeAll();
        // The same values that the potential-field test sets before it plans.
        Motion_PotentialSettings(30, 10, 3, true);
        CommandsGame::TearDown();
    }
    static Points ControlPoints(int32_t path)
    {
        Points points;
        for (int32_t n = 0; n < Path_Get(path)->GetCount(); ++n)
            points.emplace_back(Path_Get(path)->GetPoint(n).x, Path_Get(path)->GetPoint(n).y);
        return points;
    }
    double GridPath(CInstance* self, double grid, int32_t path, double xs, double ys, double xg, double yg,
                    bool diagonal)
    {
        return Real("mp_grid_path", self, {grid, double(path), xs, ys, xg, yg, diagonal ? 1.0 : 0.0});
    }

    PathTableScope table;
};

TEST_F(MotionPlanningTest, GridSearchRunsFromStartThroughCellCentresToGoal)
{
    Start({At(kBall, 100001, 200, 200)});
    CInstance* ball = Find(100001);
    // Three columns and one row of 10 x 10 cells, covering x from 0 to 30 and y from 0 to 10.
    const double grid = Real("mp_grid_create", ball, {0.0, 0.0, 3.0, 1.0, 10.0, 10.0});
    const int32_t path = Path_Add();

    EXPECT_EQ(GridPath(ball, grid, path, 2, 3, 27, 4, false), 1);
    // The start and goal are written exactly as given; only the cell between them adds its centre,
    // (15, 5).
    EXPECT_EQ(ControlPoints(path), (Points{{2, 3}, {15, 5}, {27, 4}}));
    EXPECT_EQ(Path_Get(path)->GetKind(), 0);
    EXPECT_FALSE(Path_Get(path)->GetClosed());
    EXPECT_EQ(GridPath(ball, grid, path, 1, 1, 8, 8, false), 1) << "start and goal in one cell";
    EXPECT_EQ(ControlPoints(path), (Points{{1, 1}, {8, 8}}));

    // Refusals leave the path as it was.
    Real("mp_grid_add_cell", ball, {grid, 2.0, 0.0});
    // x = 27 lies in column 2, the cell just blocked.
    EXPECT_EQ(GridPath(ball, grid, path, 2, 3, 27, 4, false), 0) << "blocked goal";
    EXPECT_EQ(GridPath(ball, grid, path, -1, 3, 5, 4, false), 0) << "start outside";
    // Columns cover 0 up to but not including 30, so 30 / 10 = 3 is one past the last column.
    EXPECT_EQ(GridPath(ball, grid, path, 2, 3, 30, 4, false), 0) << "goal past the last column";
    Real("mp_grid_add_cell", ball, {grid, 1.0, 0.0});
    Real("mp_grid_clear_cell", ball, {grid, 2.0, 0.0});
    // In a single row, blocking the middle column cuts the start off from the goal although both
    // their cells are free.
    EXPECT_EQ(GridPath(ball, grid, path, 2, 3, 27, 4, false), 0) << "no way through";
    // Still the two points of the one-cell search, after four refusals.
    EXPECT_EQ(ControlPoints(path), (Points{{1, 1}, {8, 8}}));
    // The search's labels do not stay behind.
    for (double h : {0.0, 2.0}) EXPECT_EQ(Real("mp_grid_get_cell", ball, {grid, h, 0.0}), 0);
    EXPECT_EQ(Real("mp_grid_get_cell", ball, {grid, 1.0, 0.0}), -1);
    // Outside reads the same as blocked, so the answer alone does not tell them apart.
    EXPECT_EQ(Real("mp_grid_get_cell", ball, {grid, 3.0, 0.0}), -1) << "outside";
}

TEST_F(MotionPlanningTest, DiagonalsOnlyBetweenTwoFreeSides)
{
    Start({At(kBall, 100001, 200, 200)});
    CInstance* ball = Find(100001);
    const double grid = Real("mp_grid_create", ball, {0.0, 0.0, 2.0, 2.0, 10.0, 10.0});
    const int32_t path = Path_Add();
    EXPECT_EQ(GridPath(ball, grid, path, 5, 5, 15, 15, true), 1);
    EXPECT_EQ(ControlPoints(path), (Points{{5, 5}, {15, 15}})) << "open: one diagonal step";
    // With the right-hand side blocked the corner cannot be cut: down, then right.
    Real("mp_grid_add_cell", ball, {grid, 1.0, 0.0});
    EXPECT_EQ(GridPath(ball, grid, path, 5, 5, 15, 15, true), 1);
    // The route goes through the centre of the lower left cell, (5, 15), and is the same with
    // diagonals allowed or not.
    EXPECT_EQ(ControlPoints(path), (Points{{5, 5}, {5, 15}, {15, 15}}));
    EXPECT_EQ(GridPath(ball, grid, path, 5, 5, 15, 15, false), 1);
    EXPECT_EQ(ControlPoints(path), (Points{{5, 5}, {5, 15}, {15, 15}}));

    // A longer detour through a 4 x 4 grid with a wall across all but the last row.
    const double big = Real("mp_grid_create", ball, {0.0, 0.0, 4.0, 4.0, 10.0, 10.0});
    // Covers column 2 in rows 0 to 2, so the only crossing is in row 3.
    Real("mp_grid_add_rectangle", ball, {big, 20.0, 0.0, 29.0, 29.0});
    EXPECT_EQ(GridPath(ball, big, path, 5, 5, 35, 5, true), 1);
    const Points got = ControlPoints(path);
    EXPECT_EQ(got.front(), std::make_pair(5.0f, 5.0f));
    EXPECT_EQ(got.back(), std::make_pair(35.0f, 5.0f));
    // Only the ends and the absence of points in the wall are checked, since several routes may be
    // equally short.
    for (const auto& [x, y] : got) EXPECT_FALSE(x >= 20 && x < 30 && y < 30) << x << "," << y;
}

TEST_F(MotionPlanningTest, RectanglesAndInstancesMarkTheCellsTheyCover)
{
    Start({At(kWall, 100001, 0, 0), At(kBall, 100002, 200, 200)});
    CInstance* ball = Find(100002);
    // Left 10: a rectangle from x = 5 truncates towards zero onto column 0.
    const double grid = Real("mp_grid_create", ball, {10.0, 0.0, 4.0, 4.0, 10.0, 10.0});
    // (5 - 10) / 10 is -0.5, which truncates to 0. Rounding down would give -1, and the rectangle
    // would miss the grid.
    Real("mp_grid_add_rectangle", ball, {grid, 5.0, 0.0, 5.0, 0.0});
    EXPECT_EQ(Real("mp_grid_get_cell", ball, {grid, 0.0, 0.0}), -1);
    EXPECT_EQ(Real("mp_grid_get_cell", ball, {grid, 1.0, 0.0}), 0);
    // Corners in either order; clipped to the grid.
    Real("mp_grid_add_rectangle", ball, {grid, 500.0, 35.0, 35.0, 25.0});
    for (double h : {2.0, 3.0})
        for (double v : {2.0, 3.0}) EXPECT_EQ(Real("mp_grid_get_cell", ball, {grid, h, v}), -1) << h << "," << v;
    Real("mp_grid_clear_rectangle", ball, {grid, 0.0, 0.0, 100.0, 100.0});
    EXPECT_EQ(Real("mp_grid_get_cell", ball, {grid, 0.0, 0.0}), 0);
    // A corner at the far end of the integers does not wrap round past the grid.
    Real("mp_grid_add_rectangle", ball, {grid, -2147483648.0, 1.0, 12.0, 1.0});
    EXPECT_EQ(Real("mp_grid_get_cell", ball, {grid, 0.0, 0.0}), -1);
    Real("mp_grid_clear_all", ball, {grid});

    // A 16 x 16 sprite whose mask is its top-left 4 x 4 corner, on a grid of 4-pixel cells.
    SpriteShape corner = Sprite_Square(16);
    corner.precise = true;
    // The mask has one byte per pixel, row by row, so pixel (x, y) is at y * 16 + x.
    corner.mask.assign(16 * 16, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) corner.mask[size_t(y * 16 + x)] = 1;
    CInstance* wall = Find(100001);
    wall->spriteIndex = Sprite_Install(corner);
    // The sprite was changed behind the instance's back, so its bounding box has to be marked
    // stale or the old box could be used.
    wall->instanceFlags |= INSTANCE_BBOX_DIRTY;
    const auto blocked = [&](double g) {
        int n = 0;
        for (int h = 0; h < 4; ++h)
            for (int v = 0; v < 4; ++v) n += Real("mp_grid_get_cell", ball, {g, double(h), double(v)}) == -1;
        return n;
    };
    // The 4 x 4 cells of 4 pixels cover exactly the 16 x 16 box of the wall at the origin.
    const double fine = Real("mp_grid_create", ball, {0.0, 0.0, 4.0, 4.0, 4.0, 4.0});
    Real("mp_grid_add_instances", ball, {fine, double(kWall), 1.0});
    EXPECT_EQ(blocked(fine), 1) << "precise: only the cell the mask touches";
    EXPECT_EQ(Real("mp_grid_get_cell", ball, {fine, 0.0, 0.0}), -1);
    Real("mp_grid_clear_all", ball, {fine});
    Real("mp_grid_add_instances", ball, {fine, double(kWall), 0.0});
    EXPECT_EQ(blocked(fine), 16) << "imprecise: the whole box";
    // A mask index of its own is never tested precisely.
    Real("mp_grid_clear_all", ball, {fine});
    wall->maskIndex = wall->spriteIndex;
    Real("mp_grid_add_instances", ball, {fine, double(kWall), 1.0});
    // Precise testing was asked for and the mask is the same sprite, yet the whole box is marked,
    // not just the one cell.
    EXPECT_EQ(blocked(fine), 16);
}

TEST_F(MotionPlanningTest, GridTableAndCopyToDataStructureGrid)
{
    Start({At(kBall, 100001, 200, 200)});
    CInstance* ball = Find(100001);
    const struct {
        std::vector<Arg> args;
    } refused[] = {
        {{0.0, 0.0, 4.0, 4.0, 0.0, 10.0}},       {{0.0, 0.0, 4.0, 4.0, 10.0, -2.0}},
        {{0.0, 0.0, -1.0, 4.0, 10.0, 10.0}},     {{0.0, 0.0, 4.0, -4.0, 10.0, 10.0}},
        {{0.0, 0.0, 70000.0, 70000.0, 1.0, 1.0}},
    };
    for (const auto& c : refused) EXPECT_EQ(Real("mp_grid_create", ball, c.args), -1);
    const double a = Real("mp_grid_create", ball, {0.0, 0.0, 2.0, 3.0, 8.0, 8.0});
    const double b = Real("mp_grid_create", ball, {0.0, 0.0, 1.0, 1.0, 8.0, 8.0});
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    Real("mp_grid_destroy", ball, {a});
    EXPECT_EQ(Real("mp_grid_create", ball, {0.0, 0.0, 2.0, 3.0, 8.0, 8.0}), 0) << "the first free slot";
    int32_t slots = 0;
    // The call answers the live grids and writes the number of slots; both are 2 because the freed
    // slot was reused and the table did not grow.
    EXPECT_EQ(Grid_Count(&slots), 2);
    EXPECT_EQ(slots, 2);

    Real("mp_grid_add_cell", ball, {a, 1.0, 2.0});
    const double ds = g_DsGrids.Add(new CDS_Grid(2, 3));
    // Has the same six cells as a 2 x 3 grid, so width and height must each be compared, not just
    // the total.
    const double wrong = g_DsGrids.Add(new CDS_Grid(3, 2));
    EXPECT_EQ(ErrorOf([&] { Call("mp_grid_to_ds_grid", ball, {a, wrong}); }),
              "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    EXPECT_EQ(ErrorOf([&] { Call("mp_grid_to_ds_grid", ball, {7.0, ds}); }), "Invalid source or destination grid");
    EXPECT_EQ(ErrorOf([&] { Call("mp_grid_to_ds_grid", ball, {a, 99.0}); }), "Invalid source or destination grid");
    Call("mp_grid_to_ds_grid", ball, {a, ds});
    // Blocked cells are copied as -1 and free ones as 0, with the column first in both grids.
    EXPECT_EQ(g_DsGrids.Get(int32_t(ds))->Cell(1, 2)->val, -1);
    EXPECT_EQ(g_DsGrids.Get(int32_t(ds))->Cell(0, 2)->val, 0);
    // A missing path raises an error, while a search that finds no way just answers 0.
    EXPECT_EQ(ErrorOf([&] { Call("mp_grid_path", ball, {a, 5.0, 0.0, 0.0, 1.0, 1.0, 0.0}); }),
              "Trying to assign to a non-existing path.");
}

TEST_F(MotionPlanningTest, PointDirectionTurnsCounterClockwiseFromRight)
{
    const struct {
        // y grows downwards, so a point above has a negative y and lies at 90. Two equal points
        // answer 0.
        float x2, y2, expected;
    } cases[] = {{10, 0, 0}, {0, -10, 90}, {-10, 0, 180}, {0, 10, 270}, {0, 0, 0}, {10, -10, 45}, {10, 10, 315}};
    for (const auto& c : cases) EXPECT_NEAR(Motion_PointDirection(0, 0, c.x2, c.y2), c.expected, 1e-3) << c.x2 << "," << c.y2;
}

TEST_F(MotionPlanningTest, LinearStepsStopAtSolidInstances)
{
    Start({At(kBall, 100001, 100, 100), At(kWall, 100002, 110, 100), At(kBall, 100003, 0, 200)});
    CInstance* ball = Find(100001);
    // Within one step of an occupied goal: reached, and nothing moves.
    EXPECT_EQ(Real("mp_linear_step", ball, {105.0, 100.0, 10.0, 0.0}), 1);
    EXPECT_EQ(ball->x, 100);
    // A free step on the way.
    EXPECT_EQ(Real("mp_linear_step", ball, {50.0, 100.0, 10.0, 0.0}), 0);
    EXPECT_EQ(ball->x, 90);
    EXPECT_NEAR(ball->direction, 180, 1e-4);

    // Blocked after three steps: the start and three points, and the instance put back.
    CInstance* runner = Find(100003);
    // A wall in the runner's way: stepping from x = 0 by 10, the positions up to 30 are free and
    // the one at 40 meets it.
    Real("instance_create_depth", runner, {50.0, 200.0, 0.0, double(kWall)});
    // An angle the route to the right would not produce, so the check below can tell that the
    // direction was put back.
    runner->SetDirection(45);
    const int32_t path = Path_Add();
    EXPECT_EQ(Real("mp_linear_path", runner, {double(path), 200.0, 200.0, 10.0, 0.0}), 0);
    // Unlike a refused grid search, a blocked linear path answers 0 but still writes the part it
    // covered.
    EXPECT_EQ(ControlPoints(path), (Points{{0, 200}, {10, 200}, {20, 200}, {30, 200}}));
    EXPECT_EQ(runner->x, 0);
    EXPECT_EQ(runner->y, 200);
    EXPECT_NEAR(runner->direction, 45, 1e-4);
    // An open way ends on the goal.
    EXPECT_EQ(Real("mp_linear_path", runner, {double(path), 0.0, 230.0, 10.0, 0.0}), 1);
    // The distance of 30 is three steps of 10, and the new points replace the earlier ones.
    EXPECT_EQ(ControlPoints(path), (Points{{0, 200}, {0, 210}, {0, 220}, {0, 230}}));
    // A step of 0 could never get nearer to the goal, so it is refused.
    EXPECT_EQ(Real("mp_linear_path", runner, {double(path), 0.0, 230.0, 0.0, 0.0}), 0) << "step 0";
}

TEST_F(MotionPlanningTest, PotentialFieldSteersRoundAWall)
{
    Start({At(kBall, 100001, 0, 100), At(kWall, 100002, 60, 96)});
    CInstance* ball = Find(100001);
    // Zeros are raised to the smallest allowed value, 1, for the three numbers, while the last one
    // is a plain switch.
    Real("mp_potential_settings", ball, {0.0, 0.0, 0.0, 0.0});
    const MotionSettings& s = Motion_Settings();
    EXPECT_EQ(s.maxRotation, 1);
    EXPECT_EQ(s.rotationStep, 1);
    EXPECT_EQ(s.ahead, 1);
    EXPECT_FALSE(s.rotateOnSpot);
    // Has to come before the planning below, which would otherwise steer with the minimum
    // settings.
    Real("mp_potential_settings", ball, {30.0, 10.0, 3.0, 1.0});

    // The path plans without moving the instance.
    const int32_t path = Path_Add();
    EXPECT_EQ(Real("mp_potential_path", ball, {double(path), 150.0, 100.0, 4.0, 4.0, 0.0}), 1);
    // The ball still stands at the start, so the stepping loop below sets out from the same place.
    EXPECT_EQ(ball->x, 0);
    EXPECT_EQ(ControlPoints(path).back(), std::make_pair(150.0f, 100.0f));

    int steps = 0;
    // The limit ends the loop if the ball gets stuck. The straight distance is 150 / 4, about 38
    // steps, so 200 leaves ample room for the way round.
    while (Real("mp_potential_step", ball, {150.0, 100.0, 4.0, 0.0}) == 0 && steps < 200) {
        ++steps;
        EXPECT_EQ(Real("place_meeting", ball, {ball->x, ball->y, double(kWall)}), 0) << steps;
    }
    EXPECT_LT(steps, 200);
    // The last step lands exactly on the goal instead of stopping within a step of it.
    EXPECT_EQ(ball->x, 150);
    EXPECT_EQ(ball->y, 100);
}

}  // namespace
