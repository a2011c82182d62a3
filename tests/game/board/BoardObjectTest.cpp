// The board object's Create (layout, grids, pool, frame colour, surfaces), its pause methods and
// what CleanUp gives back.
#include <string>
#include <vector>

#include "runner/Graphics/Surface.h"
#include "runner/Support/DS_Tables.h"
#include "tests/game/board/BoardGame.h"

using ksl::Value;

// Checks a freshly made board against literal expected values, then its pause and pop-up methods,
// then its teardown. Each test does its work in the callback of a one-frame Run, where MakeBoard
// supplies the board that Get and Grid then read. The three scripts stand in for the board's own
// HUD methods and write to one shared log, so the pause test can compare which methods ran, in
// what order and with what argument.
KSL_VAR(x)
KSL_VAR(y)
KSL_VAR(IsDead)

namespace {
// Lives as long as the process, so a test that reads it has to clear it first or entries from an
// earlier run would be compared too.
std::vector<std::string> g_hudCalls;
}  // namespace

// The HUD methods Unpause calls, logged with their arguments.
KSL_SCRIPT(boardtest_title_text)
{
    g_hudCalls.push_back("UpdateTitleText");
    return {};
}
KSL_SCRIPT(boardtest_text_values)
{
    g_hudCalls.push_back("UpdateTextValues(" + c.arg(0).str() + ")");
    return {};
}
KSL_SCRIPT(boardtest_titles_surf)
{
    g_hudCalls.push_back("UpdateTitlesSurf");
    return {};
}

namespace gametest {
namespace {

using BoardObjectTest = BoardGame;

// Cells of each code in a grid.
std::vector<int> Census(ksl::Frame& c, const Value& grid)
{
    // Eight columns by 29 rows make 232 cells. Cells that match no code are left out, so a census
    // adding up to 232, such as 169 + 63, also proves that no cell holds anything else.
    std::vector<int> counts(6, 0);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 8; ++x) {
            const Value cell = ksl::ds_grid_get(c, grid, x, y);
            const int code = cell.i32();
            // The range test guards the index, and the comparison with the real value drops
            // fractions: a cell of 2.5 equals no integer code and is not counted as 2.
            if (code >= 0 && code < 6 && cell.real() == code) ++counts[size_t(code)];
        }
    return counts;
}

std::string Pair(const Value& vector2)
{
    return ksl::at(vector2, v::x).str() + "," + ksl::at(vector2, v::y).str();
}

TEST_F(BoardObjectTest, CreateLaysOutTheBoardAtTheStandardSize)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeBoard(c);
        EXPECT_EQ(ksl::variable_instance_get(c, board, "x").real(), 144);
        EXPECT_EQ(ksl::variable_instance_get(c, board, "y").real(), 154);
        EXPECT_EQ(Get(board, "combo_y").real(), 108);
        const struct {
            const char* name;
            const char* at;
        } positions[] = {{"pos_title_cleared", "200,65"}, {"pos_value_cleared", "200,79"}, {"pos_title_score", "200,93"},
                         {"pos_value_score", "200,107"},  {"pos_title_time", "120,65"},    {"pos_value_time", "120,79"},
                         {"pos_title_level", "120,93"},   {"pos_value_level", "120,107"}};
        for (const auto& p : positions) EXPECT_EQ(Pair(Get(board, p.name)), p.at) << p.name;
        EXPECT_EQ(Get(board, "line_y").real(), 99);
        EXPECT_EQ(Get(board, "line_x").real(), 197);
        EXPECT_EQ(Get(board, "line_h").real(), 20);

        // The playing field: 169 empty cells and 63 walls in both; the rest all 0 or false.
        EXPECT_EQ(Census(c, Grid("grid")), (std::vector<int>{169, 0, 0, 0, 0, 63}));
        EXPECT_EQ(Census(c, Grid("grid_copy")), (std::vector<int>{169, 0, 0, 0, 0, 63}));
        // Comparing the zero count alone is enough here: 232 is the whole grid, so one non-zero
        // cell gives 231 and fails.
        for (const char* name : {"moved_grid", "future_grid", "automata_grid", "automata_grid_copy"})
            EXPECT_EQ(Census(c, Grid(name))[0], 232) << name;
        EXPECT_EQ(ksl::ds_grid_get(c, Grid("grid_copy"), 3, 0).real(), 0) << "the bottom tip is open";
        EXPECT_EQ(ksl::ds_grid_get(c, Grid("grid_copy"), 7, 8).real(), 5) << "even rows are one cell shorter";

        const Value pool = Get(board, "bg_geometry");
        // The loop indexes 20 elements, so a wrong length has to stop here. A failed ASSERT leaves
        // only this callback, not the test body around it.
        ASSERT_EQ(ksl::array_length(c, pool).real(), 20);
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(ksl::instanceof(c, pool[i]).str(), "BGGeometry") << i;
            EXPECT_TRUE(bool(ksl::callMember(c, pool[i], v::IsDead))) << i;
        }
        EXPECT_EQ(Get(board, "bg_geo_pool_num").real(), 0);

        const Value frame = Get(board, "frame_color");
        EXPECT_EQ(Get(frame, "tint").real(), 3);
        // The two alphas start equal, so the frame begins at its base opacity.
        EXPECT_EQ(Get(frame, "base_alpha").real(), 0.75);
        EXPECT_EQ(Get(frame, "alpha").real(), 0.75);
        EXPECT_EQ(Get(frame, "col").real(), 0x222222) << "palette colour 1, set by Init";

        for (const char* surface : {"values_surf", "titles_surf"}) {
            EXPECT_EQ(ksl::surface_get_width(c, Get(board, surface)).real(), 320) << surface;
            EXPECT_EQ(ksl::surface_get_height(c, Get(board, surface)).real(), 180) << surface;
        }
        EXPECT_EQ(ksl::array_length(c, Get(board, "combos")).real(), 0);
        EXPECT_EQ(Get(board, "combo_len").real(), 0);
        EXPECT_FALSE(bool(Get(board, "paused")));
        EXPECT_TRUE(bool(Get(board, "values_surf_dirty"))) << "the first refresh is forced";

        // A screen lower than the board: the divisions truncate towards zero.
        ksl::instance_destroy(c, board);
        // The height is changed before the new board is made because the position is worked out in
        // Create.
        Set(Value(game), "height", 100);
        MakeBoard(c);
        EXPECT_EQ(ksl::variable_instance_get(c, board, "y").real(), 34);
    });
}

TEST_F(BoardObjectTest, PauseUnpauseAndPopUpRecords)
{
    g_hudCalls.clear();
    Run(1, [&](ksl::Frame& c, int) {
        MakeBoard(c);
        ksl::call(c, Get(board, "Pause"));
        EXPECT_TRUE(bool(Get(board, "paused")));
        // Replaced on this one board, and only after Pause has run, so the log holds what Unpause
        // calls and nothing from Pause.
        Set(board, "UpdateTitleText", c.method(ksl_Script_boardtest_title_text));
        Set(board, "UpdateTextValues", c.method(ksl_Script_boardtest_text_values));
        Set(board, "UpdateTitlesSurf", c.method(ksl_Script_boardtest_titles_surf));
        ksl::call(c, Get(board, "Unpause"));
        EXPECT_FALSE(bool(Get(board, "paused")));
        // Vector equality checks order and number as well: a repeated or swapped call fails.
        EXPECT_EQ(g_hudCalls, (std::vector<std::string>{"UpdateTitleText", "UpdateTextValues(1)", "UpdateTitlesSurf"}));

        ksl::call(c, Get(board, "AddCombo"), "a", "b");
        const Value combos = Get(board, "combos");
        ASSERT_EQ(ksl::array_length(c, combos).real(), 1);
        const Value combo = combos[0];
        EXPECT_EQ(ksl::instanceof(c, combo).str(), "Combo");
        // AddCombo puts the font tag in front of each text it is given, so "a" is stored as
        // "[superfont_small]a". The new pop-up has full life but opacity 0.
        EXPECT_EQ(Get(combo, "txt_0").str(), "[superfont_small]a");
        EXPECT_EQ(Get(combo, "txt_1").str(), "[superfont_small]b");
        EXPECT_EQ(Get(combo, "life").real(), 1);
        EXPECT_EQ(Get(combo, "a").real(), 0);
    });
}

TEST_F(BoardObjectTest, CleanUpGivesBackTheSurfacesAndGrids)
{
    Run(1, [&](ksl::Frame& c, int) {
        int32_t slots = 0;
        // Counted before the first board exists, so grids and surfaces that are already live do
        // not matter, only the difference.
        const int grids = DsGrid_CountLive(&slots), surfaces = Surface_Count();
        // Repetition makes a leak plain: one grid kept per board would leave the count 100 too
        // high.
        for (int cycle = 0; cycle < 100; ++cycle) {
            MakeBoard(c);
            ksl::instance_destroy(c, board);
        }
        EXPECT_EQ(DsGrid_CountLive(&slots), grids);
        EXPECT_EQ(Surface_Count(), surfaces);
    });
}

}  // namespace
}  // namespace gametest
