// The board's Draw as recorded calls: where each cell, preview and block goes and in what order,
// what the modes hide, the next tetrad, the pop-ups and the sound-test overlay.
#include <string>
#include <vector>

#include "tests/game/board/BoardGame.h"
#include "tests/game/board/TextStub.h"
#include "tests/game/util/GameEntries.h"

using ksl::Value;

// Field that holds a test polygon's number: the constructor call drawtest_polygon(c, n) fills it
// and the draw script below reads it back through self.
KSL_VAR(drawtest_n)
KSL_VAR(Draw)
KSL_STRUCT(drawtest_polygon, v::drawtest_n)


namespace {
// At file scope because the polygon script is a free function and cannot reach the fixture. SetUp
// points it at the draw_sprite_ext recorder and TearDown clears it.
gametest::Recorder* g_sprites = nullptr;
}  // namespace

// A polygon of the pool: logs its number and how many sprites were drawn before it.
KSL_SCRIPT(drawtest_polygon_draw)
{
    // Polygons and sprites go to separate logs, so the sprite count at this moment is what ties
    // their order together. It counts as 0 when no recorder is set.
    texttest::g_calls.push_back("polygon " + c.self()[v::drawtest_n].str() + " after " +
                                std::to_string(g_sprites ? g_sprites->calls.size() : 0) + " sprites");
    return {};
}

namespace gametest {
namespace {

// Sprite index that Cells() filters on; the board, its previews and the next tetrad are all drawn
// with it, so they share one list.
constexpr int kCellSprite = 8;
// The light controller's palette: colour i is 0x111111 times i + 1.
constexpr int Colour(int i) { return 0x111111 * (i + 1); }

// Runs the board's Draw event by hand and reads the result from recorders put in place of the
// drawing builtins. A test makes a board with MakeDrawnBoard, adjusts settings and cells, calls
// Draw, then compares Cells() or a recorder with the expected calls.
class BoardDrawTest : public BoardGame {
protected:
    void SetUp() override
    {
        BoardGame::SetUp();
        g_sprites = &ReplaceBuiltin("draw_sprite_ext");
        surfaces = &ReplaceBuiltin("draw_surface");
        surfaceParts = &ReplaceBuiltin("draw_surface_part");
        alphas = &ReplaceBuiltin("draw_set_alpha");
        colours = &ReplaceBuiltin("draw_set_colour");
        rectangles = &ReplaceBuiltin("draw_rectangle");
    }
    void TearDown() override
    {
        // Cleared so that the polygon script, which checks for null, cannot read a recorder left
        // from a finished test.
        g_sprites = nullptr;
        BoardGame::TearDown();
    }
    // A board with the text stub, the controller in play.
    void MakeDrawnBoard(ksl::Frame& c, int mode = 0)
    {
        // The stub has to be bound before the board exists, because the board already makes its
        // text elements while it is being created.
        texttest::Bind(c);
        MakeBoard(c, 1 / 60.0, mode);
        // State 2 is the one in which the impossible mode hides landed blocks; the test for that
        // mode overrides it to compare.
        Set(Value(game), "state", 2);
    }
    // Changes one of the controller's settings and keeps the others, so several calls add up.
    // MakeBoard must have run first, as it creates the array, and index must lie in 0 to 22.
    void Setting(ksl::Frame& c, int index, const Value& value)
    {
        // The same length as the array made by MakeBoard; the copy loop below relies on the two
        // agreeing.
        Value settings = ksl::array_create(c, 23, 0);
        const Value old = Get(Value(game), "user_settings");
        for (int i = 0; i < 23; ++i) settings[i] = old[i];
        settings[index] = value;
        Set(Value(game), "user_settings", settings);
    }
    void Cell(ksl::Frame& c, const char* grid, int x, int y, const Value& value)
    {
        ksl::ds_grid_set(c, Grid(grid), x, y, value);
    }
    // One Draw event of the board with every log emptied first.
    void Draw(ksl::Frame& c)
    {
        // Creating the board and earlier draws also leave calls in these logs, so without clearing
        // them the counts and the "nothing drawn" checks would cover more than this one event.
        for (Recorder* r : {g_sprites, surfaces, surfaceParts, alphas, colours, rectangles}) r->calls.clear();
        texttest::g_calls.clear();
        // With makes the board the current instance, so the event runs with the self and other it
        // would have in a frame.
        for (auto _ : ksl::With(c, board)) ksl_Object_board_obj_Draw_0(c.selfInstance(), c.otherInstance());
    }
    // The cell sprite's draws as "frame x,y rotation colour alpha", at one place when given.
    static std::vector<std::string> Cells(const std::string& at = "")
    {
        std::vector<std::string> out;
        for (const RecordedCall& call : g_sprites->calls) {
            // Arguments follow draw_sprite_ext: sprite, frame, x, y, two scales, rotation, colour,
            // alpha. The scales are left out of the result.
            if (call.args.at(0) != std::to_string(kCellSprite)) continue;
            const std::string place = call.args[2] + "," + call.args[3];
            // Places are compared as text, so a fractional position must be written as the
            // recorder prints it, such as "162.50,144.50".
            if (!at.empty() && place != at) continue;
            out.push_back(call.args[1] + " " + place + " " + call.args[6] + " " + call.args[7] + " " + call.args[8]);
        }
        return out;
    }
    Recorder* surfaces = nullptr;
    Recorder* surfaceParts = nullptr;
    Recorder* alphas = nullptr;
    Recorder* colours = nullptr;
    Recorder* rectangles = nullptr;
};

// The expected entry for a solid block: the code is the frame and its colour is the palette entry
// one higher. Code 2 at "160,34" gives "2 160,34 0 4473924 1", since Colour(3) is 0x444444.
std::string Block(int code, const char* at) { return std::to_string(code) + " " + at + " 0 " + std::to_string(Colour(code + 1)) + " 1"; }

// The expected places fit x = 136 + 8 * column, 4 less on odd rows, and y = 146 - 4 * row. Cell
// (3, 28) lands on 160,34 and cell (0, 7) on 132,118.
TEST_F(BoardDrawTest, CellsSitOnTheStaggeredLatticeMarkPreviewBlockInThatOrder)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeDrawnBoard(c);
        // Setting 1 is the opacity of the previews, hence the 0.60 at the end of their entries
        // below.
        Setting(c, 1, 0.6);
        const struct {
            int x, y, code;
            const char* at;
        } blocks[] = {{3, 28, 2, "160,34"}, {0, 7, 3, "132,118"}, {7, 7, 4, "188,118"}};
        for (const auto& b : blocks) Cell(c, "grid", b.x, b.y, b.code);
        Cell(c, "future_grid", 3, 0, 2);  // an empty cell with a preview
        Cell(c, "grid", 3, 1, 1);         // a block over a preview
        Cell(c, "future_grid", 3, 1, 3);
        Cell(c, "future_grid", 0, 0, 2);  // a wall holding a preview
        Draw(c);
        for (const auto& b : blocks) EXPECT_EQ(Cells(b.at), std::vector<std::string>{Block(b.code, b.at)}) << b.at;
        const std::string mark = std::to_string(Colour(1));
        // The list keeps draw order, so this also checks that the faint mark comes before the
        // preview on an empty cell.
        EXPECT_EQ(Cells("160,146"), (std::vector<std::string>{"0 160,146 0 " + mark + " 0.25",
                                                              "2 160,146 1 " + std::to_string(Colour(3)) + " 0.60"}));
        // A block takes the place of the mark but not of the preview, which is drawn first and
        // lies under it.
        EXPECT_EQ(Cells("156,142"), (std::vector<std::string>{"3 156,142 1 " + std::to_string(Colour(4)) + " 0.60",
                                                              Block(1, "156,142")}));
        // The preview stored at this wall is ignored too. A playable cell gives one mark or one
        // block, so only the two previews on playable cells add to the 169.
        EXPECT_TRUE(Cells("136,146").empty()) << "the wall at (0, 0) draws nothing";
        // 169 playable cells: 164 marks, 5 blocks, 2 previews; then the next tetrad.
        EXPECT_EQ(Cells().size(), 171u + 4);
    });
}

TEST_F(BoardDrawTest, RippleShadesTheMarksAndShakeMovesOnlyTheBoard)
{
    // With the ripple on, the expected alphas fit 0.25 + 0.75 * value, the value held to -1 to 1:
    // -1/3 gives 0, -2 counts as -1 and gives -0.5, and 3 counts as 1. With it off, the 5 is
    // ignored.
    const struct {
        bool ripple;
        double value;
        double alpha;
    } marks[] = {{false, 5, 0.25}, {true, 0, 0.25}, {true, 1, 1}, {true, 3, 1}, {true, -1.0 / 3, 0}, {true, -2, -0.5}};
    Run(1, [&](ksl::Frame& c, int) {
        MakeDrawnBoard(c);
        for (const auto& m : marks) {
            Setting(c, 7, m.ripple);
            Cell(c, "automata_grid", 3, 0, m.value);
            Draw(c);
            const std::vector<std::string> drawn = Cells("160,146");
            ASSERT_EQ(drawn.size(), 1u);
            // The alpha is the last field of the entry, so it is whatever follows the final space.
            const double alpha = std::stod(drawn[0].substr(drawn[0].rfind(' ') + 1));
            EXPECT_NEAR(alpha, m.alpha, 1e-9) << "ripple " << m.ripple << " value " << m.value;
        }

        Setting(c, 7, false);
        // A block replaces the mark in this cell, so exactly one draw is still expected at the
        // shifted place.
        Cell(c, "grid", 3, 0, 1);
        Set(board, "board_offset_x", 5);
        Set(board, "board_offset_y", -3);
        const struct {
            double shake;
            const char* at;
        } shakes[] = {{0, "160,146"}, {1, "165,143"}, {0.5, "162.50,144.50"}};
        // The offset is scaled by setting 2: at 0.5 the offset (5, -3) becomes (2.5, -1.5), which
        // moves 160,146 to 162.50,144.50.
        for (const auto& s : shakes) {
            Setting(c, 2, s.shake);
            Draw(c);
            EXPECT_EQ(Cells(s.at).size(), 1u) << "shake " << s.shake;
            EXPECT_EQ(Cells("112,50").size(), 1u) << "the next tetrad stays, shake " << s.shake;
        }
    });
}

TEST_F(BoardDrawTest, PolygonsFirstLastFirstAndNothingWhilePaused)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeDrawnBoard(c);
        Value pool = ksl::CallNamed<"@@NewKSLArray@@">(c);
        for (int n = 0; n < 3; ++n) {
            const Value polygon = drawtest_polygon(c, n);
            // The method is bound to its own polygon, so self in the script is that polygon and
            // each logs its own number.
            ksl::at(polygon, v::Draw) = c.method(ksl_Script_drawtest_polygon_draw, polygon.object());
            pool[n] = polygon;
        }
        Set(board, "bg_geometry", pool);
        Draw(c);
        // Only the first three entries are taken, because the board's own text calls follow in the
        // same log.
        const std::vector<std::string> polygons(texttest::g_calls.begin(), texttest::g_calls.begin() + 3);
        EXPECT_EQ(polygons, (std::vector<std::string>{"polygon 2 after 0 sprites", "polygon 1 after 0 sprites",
                                                      "polygon 0 after 0 sprites"}));
        EXPECT_EQ(g_sprites->calls.at(0).args.at(0), std::to_string(spr::board_frame_spr)) << "the frame comes next";

        // The pop-up and the overlay switched on by setting 12 give an unpaused Draw something to
        // show, so the empty logs below are due to the pause alone.
        ksl::call(c, Get(board, "AddCombo"), "a", "b");
        Set(board, "combo_len", 1);
        Setting(c, 12, true);
        ksl::call(c, Get(board, "Pause"));
        Draw(c);
        EXPECT_TRUE(g_sprites->calls.empty());
        EXPECT_TRUE(texttest::g_calls.empty());
        EXPECT_TRUE(surfaces->calls.empty());
        EXPECT_TRUE(surfaceParts->calls.empty());
        EXPECT_TRUE(alphas->calls.empty());
        EXPECT_TRUE(colours->calls.empty());
    });
}

// Only the first case meets all three conditions; each of the others changes just one of mode,
// level or state and must show the landed block again.
TEST_F(BoardDrawTest, TheImpossibleModeHidesLandedBlocksAtLevel14)
{
    const struct {
        int mode, level, state;
        bool hidden;
    } cases[] = {{5, 14, 2, true}, {5, 14, 4, false}, {5, 13, 2, false}, {0, 14, 2, false}};
    for (const auto& k : cases) {
        Run(1, [&](ksl::Frame& c, int) {
            MakeDrawnBoard(c, k.mode);
            Set(Value(game), "level", k.level);
            Set(Value(game), "state", k.state);
            Cell(c, "grid", 3, 0, 1);  // landed
            // The falling tetrad is an array of four [x, y] pairs. Its blocks are also written to
            // the grid, so this array is what tells them from landed ones.
            Value tetrad = ksl::CallNamed<"@@NewKSLArray@@">(c);
            const int cells[4][2] = {{3, 20}, {3, 21}, {4, 21}, {3, 22}};
            for (int k2 = 0; k2 < 4; ++k2) {
                Value cell = ksl::CallNamed<"@@NewKSLArray@@">(c);
                cell[0] = cells[k2][0];
                cell[1] = cells[k2][1];
                tetrad[k2] = cell;
                Cell(c, "grid", cells[k2][0], cells[k2][1], 2);
            }
            Set(Value(game), "tetrad", tetrad);
            Draw(c);
            const std::string what = "mode " + std::to_string(k.mode) + " level " + std::to_string(k.level) + " state " +
                                     std::to_string(k.state);
            // A hidden block leaves its place wholly empty: not even the mark of an empty cell is
            // drawn there, which would give the block away.
            EXPECT_EQ(Cells("160,146"), k.hidden ? std::vector<std::string>{} : std::vector<std::string>{Block(1, "160,146")})
                << what;
            // Cell (3, 21) of the falling tetrad: once either way.
            EXPECT_EQ(Cells("156,62"), std::vector<std::string>{Block(2, "156,62")}) << what;
        });
    }
}

TEST_F(BoardDrawTest, TheNextTetradGoesWhereTheSettingSays)
{
    // In the expected places, an odd setting moves the piece 96 to the right and settings 2 and 3
    // move it 88 down. The last case repeats setting 0 at another width and expects no change.
    const struct {
        int place, width;
        int x, y;
    } cases[] = {{0, 320, 112, 50}, {1, 320, 208, 50}, {2, 320, 112, 138}, {3, 320, 208, 138}, {0, 321, 112, 50}};
    for (const auto& k : cases) {
        Run(1, [&](ksl::Frame& c, int) {
            MakeDrawnBoard(c);
            Set(Value(game), "width", k.width);
            Setting(c, 4, k.place);
            Draw(c);
            auto at = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
            const std::string what = "setting " + std::to_string(k.place) + " width " + std::to_string(k.width);
            // The four blocks, codes 1 to 4, form a diamond above the anchor: the anchor itself, 4
            // up to either side, and 8 up. The temporary string lives to the end of the statement,
            // so passing its c_str() is valid.
            EXPECT_EQ(Cells(at(k.x, k.y)), std::vector<std::string>{Block(1, at(k.x, k.y).c_str())}) << what;
            EXPECT_EQ(Cells(at(k.x - 4, k.y - 4)), std::vector<std::string>{Block(2, at(k.x - 4, k.y - 4).c_str())}) << what;
            EXPECT_EQ(Cells(at(k.x + 4, k.y - 4)), std::vector<std::string>{Block(3, at(k.x + 4, k.y - 4).c_str())}) << what;
            EXPECT_EQ(Cells(at(k.x, k.y - 8)), std::vector<std::string>{Block(4, at(k.x, k.y - 8).c_str())}) << what;
        });
    }
}

TEST_F(BoardDrawTest, PopUpsLastToFirstThenAlphaAndColourReset)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeDrawnBoard(c);
        Recorder& trace = Rebind(c, "trace");
        for (const char* first : {"x", "y"}) ksl::call(c, Get(board, "AddCombo"), first, "+10");
        Value combos = Get(board, "combos");
        // Moves the second pop-up to index 2 and puts a plain number between the two, so the draw
        // loop must step over a bad entry and still reach index 0.
        combos[2] = combos[1];
        combos[1] = 7;  // not a pop-up
        Set(board, "combos", combos);
        Set(board, "combo_len", 3);
        Set(board, "combo_x", 244);
        for (int k : {0, 2}) {
            Set(combos[k], "a", 0.5);
            // Each pop-up gets its own heights, so the expected draws tell them apart: 62 and 70
            // for index 2, 60 and 68 for index 0.
            Set(combos[k], "y_0", 60 + k);
            Set(combos[k], "y_1", 68 + k);
        }
        Draw(c);
        const std::string blend = " | blend " + std::to_string(Colour(4)) + " 0.50 | align 0 | draw 244 ";
        // Element ids read combo_line-index, so combo_1-2 is the second line of the pop-up at
        // index 2.
        EXPECT_EQ(texttest::Elements("[superfont_small]"),
                  (std::vector<std::string>{"[superfont_small]y combo_0-2" + blend + "62",
                                            "[superfont_small]+10 combo_1-2" + blend + "70",
                                            "[superfont_small]x combo_0-0" + blend + "60",
                                            "[superfont_small]+10 combo_1-0" + blend + "68"}));
        ASSERT_EQ(trace.calls.size(), 1u);
        // The number at index 1 is reported once through trace and draws nothing.
        EXPECT_EQ(trace.calls[0].args, std::vector<std::string>{"NO STRUCT??"});
        ASSERT_FALSE(alphas->calls.empty());
        EXPECT_EQ(alphas->calls.back().args, std::vector<std::string>{"1"});
        ASSERT_FALSE(colours->calls.empty());
        EXPECT_EQ(colours->calls.back().args, std::vector<std::string>{"16777215"});

        // No pop-ups: no reset either.
        Set(board, "combo_len", 0);
        Draw(c);
        EXPECT_TRUE(alphas->calls.empty());
        EXPECT_TRUE(colours->calls.empty());
    });
}

TEST_F(BoardDrawTest, TheRelaxedModeDrawsNoHudTimeOrPopUps)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeDrawnBoard(c, 3);
        // A pop-up is present, so the empty text log shows that the mode suppresses it and not
        // that there was none.
        ksl::call(c, Get(board, "AddCombo"), "a", "b");
        Set(board, "combo_len", 1);
        Draw(c);
        EXPECT_TRUE(surfaces->calls.empty());
        EXPECT_TRUE(surfaceParts->calls.empty());
        EXPECT_TRUE(texttest::g_calls.empty());
        EXPECT_TRUE(alphas->calls.empty());
        EXPECT_TRUE(colours->calls.empty());
        EXPECT_EQ(Cells().size(), 169u + 4) << "the board and the next tetrad still are";
    });
}

// The overlay's music state: an audio object with these loops, a progression "p" of three
// groups ("d0", "m0", "c0", "k0" to "...2") and the current loop's map naming it.
class BoardOverlayTest : public BoardDrawTest {
protected:
    void SetUp() override
    {
        BoardDrawTest::SetUp();
        audio = Place(obj::audio_obj);
    }
    void MakeOverlay(ksl::Frame& c, double played, double length)
    {
        MakeDrawnBoard(c);
        Setting(c, 12, true);
        const Value a(audio);
        Set(a, "current_loop_name", "start");
        Set(a, "next_loop_name", "mid");
        // Lookup runs from the loop's "progression" entry to the name "p", then to a list of
        // groups, each a list of four names in the order drop, move, clear, combo.
        const Value groups = ksl::ds_list_create(c);
        for (int g = 0; g < 3; ++g) {
            const Value group = ksl::ds_list_create(c);
            for (const char* kind : {"d", "m", "c", "k"}) ksl::ds_list_add(c, group, kind + std::to_string(g));
            ksl::ds_list_add(c, groups, group);
        }
        const Value progressions = ksl::ds_map_create(c);
        ksl::ds_map_add(c, progressions, "p", groups);
        // Kept in a member so that a test can destroy the map while the audio object still holds
        // its handle.
        loop = ksl::ds_map_create(c);
        ksl::ds_map_add(c, loop, "progression", "p");
        Set(a, "progression", progressions);
        Set(a, "current_loop", loop);
        Set(a, "loop_t", played);
        Set(a, "loop_len", length);
    }
    // The information text's element.
    static std::string Info()
    {
        const std::vector<std::string> all = texttest::Elements("[superfont_small]1.4.0.0s");
        // Anything but exactly one match gives an empty string, so an exact comparison or a search
        // for expected text then fails.
        return all.size() == 1 ? all[0] : "";
    }
    int32_t audio = -1;
    Value loop;
};

TEST_F(BoardOverlayTest, TheErrorColumnAndTheInformation)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeOverlay(c, 0, 8);
        Draw(c);
        const std::string blend2 = " | blend " + std::to_string(Colour(2)) + " 1";
        // This element has no id, so "undefined" stands where a pop-up has one such as combo_0-2.
        EXPECT_EQ(texttest::Elements("[superfont_small] "),
                  std::vector<std::string>{"[superfont_small] undefined" + blend2 + " | align 0 | wrap 92 | draw 228 0"})
            << "an empty log: the font command alone";
        // Nothing of the loop has been played yet, which selects the last group, hence the names
        // ending in 2.
        EXPECT_EQ(Info(), "[superfont_small]1.4.0.0s marathon\nCURRENT: start\nNEXT: mid\nPROG: p\nDROP GROUP: d2\n"
                          "MOVE GROUP: m2\nCLEAR GROUP: c2\nCOMBO GROUP: k2 undefined | blend " +
                              std::to_string(Colour(1)) + " 1 | draw 4 0");
        ASSERT_FALSE(colours->calls.empty());
        EXPECT_EQ(colours->calls.back().args, std::vector<std::string>{"16777215"});

        // Names from a player's pack are shown as they stand; the log keeps them raw.
        const Value log = Get(Value(audio), "error_log");
        ksl::ds_list_add(c, log, "[a].ogg ");
        ksl::ds_list_add(c, log, "b[");
        Set(Value(audio), "current_loop_name", "[x]");
        Draw(c);
        const std::vector<std::string> column = texttest::Elements("[superfont_small]b");
        ASSERT_EQ(column.size(), 1u);
        // The newest entry comes first and each "[" is doubled so that it is not read as a text
        // command: "b[" and "[a].ogg " join to "b[[[[a].ogg ". The search starts at 20, past the
        // 17-character font tag, and cuts at the space ending the log text.
        EXPECT_EQ(column[0].substr(0, column[0].find(' ', 20)), "[superfont_small]b[[[[a].ogg");
        EXPECT_NE(Info().find("\nCURRENT: [[x]\n"), std::string::npos) << Info();
        EXPECT_EQ(ksl::ds_list_find_value(c, log, 0).str(), "[a].ogg ");
    });
}

TEST_F(BoardOverlayTest, TheLoopBarAndTheSoundingGroup)
{
    // The bar's right edge is 320 times the part of the loop still left, and the group is three
    // times that part rounded down, at most 2. At 2 of 8, 0.75 is left: 240 and group 2. At 7.9 of
    // 8, 0.0125 is left: 4 and group 0. A length of zero or less gives neither.
    const struct {
        double played, length;
        int group;
        const char* barRight;  // none when empty
    } cases[] = {{0, 8, 2, "320"}, {2, 8, 2, "240"}, {4, 8, 1, "160"}, {7.9, 8, 0, "4"}, {0, 0, -1, ""}, {3, -2, -1, ""}};
    for (const auto& k : cases) {
        Run(1, [&](ksl::Frame& c, int) {
            MakeOverlay(c, k.played, k.length);
            Draw(c);
            const std::string what = "loop_t " + std::to_string(k.played) + " of " + std::to_string(k.length);
            if (k.group < 0) {
                EXPECT_TRUE(rectangles->calls.empty()) << what;
                EXPECT_EQ(Info().find("PROG"), std::string::npos) << what;
                // Leaves only this case's frame callback; the loop goes on with the next case.
                return;
            }
            ASSERT_EQ(rectangles->calls.size(), 1u) << what;
            // Only the leading characters are compared, since a fractional loop time may print
            // with decimals after the whole number.
            EXPECT_EQ(rectangles->calls[0].args.at(2).substr(0, std::string(k.barRight).size()), k.barRight) << what;
            EXPECT_EQ(rectangles->calls[0].args.at(3), "1") << what;
            EXPECT_NE(Info().find("DROP GROUP: d" + std::to_string(k.group) + "\n"), std::string::npos) << what;
            // The bar in colour 4, the draw colour white again after the text.
            ASSERT_EQ(colours->calls.size(), 2u) << what;
            EXPECT_EQ(colours->calls[0].args.at(0), std::to_string(Colour(4))) << what;
        });
    }
}

TEST_F(BoardOverlayTest, ADestroyedLoopMapLeavesTheLoopLinesOut)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeOverlay(c, 2, 8);
        // The audio object's current_loop now names a map that no longer exists. At 2 of 8 a live
        // map would give a bar and group 2, so their absence comes from the lost map.
        ksl::ds_map_destroy(c, loop);
        Draw(c);
        EXPECT_TRUE(rectangles->calls.empty());
        EXPECT_EQ(Info().find("PROG"), std::string::npos) << Info();
        // Shows that the information text itself was drawn; an empty Info() would also have met
        // the check before it.
        EXPECT_NE(Info().find("NEXT: mid"), std::string::npos) << Info();
    });
}

}  // namespace
}  // namespace gametest
