// The scoring of a clearing pass, its statistics, event and feedback, and the song section that
// follows the count of removed blocks or, in the rush mode, the play time.
#include <string>
#include <vector>

#include "game/scripts/game/clearing.h"
#include "tests/game/game/ClearingGame.h"

using ksl::Value;
using Lines = std::vector<std::string>;

namespace gametest {
namespace {

using ClearScoringTest = ClearingGame;

// Apart from the mode 5 row, the scores equal 100 * (n - 2)² * (level + 1) * factor, where the
// factor is 2 with no pass before, 3 after one and 4 after three or more. For n = 6 at level 10
// after three passes that is 100 * 16 * 11 * 4 = 70400. The mode 5 row expects 16 times the 200
// that mode 0 gives for the same clear.
TEST_F(ClearScoringTest, ScoreGrowsWithSizeLevelAndPass)
{
    const struct {
        int n, level, mode, passesBefore;
        double score;
    } cases[] = {
        {3, 0, 0, 0, 200},   {4, 0, 1, 0, 800},    {3, 5, 0, 1, 1800},
        {6, 10, 2, 3, 70400}, {3, 0, 5, 0, 3200},   {3, 0, 0, 7, 400},  // the factor stops at 4
    };
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        for (const auto& k : cases) {
            SCOPED_TRACE("n " + std::to_string(k.n) + ", mode " + std::to_string(k.mode));
            Set(game(), "level", k.level);
            Set(game(), "game_mode", k.mode);
            Set(game(), "combo", k.passesBefore);
            Set(game(), "turn_scored", 5);  // points of a hard drop stay
            // Slot 1 counts removed blocks. It starts at 10 and not 0 so that adding n can be told
            // from overwriting with n.
            SetGameStat(1, 10);
            ClearCalls();
            // ScoreClear runs with the game controller as self, hence the With. The square flag is
            // simply true for n = 4 here, to see it passed on to the event.
            for (auto _ : ksl::With(c, game())) clearing::ScoreClear(c, k.n, k.n == 4);
            EXPECT_EQ(Get(game(), "combo").real(), k.passesBefore + 1);
            EXPECT_EQ(Get(game(), "turn_scored").real(), 5 + k.score);
            EXPECT_EQ(GameStat(1).real(), 10 + k.n);
            // Indexed by game_mode, so the order must match the mode numbers: mode 4 is "rush" and
            // adds to cleared_rush.
            const char* save[] = {"marathon", "endless", "intense", "relaxed", "rush", "impossible"};
            const std::string n = std::to_string(k.n), score = Value(k.score).str();
            EXPECT_EQ(Calls({"increment_stat", "notify"}),
                      (Lines{"increment_stat(cleared, " + n + ")",
                             "increment_stat(cleared_" + std::string(save[k.mode]) + ", " + n + ")",
                             "notify(clear, " + n + ", " + score + ", " + (k.n == 4 ? "true" : "false") + ")"}));
        }
    });
}

// The sound and the background geometry get the same step, 0 to 2, which rises with the blocks,
// the passes before and the section. In the first three rows a fourth block adds 0.1 and 0.05 to
// the first two rumble values, and four earlier passes add 0.4 and 0.2. The calls are compared in
// order, with the flash of the frame last.
TEST_F(ClearScoringTest, FeedbackFollowsPassAndSongSection)
{
    const struct {
        int n, passesBefore, section;
        Lines feedback;
    } cases[] = {
        {3, 0, 0, {"set_rumble(-0.4, 0.2, 2, 0.5)", "play_clear_audio(0)", "spawn_background_geometry(0)"}},
        {4, 0, 0, {"set_rumble(-0.3, 0.25, 2, 0.5)", "play_clear_audio(1)", "spawn_background_geometry(1)"}},
        {3, 4, 0, {"set_rumble(0, 0.4, 2, 0.5)", "play_clear_audio(1)", "spawn_background_geometry(1)"}},
        {6, 2, 1, {"set_rumble(0.2, 0.55, 2, 0.5)", "play_clear_audio(2)", "spawn_background_geometry(2)"}},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        for (const auto& k : cases) {
            SCOPED_TRACE("n " + std::to_string(k.n) + " after " + std::to_string(k.passesBefore));
            Set(game(), "combo", k.passesBefore);
            Set(audio(), "song_section", k.section);
            ClearCalls();
            for (auto _ : ksl::With(c, game())) clearing::ScoreClear(c, k.n, false);
            Lines expected = k.feedback;
            expected.push_back("Flash()");
            EXPECT_EQ(Calls({"set_rumble", "play_clear_audio", "spawn_background_geometry", "Flash"}), expected);
        }
    });
}

// Three blocks add 3/16 to a dark bloom, and four in section 1 add 6/16, from 0.5 to 0.875. From
// 0.9 the sum would be 1.0875 and is cut to 1; a value that was already above 1 is brought down to
// it as well. The combo is not reset between the rows, so each row runs with one more pass behind
// it than the last.
TEST_F(ClearScoringTest, ClearRaisesBloomUpToOne)
{
    const struct {
        double before;
        int n, section;
        double after;
    } cases[] = {
        {0, 3, 0, 3 / 16.0}, {0.5, 4, 1, 0.5 + 6 / 16.0}, {0.9, 3, 0, 1}, {1.5, 3, 0, 1},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        for (const auto& k : cases) {
            Set(Value(obj::bloom_obj), "bloom_intensity", k.before);
            Set(audio(), "song_section", k.section);
            for (auto _ : ksl::With(c, game())) clearing::ScoreClear(c, k.n, false);
            EXPECT_DOUBLE_EQ(Get(Value(obj::bloom_obj), "bloom_intensity").real(), k.after) << "from " << k.before;
        }
    });
}

// The count before the pass is handed in and the count after it is read from slot 1. The section
// moves by one step at most: from 140 to 300 marathon passes both 149 and 299 but only reaches
// section 1, and the next clear, from 300 to 303, takes it to 2. A pass that removed nothing
// leaves the section alone even when the count is past a mark, as 152 to 152 shows.
TEST_F(ClearScoringTest, SongSectionFollowsTheCountOfRemovedBlocks)
{
    const struct {
        const char* what;
        int mode, section;
        double before, after;
        int sectionAfter;
    } cases[] = {
        {"marathon past 149", 0, 0, 140, 152, 1},
        {"marathon at exactly 149", 0, 0, 140, 149, 0},
        {"marathon past both marks at once", 0, 0, 140, 300, 1},
        {"the next clearing pass", 0, 1, 300, 303, 2},
        {"never beyond 2", 2, 2, 400, 410, 2},
        {"impossible past 299", 5, 1, 290, 300, 2},
        {"endless past 149 only", 1, 0, 140, 152, 0},
        {"endless past 299", 1, 0, 290, 300, 1},
        {"relaxed past 599", 3, 1, 590, 600, 2},
        {"no clear", 0, 0, 152, 152, 0},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        for (const auto& k : cases) {
            Set(game(), "game_mode", k.mode);
            Set(audio(), "song_section", k.section);
            SetGameStat(1, k.after);
            ClearCalls();
            for (auto _ : ksl::With(c, game())) clearing::FollowSong(c, k.before);
            EXPECT_EQ(Get(audio(), "song_section").real(), k.sectionAfter) << k.what;
            EXPECT_LE(Calls({"advance_song_section"}).size(), 1u) << k.what;
        }
    });
}

// In mode 4 the section comes from the milliseconds in slot 0: 1 from 60000 on and 2 from 90000
// on, each mark included. It is set directly, without advance_song_section, so it can also go
// back.
TEST_F(ClearScoringTest, RushSectionFollowsThePlayTime)
{
    const struct {
        double ms;
        int section;
    } cases[] = {{0, 0}, {59999, 0}, {60000, 1}, {89999, 1}, {90000, 2}, {600000, 2}};
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        Set(game(), "game_mode", 4);
        for (const auto& k : cases) {
            for (const bool cleared : {false, true}) {
                // Whatever it was before, and also by a pass that removed nothing.
                Set(audio(), "song_section", (k.section + 1) % 3);
                // The section set above is one step off the expected one, 2 becoming 0, so a call
                // that wrote nothing would fail. The 160 blocks are past the 149 mark that would
                // advance the section in marathon.
                SetGameStat(0, k.ms);
                SetGameStat(1, cleared ? 160 : 0);
                ClearCalls();
                for (auto _ : ksl::With(c, game())) clearing::FollowSong(c, 0);
                EXPECT_EQ(Get(audio(), "song_section").real(), k.section) << k.ms << " ms";
                EXPECT_TRUE(Calls({"advance_song_section"}).empty()) << "no section by count in the rush mode";
            }
        }
    });
}

}  // namespace
}  // namespace gametest
