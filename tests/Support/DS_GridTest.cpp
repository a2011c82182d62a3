/*
 * Tests the grid by filling small grids with recognisable values, running an operation and
 * comparing cells, sizes, logged text or string reference counts afterwards. Number gives cells
 * values that name their origin, which exposes misplaced moves, while Ones collects the cells a
 * write reached. Reference counts show that strings dropped by a resize, copy or overwrite are
 * released and kept ones are still held. Several cases use extreme coordinates or sizes, where int
 * arithmetic would overflow.
 */
#include "runner/Support/DS_Grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runner/Base/Common.h"
#include "tests/Support/DS_TestUtil.h"

namespace {
class DsGridTest : public DsFixture {};

using Cells = std::set<std::pair<int, int>>;

// The cells that hold the number 1.
Cells Ones(CDS_Grid& g)
{
    Cells out;
    for (int x = 0; x < g.width; ++x)
        for (int y = 0; y < g.height; ++y)
            if (g.Cell(x, y)->kind == KIND_NUMBER && g.Cell(x, y)->val == 1) out.insert({x, y});
    return out;
}

// Numbers x * 100 + y, so every cell tells where it came from.
void Number(CDS_Grid& g)
{
    // The values are distinct while the height stays at 100 or below; the tallest grid numbered
    // here has 40 rows. The assignment overwrites cells without releasing them, so use this on
    // cells that hold numbers.
    for (int x = 0; x < g.width; ++x)
        for (int y = 0; y < g.height; ++y) *g.Cell(x, y) = Num(x * 100 + y);
}

TEST_F(DsGridTest, DisksCoverCellsWithinTheRadiusBoundaryIncluded)
{
    // A cell belongs to the disk when its distance from the centre is at most r: with centre 0.5
    // and r 0.5, cells 0 and 1 are both exactly 0.5 away and count. Neither NaN nor 1e12 converts
    // to a 32-bit int with a defined result, so those centres must be dealt with before any such
    // conversion.
    const struct {
        const char* label;
        double xm, ym, r;
        Cells cells;
    } cases[] = {
        {"radius 1", 3, 3, 1, {{3, 3}, {2, 3}, {4, 3}, {3, 2}, {3, 4}}},
        {"radius 0", 3, 3, 0, {{3, 3}}},
        {"off-grid centre clipped", 0, 0, 1, {{0, 0}, {1, 0}, {0, 1}}},
        {"half-way centre", 0.5, 0, 0.5, {{0, 0}, {1, 0}}},
        {"negative radius", 3, 3, -1, {}},
        {"NaN centre", std::nan(""), 3, 1, {}},
        {"far away", 1e12, 1e12, 2, {}},
    };
    for (const auto& c : cases) {
        CDS_Grid g(6, 6);
        RValue one = Num(1);
        g.ApplyToDisk(DS_GRID_SET, c.xm, c.ym, c.r, &one);
        EXPECT_EQ(Ones(g), c.cells) << c.label;
    }
}

TEST_F(DsGridTest, RegionsAreNormalisedAndClipped)
{
    CDS_Grid g(10, 10);
    RValue one = Num(1);
    g.ApplyToRegion(DS_GRID_SET, 5, 5, -3, 2, &one);
    Cells expected;
    for (int x = 0; x <= 5; ++x)
        for (int y = 2; y <= 5; ++y) expected.insert({x, y});
    EXPECT_EQ(Ones(g), expected);

    CDS_Grid h(4, 4);
    // Both regions miss the grid completely. Clamping their corners to the edge would write a
    // border cell, so they must come out empty instead.
    h.ApplyToRegion(DS_GRID_SET, 10, 10, 20, 20, &one);
    h.ApplyToRegion(DS_GRID_SET, INT32_MIN, INT32_MIN, -1, -1, &one);
    EXPECT_TRUE(Ones(h).empty());
    // The width of this span does not fit an int, so it has to be clipped before a size is
    // computed from it. Row 3 across the four columns is left.
    h.ApplyToRegion(DS_GRID_SET, INT32_MIN, 3, INT32_MAX, 3, &one);
    EXPECT_EQ(Ones(h).size(), 4u);
}

TEST_F(DsGridTest, GridRegionWithinOneGridReadsBeforeItWrites)
{
    const struct {
        int x1, y1, x2, y2, x, y;
    } moves[] = {
        {0, 0, 2, 0, 1, 0},   // right by one
        {1, 0, 3, 0, 0, 0},   // left by one
        {0, 0, 3, 2, 0, 1},   // down
        {0, 1, 3, 3, 0, 0},   // up
        {0, 0, 2, 2, 1, 1},   // diagonal
        {1, 0, 3, 2, 0, 1},   // down-left
        {0, 0, 4, 4, -2, -1}, // partly off the top-left
        {0, 0, 4, 4, 3, 3},   // partly off the bottom-right
        {2, 2, 0, 0, 2, 2},   // corners given backwards
    };
    for (const auto& m : moves) {
        CDS_Grid g(5, 5), before(5, 5);
        Number(g);
        Number(before);
        g.ApplyGridRegion(DS_GRID_SET, &g, m.x1, m.y1, m.x2, m.y2, m.x, m.y);
        int left = std::min(m.x1, m.x2), top = std::min(m.y1, m.y2);
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 5; ++y) {
                // Works backwards from a destination cell to the cell that should have landed
                // there. For the down-left move {1, 0, 3, 2, 0, 1}, cell (0,1) gives source (1,0)
                // and expects 100; cell (3,1) gives sx = 4, outside the region, and keeps 301.
                int sx = x - m.x + left, sy = y - m.y + top;
                bool fromSource = sx >= std::max(0, left) && sx <= std::min(4, std::max(m.x1, m.x2)) &&
                                  sy >= std::max(0, top) && sy <= std::min(4, std::max(m.y1, m.y2));
                double expected = fromSource ? before.Cell(sx, sy)->val : before.Cell(x, y)->val;
                EXPECT_EQ(g.Cell(x, y)->val, expected) << m.x << "," << m.y << " cell " << x << "," << y;
            }
    }
}

TEST_F(DsGridTest, GridRegionBetweenGridsAppliesTheOperation)
{
    CDS_Grid dest(3, 3), source(2, 2);
    Number(source);
    RValue two = Num(2);
    dest.Fill(&two);
    // Source (0,0) lands on (1,1), so cell (2,1) becomes 2 * 100 from source (1,0), and (2,2)
    // becomes 2 * 101. Cell (0,0) lies outside the target and keeps 2.
    dest.ApplyGridRegion(DS_GRID_MULTIPLY, &source, 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(dest.Cell(1, 1)->val, 0);
    EXPECT_EQ(dest.Cell(2, 1)->val, 200);
    EXPECT_EQ(dest.Cell(1, 2)->val, 2);
    EXPECT_EQ(dest.Cell(2, 2)->val, 202);
    EXPECT_EQ(dest.Cell(0, 0)->val, 2);
    // Positions far outside either grid visit nothing.
    dest.ApplyGridRegion(DS_GRID_SET, &source, 0, 0, 1, 1, INT32_MAX, INT32_MIN);
    dest.ApplyGridRegion(DS_GRID_SET, &source, 0, 0, 1, 1, INT32_MIN, INT32_MAX);
    EXPECT_EQ(dest.Cell(0, 0)->val, 2);
    Value array = MakeArray({});
    source.Fill(&array.v);
    dest.ApplyGridRegion(DS_GRID_SET, &source, 0, 0, 0, 0, 0, 0);
    // The array arrives by a copy from another grid. This path too must give dest a proxy, or the
    // collector would not see that dest holds it.
    ASSERT_NE(dest.proxy, nullptr);
    EXPECT_EQ(dest.proxy->dsKind, DS_KIND_GRID);
}

TEST_F(DsGridTest, CellOperationsByKind)
{
    Value ab("ab"), cd("cd"), digits("12");
    Value arr = MakeArray({});
    // The RValues in this table borrow the strings without adding references, which is why the
    // counts checked after the loop are back at 1.
    const struct {
        const char* label;
        int op;
        RValue cell, value;
        const char* text;  // expected string result, or null for a number
        double number;
    } cases[] = {
        {"string add", DS_GRID_ADD, ab.v, cd.v, "abcd", 0},
        {"number add", DS_GRID_ADD, Num(2), Num(3), nullptr, 5},
        {"int32 and bool add", DS_GRID_ADD, RValue_Int32(2), RValue_Bool(true), nullptr, 3},
        {"string onto number replaces", DS_GRID_ADD, Num(2), cd.v, "cd", 0},
        {"number onto string replaces", DS_GRID_ADD, ab.v, Num(2), nullptr, 2},
        {"multiply", DS_GRID_MULTIPLY, Num(2), Num(3.5), nullptr, 7},
        {"multiply with string keeps", DS_GRID_MULTIPLY, Num(2), digits.v, nullptr, 2},
        {"multiply string cell keeps", DS_GRID_MULTIPLY, ab.v, Num(3), "ab", 0},
        {"set", DS_GRID_SET, Num(2), cd.v, "cd", 0},
    };
    for (const auto& c : cases) {
        CDS_Grid g(1, 1);
        RValue_Copy(g.Cell(0, 0), &c.cell);
        g.ApplyAt(0, c.op, 0, 0, &c.value);
        const RValue* cell = g.Cell(0, 0);
        if (c.text) {
            EXPECT_EQ(cell->kind, KIND_STRING) << c.label;
            EXPECT_EQ(TextOf(cell), c.text) << c.label;
        } else {
            EXPECT_EQ(cell->kind, KIND_NUMBER) << c.label;
            EXPECT_EQ(cell->val, c.number) << c.label;
        }
    }
    EXPECT_EQ(RefsOf(ab), 1);
    EXPECT_EQ(RefsOf(cd), 1);
    // An array is neither string nor struct: adding it converts it as a number, which raises
    // the conversion error and leaves the cell alone.
    CDS_Grid g(1, 1);
    EXPECT_NE(ErrorOf([&] { g.ApplyAt(0, DS_GRID_ADD, 0, 0, &arr.v); }), "");
    EXPECT_EQ(g.Cell(0, 0)->kind, KIND_NUMBER);
    g.ApplyAt(0, DS_GRID_SET, 0, 0, &arr.v);
    EXPECT_EQ(RValue_GetKind(g.Cell(0, 0)), KIND_ARRAY);
    ASSERT_NE(g.proxy, nullptr);
}

TEST_F(DsGridTest, StringAdditionHasNoLengthLimit)
{
    std::string a(3000, 'a'), b(5000, 'b');
    Value va(a.c_str()), vb(b.c_str());
    CDS_Grid g(2, 1);
    // After this both cells share va's string. The add must build a new string for each cell
    // instead of extending the shared one, and drop the cell's old reference, which the final
    // count of 1 confirms.
    g.ApplyToRegion(DS_GRID_SET, 0, 0, 1, 0, &va.v);
    g.ApplyToRegion(DS_GRID_ADD, 0, 0, 1, 0, &vb.v);
    EXPECT_EQ(TextOf(g.Cell(1, 0)), a + b);
    // A cell added to itself.
    g.ApplyGridRegion(DS_GRID_ADD, &g, 0, 0, 0, 0, 0, 0);
    // Source and destination were the same string, so the 16000-character result must be built
    // before the old one is released.
    EXPECT_EQ(TextOf(g.Cell(0, 0)), a + b + a + b);
    EXPECT_EQ(RefsOf(va), 1);
}

TEST_F(DsGridTest, AddAtOutsideTheGridLogsAndChangesNothing)
{
    CDS_Grid g(4, 4);
    RValue one = Num(1);
    g.ApplyAt(7, DS_GRID_ADD, -1, 0, &one);
    g.ApplyAt(7, DS_GRID_MULTIPLY, 0, 4, &one);
    EXPECT_EQ(log.text,
              "Grid 7, index out of bounds writing [-1,0] - size is [4,4]\n"
              "Grid 7, index out of bounds writing [0,4] - size is [4,4]\n");
    EXPECT_TRUE(Ones(g).empty());
}

TEST_F(DsGridTest, StatisticsAndSearches)
{
    CDS_Grid g(3, 1);
    Value x("x");
    *g.Cell(0, 0) = Num(2);
    *g.Cell(1, 0) = Num(4);
    RValue_Copy(g.Cell(2, 0), &x.v);
    // The mean skips the text "x" and divides by the two numbers, (2 + 4) / 2. The disk sum skips
    // it as well, whereas GetSum below raises an error on the same cells.
    EXPECT_EQ(g.GetMean(0, 0, 2, 0), 3);
    EXPECT_EQ(g.GetDiskSum(1, 0, 1), 6);
    EXPECT_EQ(g.GetDiskMean(1, 0, 5), 3);
    EXPECT_EQ(g.GetMean(5, 5, 6, 6), 0);
    EXPECT_NE(ErrorOf([&] { g.GetSum(0, 0, 2, 0); }), "");
    Value digits("10");
    RValue_Copy(g.Cell(2, 0), &digits.v);
    // Text that reads as a number counts in the sum, 2 + 4 + 10, and equals that number in the
    // searches, so looking for 10 finds x = 2.
    EXPECT_EQ(g.GetSum(0, 0, 2, 0), 16);
    EXPECT_EQ(g.ValueExists(0, 0, 2, 0, &digits.v), 1);
    RValue ten = Num(10), four = Num(4), missing = Num(9);
    EXPECT_EQ(g.ValueX(0, 0, 2, 0, &ten), 2);
    EXPECT_EQ(g.ValueY(0, 0, 2, 0, &ten), 0);
    EXPECT_EQ(g.ValueX(0, 0, 2, 0, &missing), -1);
    EXPECT_EQ(g.ValueY(0, 0, 2, 0, &missing), -1);
    EXPECT_EQ(g.ValueExists(0, 0, 2, 0, &missing), 0);
    EXPECT_EQ(g.DiskValueExists(0, 0, 1, &four), 1);
    EXPECT_EQ(g.DiskValueX(0, 0, 1, &four), 1);
    EXPECT_EQ(g.DiskValueY(0, 0, 1, &four), 0);
    EXPECT_EQ(g.DiskValueX(0, 0, 0.5, &four), -1);
}

TEST_F(DsGridTest, ExtremesKeepTheFirstVisitedAndWarnAboutMixedKinds)
{
    CDS_Grid g(3, 1);
    *g.Cell(0, 0) = Num(3);
    *g.Cell(1, 0) = Num(7);
    *g.Cell(2, 0) = RValue_Int32(7);
    Value out;
    ASSERT_TRUE(g.GetMax(&out.v, 0, 0, 2, 0));
    // Both x = 1 and x = 2 hold 7, but the second is an int32, so the kind tells which of the
    // equal cells won.
    EXPECT_EQ(out.v.kind, KIND_NUMBER);
    EXPECT_EQ(out.v.val, 7);
    ASSERT_TRUE(g.GetDiskMax(&out.v, 1, 0, 1));
    EXPECT_EQ(out.v.kind, KIND_NUMBER);
    ASSERT_TRUE(g.GetMin(&out.v, 0, 0, 2, 0));
    EXPECT_EQ(out.v.val, 3);
    ASSERT_TRUE(g.GetDiskMin(&out.v, 2, 0, 1));
    EXPECT_EQ(out.v.val, 7);
    EXPECT_EQ(log.text, "");
    Value previous("kept");
    // No cell is visited, so the call returns false and leaves the caller's value as it was.
    EXPECT_FALSE(g.GetMax(&previous.v, 5, 5, 9, 9));
    EXPECT_EQ(TextOf(&previous.v), "kept");

    Value s("s");
    RValue_Copy(g.Cell(1, 0), &s.v);
    g.GetMax(&out.v, 0, 0, 2, 0);
    g.GetMin(&out.v, 0, 0, 2, 0);
    g.GetDiskMax(&out.v, 1, 0, 1);
    g.GetDiskMin(&out.v, 1, 0, 1);
    // Four calls on mixed cells log three warnings; GetDiskMax adds none.
    EXPECT_EQ(log.text,
              "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n"
              "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n"
              "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n");
    log.text.clear();
    g_DsChecks = 0;
    g.GetMax(&out.v, 0, 0, 2, 0);
    EXPECT_EQ(log.text, "");
}

TEST_F(DsGridTest, ResizeKeepsTheOverlapWhicheverWayEachSideMoves)
{
    const struct {
        int w, h, toW, toH;
    } cases[] = {
        {3, 3, 5, 3}, {3, 3, 3, 5}, {3, 3, 5, 2}, {3, 3, 2, 5}, {3, 3, 2, 2}, {3, 3, 5, 5}, {3, 3, 1, 4},
        {3, 3, 3, 3},
        // Blocks the C heap resizes rather than the pools.
        {300, 40, 600, 40}, {300, 40, 301, 41}, {600, 40, 300, 45}, {300, 40, 200, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.toW << "x" << c.toH);
        CDS_Grid g(c.w, c.h);
        Number(g);
        g.Resize(c.toW, c.toH);
        ASSERT_EQ(g.width, c.toW);
        ASSERT_EQ(g.height, c.toH);
        int wrong = 0;
        for (int x = 0; x < c.toW; ++x)
            for (int y = 0; y < c.toH; ++y) {
                const bool kept = x < c.w && y < c.h;
                const RValue* cell = g.Cell(x, y);
                wrong += cell->kind != KIND_NUMBER || cell->val != (kept ? x * 100 + y : 0);
            }
        EXPECT_EQ(wrong, 0);

        // A string in every cell: the dropped cells let go of it, the kept ones hold it.
        Value s("s");
        CDS_Grid strings(c.w, c.h);
        strings.Fill(&s.v);
        strings.Resize(c.toW, c.toH);
        // One reference is the test's own and each cell of the overlap holds one: 3x3 to 5x2 gives
        // 1 + 3 * 2 = 7. Cells added by growing hold 0, not the string.
        EXPECT_EQ(RefsOf(s), 1 + std::min(c.w, c.toW) * std::min(c.h, c.toH));
    }
}

TEST_F(DsGridTest, SizesResizeAndOverflow)
{
    CDS_Grid g(3, 3);
    Number(g);
    g.Resize(2, 4);
    EXPECT_EQ(g.width, 2);
    EXPECT_EQ(g.height, 4);
    for (int x = 0; x < 2; ++x) {
        for (int y = 0; y < 3; ++y) EXPECT_EQ(g.Cell(x, y)->val, x * 100 + y);
        EXPECT_EQ(g.Cell(x, 3)->kind, KIND_NUMBER);
        EXPECT_EQ(g.Cell(x, 3)->val, 0);
    }
    Value s("s");
    g.Fill(&s.v);
    g.Resize(1, 1);
    EXPECT_EQ(RefsOf(s), 2);
    // A zero side drops the last cell and its storage, so Cell has nothing to point to and answers
    // null.
    g.Resize(0, 5);
    EXPECT_EQ(RefsOf(s), 1);
    EXPECT_EQ(g.cells, nullptr);
    EXPECT_EQ(g.width, 0);
    EXPECT_EQ(g.Cell(0, 0), nullptr);

    // The product, 10000000000, is beyond a 32-bit int, so the size must be checked in a wider
    // type.
    EXPECT_EQ(ErrorOf([&] { g.SetSize(100000, 100000); }), "Grid size 100000 x 100000 is too large");
    EXPECT_EQ(g.cells, nullptr);
    EXPECT_EQ(g.width, 0);
    EXPECT_EQ(g.height, 0);
    g.SetSize(2, 2);
    // A Resize that fails must leave the old cells and sizes usable, so the check has to come
    // before anything is released.
    EXPECT_EQ(ErrorOf([&] { g.Resize(INT32_MAX, 2); }), "Grid size 2147483647 x 2 is too large");
    EXPECT_EQ(g.width, 2);
    ASSERT_NE(g.Cell(1, 1), nullptr);

    // Negative sizes keep no cells; nothing that visits cells reaches storage.
    CDS_Grid neg(-2, -3);
    RValue one = Num(1);
    Value out;
    neg.Shuffle();
    neg.SortByColumn(0, 1);
    neg.Fill(&one);
    neg.ApplyToRegion(DS_GRID_SET, 0, 0, 5, 5, &one);
    neg.ApplyToDisk(DS_GRID_SET, 0, 0, 5, &one);
    EXPECT_FALSE(neg.GetMax(&out.v, 0, 0, 5, 5));
    EXPECT_EQ(neg.width, -2);
}

TEST_F(DsGridTest, SortByColumnMovesWholeRowsStably)
{
    CDS_Grid g(2, 4);
    const double keys[] = {2, 1, 2, 0};
    for (int y = 0; y < 4; ++y) {
        *g.Cell(0, y) = Num(keys[y]);
        *g.Cell(1, y) = Num(y);
    }
    // Column 1 records each row's starting position. Ascending on the keys 2, 1, 2, 0 gives rows
    // 3, 1, 0, 2: row 0 stays ahead of row 2 because equal keys keep their order.
    g.SortByColumn(0, 1);
    const double rowsAscending[] = {3, 1, 0, 2};
    for (int y = 0; y < 4; ++y) EXPECT_EQ(g.Cell(1, y)->val, rowsAscending[y]) << y;
    // Descending is not the ascending order reversed, which would put row 2 before row 0; ties
    // keep their order here too.
    g.SortByColumn(0, -1);
    const double rowsDescending[] = {0, 2, 1, 3};
    for (int y = 0; y < 4; ++y) EXPECT_EQ(g.Cell(1, y)->val, rowsDescending[y]) << y;
    g.SortByColumn(2, 1);
    g.SortByColumn(-1, 1);
    EXPECT_EQ(g.Cell(1, 0)->val, 0);
}

TEST_F(DsGridTest, ShuffleIsAPermutation)
{
    CDS_Grid g(5, 4);
    Number(g);
    Random_SetSeed(7);
    g.Shuffle();
    std::multiset<double> values;
    int moved = 0;
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 4; ++y) {
            values.insert(g.Cell(x, y)->val);
            if (g.Cell(x, y)->val != x * 100 + y) ++moved;
        }
    std::multiset<double> expected;
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 4; ++y) expected.insert(x * 100 + y);
    EXPECT_EQ(values, expected);
    EXPECT_GT(moved, 0);
}

TEST_F(DsGridTest, CopyFollowsTheSourceAndIgnoresItself)
{
    Value s("s");
    CDS_Grid source(2, 2), dest(5, 5);
    source.Fill(&s.v);
    dest.Fill(&s.v);
    dest.Copy(&source);
    EXPECT_EQ(dest.width, 2);
    // 1 + 4 + 4: dest released its 25 old references and took one for each of the 4 copied cells.
    EXPECT_EQ(RefsOf(s), 9);
    // Without a check for itself, releasing the old cells first would destroy the very values to
    // be copied.
    dest.Copy(&dest);
    EXPECT_EQ(TextOf(dest.Cell(1, 1)), "s");
    Value array = MakeArray({});
    source.ApplyAt(0, DS_GRID_SET, 0, 0, &array.v);
    dest.Copy(&source);
    ASSERT_NE(dest.proxy, nullptr);
}
}  // namespace
