// The board's HUD: which text elements a refresh makes and when the values surface is dirty,
// the progress line beside the score, the rush mode's clock, the part of each surface the Draw
// copies, and the surfaces made again when lost.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/board/BoardGame.h"
#include "tests/game/board/TextStub.h"
#include "tests/game/util/GameEntries.h"

using ksl::Value;

namespace gametest {
namespace {

constexpr int Colour(int i) { return 0x111111 * (i + 1); }

class BoardHudTest : public BoardGame {
protected:
    void SetUp() override
    {
        BoardGame::SetUp();
        sprites = &ReplaceBuiltin("draw_sprite_ext");
        surfaces = &ReplaceBuiltin("draw_surface_part");
        wholeSurfaces = &ReplaceBuiltin("draw_surface");
    }
    void MakeHudBoard(ksl::Frame& c, int mode = 0)
    {
        texttest::Bind(c);
        MakeBoard(c, 1 / 60.0, mode);
    }
    // The game's counters: play time (ms), blocks cleared and score.
    void Stats(ksl::Frame& c, double time, double cleared, double score)
    {
        Value stats = ksl::array_create(c, 8, 0);
        stats[0] = time;
        stats[1] = cleared;
        stats[2] = score;
        Set(Value(game), "game_stats", stats);
    }
    void Refresh(ksl::Frame& c, bool force = false)
    {
        texttest::g_calls.clear();
        if (force) ksl::call(c, Get(board, "UpdateTextValues"), true);
        else ksl::call(c, Get(board, "UpdateTextValues"));
    }
    void Draw(ksl::Frame& c)
    {
        texttest::g_calls.clear();
        sprites->calls.clear();
        surfaces->calls.clear();
        wholeSurfaces->calls.clear();
        for (auto _ : ksl::With(c, board)) ksl_Object_board_obj_Draw_0(c.selfInstance(), c.otherInstance());
    }
    bool Dirty() { return bool(Get(board, "values_surf_dirty")); }
    // The surfaces the last Draw copied, in parts or whole: each once, however many parts.
    std::vector<std::string> Blitted() const
    {
        std::vector<std::string> out;
        for (const Recorder* r : {surfaces, wholeSurfaces})
            for (const RecordedCall& call : r->calls)
                if (out.empty() || out.back() != call.args.at(0)) out.push_back(call.args.at(0));
        return out;
    }
    // The one-pixel sprite's draws as "x,y width x height colour".
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        for (const RecordedCall& call : sprites->calls)
            if (call.args.at(0) == std::to_string(spr::white_pixel_spr))
                out.push_back(call.args[2] + "," + call.args[3] + " " + call.args[4] + "x" + call.args[5] + " " + call.args[7]);
        return out;
    }
    Recorder* sprites = nullptr;
    Recorder* surfaces = nullptr;
    Recorder* wholeSurfaces = nullptr;
};

TEST_F(BoardHudTest, CreateMakesTitlesAndValuesAndMarksTheValuesDirty)
{
    Run(1, [&](ksl::Frame& c, int) {
        Stats(c, 61000, 1234567, 0);
        MakeHudBoard(c);
        const std::string left = " | blend " + std::to_string(Colour(2)) + " 1 | align 0";
        const std::string right = " | align 2 | blend " + std::to_string(Colour(2)) + " 1";
        EXPECT_EQ(texttest::Elements(),
                  (std::vector<std::string>{
                      "[superfont_small]Cleared 0" + left, "[superfont_small]Score 6" + left + " | get_width",
                      "[superfont_small]Time 4" + right, "[superfont_small]Level 2" + right,
                      "[thin_numbers_spr]1,234,567 1" + left, "[thin_numbers_spr]0 7" + left + " | get_width",
                      "[thin_numbers_spr]0 3" + right,
                      // The titles then rendered into their surface.
                      "[thin_numbers_spr]1:01 5" + right + " | draw 200 65 | draw 200 93 | draw 120 65 | draw 120 93"}))
            << "titles, values, then the titles surface";
        EXPECT_TRUE(Dirty());
        for (const char* prev : {"prev_cleared", "prev_score", "prev_level", "prev_time"})
            EXPECT_NE(Get(board, prev).real(), -1) << prev;
    });
}

TEST_F(BoardHudTest, ARefreshMakesOnlyWhatChanged)
{
    Run(1, [&](ksl::Frame& c, int) {
        Stats(c, 0, 0, 0);
        MakeHudBoard(c);
        Refresh(c);
        EXPECT_TRUE(texttest::Elements().empty());
        EXPECT_FALSE(Dirty()) << "nothing changed";
        Draw(c);
        EXPECT_EQ(Blitted().size(), 2u);
        EXPECT_EQ(texttest::g_calls, std::vector<std::string>{"draw 120 79"}) << "the values surface is reused";

        // A running clock makes the time again on every step.
        for (int step = 1; step <= 3; ++step) {
            Stats(c, 17 * step, 0, 0);
            texttest::g_calls.clear();
            Step(c);
            EXPECT_TRUE(Dirty()) << step;
            ASSERT_EQ(texttest::Elements().size(), 1u) << step;
            EXPECT_EQ(texttest::Elements()[0].substr(0, 24), "[thin_numbers_spr]0:00 5") << step;
        }

        Stats(c, 51, 3, 0);
        Set(Value(game), "level", 2);
        Refresh(c);
        EXPECT_EQ(texttest::Elements().size(), 2u) << "cleared and level";
        Refresh(c, true);
        EXPECT_EQ(texttest::Elements().size(), 4u) << "forced: all four";
    });
}

// The values surface holds the cleared, score and level values: a step where only the clock
// moved is dirty but draws nothing into it again; a value drawn in it, or a forced refresh, does.
TEST_F(BoardHudTest, TheValuesSurfaceIsRenderedAgainOnlyForAValueDrawnInIt)
{
    const struct {
        const char* change;
        double time, cleared, score, level;
        bool force, rendered;
    } cases[] = {
        {"clock", 17, 0, 0, 0, false, false},  {"cleared", 17, 1, 0, 0, false, true},
        {"score", 0, 0, 40, 0, false, true},   {"level", 0, 0, 0, 1, false, true},
        {"forced", 0, 0, 0, 0, true, true},
    };
    for (const auto& k : cases) {
        Run(1, [&](ksl::Frame& c, int) {
            Stats(c, 0, 0, 0);
            MakeHudBoard(c);
            Draw(c);
            Stats(c, k.time, k.cleared, k.score);
            Set(Value(game), "level", k.level);
            Refresh(c, k.force);
            EXPECT_TRUE(Dirty()) << k.change;
            Draw(c);
            const std::vector<std::string>& calls = texttest::g_calls;
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "draw 200 79") == 1, k.rendered) << k.change;
            EXPECT_FALSE(Dirty()) << k.change;
        });
    }
}

TEST_F(BoardHudTest, TheProgressLineAgainstTheBest)
{
    const struct {
        double best, score;
        std::vector<std::string> lines;
        int scoreColour;
    } cases[] = {
        {-1, 500, {}, 2},
        {100, 50, {"197,99 1x20 " + std::to_string(Colour(1)), "197,109 1x10 " + std::to_string(Colour(4))}, 2},
        {100, 100, {"197,99 1x20 " + std::to_string(Colour(1)), "197,99 1x20 " + std::to_string(Colour(4))}, 2},
        {100, 101, {"197,99 1x20 " + std::to_string(Colour(3))}, 3},
        {0, 0, {"197,99 1x20 " + std::to_string(Colour(1)), "197,119 1x0 " + std::to_string(Colour(4))}, 2},
    };
    for (const auto& k : cases) {
        Run(1, [&](ksl::Frame& c, int) {
            Set(Value(game), "previous_highscore", k.best);
            Stats(c, 0, 0, k.score);
            MakeHudBoard(c);
            const std::vector<std::string> score = texttest::Elements("[thin_numbers_spr]" + std::to_string(int(k.score)) + " 7");
            ASSERT_EQ(score.size(), 1u);
            EXPECT_NE(score[0].find("blend " + std::to_string(Colour(k.scoreColour)) + " 1"), std::string::npos) << score[0];
            EXPECT_EQ(bool(Get(board, "new_record")), k.scoreColour == 3);
            sprites->calls.clear();
            ksl::call(c, Get(board, "UpdateValuesSurf"));
            EXPECT_EQ(Lines(), k.lines) << "best " << k.best << " score " << k.score;
            EXPECT_FALSE(Dirty());
        });
    }
}

TEST_F(BoardHudTest, TheRushClockStopsAtTwoMinutes)
{
    const struct {
        int mode;
        bool force;
        const char* shown;
    } cases[] = {{4, false, "2:00"}, {4, true, "2:00"}, {0, false, "2:10"}, {0, true, "2:10"}};
    for (const auto& k : cases) {
        Run(1, [&](ksl::Frame& c, int) {
            Stats(c, 1000, 0, 0);
            MakeHudBoard(c, k.mode);
            Stats(c, 130000, 0, 0);
            Refresh(c, k.force);
            const std::vector<std::string> time = texttest::Elements("[thin_numbers_spr]2:");
            ASSERT_EQ(time.size(), 1u) << "mode " << k.mode;
            EXPECT_EQ(time[0].substr(0, 22), std::string("[thin_numbers_spr]") + k.shown) << "mode " << k.mode;
        });
    }
}

// Texts at the layout's places, (200, 65) to (120, 93) for the titles and (200, 79) to (120, 107)
// for the values, each boxed by the stub as wide and tall as the case says; the line beside the
// score at x 197 from y 99, 20 tall. Each box is widened by 8 and held inside the 320 x 180
// surface, boxes that overlap are copied as the box around them (no pixel twice), and each part
// is copied to where it lies.
TEST_F(BoardHudTest, EachSurfaceIsCopiedOnlyWhereItsRenderDrew)
{
    const struct {
        double width, height, best;
        std::vector<std::string> titles, values;
    } cases[] = {
        {30, 8, -1, {"192,57 46x24", "192,85 46x24", "112,57 46x24", "112,85 46x24"},
         {"192,71 46x24", "192,99 46x24", "112,99 46x24"}},
        // The line overlaps the score's box and reaches below it.
        {0, 1, 100, {"192,57 16x17", "192,85 16x17", "112,57 16x17", "112,85 16x17"},
         {"192,71 16x17", "192,99 16x20", "112,99 16x17"}},
        // Cut at the surface's right edge, where a left box then overlaps a right one.
        {400, 8, -1, {"112,57 208x24", "112,85 208x24"}, {"192,71 128x24", "112,99 208x24"}},
    };
    for (const auto& k : cases) {
        Run(1, [&](ksl::Frame& c, int) {
            Set(Value(game), "previous_highscore", k.best);
            texttest::Bind(c);
            texttest::g_width = k.width;
            texttest::g_height = k.height;
            MakeBoard(c);
            Draw(c);
            EXPECT_TRUE(wholeSurfaces->calls.empty());
            std::vector<std::string> titles, values;
            for (const RecordedCall& call : surfaces->calls) {
                const std::vector<std::string>& args = call.args;
                ASSERT_EQ(args.size(), 7u);
                EXPECT_EQ(std::vector<std::string>(args.begin() + 5, args.end()), std::vector<std::string>(args.begin() + 1, args.begin() + 3))
                    << "copied in place";
                const std::string part = args[1] + "," + args[2] + " " + args[3] + "x" + args[4];
                if (args[0] == Get(board, "titles_surf").str()) titles.push_back(part);
                else if (args[0] == Get(board, "values_surf").str()) values.push_back(part);
                else ADD_FAILURE() << "copied " << args[0];
            }
            EXPECT_EQ(titles, k.titles) << "width " << k.width;
            EXPECT_EQ(values, k.values) << "width " << k.width;
            ASSERT_FALSE(surfaces->calls.empty());
            EXPECT_EQ(surfaces->calls.front().args[0], Get(board, "titles_surf").str()) << "titles first";
        });
    }
    // A box that is not a number leaves the whole surface to be copied.
    Run(1, [&](ksl::Frame& c, int) {
        texttest::Bind(c);
        texttest::g_width = std::nan("");
        MakeBoard(c);
        Draw(c);
        EXPECT_TRUE(surfaces->calls.empty());
        ASSERT_EQ(wholeSurfaces->calls.size(), 2u);
        EXPECT_EQ(wholeSurfaces->calls[0].args, (std::vector<std::string>{Get(board, "titles_surf").str(), "0", "0"}));
    });
}

TEST_F(BoardHudTest, ALostSurfaceIsMadeAgainBeforeItIsDrawn)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeHudBoard(c);
        Refresh(c);
        for (const char* name : {"titles_surf", "values_surf"}) {
            ksl::surface_free(c, Get(board, name));
            Draw(c);
            const Value remade = Get(board, name);
            EXPECT_TRUE(bool(ksl::surface_exists(c, remade))) << name;
            const std::vector<std::string> blitted = Blitted();
            ASSERT_EQ(blitted.size(), 2u) << name;
            EXPECT_EQ(std::count(blitted.begin(), blitted.end(), remade.str()), 1) << name;
            EXPECT_EQ(ksl::surface_get_width(c, remade).real(), 320) << name;
        }
    });
}

TEST_F(BoardHudTest, RelaxedRefreshesNothingAndUnpauseRebuildsWithTheCurrentPalette)
{
    Run(1, [&](ksl::Frame& c, int) {
        MakeHudBoard(c, 3);
        Set(board, "values_surf_dirty", true);
        Stats(c, 5000, 9, 9);
        Refresh(c, true);
        EXPECT_TRUE(texttest::g_calls.empty());
        EXPECT_TRUE(Dirty()) << "kept as it was";

        Set(Value(game), "game_mode", 0);
        Value palette = ksl::CallNamed<"@@NewKSLArray@@">(c);
        for (int i = 0; i < 6; ++i) palette[i] = 0x010101 * (i + 1);
        Set(Value(game), "color", palette);
        ksl::call(c, Get(board, "Pause"));
        texttest::g_calls.clear();
        ksl::call(c, Get(board, "Unpause"));
        const std::vector<std::string> made = texttest::Elements();
        ASSERT_EQ(made.size(), 8u);
        for (const std::string& element : made)
            EXPECT_NE(element.find("blend " + std::to_string(0x010101 * 3) + " 1"), std::string::npos) << element;
        EXPECT_EQ(texttest::g_calls.back(), "draw 120 93") << "the titles surface rendered last";
    });
}

}  // namespace
}  // namespace gametest
