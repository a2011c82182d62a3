// Statistics and high scores of the current profile: totals, records, the cleared total and
// the per-mode lists of the ten best.
#include <string>
#include <vector>

#include "tests/game/save/SaveGame.h"

using ksl::Value;

namespace savetest {
namespace {

// Runs the game's score and statistics functions on a profile built from JSON and checks what they
// leave in the controller's player_data map. EndGame plants a score in game_stats and calls
// record_score; Scores then reads a mode's list back as text. Results are copied into locals while
// the run lasts and compared after it.
class StatisticsTest : public SaveTest {
protected:
    // The mode's list, as "a,b,c"; "none" without one.
    static std::string Scores(ksl::Frame& c, const char* mode)
    {
        const Value data = Value(save::Controller(v::player_data));
        const Value list = ksl::ds_map_find_value(c, ksl::ds_map_find_value(c, data, "high_scores"), mode);
        if (list.isUndefined()) return "none";
        std::string out;
        for (int i = 0; i < ksl::ds_list_size(c, list).i32(); ++i)
            out += (i ? "," : "") + ksl::ds_list_find_value(c, list, i).str();
        return out;
    }
    // The game's final score and its end.
    void EndGame(ksl::Frame& c, double score)
    {
        Value stats = Get(Value(obj::game_obj), "game_stats");
        stats[2] = score;
        Set(Value(obj::game_obj), "game_stats", stats);
        Call(c, "record_score");
    }
};

TEST_F(StatisticsTest, RecordScoreKeepsTheTenBestOfEachModeAndAlwaysSaves)
{
    // No list ends longer than ten. In the tie row 400 joins 500,400,400,300 and the last 0 drops
    // out; in the row of 12 the 20 goes in front and 3, 2 and 1 are lost.
    const struct {
        const char* name;
        const char* scores;  // the mode's list before, as JSON; null: none yet
        double score;
        const char* after;
    } cases[] = {
        {"a first game", nullptr, 1234, "1234,0,0,0,0,0,0,0,0,0"},
        {"a first game of 0", nullptr, 0, "0,0,0,0,0,0,0,0,0,0"},
        {"a tie goes after the equal scores", "[500,400,400,300,0,0,0,0,0,0]", 400, "500,400,400,400,300,0,0,0,0,0"},
        {"equal to the tenth: not recorded", "[10,9,8,7,6,5,4,3,2,1]", 1, "10,9,8,7,6,5,4,3,2,1"},
        {"an unsorted list is sorted first", "[1,3,2,0,0,0,0,0,0,0]", 2, "3,2,2,1,0,0,0,0,0,0"},
        {"a list of 12 is cut to 10", "[12,11,10,9,8,7,6,5,4,3,2,1]", 20, "20,12,11,10,9,8,7,6,5,4"},
        {"a short list grows only by a better score", "[5,3]", 4, "5,4,3"},
        {"a short list takes no lower score", "[5,3]", 1, "5,3"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Without this, the file of the row before would satisfy the Exists check below.
        std::remove(File(kSave).c_str());
        std::string after;
        size_t saves = 0;
        RunOnce([&](ksl::Frame& c) {
            const std::string data = row.scores ? std::string(R"({"high_scores":{"marathon":)") + row.scores + "}}" : "{}";
            Profile(c, data.c_str());
            // Rebound after Profile, so calls made while setting up are not counted.
            gametest::Recorder& hook = Rebind(c, "nintendo_save");
            EndGame(c, row.score);
            after = Scores(c, "marathon");
            saves = hook.calls.size();
        });
        EXPECT_EQ(after, row.after);
        // The count is the same in rows whose list stays unchanged, so saving does not depend on a
        // new best.
        EXPECT_EQ(saves, 3u) << "the save is written through file_save_and_backup";
        EXPECT_TRUE(Exists(File(kSave)));
    }
}

TEST_F(StatisticsTest, RecordScoreFilesTheScoreUnderTheCurrentModesName)
{
    std::string rush, marathon;
    RunOnce([&](ksl::Frame& c) {
        Profile(c, "{}");
        Set(Value(obj::game_obj), "game_mode", 4);
        EndGame(c, 77);
        rush = Scores(c, "rush");
        marathon = Scores(c, "marathon");
    });
    EXPECT_EQ(rush, "77,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(marathon, "none");
}

TEST_F(StatisticsTest, TotalsAndRecordsAnswerWhetherAnEntryChanged)
{
    std::vector<std::string> answers;
    std::string cleared;
    RunOnce([&](ksl::Frame& c) {
        Profile(c, R"({"cleared":9,"cleared_marathon":100,"cleared_rush":50,"cleared_other":7})");
        // The call passed as answer has finished by the time the lambda reads the map, so an entry
        // pairs the result with the value left behind.
        auto step = [&](const Value& answer, const char* key) {
            answers.push_back(answer.str() + " " + ksl::ds_map_find_value(c, save::Controller(v::player_data), key).str());
        };
        // The first increment creates the entry and answers 0; the second finds one and answers 1.
        step(Call(c, "increment_stat", "drops", 1), "drops");
        step(Call(c, "increment_stat", "drops", 1), "drops");
        // With false a lower value wins: 9000 starts the entry and answers 0, 8000 beats it and
        // answers 1, and neither 8000 again nor 8500 changes it.
        step(Call(c, "update_stat", "fastest_marathon", 9000, false), "fastest_marathon");
        step(Call(c, "update_stat", "fastest_marathon", 8000, false), "fastest_marathon");
        step(Call(c, "update_stat", "fastest_marathon", 8000, false), "fastest_marathon");
        step(Call(c, "update_stat", "fastest_marathon", 8500, false), "fastest_marathon");
        // Leaving out the last argument acts like true, where higher wins: 12 starts the entry, 13
        // replaces it and 11 is refused.
        step(Call(c, "update_stat", "max_clear", 12), "max_clear");
        step(Call(c, "update_stat", "max_clear", 12), "max_clear");
        step(Call(c, "update_stat", "max_clear", 13, true), "max_clear");
        step(Call(c, "update_stat", "max_clear", 11), "max_clear");
        // 100 + 50 gives 150: the old 9 is replaced rather than added to, and cleared_other's 7 is
        // left out.
        Call(c, "recalculate_clear_total");
        cleared = ksl::ds_map_find_value(c, save::Controller(v::player_data), "cleared").str();
    });
    EXPECT_EQ(answers, (std::vector<std::string>{"0 1", "1 2", "0 9000", "1 8000", "0 8000", "0 8000", "0 12", "0 12",
                                                 "1 13", "0 13"}));
    EXPECT_EQ(cleared, "150") << "only the game's modes count, whatever it held before";
}

}  // namespace
}  // namespace savetest
