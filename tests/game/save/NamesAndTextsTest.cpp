// File-safe profile names, statistic texts and the best score of a mode.
#include <string>
#include <vector>

#include "tests/game/save/SaveGame.h"

using ksl::Value;

namespace savetest {
namespace {

using NamesAndTextsTest = SaveTest;

// The name is put in lower case and each of 24 punctuation marks becomes a capital from A to X by
// its place in a fixed row: "-" is the 18th and gives R, "." the 23rd and gives W. Marks outside
// the row, such as "~", stay as they are. Bob and bob get one stem and so share their files.
TEST_F(NamesAndTextsTest, ProfileNamesBecomeFileSafeStems)
{
    const struct {
        const char* name;
        const char* stem;
    } cases[] = {
        {"Ann-Marie", "annRmarie"},
        {"Mr. O'Neil!", "mrW oUneilA"},
        {"A/B", "aXb"},
        {"Bob", "bob"},
        {"bob", "bob"},
        {"", ""},
        {"!@#$%^&*()_+:\"<>?-=;',./", "ABCDEFGHIJKLMNOPQRSTUVWX"},
        {"Zoë 42 ~`|", "zoë 42 ~`|"},
    };
    std::vector<std::string> stems;
    RunOnce([&](ksl::Frame& c) {
        for (const auto& row : cases) stems.push_back(Call(c, "format_player_name", row.name).str());
    });
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(stems[i], cases[i].stem) << cases[i].name;
}

// A missing entry is answered by get_stat_string itself, "0" as a number and "" as a time. Stored
// entries go to one of the two formatters, which are recorded here to show which one got what.
TEST_F(NamesAndTextsTest, StatisticTextsOfMissingAndStoredEntries)
{
    std::vector<std::string> texts;
    gametest::Recorder* number = nullptr;
    gametest::Recorder* time = nullptr;
    RunOnce([&](ksl::Frame& c) {
        number = &Rebind(c, "format_number_string");
        time = &Rebind(c, "format_time_string");
        Set(Value(obj::game_obj), "player_data", ksl::json_decode(c, R"({"drops":1234,"fastest_marathon":61000})"));
        // The time flag counts as set above one half: 0.6 gives the time answer "", 0.4 the number
        // answer "0".
        for (const Value& asTime : {Value(), Value(false), Value(true), Value(0.6), Value(0.4)})
            texts.push_back(Call(c, "get_stat_string", "games_played", asTime).str());
        texts.push_back(Call(c, "get_stat_string", "games_played").str());
        Call(c, "get_stat_string", "drops");
        Call(c, "get_stat_string", "fastest_marathon", true);
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"0", "0", "", "", "0", "0"}));
    // Just one call: the lookups of the missing entry must not reach a formatter.
    ASSERT_EQ(number->calls.size(), 1u);
    EXPECT_EQ(number->calls[0].args, (std::vector<std::string>{"1234"}));
    ASSERT_EQ(time->calls.size(), 1u);
    EXPECT_EQ(time->calls[0].args, (std::vector<std::string>{"61000"}));
}

// In the map passed in, mode 1 answers the first score of its list, 900. An empty list, or a map
// without "high_scores", answers -1, while mode 4, which has no list beside the others, answers
// undefined.
TEST_F(NamesAndTextsTest, BestScoreOfAModeInTheCurrentOrAGivenProfile)
{
    std::vector<std::string> answers;
    bool madeMap = false;
    RunOnce([&](ksl::Frame& c) {
        answers.push_back(Call(c, "get_highscore").str());
        madeMap = static_cast<bool>(ksl::ds_map_exists(c, save::Controller(v::player_data), "high_scores"));
        const Value other = ksl::json_decode(c, R"({"high_scores":{"marathon":[0,0],"rush":[],"endless":[900,5]}})");
        answers.push_back(Call(c, "get_highscore", 0, other).str());
        answers.push_back(Call(c, "get_highscore", 4, other).str());
        answers.push_back(Call(c, "get_highscore", 1, other).str());
        answers.push_back(Call(c, "get_highscore", 2, other).str());
        answers.push_back(Call(c, "get_highscore", 0, ksl::json_decode(c, "{}")).str());
        Set(Value(obj::game_obj), "player_data", Value());
        answers.push_back(Call(c, "get_highscore", 1).str());
        madeMap = madeMap && ksl::ds_map_exists(c, save::Controller(v::player_data), "high_scores");
    });
    EXPECT_TRUE(madeMap) << "the current profile's map is made on every call, even from no data";
    EXPECT_EQ(answers, (std::vector<std::string>{"-1", "0", "undefined", "900", "-1", "-1", "-1"}));
}

}  // namespace
}  // namespace savetest
