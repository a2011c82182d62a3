// Statistics and achievements over the local service: nothing read or written before they
// arrive, the one store per frame of changes, the store results, persistence across a restart,
// the schema a game ships beside its data file, float widening, average rates and the resets.
#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/steam/SteamUserStats.h"
#include "runner/Steam/Steam_UserStats.h"
#include "tests/Steam/SteamRunningFixture.h"

namespace {
using steam::testing::StatsSchema;

// The schema and the account are files of the local service, so both are written before the base
// fixture's SetUp runs. A test starts in the state where the statistics have been asked for but
// have not arrived; the first Frames(1) delivers them.
class SteamStatsTest : public SteamRunningFixture {
protected:
    // A failed ASSERT here returns at once and the base SetUp is skipped. Both result fields are
    // copied into the account at this point, so changing them later in a test has no effect.
    void SetUp() override
    {
        StatsSchema schema;
        schema.stats = {{"kills", "int"}, {"ratio", "float"}, {"r", "avgrate"}};
        schema.achievements = {"FIRST_WIN", "BEAT_BOSS"};
        ASSERT_TRUE(steam::testing::WriteStatsSchema(schema));
        steam::testing::Account account;
        account.statsReceivedResult = receivedResult;
        account.statsStoredResult = storedResult;
        ASSERT_TRUE(steam::testing::WriteAccount(account));
        SteamRunningFixture::SetUp();
    }
    // The codes the service answers with, 1 being success. A derived fixture sets them before it
    // calls SteamStatsTest::SetUp.
    int32_t receivedResult = 1;
    int32_t storedResult = 1;
    // The search resumes one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    static size_t Count(const std::string& text, const std::string& line)
    {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    }
};

TEST_F(SteamStatsTest, BeforeTheStatisticsArriveEveryReadAndWriteAnswersZeroWithoutAskingSteam)
{
    EXPECT_EQ(Call("steam_stats_ready", {}), 0);
    EXPECT_EQ(Call("steam_set_achievement", {S("FIRST_WIN")}), 0);
    EXPECT_EQ(Call("steam_set_stat_int", {S("kills"), N(3)}), 0);
    EXPECT_EQ(Call("steam_get_stat_float", {S("ratio")}), 0);
    // The reset answers undefined whether or not it ran, so only the call counts below show that
    // it was turned away.
    EXPECT_EQ(KindOf(CallValue("steam_reset_all_stats", {})), KIND_UNDEFINED);
    for (const char* op : {"SetAchievement", "SetStat", "GetStat", "ResetAllStats"}) EXPECT_EQ(Calls(op), 0) << op;
    Frames(1);
    EXPECT_TRUE(InOrder(debug.text, {"Received stats and achievements from Steam\n"}));
    EXPECT_EQ(Call("steam_stats_ready", {}), 1);
    // The early write was not remembered.
    EXPECT_EQ(Call("steam_get_achievement", {S("FIRST_WIN")}), 0);
    // A refused write must not mark the statistics as changed, or the next frame would store them
    // for nothing.
    EXPECT_FALSE(UserStats_Changed());
}

TEST_F(SteamStatsTest, AReceivedResultForAnotherAppChangesNothing)
{
    steam::UserStatsReceived_t other{};
    // Both an app id that is not the running game's and a failing result: if the id were not
    // compared, the failure line would appear in the log.
    other.m_nGameID = 999;
    other.m_eResult = 2;
    steam::testing::Broadcast(steam::UserStatsReceived_t::k_iCallback, &other, sizeof other);
    Frames(1);
    EXPECT_EQ(debug.text.find("RequestStats - failed"), std::string::npos);
    EXPECT_EQ(Call("steam_stats_ready", {}), 1);
}

class SteamStatsFailedTest : public SteamStatsTest {
protected:
    void SetUp() override
    {
        receivedResult = 2;
        SteamStatsTest::SetUp();
    }
};

TEST_F(SteamStatsFailedTest, AFailedRequestIsLoggedAndTheStatisticsNeverBecomeReady)
{
    // Five frames leave room for a repeated request; the count of one below shows that a failed
    // request is not made again.
    Frames(5);
    EXPECT_TRUE(InOrder(debug.text, {"RequestStats - failed: 2\n"}));
    EXPECT_EQ(Call("steam_stats_ready", {}), 0);
    EXPECT_EQ(Calls("RequestCurrentStats"), 1);
}

TEST_F(SteamStatsTest, WritesInOneFrameMakeOneStoreAndARefusedStoreIsAskedAgain)
{
    Frames(1);
    EXPECT_EQ(Call("steam_set_stat_int", {S("kills"), N(3)}), 1);
    EXPECT_EQ(Call("steam_set_stat_int", {S("kills"), N(4)}), 1);
    // Emptied so that the count covers only what the next frame logs.
    debug.text.clear();
    // Both writes fall into this frame and share one store. Its result line is looked for after
    // one more frame.
    Frames(1);
    EXPECT_EQ(Count(debug.text, "StoreStats called\n"), 1u);
    EXPECT_EQ(Calls("StoreStats"), 1);
    Frames(1);
    EXPECT_TRUE(InOrder(debug.text, {"StoreStats called\n", "StoreStats - success\n"}));
    EXPECT_EQ(Count(debug.text, "StoreStats called\n"), 1u);

    // The frame after the write makes the refused call and the changed flag stays set, so the
    // following frame calls again and clears it. With the successful store above that makes 1 + 1
    // + 1 = 3 calls.
    steam::testing::RefuseStores(1);
    EXPECT_EQ(Call("steam_set_stat_int", {S("kills"), N(5)}), 1);
    Frames(1);
    EXPECT_TRUE(UserStats_Changed());
    Frames(1);
    EXPECT_FALSE(UserStats_Changed());
    EXPECT_EQ(Calls("StoreStats"), 3);
}

struct StoredCase {
    int32_t code;
    const char* line;
};

class SteamStatsStoredTest : public SteamStatsTest, public ::testing::WithParamInterface<StoredCase> {
protected:
    // GetParam is already valid in SetUp, so the code reaches the account before the service reads
    // it.
    void SetUp() override
    {
        storedResult = GetParam().code;
        SteamStatsTest::SetUp();
    }
};

TEST_P(SteamStatsStoredTest, EachStoredResultLogsItsLine)
{
    Frames(1);
    ASSERT_EQ(Call("steam_set_stat_int", {S("kills"), N(1)}), 1);
    // One frame to store and one for the result to come back.
    Frames(2);
    EXPECT_TRUE(InOrder(debug.text, {"StoreStats called\n", GetParam().line}));
}

INSTANTIATE_TEST_SUITE_P(Results, SteamStatsStoredTest,
                         ::testing::Values(StoredCase{1, "StoreStats - success\n"},
                                           StoredCase{8, "StoreStats - some failed to validate\n"},
                                           StoredCase{5, "Error storing stats\n"}));

TEST_F(SteamStatsTest, AnAchievementAndAStatisticSurviveARestart)
{
    Frames(1);
    EXPECT_EQ(Call("steam_set_achievement", {S("BEAT_BOSS")}), 1);
    EXPECT_EQ(Call("steam_set_stat_int", {S("kills"), N(42)}), 1);
    Frames(2);
    EXPECT_TRUE(InOrder(debug.text, {"StoreStats called\n", "achievement store SUCCESS\n"}));
    EXPECT_TRUE(steam::testing::StoredAchievement("BEAT_BOSS"));

    // The bridge is shut down and forgotten before the service is. Reset forgets the running state
    // but leaves the service folder and its files, so the values read below can only come from
    // disk.
    Steam_Shutdown();
    Steam_ResetForTests();
    steam::testing::Reset();
    StartWithAppId(12345);
    ASSERT_TRUE(Steam_IsInitialised());
    // 42 is on disk by now, but reads stay at 0 until the new run's statistics arrive.
    EXPECT_EQ(Call("steam_get_stat_int", {S("kills")}), 0);
    Frames(1);
    EXPECT_EQ(Call("steam_get_achievement", {S("BEAT_BOSS")}), 1);
    EXPECT_EQ(Call("steam_get_achievement", {S("FIRST_WIN")}), 0);
    EXPECT_EQ(Call("steam_get_stat_int", {S("kills")}), 42);
}

TEST_F(SteamStatsTest, FilesOfTheWrongShapeReadAsEmptyAfterARestart)
{
    // The schema holds an entry without a name, a bare number, a kind that is not text and an
    // achievement that is not text; the stored values are an array and a bare true. The restart
    // makes the service read them.
    const std::string folder = steam::testing::ServiceFolder();
    std::ofstream(folder + "/stats_schema.json") << R"({"stats": [{"kind": "int"}, 7, {"name": "kills", "kind": 3}],
                                                         "achievements": [1, "A"]})";
    std::ofstream(folder + "/stats.json") << R"({"stats": {"kills": [1, 2, 3]}, "achievements": {"A": true}})";
    Steam_Shutdown();
    Steam_ResetForTests();
    steam::testing::Reset();
    StartWithAppId(12345);
    Frames(1);
    // Bad content does not stop the statistics from arriving; the values just read as 0.
    EXPECT_EQ(Call("steam_stats_ready", {}), 1);
    EXPECT_EQ(Call("steam_get_stat_int", {S("kills")}), 0);
    EXPECT_EQ(Call("steam_get_achievement", {S("A")}), 0);
    // "A" is still a known achievement, although the entry before it in the same array is
    // unusable.
    EXPECT_EQ(Call("steam_set_achievement", {S("A")}), 1);
}

TEST_F(SteamStatsTest, AGameShipsItsSchemaBesideItsDataFileForAServiceThatHasNone)
{
    // This is the folder of data.win, which the bridge fixture sets as the game file.
    std::ofstream(world.dir + "/game/stats_schema.json")
        << R"({"stats": [{"name": "lines", "kind": "int"}], "achievements": ["SHIPPED"]})";
    // The order matters: the first case needs the service's own schema, and the second removes it
    // for good. While both exist the service's own wins, and the shipped names are unknown.
    const struct {
        bool serviceHasSchema;
        const char* known;
        const char* unknown;
    } cases[] = {{true, "FIRST_WIN", "SHIPPED"}, {false, "SHIPPED", "FIRST_WIN"}};
    for (const auto& c : cases) {
        if (!c.serviceHasSchema) std::remove((steam::testing::ServiceFolder() + "/stats_schema.json").c_str());
        Steam_Shutdown();
        Steam_ResetForTests();
        steam::testing::Reset();
        StartWithAppId(12345);
        Frames(1);
        EXPECT_EQ(Call("steam_set_achievement", {S(c.known)}), 1) << c.known;
        EXPECT_EQ(Call("steam_set_achievement", {S(c.unknown)}), 0) << c.unknown;
        EXPECT_EQ(Call("steam_set_stat_int", {S("lines"), N(3)}), c.serviceHasSchema ? 0 : 1);
    }
}

TEST_F(SteamStatsTest, ValuesReadBackAsSteamHoldsThem)
{
    Frames(1);
    EXPECT_EQ(Call("steam_set_stat_float", {S("ratio"), N(0.1)}), 1);
    // The statistic is held as a float, so 0.1 comes back as the nearest float widened to double,
    // which differs from the double 0.1.
    EXPECT_EQ(Call("steam_get_stat_float", {S("ratio")}), double(0.1f));
    EXPECT_NE(Call("steam_get_stat_float", {S("ratio")}), 0.1);
    // 10 over 2.5 is a rate of 4. The next write brings 2 over 0.5, and the totals, 12 over 3,
    // give 4 again.
    EXPECT_EQ(Call("steam_set_stat_avg_rate", {S("r"), N(10), N(2.5)}), 1);
    EXPECT_EQ(Call("steam_get_stat_avg_rate", {S("r")}), 4);
    EXPECT_EQ(Call("steam_set_stat_avg_rate", {S("r"), N(2), N(0.5)}), 1);
    EXPECT_EQ(Call("steam_get_stat_avg_rate", {S("r")}), 4);
    // Unknown names and statistics of another kind are refused.
    EXPECT_EQ(Call("steam_get_stat_int", {S("nope")}), 0);
    EXPECT_EQ(Call("steam_set_stat_int", {S("nope"), N(1)}), 0);
    EXPECT_EQ(Call("steam_set_stat_int", {S("ratio"), N(1)}), 0);
    EXPECT_EQ(Call("steam_set_achievement", {S("NOPE")}), 0);
    EXPECT_EQ(Call("steam_clear_achievement", {S("NOPE")}), 0);
}

TEST_F(SteamStatsTest, ResetsLeaveTheResultUndefinedAndTheSecondClearsAchievements)
{
    Frames(1);
    Call("steam_set_achievement", {S("FIRST_WIN")});
    Call("steam_set_stat_int", {S("kills"), N(7)});
    // One frame is enough, since the store itself reaches the disk; only its result comes later.
    Frames(1);
    ASSERT_TRUE(steam::testing::StoredAchievement("FIRST_WIN"));

    EXPECT_EQ(KindOf(CallValue("steam_reset_all_stats", {})), KIND_UNDEFINED);
    // Starts at -1 so that the 0 below must have been read from the stored file.
    double kills = -1;
    ASSERT_TRUE(steam::testing::ReadStoredStat("kills", &kills));
    EXPECT_EQ(kills, 0);
    EXPECT_TRUE(steam::testing::StoredAchievement("FIRST_WIN"));
    // The reset values are on disk already, yet the changed flag is set, so a store is still due.
    EXPECT_TRUE(UserStats_Changed());

    EXPECT_EQ(KindOf(CallValue("steam_reset_all_stats_achievements", {})), KIND_UNDEFINED);
    // No frame has run since the call, so the reset writes through at once and does not wait for
    // the store of the next frame.
    EXPECT_FALSE(steam::testing::StoredAchievement("FIRST_WIN"));
    EXPECT_EQ(Call("steam_get_achievement", {S("FIRST_WIN")}), 0);
}

}  // namespace
