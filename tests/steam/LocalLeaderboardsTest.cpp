// The local service's leaderboards: which boards a find knows, what an upload keeps by the
// board's sort and method, which entries each kind of download gives, persona names, names
// that would leave the folder, and I/O failures.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamTesting.h"
#include "platform/steam/SteamUserStats.h"
#include "tests/Steam/SteamTestUtil.h"

namespace {
using steam::testing::Account;
using steam::testing::Board;
using steam::testing::BoardEntry;

constexpr uint64_t kPlayer = 500;
constexpr uint64_t kFriend = 600;

// Keeps a copy of the result it is run with (size bytes of it).
struct Catch final : steam::CCallbackBase {
    explicit Catch(size_t resultSize) : size(resultSize) {}
    size_t size;
    std::vector<uint8_t> bytes;
    bool io = false;
    void Run(void* param, bool ioFailure, steam::SteamAPICall_t) override
    {
        const auto* p = static_cast<const uint8_t*>(param);
        bytes.assign(p, p + size);
        io = ioFailure;
    }
    void Run(void*) override {}
    int GetCallbackSizeBytes() override { return int(size); }
};

class LocalLeaderboardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Account account;
        account.steamId = kPlayer;
        account.personaName = "Me";
        account.friends = {kFriend};
        ASSERT_TRUE(steam::testing::WriteAccount(account));
        library = steam::OpenLibrary("steam_api.dll");
        reinterpret_cast<steam::SteamAPI_InitSafe_t>(steam::FindEntryPoint(library, "SteamAPI_InitSafe"))();
        auto* client = reinterpret_cast<steam::SteamClient_t>(steam::FindEntryPoint(library, "SteamClient"))();
        stats = static_cast<steam::ISteamUserStats*>(client->GetInterface(1, 1, "STEAMUSERSTATS_INTERFACE_VERSION011"));
        friends = static_cast<steam::ISteamFriends*>(client->GetInterface(1, 1, "SteamFriends015"));
        ASSERT_NE(stats, nullptr);
    }
    void TearDown() override { steam::SetProgramFolder(""); }

    template <typename Result>
    Result Await(steam::SteamAPICall_t call, bool* ioFailure = nullptr)
    {
        Catch probe(sizeof(Result));
        reinterpret_cast<steam::SteamAPI_RegisterCallResult_t>(
            steam::FindEntryPoint(library, "SteamAPI_RegisterCallResult"))(&probe, call);
        reinterpret_cast<steam::SteamAPI_RunCallbacks_t>(steam::FindEntryPoint(library, "SteamAPI_RunCallbacks"))();
        Result result{};
        EXPECT_FALSE(probe.bytes.empty());
        if (!probe.bytes.empty()) std::memcpy(&result, probe.bytes.data(), sizeof result);
        if (ioFailure) *ioFailure = probe.io;
        return result;
    }
    steam::LeaderboardFindResult_t Find(const char* name, bool* io = nullptr)
    {
        return Await<steam::LeaderboardFindResult_t>(stats->FindLeaderboard(name), io);
    }
    std::vector<std::string> Download(steam::SteamLeaderboard_t board, steam::ELeaderboardDataRequest request,
                                      int32_t start, int32_t end)
    {
        const auto result =
            Await<steam::LeaderboardScoresDownloaded_t>(stats->DownloadLeaderboardEntries(board, request, start, end));
        std::vector<std::string> out;
        for (int32_t i = 0; i < result.m_cEntryCount; ++i) {
            steam::LeaderboardEntry_t entry{};
            stats->GetDownloadedLeaderboardEntry(result.m_hSteamLeaderboardEntries, i, &entry, nullptr, 0);
            out.push_back(std::to_string(entry.m_steamIDUser) + "#" + std::to_string(entry.m_nGlobalRank));
        }
        return out;
    }

    SteamWorld world;
    void* library = nullptr;
    steam::ISteamUserStats* stats = nullptr;
    steam::ISteamFriends* friends = nullptr;
};

TEST_F(LocalLeaderboardsTest, AFindKnowsStoredAndShippedBoardsAndACreateMakesTheFile)
{
    Board stored;
    ASSERT_TRUE(steam::testing::WriteBoard("Stored", stored));
    std::ofstream(world.dir + "/game/steam_leaderboards.json")
        << R"([{"name": "Shipped", "sort": 1, "display": 3}])";
    steam::SetProgramFolder((world.dir + "/game").c_str());

    EXPECT_EQ(Find("Stored").m_bLeaderboardFound, 1);
    EXPECT_EQ(Find("Shipped").m_bLeaderboardFound, 1);
    EXPECT_EQ(Find("Absent").m_bLeaderboardFound, 0);
    EXPECT_EQ(Find("Stored").m_hSteamLeaderboard, Find("Stored").m_hSteamLeaderboard) << "one handle per board";
    EXPECT_STREQ(stats->GetLeaderboardName(Find("Shipped").m_hSteamLeaderboard), "Shipped");

    const auto created = Await<steam::LeaderboardFindResult_t>(stats->FindOrCreateLeaderboard(
        "../../Made/..", steam::k_ELeaderboardSortMethodAscending, steam::k_ELeaderboardDisplayTypeTimeSeconds));
    EXPECT_EQ(created.m_bLeaderboardFound, 1);
    Board made;
    ASSERT_TRUE(steam::testing::ReadBoard("../../Made/..", &made));
    EXPECT_EQ(made.sort, 1);
    EXPECT_EQ(made.display, 2);
    EXPECT_EQ(access((world.dir + "/Made").c_str(), F_OK), -1) << "the name stays inside the folder";
    EXPECT_EQ(access((world.dir + "/service/Made").c_str(), F_OK), -1);

    // A shipped board gets its file, with the shipped sort, at its first upload.
    Await<steam::LeaderboardScoreUploaded_t>(stats->UploadLeaderboardScore(
        Find("Shipped").m_hSteamLeaderboard, steam::k_ELeaderboardUploadScoreMethodKeepBest, 5, nullptr, 0));
    Board shipped;
    ASSERT_TRUE(steam::testing::ReadBoard("Shipped", &shipped));
    EXPECT_EQ(shipped.sort, 1);
    EXPECT_EQ(shipped.entries.size(), 1u);
}

TEST_F(LocalLeaderboardsTest, AnUploadKeepsTheBetterScoreByTheSortUnlessForced)
{
    struct Case {
        int32_t sort;
        steam::ELeaderboardUploadScoreMethod method;
        int32_t score;
        bool changed;
        int32_t stored;
    };
    const Case cases[] = {
        {2, steam::k_ELeaderboardUploadScoreMethodKeepBest, 150, true, 150},
        {2, steam::k_ELeaderboardUploadScoreMethodKeepBest, 50, false, 100},
        {2, steam::k_ELeaderboardUploadScoreMethodKeepBest, 100, false, 100},
        {1, steam::k_ELeaderboardUploadScoreMethodKeepBest, 50, true, 50},
        {1, steam::k_ELeaderboardUploadScoreMethodKeepBest, 150, false, 100},
        {2, steam::k_ELeaderboardUploadScoreMethodForceUpdate, 50, true, 50},
        {1, steam::k_ELeaderboardUploadScoreMethodForceUpdate, 150, true, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sort) + " " + std::to_string(c.method) + " " + std::to_string(c.score));
        Board board;
        board.sort = c.sort;
        board.entries = {{kPlayer, 100, {}, "Me"}, {7, 120, {}, "Other"}};
        ASSERT_TRUE(steam::testing::WriteBoard("B", board));
        const int32_t details[] = {9, 8};
        const auto result = Await<steam::LeaderboardScoreUploaded_t>(
            stats->UploadLeaderboardScore(Find("B").m_hSteamLeaderboard, c.method, c.score, details, 2));
        EXPECT_EQ(result.m_bSuccess, 1);
        EXPECT_EQ(result.m_nScore, c.score);
        EXPECT_EQ(result.m_bScoreChanged, c.changed ? 1 : 0);
        Board after;
        ASSERT_TRUE(steam::testing::ReadBoard("B", &after));
        EXPECT_EQ(after.entries[0].score, c.stored);
        EXPECT_EQ(after.entries[0].details.size(), c.changed ? 2u : 0u);
    }
}

TEST_F(LocalLeaderboardsTest, DownloadsGiveARankRangeARangeAroundThePlayerOrFriends)
{
    Board board;  // descending: ranks 1..5 are 5, 4, player, friend, 1
    board.entries = {{1, 10, {}, "a"}, {kPlayer, 30, {}, "Me"}, {4, 40, {}, "d"}, {5, 50, {}, "e"},
                     {kFriend, 20, {}, "Pal"}};
    ASSERT_TRUE(steam::testing::WriteBoard("D", board));
    const steam::SteamLeaderboard_t handle = Find("D").m_hSteamLeaderboard;
    using V = std::vector<std::string>;
    EXPECT_EQ(Download(handle, steam::k_ELeaderboardDataRequestGlobal, 1, 2), (V{"5#1", "4#2"}));
    EXPECT_EQ(Download(handle, steam::k_ELeaderboardDataRequestGlobal, 4, 99), (V{"600#4", "1#5"}));
    EXPECT_EQ(Download(handle, steam::k_ELeaderboardDataRequestGlobal, 9, 12), V{});
    EXPECT_EQ(Download(handle, steam::k_ELeaderboardDataRequestGlobalAroundUser, -1, 1), (V{"4#2", "500#3", "600#4"}));
    EXPECT_EQ(Download(handle, steam::k_ELeaderboardDataRequestGlobalAroundUser, -5, 0), (V{"5#1", "4#2", "500#3"}));
    EXPECT_EQ(Download(handle, steam::k_ELeaderboardDataRequestFriends, 0, 0), (V{"500#3", "600#4"}));

    EXPECT_STREQ(friends->GetFriendPersonaName(kPlayer), "Me");
    EXPECT_STREQ(friends->GetFriendPersonaName(4), "d");
    EXPECT_STREQ(friends->GetFriendPersonaName(kFriend), "Pal");
    EXPECT_STREQ(friends->GetFriendPersonaName(999), "[unknown]");
}

TEST_F(LocalLeaderboardsTest, FileFaultsAndInjectedFailuresAnswerWithAnIoFailure)
{
    Board board;
    board.entries = {{kPlayer, 10, {}, "Me"}};
    ASSERT_TRUE(steam::testing::WriteBoard("F", board));
    const steam::SteamLeaderboard_t handle = Find("F").m_hSteamLeaderboard;
    bool io = false;
    steam::testing::FailIo(steam::testing::IoCall::Read, 1);
    EXPECT_EQ(Find("F", &io).m_bLeaderboardFound, 0);
    EXPECT_TRUE(io);
    steam::testing::FailIo(steam::testing::IoCall::Rename, 1);
    const auto upload = Await<steam::LeaderboardScoreUploaded_t>(
        stats->UploadLeaderboardScore(handle, steam::k_ELeaderboardUploadScoreMethodForceUpdate, 99, nullptr, 0), &io);
    EXPECT_TRUE(io);
    EXPECT_EQ(upload.m_bSuccess, 0);
    Board after;
    ASSERT_TRUE(steam::testing::ReadBoard("F", &after));
    EXPECT_EQ(after.entries[0].score, 10) << "the stored board is as it was";
    steam::testing::FailCalls("DownloadLeaderboardEntries", 1);
    Await<steam::LeaderboardScoresDownloaded_t>(
        stats->DownloadLeaderboardEntries(handle, steam::k_ELeaderboardDataRequestGlobal, 1, 1), &io);
    EXPECT_TRUE(io);
    EXPECT_EQ(Find("F", &io).m_bLeaderboardFound, 1);
    EXPECT_FALSE(io) << "a failure lasts only its count";
}

}  // namespace
