// The statistics page's rows: every profile's best scores per shown mode, then the current
// profile's statistics.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/save/ProfileGame.h"

using ksl::Value;

namespace savetest {
namespace {

// Builds profiles with their save files, creates a stats_obj and compares the rows it leaves in
// its stat variable. Prepare must come first, because the page takes the profile list, the saves
// and current_player as it is created; MakePage then creates the object and flattens its rows to
// text. A row's first field is its kind, which is how the score lines are told from the rest.
class StatsPageTest : public ProfileTest {
protected:
    void SetUp() override
    {
        ProfileTest::SetUp();
        WriteEnglish();
    }
    // The controller started with the profiles listed and current_player set, without a
    // selection; each save given as JSON (null: no file).
    struct Profile {
        const char* name;
        const char* save;
    };
    void Prepare(ksl::Frame& c, const std::vector<Profile>& profiles, const char* current)
    {
        StartUp(c);
        Localize(c);
        for (const Profile& p : profiles) {
            Call(c, "add_player_entry", p.name);
            // SignedText makes the JSON a save the page accepts; a null save leaves the profile
            // listed without a file.
            if (p.save) Call(c, "save_file_buffer", save::SavePath(c, p.name), save::SignedText(c, p.save));
        }
        Set(Value(obj::game_obj), "current_player", current);
    }
    // The rows of a new stats_obj, each as its elements joined by "|".
    static std::vector<std::string> MakePage(ksl::Frame& c, Value* instance = nullptr)
    {
        const Value made = ksl::instance_create_depth(c, 0, 0, 0, obj::stats_obj);
        if (instance) *instance = made;
        return Rows(ksl::at(made, v::stat));
    }
    static std::vector<std::string> Rows(const Value& stat)
    {
        std::vector<std::string> out;
        for (int i = 0; i < stat.length(); ++i) {
            const Value row = stat[i];
            std::string text;
            // The separator goes between elements only, so "3|" is a row of two elements whose
            // second is empty.
            for (int k = 0; k < row.length(); ++k) text += (k ? "|" : "") + Value(row[k]).str();
            out.push_back(text);
        }
        return out;
    }
};

TEST_F(StatsPageTest, TheImpossibleModeAddsItsRowsOnlyWhileUnlocked)
{
    const struct {
        bool impossible;
        size_t rows;
        const char* lastLabel;
    } cases[] = {{false, 98, "1|stats_time_played - mode_relaxed"}, {true, 114, "1|stats_time_played - mode_impossible"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.impossible);
        std::vector<std::string> rows;
        RunOnce([&](ksl::Frame& c) {
            Prepare(c, {{"ann", nullptr}}, "ann");
            Set(Value(obj::game_obj), "impossible", row.impossible);
            ksl::ds_map_set(c, Get(Value(obj::game_obj), "player_data"), "drops", 42);
            rows = MakePage(c);
        });
        // Unlocking adds 16 rows, 98 to 114. The check is an ASSERT because the lines below index
        // back from the end.
        ASSERT_EQ(rows.size(), row.rows);
        EXPECT_EQ(rows[rows.size() - 3], row.lastLabel);
        EXPECT_EQ(rows[rows.size() - 2], "2|") << "a time never recorded shows nothing";
        EXPECT_EQ(rows.back(), "3|");
        // A missing label gives rows.size() here, which the ASSERT below stops before it is used
        // as an index. Labels and values alternate, so drops + 1 is this count's value and drops +
        // 3 the next one's.
        const size_t drops = size_t(std::find(rows.begin(), rows.end(), "1|stats_drops - stats_total") - rows.begin());
        ASSERT_LT(drops + 1, rows.size());
        EXPECT_EQ(rows[drops + 1], "2|42");
        EXPECT_EQ(rows[drops + 3], "2|0") << "a count never recorded shows 0";
    }
}

TEST_F(StatsPageTest, ScoreLinesRankEveryValidSaveAndMarkTheCurrentProfile)
{
    // In marathon bob's 700 leads, ann and cid tie at 500 and stay in list order, and dan, who has
    // no save, gets no line. Only the first score of a list counts, so cid's second score of 1 is
    // not shown. A recorded 0 still makes a line, as bob's in endless does. The last field is 1
    // for the current profile.
    const struct {
        const char* name;
        const char* cidSave;
        std::vector<std::string> scores;  // the rows up to the statistics title
    } cases[] = {
        {"equal bests keep the list's order; relaxed shows no block",
         R"({"high_scores":{"marathon":[500,1]}})",
         {"0|stats_scores", "1|mode_marathon", "4|700|bob|0", "4|500|ann|0", "4|500|cid|1", "3|", "1|mode_endless",
          "4|0|bob|0", "3|", "1|mode_intense", "3|", "1|mode_rush", "3|", "3|", "0|cid stats_stats"}},
        {"the current profile's damaged save gives it no lines",
         "{\"high_scores\":{\"marathon\":[500]}}#0#",
         {"0|stats_scores", "1|mode_marathon", "4|700|bob|0", "4|500|ann|0", "3|", "1|mode_endless", "4|0|bob|0", "3|",
          "1|mode_intense", "3|", "1|mode_rush", "3|", "3|", "0|cid stats_stats"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Saves left by the row before would otherwise still be there for this one.
        std::filesystem::remove_all(File("profiles"));
        std::vector<std::string> rows;
        RunOnce([&](ksl::Frame& c) {
            Prepare(c,
                    {{"ann", R"({"high_scores":{"marathon":[500],"relaxed":[900]}})"},
                     {"bob", R"({"high_scores":{"marathon":[700],"endless":[0]}})"},
                     {"cid", nullptr},
                     {"dan", nullptr}},
                    "cid");
            // Text holding a '#' is written as it stands, without SignedText, and so makes the
            // damaged save; other text is signed first.
            Call(c, "save_file_buffer", Path(c, "profiles/cid.sav"),
                 std::string(row.cidSave).find('#') == std::string::npos ? save::SignedText(c, row.cidSave)
                                                                         : Value(row.cidSave));
            rows = MakePage(c);
        });
        // The first row has 4 score lines and so 102 rows, the second 3 and so 101.
        const auto lines = size_t(std::count_if(row.scores.begin(), row.scores.end(),
                                                [](const std::string& r) { return r.rfind("4|", 0) == 0; }));
        ASSERT_EQ(rows.size(), 98 + lines) << "each score line adds a row";
        EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + long(row.scores.size())), row.scores);
    }
}

TEST_F(StatsPageTest, ASecondPageObjectDestroysItselfAndLeavesTheFirstsRows)
{
    size_t firstRows = 0, count = 0;
    RunOnce([&](ksl::Frame& c) {
        Prepare(c, {{"ann", nullptr}}, "ann");
        Value first;
        MakePage(c, &first);
        const Value stat = ksl::at(first, v::stat);
        ksl::instance_create_depth(c, 0, 0, 0, obj::stats_obj);
        // Counted in the same run right after the second creation, so the extra object must
        // already be gone by then.
        count = size_t(ksl::instance_number(c, obj::stats_obj).i32());
        firstRows = size_t(Value(ksl::at(first, v::stat)).length());
        EXPECT_EQ(Value(ksl::at(first, v::stat)), stat) << "the same rows, untouched";
    });
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(firstRows, 98u);
}

}  // namespace
}  // namespace savetest
