// The "Game.." group: its registration order and the built-ins that need no game: geometry,
// transitions, the scheduler resolution and the saved-game stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "runner/Function/Function_Game.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace {

// Gives each test a table holding just the game group and a console that records the release log.
// The console is swapped in after the registration, so log.text starts without any output from it
// and can be compared as a whole.
class GameBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Function_Clear();
        InitGameFunctions();
        m_saved = g_ReleaseLog;
        g_ReleaseLog = &log;
    }
    void TearDown() override
    {
        Function_Clear();
        // The global must stop pointing at log before the fixture, and log with it, is destroyed.
        g_ReleaseLog = m_saved;
        g_CurrentBuiltinName = nullptr;
    }
    // Calls a built-in by name with numbers only and returns its numeric result. A result of
    // another kind becomes -999, which no case expects; an empty list is passed as a null pointer
    // with a count of 0.
    static double Real(const char* name, std::initializer_list<double> values)
    {
        std::vector<RValue> args;
        for (double v : values) args.push_back(RValue_Real(v));
        // Starting from undefined means that a routine which never writes its result yields -999
        // and not a leftover number.
        RValue result = RValue_Undefined();
        CallBuiltinByName(name, &result, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : args.data());
        return (result.kind & KIND_MASK) == KIND_NUMBER ? result.val : -999.0;
    }
    CaptureConsole log;

private:
    tagIConsole* m_saved = nullptr;
};

TEST_F(GameBuiltinsTest, RegistrationOrder)
{
    ASSERT_EQ(Function_Count(), 99);
    // Samples from the first entry to the last. A row inserted or removed in the middle shifts
    // everything behind it, so the later samples fail even if the total still happens to be 99.
    const struct {
        int32_t index;
        const char* name;
        int32_t argc;
    } cases[] = {
        {0, "move_random", 2},          {4, "place_snapped", 2},       {13, "move_wrap", 3},
        {18, "path_start", 4},          {19, "path_end", 0},           {20, "mp_linear_step", 4},
        {28, "mp_potential_path_object", 6}, {29, "mp_grid_create", 6}, {40, "mp_grid_to_ds_grid", 2},
        {41, "collision_point", 5},     {50, "collision_line_list", 9}, {51, "instance_find", 2},
        {60, "instance_create_depth", 4}, {64, "instance_destroy", -1}, {69, "instance_id_get", 1},
        {75, "instance_activate_region", 5}, {76, "room_goto", 1},     {82, "game_end", -1},
        {84, "game_load", 1},           {85, "game_save", 1},          {90, "sleep", 1},
        {92, "scheduler_resolution_get", 0}, {93, "point_in_rectangle", 6}, {98, "rectangle_in_circle", 7},
    };
    const BuiltinFunctionEntry* entries = Function_Entries();
    for (const auto& c : cases) {
        EXPECT_STREQ(entries[c.index].Name(), c.name) << c.index;
        EXPECT_EQ(entries[c.index].argc, c.argc) << c.name;
    }
    std::set<std::string> names;
    // Collecting the names, rather than counting them, makes a failure print which entries still
    // have the placeholder.
    std::set<std::string> placeholders;
    for (int32_t i = 0; i < Function_Count(); ++i) {
        names.insert(entries[i].Name());
        if (entries[i].routine == &Function_NotImplemented) placeholders.insert(entries[i].Name());
    }
    // Every row has its own routine.
    EXPECT_EQ(placeholders, std::set<std::string>{});
    EXPECT_EQ(names.size(), 99u) << "no name twice";
}

TEST_F(GameBuiltinsTest, PointInRectangle)
{
    // The borders belong to the rectangle: (0, 0) and (10, 10) give 1, while x = 10.01 gives 0.
    // The corners are not sorted first, so the last row, with y1 above y2, gives 0 even for the
    // centre.
    const struct {
        double px, py, x1, y1, x2, y2, expected;
    } cases[] = {
        {5, 5, 0, 0, 10, 10, 1}, {0, 0, 0, 0, 10, 10, 1}, {10, 10, 0, 0, 10, 10, 1}, {10.01, 5, 0, 0, 10, 10, 0},
        {5, 5, 10, 0, 0, 10, 0},  {10, 5, 10, 0, 0, 10, 0}, {0, 5, 10, 0, 0, 10, 0},  // x1 > x2: never inside
        {5, 5, 0, 10, 10, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Real("point_in_rectangle", {c.px, c.py, c.x1, c.y1, c.x2, c.y2}), c.expected) << c.px << "," << c.py;
}

TEST_F(GameBuiltinsTest, PointInTriangle)
{
    // Corners (0, 0), (10, 0), (0, 10).
    const struct {
        // The border is only partly inside: the two edges that meet at the first corner count, the
        // edge opposite to it does not. So (5, 0) and (0, 5) give 1 but (5, 5) gives 0.
        double px, py, expected;
        const char* what;
    } cases[] = {
        {2, 2, 1, "inside"},
        {5, 0, 1, "edge from the first to the second corner"},
        {0, 5, 1, "edge from the first to the third corner"},
        {5, 5, 0, "edge from the second to the third corner"},
        {0, 0, 1, "first corner"},
        {6, 6, 0, "outside"},
        {-1, 2, 0, "outside"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Real("point_in_triangle", {c.px, c.py, 0, 0, 10, 0, 0, 10}), c.expected) << c.what;
    // All three corners lie on the line y = x, and (1, 1) lies on it too, yet a triangle without
    // area contains nothing.
    EXPECT_EQ(Real("point_in_triangle", {1, 1, 0, 0, 5, 5, 10, 10}), 0) << "degenerate";
}

TEST_F(GameBuiltinsTest, PointInCircle)
{
    // The border counts: 9 + 16 = 25 equals the squared radius, while 4.1 gives 9 + 16.81 = 25.81
    // and falls outside. A circle of radius 0 still contains its own centre.
    EXPECT_EQ(Real("point_in_circle", {3, 4, 0, 0, 5}), 1);
    EXPECT_EQ(Real("point_in_circle", {3, 4.1, 0, 0, 5}), 0);
    EXPECT_EQ(Real("point_in_circle", {0, 0, 0, 0, 0}), 1);
}

TEST_F(GameBuiltinsTest, RectangleInRectangle)
{
    // The result is 1 when the source s lies wholly in the destination d, 2 for any other contact
    // and 0 when they are apart. The order of the two matters: a destination inside the source is
    // 2, not 1. Touching is contact, as x from 10 to 20 against 0 to 10 shares only x = 10 and
    // gives 2.
    const struct {
        double s[4];
        double d[4];
        double expected;
        const char* what;
    } cases[] = {
        {{0, 0, 10, 10}, {0, 0, 10, 10}, 1, "itself"},
        {{2, 2, 8, 8}, {0, 0, 10, 10}, 1, "inside"},
        {{8, 8, 2, 2}, {10, 10, 0, 0}, 1, "corners in any order"},
        {{10, 0, 20, 10}, {0, 0, 10, 10}, 2, "one shared edge"},
        {{5, 5, 15, 15}, {0, 0, 10, 10}, 2, "corner overlap"},
        {{-5, -5, 15, 15}, {0, 0, 10, 10}, 2, "destination inside the source"},
        {{-5, 2, 15, 8}, {0, 0, 10, 10}, 2, "crossing without corners inside"},
        {{11, 0, 20, 10}, {0, 0, 10, 10}, 0, "apart"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Real("rectangle_in_rectangle", {c.s[0], c.s[1], c.s[2], c.s[3], c.d[0], c.d[1], c.d[2], c.d[3]}),
                  c.expected)
            << c.what;
}

TEST_F(GameBuiltinsTest, RectangleInTriangleAndCircle)
{
    // Triangle (0, 0), (20, 0), (0, 20).
    const struct {
        // The long edge is the line x + y = 20. The square from 8 to 14 has one corner below it
        // (16) and one beyond it (28), so it gives 2; the square from 15 to 20 starts at 30 and is
        // apart, although it lies within the triangle's bounding box.
        double r[4];
        double expected;
    } triangles[] = {
        {{1, 1, 4, 4}, 1}, {{8, 8, 14, 14}, 2}, {{15, 15, 20, 20}, 0}, {{-5, 5, -1, 8}, 0},
        {{-5, -5, 25, 25}, 2},  // covers the triangle, no corner inside
        {{-5, -5, 0, 25}, 0},   // touching intervals count as apart
    };
    for (const auto& c : triangles)
        EXPECT_EQ(Real("rectangle_in_triangle", {c.r[0], c.r[1], c.r[2], c.r[3], 0, 0, 20, 0, 0, 20}), c.expected)
            << c.r[0] << "," << c.r[1];
    // The circle has radius 5 around the origin. The corner (3, 4) is exactly 5 away and counts as
    // contact, so that case gives 2, whereas (6, 6) is about 8.5 away and gives 0. A rectangle
    // that covers the circle is also 2.
    const struct {
        double r[4];
        double expected;
    } circles[] = {
        {{-1, -1, 1, 1}, 1}, {{0, 0, 10, 10}, 2}, {{6, 6, 10, 10}, 0}, {{-10, -10, 10, 10}, 2}, {{3, 4, 6, 8}, 2},
    };
    for (const auto& c : circles)
        EXPECT_EQ(Real("rectangle_in_circle", {c.r[0], c.r[1], c.r[2], c.r[3], 0, 0, 5}), c.expected) << c.r[0];
}

TEST_F(GameBuiltinsTest, TransitionsAndSavedGamesWithoutABuffer)
{
    for (double kind : {0.0, 1.0, 21.0, -3.0}) EXPECT_EQ(Real("transition_exists", {kind}), -1);
    EXPECT_EQ(Real("transition_define", {1, 5}), -1);
    // The buffer forms answer false for a buffer that does not exist.
    for (const char* routine : {"game_save_buffer", "game_load_buffer"}) {
        // The call bypasses Real because these routines return a boolean, which Real would turn
        // into -999.
        RValue args[] = {RValue_Real(4242)};
        RValue result = RValue_Undefined();
        CallBuiltinByName(routine, &result, nullptr, nullptr, 1, args);
        EXPECT_EQ(RValue_GetKind(&result), uint32_t(KIND_BOOL)) << routine;
        EXPECT_EQ(result.val, 0) << routine;
    }
    // The two calls together log a single line, so only one of the routines warns about the
    // missing buffer.
    EXPECT_EQ(log.text, "WARNING: No buffer available for 4242\n");
}

TEST_F(GameBuiltinsTest, SchedulerResolution)
{
    // The sleep margin is global and outlives the fixture, so the test keeps the old value and
    // restores it in its last line.
    const int margin = Timing_GetSleepMargin();
    // A margin above the resolution set below makes the lowering from 10 to 4 visible.
    Timing_SetSleepMargin(10);
    // -1 stands for no resolution set.
    EXPECT_EQ(Real("scheduler_resolution_get", {}), -1);
    Real("scheduler_resolution_set", {4});
    EXPECT_EQ(Real("scheduler_resolution_get", {}), 4);
    EXPECT_EQ(Timing_GetSleepMargin(), 4) << "the margin is lowered to the resolution";
    // Zero removes the resolution and brings back the margin of 10 from before it was set. The log
    // line names the old value, 4.
    Real("scheduler_resolution_set", {0});
    EXPECT_EQ(Real("scheduler_resolution_get", {}), -1);
    EXPECT_EQ(Timing_GetSleepMargin(), 10);
    EXPECT_EQ(log.text, "Setting scheduler resolution to 4\nUnsetting previous scheduler resolution of 4\n");
    Timing_SetSleepMargin(margin);
}

}  // namespace
