// The Steam bridge inside a whole game run: start-up during registration, failures that leave
// the game running without Steam, results reaching the game as Other event 69, and shutdown.
// The release log and the debug log both reach the "-debugoutput" file, which the checks read.
#include "runner/Networking/Async_Requests.h"
#include "runner/Steam/Steam_Callbacks.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Function/BuiltinTestUtil.h"
#include "tests/Run/MainTestGame.h"
#include "tests/Steam/SteamTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"

namespace maingame {
namespace {

// The payload of the made-up score call. k_iCallback is the number the service and the owner match
// it by.
struct ScoreResult {
    enum { k_iCallback = 1106 };
    int32_t score;
};

// Stands in for a Steam module: it receives one result and turns it into a game event. The id is
// kept from the start of the call, so the event can be traced back to its request.
class ScoreOwner final : public SteamCallOwner<ScoreOwner, ScoreResult> {
public:
    explicit ScoreOwner(int32_t id) : m_id(id) {}

protected:
    void OnResult(ScoreResult* result, bool) override
    {
        Async_PostMapEvent(DsMap_CreateWithPairs({{"event_type", 0, "test_score"},
                                                  {"id", double(m_id), nullptr},
                                                  {"score", double(result->score), nullptr}}),
                           ASYNC_EVENT_STEAM);
    }

private:
    int32_t m_id;
};

// Works on async_load inside an event. A map or key that is not there gives -999, which no
// expected line contains.
double MapNumber(int32_t map, const char* key)
{
    Value k(key);
    CDS_Map* m = DsMap_Get(map);
    CDS_MapEntry* e = m ? m->Find(&k.v) : nullptr;
    return e ? e->value.val : -999;
}

// The kind is checked before the text is read, so a number stored under the key gives empty text,
// the same as a missing map or key.
std::string MapText(int32_t map, const char* key)
{
    Value k(key);
    CDS_Map* m = DsMap_Get(map);
    CDS_MapEntry* e = m ? m->Find(&k.v) : nullptr;
    return e && RValue_GetKind(&e->value) == KIND_STRING ? RValue_GetStringOrEmpty(&e->value) : "";
}

// The arguments are copied as raw values for the call, while the Values in args stay alive until
// it returns. The answer is read as a number without checking its kind, so a built-in that answers
// an int64 has to be called directly, as the workshop test does for its update handle.
double CallWith(const char* name, std::initializer_list<Value> args)
{
    std::vector<RValue> raw;
    for (const Value& a : args) raw.push_back(a.v);
    Value result(RValue_Undefined());
    CallBuiltinByName(name, &result.v, nullptr, nullptr, int(raw.size()), raw.data());
    return result.v.val;
}

// The owner is moved into Start together with the call's handle, so nothing has to be kept or
// freed by the game hook that calls this.
void StartScoreCall(int32_t id, int32_t score)
{
    const ScoreResult result{score};
    SteamCallOwner<ScoreOwner, ScoreResult>::Start(
        std::make_unique<ScoreOwner>(id), steam::testing::StartCall(ScoreResult::k_iCallback, &result, sizeof result));
}

// An answer that is not a number becomes -999, so text or undefined cannot be mistaken for an off
// answer of 0 or -1.
double BuiltinNumber(const char* name)
{
    Value result(RValue_Undefined());
    CallBuiltinByName(name, &result.v, nullptr, nullptr, 0, nullptr);
    return KindOf(result) == KIND_NUMBER ? result.v.val : -999;
}

class SteamGameTest : public MainGameTest {
protected:
    // ReadFile takes a full path, so the same helper reads logs from the game's folder, although
    // the Steam world has a folder of its own.
    std::string ReadLog(const std::string& path) const { return steam.ReadFile(path); }

    SteamWorld steam;
};

TEST_F(SteamGameTest, AFailedStartUpLeavesTheGameRunningWithEveryBuiltinOff)
{
    struct Case {
        const char* name;
        // A plain function pointer, so a case changes the environment or the service's test state
        // and cannot capture the fixture.
        void (*arrange)();
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no library", [] { setenv("PRISMVALE_STEAM_BACKEND", "none", 1); },
         {"ERROR: Failed to load steam_api.dll error 126\n", "Failed LoadSteamLib() call: Error loading steam_api.dll\n",
          "SteamInit failed: Error loading steam_api.dll\n"}},
        {"two entry points missing",
         [] {
             steam::testing::HideEntryPoint("SteamAPI_RunCallbacks");
             steam::testing::HideEntryPoint("SteamAPI_GetHSteamPipe");
         },
         {"ERROR: Failed to find function SteamAPI_RunCallbacks error 127\n",
          "ERROR: Failed to find function SteamAPI_GetHSteamPipe error 127\n",
          "SteamInit failed: Failed to find steam api functions\n"}},
        {"client not running",
         [] {
             steam::testing::Account account;
             account.running = false;
             ASSERT_TRUE(steam::testing::WriteAccount(account));
         },
         {"SteamAPI_InitSafe() failed\n",
          "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)\n"}},
    };
    // The id is set before WriteGame because it has to end up in the game file. All three cases
    // run that one file and differ only in what arrange does.
    steamAppId = 12345;
    const std::string path = WriteGame("game.win");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start-up is attempted once per bridge state, and a failure sticks. Without these resets
        // the second and third cases would not try to start at all. They come before arrange, so
        // that they cannot undo what it sets up.
        Steam_ResetForTests();
        steam::testing::Reset();
        // Undoes the first case's setting; with the backend still "none" the later cases would
        // fail for the wrong reason.
        unsetenv("PRISMVALE_STEAM_BACKEND");
        // Removes the files the service keeps on disk, which resetting the process state does not
        // promise to do.
        std::system(("rm -rf '" + steam.dir + "/service'").c_str());
        c.arrange();
        game->log.clear();
        // The hook goes by frame number, so the count has to start again for each run.
        game->frame = 0;
        std::vector<double> answers;
        // In the hook, c is the running game's frame and hides the loop's case of the same name.
        // The answers are captured by reference because they are checked after Run has returned.
        game->hook = [&answers](ksl::Frame& c, const std::string& object, const std::string& event) {
            if (object != "ctrl" || event != "Step") return;
            if (g_game->frame == 1) {
                answers = {BuiltinNumber("steam_initialised"), BuiltinNumber("steam_get_quota_free"),
                           BuiltinNumber("steam_activate_overlay_store")};
            }
            // Without this the run would not end by itself. Waiting until frame 3 shows that the
            // game goes on for some frames after the failed start.
            if (g_game->frame == 3) GameEnd(c);
        };
        // A log file per case, so a line written by an earlier run cannot satisfy a later check.
        const std::string debugLog = dir + "/debug" + std::to_string(n) + ".txt";
        ++n;
        EXPECT_EQ(Run({"-game", path, "-debugoutput", debugLog}), 0);
        EXPECT_TRUE(InOrder(ReadLog(debugLog), c.lines));
        // Three built-ins stand for the group: two whose off answer is 0 and one whose off answer
        // is -1. The middle value also shows that the answers are not simply all zero.
        EXPECT_EQ(answers, (std::vector<double>{0, -1, 0}));
        EXPECT_FALSE(Frame(3).empty()) << "the game ran its frames";
        EXPECT_TRUE(InOrder(ReadLog(debugLog), {"Not shutting down steam as it is not initialised\n"}));
    }
}

TEST_F(SteamGameTest, AResultArrivesAsOtherEventSixtyNineOneFrameLaterAndShutdownLeavesNothing)
{
    steamAppId = 12345;
    const std::string path = WriteGame("game.win");
    std::vector<std::string> seen;
    game->hook = [&seen](ksl::Frame& c, const std::string& object, const std::string& event) {
        // The call starts in frame 1. The pump of the next frame runs the owner, which posts the
        // event, so the handler sees it in frame 2.
        if (object == "ctrl" && event == "Step" && g_game->frame == 1) {
            StartScoreCall(7, 1500);
            // Steam answered without a call: nothing follows and nothing is kept.
            SteamCallOwner<ScoreOwner, ScoreResult>::Start(std::make_unique<ScoreOwner>(8),
                                                           steam::k_uAPICallInvalid);
        }
        // Each entry reads frame:id:score, so "2:7:1500" holds the delay, the owner and the
        // payload in one comparison. The casts to int keep to_string from printing decimals.
        if (object == "ctrl" && event == "Steam")
            seen.push_back(std::to_string(g_game->frame) + ":" + std::to_string(int(MapNumber(async_load, "id"))) +
                           ":" + std::to_string(int(MapNumber(async_load, "score"))));
        // Frame 3 leaves one more frame after the expected event, in which a second event, or one
        // for owner 8, would show up.
        if (object == "ctrl" && event == "Step" && g_game->frame == 3) GameEnd(c);
    };
    const std::string debugLog = dir + "/debug.txt";
    EXPECT_EQ(Run({"-game", path, "-debugoutput", debugLog}), 0);

    // The id file is written beside the game file, not in the Steam world's own folder.
    EXPECT_EQ(steam.ReadFile(dir + "/steam_appid.txt"), "12345");
    EXPECT_EQ(seen, std::vector<std::string>{"2:7:1500"});
    EXPECT_TRUE(InOrder(ReadLog(debugLog), {"LoadSteamLib and _steamInit both ok\n", "Steam_Shutdown1\n", "Steam_Shutdown2\n", "Steam_Shutdown3\n",
                                           "Steam_Shutdown4\n", "Steam_Shutdown5\n", "Steam_Shutdown6\n",
                                           "Steam_Shutdown7\n", "Steam_Shutdown8\n", "Steam_Shutdown9\n"}));
    EXPECT_FALSE(Steam_IsInitialised());
    // Run has returned, so shutdown is over. The count covers the modules' registrations as well
    // as the two owners.
    EXPECT_EQ(steam::testing::RegistrationCount(), 0);
}

TEST_F(SteamGameTest, AGameUploadsToAndDownloadsFromASeededBoardThatKeepsItsEntryAcrossARestart)
{
    // The board is stored before the run, so the upload has a rival to be ranked against and the
    // service finds the board by name.
    steam::testing::Board board;
    board.entries = {{42, 900, {}, "Rival"}};
    ASSERT_TRUE(steam::testing::WriteBoard("Marathon", board));
    steamAppId = 12345;
    const std::string path = WriteGame("game.win");
    std::vector<std::string> seen;
    // Sums up either event as one line of text. It reads async_load, so it may be called only from
    // inside the Steam event.
    auto record = [&seen](ksl::Frame&) {
        const std::string type = MapText(async_load, "event_type");
        if (type == "leaderboard_upload")
            seen.push_back(type + " " + MapText(async_load, "lb_name") + " " +
                           std::to_string(int(MapNumber(async_load, "post_id"))) + " " +
                           std::to_string(int(MapNumber(async_load, "score"))));
        else
            seen.push_back(type + " " + std::to_string(int(MapNumber(async_load, "num_entries"))) + " " +
                           MapText(async_load, "entries"));
    };
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "Steam") record(c);
        if (event != "Step") return;
        // The upload and the download are three frames apart so that the upload is finished before
        // the board is read. Ending at frame 7 leaves the download the same time.
        if (g_game->frame == 1) CallWith("steam_upload_score", {S("Marathon"), N(1234)});
        if (g_game->frame == 4) CallWith("steam_download_scores", {S("Marathon"), N(1), N(10)});
        if (g_game->frame == 7) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    // 1234 is higher than the seeded 900, so the player gets rank 1 and Rival moves to 2. The
    // asked range of 1 to 10 is wider than the board and returns the two entries there are.
    const std::string entries = "{\n\"entries\": [\n{ \"name\":\"Player\" , \"score\":1234 , \"rank\":1 },\n"
                                "{ \"name\":\"Rival\" , \"score\":900 , \"rank\":2 }\n]}";
    EXPECT_EQ(seen, (std::vector<std::string>{"leaderboard_upload Marathon 1 1234", "leaderboard_download 2 " + entries}));

    // A second run of the runner finds the stored entry.
    Steam_ResetForTests();
    // Just the bridge is reset here. The service's folder is left alone, since the score stored by
    // the first run is what the second run has to find.
    seen.clear();
    game->log.clear();
    game->frame = 0;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "Steam") record(c);
        // The range 1 to 1 asks for the top entry alone, and nothing is uploaded in this run, so a
        // score of 1234 must come from storage.
        if (event == "Step" && g_game->frame == 1) CallWith("steam_download_scores", {S("Marathon"), N(1), N(1)});
        if (event == "Step" && g_game->frame == 5) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("\"score\":1234"), std::string::npos) << seen[0];
    EXPECT_EQ(steam::testing::RegistrationCount(), 0);
}

TEST_F(SteamGameTest, AGameCreatesAWorkshopItemAndSubmitsItsFirstUpdate)
{
    steamAppId = 12345;
    const std::string path = WriteGame("game.win");
    std::vector<std::string> seen;
    // The steps are chained through events: frame 1 asks for the item, its result event starts and
    // submits the update, and the second event reports that update. The hook must not submit
    // before the first event, because the item has no id until then.
    game->hook = [&seen](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "Step" && g_game->frame == 1) CallWith("steam_ugc_create_item", {N(12345), N(0)});
        if (event == "Step" && g_game->frame == 8) GameEnd(c);
        if (event != "Steam") return;
        const std::string type = MapText(async_load, "event_type");
        seen.push_back(type + " " + std::to_string(int(MapNumber(async_load, "result"))));
        // The update's own result also arrives here. Returning for any other type keeps it from
        // starting a further update.
        if (type != "ugc_create_item") return;
        Value key("published_file_id");
        const RValue& item = DsMap_Get(async_load)->Find(&key.v)->value;
        // The item id has to arrive as an int64. A double holds whole numbers exactly only up to
        // 2^53, so a large 64-bit id could change on the way.
        ASSERT_EQ(RValue_GetKind(&item), uint32_t(KIND_INT64));
        Value handle(RValue_Undefined());
        // The app id goes in as an ordinary number, but the item id is passed on as the same int64
        // that the event delivered.
        RValue args[] = {RValue_Real(12345), RValue_Int64(item.v64)};
        CallBuiltinByName("steam_ugc_start_item_update", &handle.v, nullptr, nullptr, 2, args);
        // With Steam down or the call refused there would be no int64 handle, and the calls below
        // would have nothing to work on.
        ASSERT_EQ(KindOf(handle), uint32_t(KIND_INT64));
        seen.push_back("title " + std::to_string(int(CallWith("steam_ugc_set_item_title", {handle, S("Castle")}))));
        CallWith("steam_ugc_submit_item_update", {handle, S("first")});
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    // "title 1" lies between the two events because it is recorded inside the first one, before
    // the submit has a result.
    EXPECT_EQ(seen, (std::vector<std::string>{"ugc_create_item 1", "title 1", "ugc_update_item 1"}));
    steam::testing::WorkshopItem stored;
    // The item is read from the service's own store, which shows that the title and the change
    // note were really submitted and not just accepted by the built-ins.
    ASSERT_TRUE(steam::testing::ReadWorkshopItem(1000, &stored));
    EXPECT_EQ(stored.title, "Castle");
    EXPECT_EQ(stored.changeNote, "first");
}

TEST_F(SteamGameTest, AGameWaitsForItsStatisticsSetsThemAndAsksForAPersonaName)
{
    steam::testing::StatsSchema schema;
    // The schema is written before the run because it declares the names and types that the game
    // sets later.
    schema.stats = {{"kills", "int"}, {"accuracy", "float"}};
    schema.achievements = {"FIRST_WIN"};
    ASSERT_TRUE(steam::testing::WriteStatsSchema(schema));
    steamAppId = 12345;
    const std::string path = WriteGame("game.win");
    // 0 stands for "not ready yet" and makes the block below run once. Afterwards it holds the
    // frame in which the statistics arrived.
    int readyFrame = 0;
    double personaId = -1;
    std::vector<double> readBack;
    std::vector<std::string> names;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "Steam" && MapText(async_load, "event_type") == "user_persona_name")
            names.push_back(std::to_string(int(MapNumber(async_load, "id"))) + " " + MapText(async_load, "persona_name"));
        if (event != "Step") return;
        // The game polls in each Step and does not count on a fixed frame, since the statistics
        // arrive as a result some time after the start.
        if (!readyFrame && BuiltinNumber("steam_stats_ready") == 1) {
            readyFrame = g_game->frame;
            CallWith("steam_set_achievement", {S("FIRST_WIN")});
            CallWith("steam_set_stat_int", {S("kills"), N(9)});
            CallWith("steam_set_stat_float", {S("accuracy"), N(0.75)});
        }
        // The values are read one frame after they were set, so this also shows that they last
        // beyond the Step that wrote them.
        if (readyFrame && g_game->frame == readyFrame + 1) {
            readBack = {CallWith("steam_get_achievement", {S("FIRST_WIN")}), CallWith("steam_get_stat_int", {S("kills")}),
                        CallWith("steam_get_stat_float", {S("accuracy")})};
            // The player's id is taken from a default account and passed as an int64, as it is too
            // large to be trusted to a double.
            Value player(RValue_Int64(int64_t(steam::testing::Account{}.steamId)));
            personaId = CallWith("steam_get_user_persona_name", {player});
        }
        if (g_game->frame == 8) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_GT(readyFrame, 0);
    EXPECT_EQ(readBack, (std::vector<double>{1, 9, 0.75}));
    // The number returned by the request has to come back as "id" in the event; that is how a game
    // matches a name to its question.
    EXPECT_EQ(names, std::vector<std::string>{std::to_string(int(personaId)) + " Player"});
    double kills = 0;
    double accuracy = 0;
    // These reads go to the service's store after the run, so they check what was saved and not
    // what the bridge remembers.
    ASSERT_TRUE(steam::testing::ReadStoredStat("kills", &kills));
    ASSERT_TRUE(steam::testing::ReadStoredStat("accuracy", &accuracy));
    // Built in the same order as readBack: achievement, kills, accuracy. Exact comparison works
    // for the float statistic because 0.75 has an exact binary form.
    EXPECT_EQ((std::vector<double>{steam::testing::StoredAchievement("FIRST_WIN") ? 1.0 : 0.0, kills, accuracy}),
              readBack);
}

}  // namespace
}  // namespace maingame
