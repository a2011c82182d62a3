// Leaderboards over the local service: one find per new board with the requests asked for
// meanwhile queued and sent newest first, post ids, forced uploads, boards the service does not
// know, details from buffers, the "entries" text, failures and the bounded find retries.
#include <json-c/json.h>

#include <map>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Steam/Steam_Leaderboards.h"
#include "runner/Support/DS_List.h"
#include "tests/Steam/SteamRunningFixture.h"

namespace {
using steam::testing::Board;
using steam::testing::BoardEntry;
using Event = SteamEvent;

// Calls the leaderboard built-ins by name and compares their return values with the requests the
// local service logged, the debug text and the events the game would receive. A request on a new
// board waits for a find, so tests read Calls and Args straight after a call to see what was sent
// at once, then run Frames to let answers arrive and queued requests go out. Events pile up in one
// shared list until a test clears it.
constexpr uint64_t kPlayer = 76561197960287930ull;

std::vector<Event>& s_events = SteamEvents();

std::string TextOfValue(const RValue& v) { return SteamValueText(v); }

class SteamLeaderboardsTest : public SteamRunningFixture {
protected:
    // Sort 2 ranks high scores first. Entries need not be given in rank order: the Gold board
    // lists 300 before 700, and 700 still gets rank 1.
    static Board Seeded(std::vector<BoardEntry> entries, int32_t sort = 2)
    {
        Board board;
        board.sort = sort;
        board.entries = std::move(entries);
        return board;
    }
};

TEST_F(SteamLeaderboardsTest, TwoDownloadsForANewBoardShareOneFindAndTheLaterIsSentFirst)
{
    ASSERT_TRUE(steam::testing::WriteBoard("Marathon", Seeded({{kPlayer, 500, {}, "Player"}, {2, 900, {}, "Bo"}})));
    const double first = Call("steam_download_scores", {S("Marathon"), N(1), N(10)});
    const double second = Call("steam_download_scores_around_user", {S("Marathon"), N(-1), N(1)});
    EXPECT_EQ(Calls("FindLeaderboard"), 1);
    EXPECT_EQ(Leaderboard_PendingCount(), 2);
    Frames();
    EXPECT_TRUE(InOrder(debug.text, {"found leaderboard: Marathon\n",
                                     "Sending queued LB get: Marathon, " + std::to_string(int(second)) + ", 1, -1, 1 \n",
                                     "Sending queued LB get: Marathon, " + std::to_string(int(first)) + ", 0, 1, 10 \n"}));
    ASSERT_EQ(s_events.size(), 2u);
    std::map<std::string, Event> byId;
    for (const Event& e : s_events) byId[e.at("id")] = e;
    for (double id : {first, second}) {
        // Looking events up by id keeps the check independent of the order of the answers. An id
        // without an event yields an empty map here, and at() then throws, which fails the test.
        const Event& e = byId[TextOfValue(RValue_Real(id))];
        EXPECT_EQ(e.at("#"), "69");
        EXPECT_EQ(e.at("event_type"), "leaderboard_download");
        EXPECT_EQ(e.at("status"), "0");
        EXPECT_EQ(e.at("lb_name"), "Marathon");
        // Two for both requests: ranks 1 to 10 cover the whole board, and the player at rank 2
        // asks for ranks 1 to 3, of which two exist.
        EXPECT_EQ(e.at("num_entries"), "2");
    }
    // Found boards are used at once from then on.
    Call("steam_download_friends_scores", {S("Marathon")});
    EXPECT_EQ(Calls("FindLeaderboard"), 1);
    EXPECT_EQ(Leaderboard_PendingCount(), 0);
}

TEST_F(SteamLeaderboardsTest, PostIdsCountAcrossUploadsAndOnlyAnUploadSentAtOnceIsForced)
{
    ASSERT_TRUE(steam::testing::WriteBoard("Rush", Seeded({})));
    EXPECT_EQ(Call("steam_upload_score_ext", {S("Rush"), N(10), B(true)}), 1) << "queued behind the find";
    // Logging off before Frames leaves the find unanswered and the score 10 still queued. The
    // refused upload returns -1 and uses up no post id, so the next accepted one gets 2.
    steam::testing::SetLoggedOn(false);
    EXPECT_EQ(Call("steam_upload_score", {S("Rush"), N(11)}), -1);
    EXPECT_EQ(Call("steam_download_scores", {S("Rush"), N(1), N(2)}), -1);
    EXPECT_EQ(Call("steam_create_leaderboard", {S("Rush"), N(2), N(1)}), 0);
    EXPECT_TRUE(InOrder(debug.text, {"Upload score failed: must be logged on\n",
                                     "Download scores failed: must be logged on\n",
                                     "Create leaderboard failed: must be logged on\n"}));
    steam::testing::SetLoggedOn(true);
    Frames();
    EXPECT_EQ(Call("steam_upload_score_ext", {S("Rush"), N(5), B(true)}), 2) << "sent at once";
    EXPECT_EQ(Call("steam_upload_score", {S("Rush"), N(3)}), 3);
    // The fields are board, method, score and number of details. Method 2 overwrites and method 1
    // keeps the better score: the queued 10 went out as 1 despite its force flag, the 5 sent
    // directly as 2.
    EXPECT_EQ(Args("UploadLeaderboardScore"),
              (std::vector<std::string>{"Rush 1 10 0", "Rush 2 5 0", "Rush 1 3 0"}));
    Frames();
    std::vector<std::string> posts;
    for (const Event& e : s_events) posts.push_back(e.at("post_id") + ":" + e.at("score") + ":" + e.at("updated"));
    // On this high-first board 10 is the first score, the forced 5 replaces it although it is
    // worse, and 3 loses to 5, so its updated flag is 0.
    EXPECT_EQ(posts, (std::vector<std::string>{"1:10:1", "2:5:1", "3:3:0"}));
}

TEST_F(SteamLeaderboardsTest, ACreateIsSentOnceEvenAfterAPlainFindHasStarted)
{
    EXPECT_EQ(Call("steam_create_leaderboard", {S("New"), N(1), N(3)}), 1);
    EXPECT_EQ(Call("steam_create_leaderboard", {S("New"), N(1), N(3)}), 1);
    Call("steam_upload_score", {S("Other"), N(1)});
    // The upload has already begun a plain find for Other, which cannot create a board, so the
    // create must still send its own request. The repeat after it adds none.
    EXPECT_EQ(Call("steam_create_leaderboard", {S("Other"), N(2), N(1)}), 1);
    EXPECT_EQ(Call("steam_create_leaderboard", {S("Other"), N(2), N(1)}), 1);
    EXPECT_EQ(Args("FindOrCreateLeaderboard"), (std::vector<std::string>{"New", "Other"}));
    EXPECT_EQ(Args("FindLeaderboard"), (std::vector<std::string>{"Other"}));
    Frames();
    Board created;
    ASSERT_TRUE(steam::testing::ReadBoard("New", &created));
    EXPECT_EQ(created.sort, 1);
    EXPECT_EQ(created.display, 3);
    EXPECT_EQ(Call("steam_create_leaderboard", {S("New"), N(1), N(3)}), 1);
    EXPECT_EQ(Calls("FindOrCreateLeaderboard"), 2) << "a found board is not created again";
}

TEST_F(SteamLeaderboardsTest, ABoardTheServiceDoesNotKnowFailsItsDownloadsAndDropsItsUploads)
{
    // Three requests wait on one find. When the board turns out to be unknown, each download gets
    // a failure event, so the game is not left waiting for those ids.
    const double a = Call("steam_download_scores", {S("Nope"), N(1), N(5)});
    const double b = Call("steam_download_friends_scores", {S("Nope")});
    Call("steam_upload_score", {S("Nope"), N(7)});
    Frames();
    EXPECT_TRUE(InOrder(debug.text, {"Failed to find leaderboard \"Nope\"\n"}));
    ASSERT_EQ(s_events.size(), 2u) << "the upload vanishes without an event";
    for (const Event& e : s_events) {
        EXPECT_TRUE(e.at("id") == TextOfValue(RValue_Real(a)) || e.at("id") == TextOfValue(RValue_Real(b)));
        EXPECT_EQ(e.at("status"), "-1");
        EXPECT_EQ(e.at("lb_name"), "0");
        EXPECT_EQ(e.at("num_entries"), "0");
        EXPECT_EQ(e.at("entries"), "0");
    }
    EXPECT_EQ(Leaderboard_SlotCount(), 0);
    EXPECT_EQ(Leaderboard_PendingCount(), 0);
    Call("steam_download_scores", {S("Nope"), N(1), N(5)});
    EXPECT_EQ(Calls("FindLeaderboard"), 2) << "the next use starts afresh";
}

TEST_F(SteamLeaderboardsTest, DetailsComeFromTheBufferUpToItsPosition)
{
    std::vector<BoardEntry> many;
    for (int i = 0; i < 150; ++i) many.push_back({uint64_t(1000 + i), i, {}, "P" + std::to_string(i)});
    many[0].details.assign(80, 0x01010101);
    ASSERT_TRUE(steam::testing::WriteBoard("Many", Seeded(many)));
    ASSERT_TRUE(steam::testing::WriteBoard("Tiny", Seeded({})));
    // These downloads serve to get both boards found, so that the uploads below are sent at once
    // and show up in Args before the next Frames.
    Call("steam_download_scores", {S("Many"), N(1), N(200)});
    Call("steam_download_scores", {S("Tiny"), N(1), N(1)});
    Frames();

    const int32_t five = Buffer_Create(16, 1, 1);
    // Leaves the position at 5 in a 16-byte buffer. The position sets the upload size, not the
    // capacity, and details are 32 bits wide, so 5 bytes round up to 2 details.
    for (uint8_t byte : {1, 2, 3, 4, 5}) Buffer_WriteBytesByIndex(five, &byte, 1);
    const int32_t big = Buffer_Create(400, 1, 1);
    // Moves the position without writing. The limit of 64 details is 256 bytes, so the last 44 of
    // these 300 are not sent.
    Buffer_Get(big)->Seek(0, 300);
    Call("steam_upload_score_buffer", {S("Tiny"), N(10), N(five)});
    Call("steam_upload_score_buffer_ext", {S("Tiny"), N(2), N(big), B(false)});
    // A missing buffer costs only the details: the score is still uploaded, with a detail count of
    // 0.
    Call("steam_upload_score_buffer", {S("Tiny"), N(0), N(99)});
    EXPECT_EQ(Args("UploadLeaderboardScore"), (std::vector<std::string>{"Tiny 1 10 2", "Tiny 1 2 64", "Tiny 1 0 0"}));
    EXPECT_TRUE(InOrder(debug.text, {"steam_upload_score_buffer: requested upload of 300 bytes was truncated to max "
                                     "of 256 bytes\n",
                                     "buffer index 99 does not exist - no data will be uploaded\n"}));
    // The first upload is the one kept (descending board, later scores are lower).
    s_events.clear();
    Frames();
    Call("steam_download_scores", {S("Tiny"), N(1), N(1)});
    Frames();
    ASSERT_FALSE(s_events.empty());
    EXPECT_NE(s_events.back().at("entries").find("\"data\":\"AQIDBAUAAAA=\""), std::string::npos)
        << s_events.back().at("entries");
    Buffer_Free(five);
    Buffer_Free(big);

    s_events.clear();
    Call("steam_download_scores", {S("Many"), N(1), N(200)});
    Frames();
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].at("num_entries"), "100");
    json_object* root = json_tokener_parse(s_events[0].at("entries").c_str());
    ASSERT_NE(root, nullptr);
    json_object* entries = json_object_object_get(root, "entries");
    ASSERT_EQ(json_object_array_length(entries), 100u);
    // Rank 150 is the 80-detail entry (score 0): it is not among the top 100; rank 1 is P149.
    EXPECT_STREQ(json_object_get_string(json_object_object_get(json_object_array_get_idx(entries, 0), "name")),
                 "P149");
    json_object_put(root);
}

TEST_F(SteamLeaderboardsTest, EightyStoredDetailsComeBackAsSixtyFour)
{
    BoardEntry entry{kPlayer, 1, {}, "Player"};
    for (int i = 0; i < 80; ++i) entry.details.push_back(i);
    ASSERT_TRUE(steam::testing::WriteBoard("Long", Seeded({entry})));
    Call("steam_download_scores", {S("Long"), N(1), N(1)});
    Frames();
    ASSERT_EQ(s_events.size(), 1u);
    const std::string& text = s_events[0].at("entries");
    const size_t at = text.find("\"data\":\"");
    ASSERT_NE(at, std::string::npos);
    const std::string data = text.substr(at + 8, text.find('"', at + 8) - at - 8);
    // Base64 turns each 3 bytes, or a shorter rest, into 4 characters. 64 details are 256 bytes
    // and give 4 * 86 = 344 characters; 80 details would give 428.
    EXPECT_EQ(data.size(), size_t(4 * ((64 * 4 + 2) / 3)));
}

TEST_F(SteamLeaderboardsTest, TheEntriesTextKeepsItsLayoutAndEscapesEveryName)
{
    ASSERT_TRUE(steam::testing::WriteBoard(
        "Gold", Seeded({{kPlayer, 300, {}, "Player"}, {77, 700, {1, 2}, "A\"B\\C\tD\x01"}})));
    Call("steam_download_scores", {S("Gold"), N(1), N(2)});
    Frames();
    ASSERT_EQ(s_events.size(), 1u);
    const std::string text = s_events[0].at("entries");
    // Compares the whole text, so spacing and line breaks count too. Player has no details and
    // therefore no data field at all, rather than an empty one.
    EXPECT_EQ(text,
              "{\n\"entries\": [\n"
              "{ \"name\":\"A\\\"B\\\\C\\u0009D\\u0001\" , \"score\":700 , \"rank\":1, \"data\":\"AQAAAAIAAAA=\" },\n"
              "{ \"name\":\"Player\" , \"score\":300 , \"rank\":2 }\n"
              "]}");

    json_tokener* strict = json_tokener_new();
    json_tokener_set_flags(strict, JSON_TOKENER_STRICT);
    json_object* parsed = json_tokener_parse_ex(strict, text.c_str(), int(text.size()));
    EXPECT_EQ(json_tokener_get_error(strict), json_tokener_success);
    json_tokener_free(strict);
    json_object_put(parsed);

    Value decoded(RValue_Undefined());
    Value arg(text.c_str());
    // Runs the text through the game's own json_decode as well, where the name must return to its
    // unescaped form.
    CallBuiltinByName("json_decode", &decoded.v, nullptr, nullptr, 1, &arg.v);
    CDS_Map* root = DsMap_Get(int32_t(decoded.v.val));
    ASSERT_NE(root, nullptr);
    Value key("entries");
    CDS_List* list = DsList_Get(int32_t(root->Find(&key.v)->value.val));
    ASSERT_NE(list, nullptr);
    Value nameKey("name");
    EXPECT_EQ(TextOfValue(DsMap_Get(int32_t(list->GetAt(0)->val))->Find(&nameKey.v)->value), "A\"B\\C\tD\x01");
    DsMap_DestroyIndex(int32_t(decoded.v.val));
}

TEST_F(SteamLeaderboardsTest, UploadResultsAndFailuresReachTheGameAndTheLog)
{
    ASSERT_TRUE(steam::testing::WriteBoard("Ok", Seeded({{kPlayer, 50, {}, "Player"}})));
    // Gets the board found first, so that the uploads below go out directly. The clear then keeps
    // this download's event out of the count of 4.
    Call("steam_download_scores", {S("Ok"), N(1), N(1)});
    Frames();
    s_events.clear();
    Call("steam_upload_score", {S("Ok"), N(60)});
    Call("steam_upload_score", {S("Ok"), N(40)});
    // Armed after two uploads have gone out, so 60 and 40 succeed and 99 fails. The failed upload
    // still takes post id 3, and its event repeats the attempted score.
    steam::testing::FailCalls("UploadLeaderboardScore", 1);
    Call("steam_upload_score", {S("Ok"), N(99)});
    steam::testing::FailCalls("DownloadLeaderboardEntries", 1);
    const double failed = Call("steam_download_scores", {S("Ok"), N(1), N(1)});
    Frames();
    EXPECT_TRUE(InOrder(debug.text, {"uploaded score 60 to lb Ok - score was updated\n",
                                     "uploaded score 40 to lb Ok - score was not updated\n",
                                     "IO Error uploading score 99 to \"Ok\"\n",
                                     "Download leaderboard scores: IO Failure\n"}));
    ASSERT_EQ(s_events.size(), 4u);
    const Event expected[] = {
        {{"#", "69"}, {"event_type", "leaderboard_upload"}, {"lb_name", "Ok"}, {"success", "1"}, {"updated", "1"},
         {"post_id", "1"}, {"score", "60"}},
        {{"#", "69"}, {"event_type", "leaderboard_upload"}, {"lb_name", "Ok"}, {"success", "1"}, {"updated", "0"},
         {"post_id", "2"}, {"score", "40"}},
        {{"#", "69"}, {"event_type", "leaderboard_upload"}, {"lb_name", "Ok"}, {"success", "0"}, {"updated", "0"},
         {"post_id", "3"}, {"score", "99"}},
        {{"#", "69"}, {"event_type", "leaderboard_download"}, {"id", TextOfValue(RValue_Real(failed))},
         {"status", "-1"}, {"lb_name", "0"}, {"num_entries", "0"}, {"entries", "0"}},
    };
    // The order of arrival is not checked, but each map must match in full. With exactly 4 events
    // and 4 different expectations, an extra key or a repeated event fails the test.
    for (const Event& e : expected)
        EXPECT_NE(std::find(s_events.begin(), s_events.end(), e), s_events.end()) << e.at("event_type");
    Board stored;
    ASSERT_TRUE(steam::testing::ReadBoard("Ok", &stored));
    EXPECT_EQ(stored.entries.at(0).score, 60);
}

TEST_F(SteamLeaderboardsTest, AFindThatKeepsFailingIsRetriedSevenTimesWithGrowingWaitsThenGivenUp)
{
    ASSERT_TRUE(steam::testing::WriteBoard("Flaky", Seeded({})));
    // Eight failures cover the first find and its seven retries, so the call made after giving up
    // is not affected.
    steam::testing::FailCalls("FindLeaderboard", 8);
    const double id = Call("steam_download_scores", {S("Flaky"), N(1), N(1)});
    Call("steam_upload_score", {S("Flaky"), N(1)});
    Frames(1);
    // The wait doubles after each failure: 500000, 1000000, 2000000 and so on, up to 32000000
    // before the seventh retry.
    int64_t wait = 500000;
    for (int failure = 1; failure <= 7; ++failure) {
        SCOPED_TRACE(failure);
        EXPECT_EQ(Calls("FindLeaderboard"), failure);
        // Checks both sides of the deadline. Frames does not advance the clock, so the wait counts
        // from the frame in which the failure arrived.
        clock.Advance(wait - 1);
        Frames(1);
        EXPECT_EQ(Calls("FindLeaderboard"), failure) << "not resent before its time";
        clock.Advance(1);
        Frames(1);
        EXPECT_EQ(Calls("FindLeaderboard"), failure + 1);
        Frames(1);  // its failure arrives
        wait *= 2;
    }
    Frames(2);
    size_t retries = 0;
    // The step past each match is needed, because searching again from the same place would find
    // the same text for ever.
    for (size_t at = 0; (at = debug.text.find("IO Error finding leaderboard \"Flaky\" - retrying\n", at)) !=
                        std::string::npos;
         ++at)
        ++retries;
    EXPECT_EQ(retries, 7u);
    EXPECT_TRUE(InOrder(debug.text, {"Failed to find leaderboard \"Flaky\"\n"}));
    // Two requests were waiting, but only the download reports the failure; the upload is dropped
    // silently.
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].at("id"), TextOfValue(RValue_Real(id)));
    EXPECT_EQ(s_events[0].at("status"), "-1");
    EXPECT_EQ(Leaderboard_SlotCount(), 0);
    Call("steam_upload_score", {S("Flaky"), N(1)});
    EXPECT_EQ(Calls("FindLeaderboard"), 9) << "the next use starts afresh";
}

TEST_F(SteamLeaderboardsTest, LongNamesAreCutAtACharacterBoundary)
{
    std::string name(126, 'a');
    name += "\xC3\xA9\xC3\xA9";  // a two-byte character across byte 127
    char field[kLeaderboardNameBytes];
    // The cut falls inside the first two-byte character, at indexes 126 and 127. Keeping half of
    // it would leave invalid UTF-8, so the copy ends after the 126 letters.
    Leaderboard_CopyName(field, name.c_str());
    EXPECT_EQ(std::string(field), std::string(126, 'a'));
    Call("steam_upload_score", {S(name.c_str()), N(1)});
    // This name differs from the first only from index 128 on, beyond the cut, so its upload joins
    // the find already in flight.
    Call("steam_upload_score", {S((std::string(126, 'a') + "\xC3\xA9zz").c_str()), N(1)});
    EXPECT_EQ(Calls("FindLeaderboard"), 1) << "both names cut to the same field";
}

}  // namespace
