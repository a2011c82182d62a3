// The board grid: the walls format_board writes, the staggered neighbour rule, and the end of a
// board by destroy_board.
#include <string>
#include <vector>

#include "runner/Support/DS_Common.h"
#include "tests/game/GameHarness.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(format_board)

namespace gametest {
namespace {

using BoardTest = GameHarness;

// The open columns of each row, as the playfield has them.
std::string OpenColumns(ksl::Frame& c, const Value& grid, int row)
{
    std::string open;
    for (int x = 0; x < 8; ++x)
        if (ksl::ds_grid_get(c, grid, x, row).real() == 0) open += char('0' + x);
    return open;
}

TEST_F(BoardTest, FormatBoardWallsOffTheHexagon)
{
    // The board lays itself out for the controller's screen.
    PlaceLightController();
    Place(obj::board_obj);
    Run(1, [&](ksl::Frame& c, int) {
        const Value grid = Get(Value(obj::board_obj), "grid");
        // A cleared grid gets the walls again: only 0 and 5 appear, 169 cells open.
        ksl::ds_grid_clear(c, grid, 0);
        for (auto _ : ksl::With(c, Value(obj::board_obj))) format_board(c);
        int open = 0, walls = 0;
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 8; ++x) {
                const double cell = ksl::ds_grid_get(c, grid, x, y).real();
                open += cell == 0;
                walls += cell == 5;
            }
        EXPECT_EQ(open, 169);
        EXPECT_EQ(walls, 8 * 29 - 169);
        const struct {
            int row;
            const char* open;
        } rows[] = {{0, "3"},       {1, "34"},      {2, "234"},     {3, "2345"},   {4, "12345"},
                    {5, "123456"},  {6, "0123456"}, {7, "01234567"}, {21, "01234567"}, {22, "0123456"},
                    {23, "123456"}, {24, "12345"},  {25, "2345"},   {26, "234"},    {27, "34"},
                    {28, "3"}};
        for (const auto& r : rows) EXPECT_EQ(OpenColumns(c, grid, r.row), r.open) << "row " << r.row;
        for (int y = 0; y < 29; ++y) {
            const bool wall = ksl::ds_grid_get(c, grid, 7, y).real() == 5;
            EXPECT_EQ(wall, y % 2 == 0 || y < 7 || y > 21) << "column 7, row " << y;
        }
        // The board object made it the same way; its copy holds the walls too.
        EXPECT_EQ(OpenColumns(c, Get(Value(obj::board_obj), "grid_copy"), 0), "3");
    });
}

TEST_F(BoardTest, NeighbourColumnsFollowTheRowParity)
{
    Run(1, [&](ksl::Frame& c, int) {
        const struct {
            double x, y, side, column;
        } cases[] = {
            {3, 26, -1, 3}, {3, 26, 1, 4}, {3, 27, -1, 2}, {3, 27, 1, 3},
            {0, 5, -1, -1},  // not clamped to the board
            {7, 7, 1, 7},   {2, 0, 1, 3},
        };
        for (const auto& k : cases)
            EXPECT_EQ(Call(c, "get_neighbor_x", k.x, k.y, k.side).real(), k.column)
                << "(" << k.x << ", " << k.y << ", " << k.side << ")";
    });
}

TEST_F(BoardTest, DestroyBoardEndsTheBoardAndItsGrids)
{
    // The particle objects take their systems and palette from the controller.
    PlaceLightController();
    Run(2, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            // None of the three objects present: nothing happens.
            Call(c, "destroy_board");
            ksl::instance_create_layer(c, 0, 0, "Instances", obj::board_obj);
            ksl::instance_create_layer(c, 0, 0, "Instances", obj::block_clear_particle_obj);
            ksl::instance_create_layer(c, 0, 0, "Instances", obj::background_particle_obj);
            const Value grid = Get(Value(obj::board_obj), "grid");
            Call(c, "destroy_board");
            for (const int32_t object : {obj::board_obj, obj::block_clear_particle_obj, obj::background_particle_obj})
                EXPECT_EQ(ksl::instance_number(c, object).real(), 0) << "object " << object;
            EXPECT_FALSE(ksl::ds_exists(c, grid, int(DS_KIND_GRID)).real() > 0.5) << "the board's grids go with it";
        }
    });
}

}  // namespace
}  // namespace gametest
