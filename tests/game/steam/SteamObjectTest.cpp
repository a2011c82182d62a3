// The Steam object: what its creation sets and registers, the re-send of pending scores, the
// reset in debug mode, and its answers to Steam results (upload outcomes, download rows).
#include <string>
#include <vector>

#include "runner/Networking/Async_Requests.h"
#include "tests/game/steam/SteamGame.h"

using ksl::Value;

// Drives a running game through a per-frame hook, because the game's scripts and data structures
// need a live frame. A test sets the account and places the objects first, then acts and asserts
// from inside the hook. Order across frames matters: a pending file is written in frame 1 so that
// the Steam object created in frame 2 finds it, and a posted result is checked one frame after the
// post. Uploads either go to the local service or are caught by a recorder that replaces the
// builtin.
KSL_VAR(notification_leaderboard_updated)
KSL_STRUCT(steamtest_texts, v::notification_leaderboard_updated)

namespace steamtest {
namespace {

constexpr int kSteamEvent = 69;
// The order carries meaning: lb_names is compared with it index by index, re-sends are expected in
// it, and a board's test value is its index plus one, so Rush at index 3 gets 4. AllBoardsDecoded
// spells the same numbers out and must change with it.
const char* const kBoards[] = {"Marathon",          "Endless",    "Intense", "Rush",
                               "Marathon Speedrun", "Impossible", "Impossible Speedrun"};

// A pending file holding all seven boards, values 1 to 7 in order, signed by the game.
void WriteAllBoards(gametest::GameHarness& h, ksl::Frame& c, const std::string& path, const std::string& id)
{
    std::string json = "{\"id\":\"" + id + "\"";
    for (int i = 0; i < 7; ++i) json += ",\"" + std::string(kBoards[i]) + "\":" + std::to_string(i + 1);
    json += "}";
    // The game's own script computes the signature, which is why a frame is needed here. It covers
    // the JSON alone, without the # marks around the digest.
    const std::string text = json + "#" + h.Call(c, "sha1_string_utf8_hmac", kTestKey, json).str() + "#";
    // DecodePending accepts exactly one closing zero byte. It is built as a counted string because
    // appending a literal that holds just a zero byte would add nothing.
    WriteFile(path, ksl::base64_encode(c, text).str() + std::string(1, '\0'));
}

// Keys stand in the order the decoder's sort gives, capitals before lower case, so id comes last
// and Impossible precedes Impossible Speedrun.
std::string AllBoardsDecoded(const std::string& id)
{
    return "{\"Endless\": 2, \"Impossible\": 6, \"Impossible Speedrun\": 7, \"Intense\": 3, \"Marathon\": 1, "
           "\"Marathon Speedrun\": 5, \"Rush\": 4, \"id\": \"" + id + "\"}";
}

using SteamObjectTest = SteamGame;

TEST_F(SteamObjectTest, CreationWithSteamReadyEnablesItAndRegistersTheTenListenersInOrder)
{
    PlaceGame(false);
    Value steamObject;
    Run(3, [&](ksl::Frame& c, int frame) {
        // Created once the statistics have arrived.
        if (frame == 2) steamObject = ksl::instance_create_layer(c, 0, 0, "Instances", obj::steam_obj);
        if (frame != 3) return;
        EXPECT_TRUE(bool(Get(steamObject, "steam_enabled")));
        EXPECT_TRUE(Get(steamObject, "score_get").isUndefined());
        const Value names = Get(steamObject, "lb_names");
        ASSERT_EQ(names.length(), 7);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(Value(names[i]).str(), kBoards[i]);

        // Two events have two listeners and six have one, ten in all. The order within an event is
        // checked too: the achievement script comes before the leaderboard script.
        const struct {
            const char* event;
            std::vector<const char*> scripts;
        } events[] = {
            {"finish_marathon", {"achievement_check_finish_marathon", "leaderboard_check_finish_marathon"}},
            {"game_end", {"achievement_check_time", "leaderboard_check_game_end"}},
            {"combo", {"achievement_check_combo"}},
            {"scored", {"achievement_check_scored"}},
            {"board_full", {"achievement_check_boardlock"}},
            {"perfect_clear", {"achievement_check_perfect_clear"}},
            {"endless_end", {"leaderboard_check_finish_endless"}},
            {"rush_end", {"leaderboard_check_finish_rush"}},
        };
        // The map leads from an event name to a list whose records hold the listening instance
        // first and its script second.
        const Value map = Get(Value(obj::event_manager_obj), "event_map");
        for (const auto& e : events) {
            const Value list = ksl::ds_map_find_value(c, map, e.event);
            // Comparing the exact size makes a listener registered twice fail as well as a missing
            // one.
            ASSERT_EQ(ksl::ds_list_size(c, list).i32(), int(e.scripts.size())) << e.event;
            for (size_t i = 0; i < e.scripts.size(); ++i) {
                const Value record = ksl::ds_list_find_value(c, list, int(i));
                EXPECT_EQ(Value(record[0]).real(), steamObject.real()) << e.event;
                EXPECT_EQ(Value(record[1]).real(), ksl::method_get_index(c, ksl::variable_global_get(c, e.scripts[i])).real()) << e.event << " " << i;
            }
        }
    });
}

// The overlay off: not enabled, yet the pending file is re-sent in lb_names order.
TEST_F(SteamObjectTest, PendingScoresAreReSentAtCreationWhateverTheOverlay)
{
    steam::testing::Account account;
    account.overlayEnabled = false;
    Account(account);
    PlaceGame(false);
    gametest::Recorder& upload = ReplaceBuiltin("steam_upload_score");
    // The recorder takes the uploads in place of the service. With this answer the test expects
    // the values to count as sent and the file to go.
    upload.answer = 7;
    // Starts as true so that the check after the run fails if frame 2 never sets it.
    bool enabled = true;
    Run(3, [&](ksl::Frame& c, int frame) {
        if (frame == 1) WriteAllBoards(*this, c, PendingPath(), Id());
        if (frame == 2) {
            const Value s = ksl::instance_create_layer(c, 0, 0, "Instances", obj::steam_obj);
            enabled = bool(Get(s, "steam_enabled"));
        }
    });
    EXPECT_FALSE(enabled);
    std::vector<std::string> sent;
    for (const auto& call : upload.calls) sent.push_back(call.args.at(0) + " " + call.args.at(1));
    EXPECT_EQ(sent, (std::vector<std::string>{"Marathon 1", "Endless 2", "Intense 3", "Rush 4", "Marathon Speedrun 5",
                                              "Impossible 6", "Impossible Speedrun 7"}));
    EXPECT_FALSE(Exists(PendingPath())) << "sent values leave no file";
}

TEST_F(SteamObjectTest, ReSendsThatFailAgainLeaveOneNewFileOfTheSameValues)
{
    steam::testing::Account account;
    account.loggedOn = false;
    Account(account);
    PlaceGame(false);
    Run(2, [&](ksl::Frame& c, int frame) {
        if (frame == 1) WriteAllBoards(*this, c, PendingPath(), Id());
        if (frame == 2) ksl::instance_create_layer(c, 0, 0, "Instances", obj::steam_obj);
    });
    // All seven values must be back in one file. If a failed re-send replaced the file instead of
    // adding to it, just Impossible Speedrun, the last one sent, would remain.
    EXPECT_EQ(DecodePending(PendingPath()), AllBoardsDecoded(Id()));
}

TEST_F(SteamObjectTest, NoReSendWithoutAFolderOrWithSteamOff)
{
    // Steam up, no pending folder: none is made.
    PlaceGame();
    Run(2);
    EXPECT_FALSE(Exists(saveDir + "profiles"));

    // Steam off: a file under the default user's name stays unsent.
    steamAppId = 0;
    // Replaced after the first run, so the recorded calls belong to the run with Steam off.
    gametest::Recorder& upload = ReplaceBuiltin("steam_upload_score");
    Run(2, [&](ksl::Frame& c, int frame) {
        if (frame == 1) WriteAllBoards(*this, c, PendingPath(), Id());
        // Created after the file was written, so the file stays because Steam is off and not
        // because it came too late to be found.
        if (frame == 2) ksl::instance_create_layer(c, 0, 0, "Instances", obj::steam_obj);
    });
    EXPECT_TRUE(upload.calls.empty());
    EXPECT_TRUE(Exists(PendingPath()));
}

// The harness's data file is built for debugging (its header's debug bit is clear).
TEST_F(SteamObjectTest, DebugModeResetsStatisticsAndAchievementsAtEveryCreation)
{
    PlaceGame();
    gametest::Recorder& reset = ReplaceBuiltin("steam_reset_all_stats_achievements");
    bool debug = false;
    Run(2, [&](ksl::Frame& c, int frame) {
        debug = bool(game::BuiltinVariable(c, "debug_mode"));
        if (frame == 2) ksl::instance_create_layer(c, 0, 0, "Instances", obj::steam_obj);
    });
    // The count of two below holds for a debug run, so that premise is asserted first.
    ASSERT_TRUE(debug);
    EXPECT_EQ(reset.calls.size(), 2u) << "the placed object and the one created later";
}

// Results posted as the Steam bridge posts them, one per frame pair.
TEST_F(SteamObjectTest, UploadOutcomesNotifyOrKeepTheValueAndDownloadsFillThePage)
{
    PlaceGame();
    const int32_t page = Place(obj::steam_leaderboards_obj);
    // Rebinding a script needs a frame, so the recorder is obtained in frame 1 and reached through
    // this pointer in the later ones.
    gametest::Recorder* notes = nullptr;
    using Pairs = std::vector<std::pair<const char*, Value>>;
    // The same raw scores serve both formats, and the board's name decides between them. On a
    // speedrun board they are milliseconds: 1234567 is 20 minutes (1200000) plus 34567, shown as
    // 20:34.567. On a score board they gain separators: 1,234,567.
    const std::string entries =
        R"({"entries":[{"rank":1,"name":"Ann","score":1234567},{"rank":2,"name":"Bo","score":83456}]})";
    const struct {
        const char* name;
        Pairs result;
        double status;    // the page's status afterwards (set to 0 before)
        std::string rows;  // leaderboard_list afterwards, as JSON
    } cases[] = {
        {"speedrun rows", {{"event_type", "leaderboard_download"}, {"id", 5}, {"lb_name", "Marathon Speedrun"}, {"entries", entries.c_str()}},
         1, R"([ [ 1,"Ann","20:34.567" ],[ 2,"Bo","1:23.456" ] ])"},
        {"score rows", {{"event_type", "leaderboard_download"}, {"id", 5}, {"lb_name", "Marathon"}, {"entries", entries.c_str()}},
         1, R"([ [ 1,"Ann","1,234,567" ],[ 2,"Bo","83,456" ] ])"},
        {"no entries", {{"event_type", "leaderboard_download"}, {"id", 5}, {"lb_name", "Marathon"}, {"entries", R"({"entries":[]})"}},
         1, "[  ]"},
        {"older request", {{"event_type", "leaderboard_download"}, {"id", 4}, {"lb_name", "Marathon"}, {"entries", entries.c_str()}},
         0, "kept"},
        {"failed download", {{"event_type", "leaderboard_download"}, {"id", 5}, {"lb_name", "Marathon"}, {"entries", 0}},
         0, "kept"},
    };
    const size_t kCases = std::size(cases);
    std::string pending;
    // Frames 1 to 3 cover the uploads. The five cases then take two frames each, from 4 and 5 up
    // to 12 and 13. Frame 14 posts with the page gone, and 15 and 16 leave time for that result to
    // be handled: 2 * 5 + 6 = 16.
    Run(int(2 * kCases) + 6, [&](ksl::Frame& c, int frame) {
        const Value steamObject = obj::steam_obj, pageId = page;
        const auto post = [&](const Pairs& pairs) {
            const Value map = ksl::ds_map_create(c);
            for (const auto& [key, value] : pairs) ksl::ds_map_set(c, map, key, value);
            Async_PostMapEvent(map.i32(), kSteamEvent);
        };
        if (frame == 1) {
            notes = &Rebind(c, "create_notification");
            Set(Value(obj::game_obj), "localized", steamtest_texts(c, "updated!"));
            // The request id the object is waiting for. It is set once for all the cases, so id 5
            // matches and id 4 counts as an older request.
            Set(steamObject, "score_get", 5);
            Set(pageId, "leaderboard_list", ksl::ds_list_create(c));
            post({{"event_type", "leaderboard_upload"}, {"post_id", 3}, {"lb_name", "Rush"}, {"score", 900}, {"success", 1}, {"updated", 1}});
            return;
        }
        if (frame == 2) {
            ASSERT_EQ(notes->calls.size(), 1u);
            EXPECT_EQ(notes->calls[0].args, std::vector<std::string>{"Rush updated!"});
            EXPECT_FALSE(Exists(saveDir + "profiles"));
            // The failed upload: its value must end up in the pending file, whose folder the check
            // above has just shown not to exist.
            post({{"event_type", "leaderboard_upload"}, {"post_id", 4}, {"lb_name", "Marathon"}, {"score", 777}, {"success", 0}, {"updated", 0}});
            return;
        }
        if (frame == 3) {
            EXPECT_EQ(notes->calls.size(), 1u) << "no notification for an entry not improved";
            pending = DecodePending(PendingPath());
            return;
        }
        // Frames 4 and 5 give case 0, frames 6 and 7 case 1. The even frame prepares the page and
        // posts, the odd one checks.
        const int k = (frame - 4) / 2;
        if (k >= int(kCases)) {
            // A matching download once the page is gone changes nothing and raises nothing.
            if (frame == 4 + 2 * int(kCases)) {
                ksl::instance_destroy(c, pageId);
                post(cases[0].result);
            }
            return;
        }
        if ((frame - 4) % 2 == 0) {
            Set(pageId, "status", 0);
            ksl::ds_list_clear(c, Get(pageId, "leaderboard_list"));
            // The marker tells a list left alone from one that was cleared and given no rows,
            // which starting from an empty list could not.
            ksl::ds_list_add(c, Get(pageId, "leaderboard_list"), "kept");
            post(cases[k].result);
            return;
        }
        EXPECT_EQ(Get(pageId, "status").real(), cases[k].status) << cases[k].name;
        const Value list = Get(pageId, "leaderboard_list");
        std::string rows = "kept";
        // A first element other than the marker means the page was refilled. The rows are then
        // copied into an array to get their JSON text, and an empty list gets the literal text
        // that the case without entries expects.
        if (!(ksl::ds_list_find_value(c, list, 0) == Value("kept"))) {
            Value all = ksl::CallNamed<"@@NewKSLArray@@">(c);
            for (int i = 0; i < ksl::ds_list_size(c, list).i32(); ++i) all[i] = ksl::ds_list_find_value(c, list, i);
            rows = ksl::ds_list_size(c, list).i32() ? all.str() : "[  ]";
        }
        EXPECT_EQ(rows, cases[k].rows) << cases[k].name;
    });
    EXPECT_EQ(pending, "{\"Marathon\": 777, \"id\": \"" + Id() + "\"}");
}

}  // namespace
}  // namespace steamtest
