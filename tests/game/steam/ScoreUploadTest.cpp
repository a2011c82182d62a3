// Score uploads at game end: which boards each ending sends to, the score-log check, and the
// signed pending-score file that keeps what could not be sent, read back by a decoder of its own.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/steam/SteamGame.h"

using ksl::Value;

namespace steamtest {
namespace {

using ScoreUploadTest = SteamGame;

// One upload as the recorder shows it: "board value".
std::vector<std::string> Uploads(const gametest::Recorder& r)
{
    // Only the first two arguments are kept. at() throws when a call has fewer, so a malformed
    // upload fails the test instead of reading past the end.
    std::vector<std::string> out;
    for (const auto& call : r.calls) out.push_back(call.args.at(0) + " " + call.args.at(1));
    return out;
}

// Each row sets up a finished game, sends its notifications in the listed order and compares the
// whole upload list, order included. A row with an empty list demands that nothing is sent.
TEST_F(ScoreUploadTest, EachEndingUploadsToItsBoardsWhenTheScoreLogAddsUp)
{
    steamAppId = 0;  // the uploads go to the recorder
    PlaceGame();
    gametest::Recorder& upload = ReplaceBuiltin("steam_upload_score");
    upload.answer = 7;  // a post id: nothing is kept
    struct Notification {
        const char* event;
        std::vector<Value> args;
    };
    // The log holds the points that must add up to the score: 12000 + 400 matches 12400, while
    // 12000 + 300 gives 12300 and blocks both the score and the time. The relaxed row's log adds
    // up, yet that mode sends nothing. Intense shares the "Marathon Speedrun" board, whereas
    // impossible has a speedrun board of its own.
    const struct {
        const char* name;
        int mode;
        std::vector<double> log;
        std::vector<Notification> notifications;
        std::vector<std::string> uploads;
    } cases[] = {
        {"relaxed board full", kRelaxed, {12400}, {{"board_full", {0}}}, {}},
        {"finished marathon", kMarathon, {12000, 400}, {{"game_end", {}}, {"finish_marathon", {0, 250000, 12400}}},
         {"Marathon 12400", "Marathon Speedrun 250000"}},
        {"finished intense", kIntense, {12400}, {{"game_end", {}}, {"finish_marathon", {2, 250000, 12400}}},
         {"Intense 12400", "Marathon Speedrun 250000"}},
        {"finished impossible", kImpossible, {12400}, {{"game_end", {}}, {"finish_marathon", {5, 250000, 12400}}},
         {"Impossible 12400", "Impossible Speedrun 250000"}},
        {"endless board full", kEndless, {12400}, {{"endless_end", {250000, 12400}}, {"game_end", {}}}, {"Endless 12400"}},
        {"rush time up", kRush, {12400}, {{"game_end", {}}, {"rush_end", {12400}}}, {"Rush 12400"}},
        {"log short of the score", kMarathon, {12000, 300}, {{"game_end", {}}, {"finish_marathon", {0, 250000, 12400}}}, {}},
    };
    // In doubles 0.1 + 0.2 is slightly more than 0.3, so the third-decimal-free comparison must
    // allow a small difference. An empty log fits a score of 0 but not a score of 1.
    const struct {
        std::vector<double> log;
        double score;
        bool verified;
    } logs[] = {{{}, 0, true}, {{0.1, 0.2}, 0.3, true}, {{12000, 300}, 12400, false}, {{}, 1, false}};
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            SetGame(c, k.mode, 250000, 12400, k.log);
            // Cleared for each row, or the uploads of earlier rows would be counted again.
            upload.calls.clear();
            for (const auto& n : k.notifications) Notify(c, n.event, n.args);
            EXPECT_EQ(Uploads(upload), k.uploads) << k.name;
        }
        for (const auto& l : logs) {
            SetGame(c, kMarathon, 0, l.score, l.log);
            EXPECT_EQ(bool(Call(c, "verify_score_log")), l.verified) << "score " << l.score;
        }
    });
}

// Uploads that cannot start (the service runs, its user logged off).
TEST_F(ScoreUploadTest, FailedUploadsWaitInTheUsersSignedFileOneBetterValuePerBoard)
{
    PlaceGame();
    const std::string path = PendingPath();
    std::vector<std::string> seen;
    bool unchanged = false, speedrunUnchanged = false;
    Run(1, [&](ksl::Frame& c, int) {
        // Logged off before the first call, so the uploads below fail and go to the file.
        steam::testing::SetLoggedOn(false);
        Call(c, "steam_upload_score_failsafe", "Marathon", 4000);
        Call(c, "steam_upload_score_failsafe", "Marathon", 5000);
        // Taken after 4000 and then 5000, so it shows the higher score replacing the lower one and
        // not standing beside it.
        seen.push_back(DecodePending(path));
        const std::string bytes = ReadFile(path).value_or("");
        struct stat before {};
        stat(path.c_str(), &before);
        // Lets the clock move on, so that a rewrite with the very same bytes would still show up
        // as a later modification time.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Call(c, "steam_upload_score_failsafe", "Marathon", 4500);
        struct stat after {};
        stat(path.c_str(), &after);
        // Compares bytes and both parts of the time: the bytes show that 5000 survived the lower
        // 4500, the time that the file was not written again. A file that has vanished compares
        // unequal, so it cannot pass as unchanged.
        unchanged = ReadFile(path) == bytes && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                    after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
        // Times: the lower one is the better.
        for (const int time : {300000, 250000}) Call(c, "steam_upload_score_failsafe", "Marathon Speedrun", time);
        const std::string kept = ReadFile(path).value_or("");
        // 280000 is a higher number but a slower time than 250000. Treating this board like a
        // score board would store it and change the bytes.
        Call(c, "steam_upload_score_failsafe", "Marathon Speedrun", 280000);
        speedrunUnchanged = ReadFile(path) == kept;
        seen.push_back(DecodePending(path));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "{\"Marathon\": 5000, \"id\": \"" + Id() + "\"}",
                        "{\"Marathon\": 5000, \"Marathon Speedrun\": 250000, \"id\": \"" + Id() + "\"}"}));
    EXPECT_TRUE(unchanged) << "a lower score leaves the file as it was";
    EXPECT_TRUE(speedrunUnchanged) << "a slower time leaves the file as it was";
    // Lists every regular file in the folder, so a leftover temporary file would fail the
    // comparison too. Directory order is unspecified, hence the sort.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(saveDir + "profiles"))
        if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{Id() + ".json", Id() + ".json.backup"}))
        << "written through the save-and-backup path";
}

// What a forger signs with the built-in key, or a crash cuts short: no value out of its board's
// range is ever sent, a damaged file gives way to its backup, and what was sent is not kept.
TEST_F(ScoreUploadTest, PendingValuesOutOfRangeAreNeverSentAndAFileCutShortIsSentFromItsBackup)
{
    PlaceGame();
    gametest::Recorder& upload = ReplaceBuiltin("steam_upload_score");
    // Answers like a started upload, so a value that passes the checks counts as sent and has no
    // reason to stay in the file.
    upload.answer = 7;
    gametest::Recorder& log = ReplaceBuiltin("show_debug_message");
    const std::string path = PendingPath(), id = Id();
    // Puts the current user's id in front of the entries, so that a row is rejected for its values
    // or its damage and not for a foreign id.
    const auto json = [&id](const std::string& entries) { return "{\"id\":\"" + id + "\"," + entries + "}"; };
    // The forged row has a valid signature, so only the value checks can stop its entries; Rush
    // 900 alone gets through, and the message names the rest in alphabetical order, not in file
    // order. In the two cut-short rows the damaged copy says 800 and the intact one 700, so the
    // number sent tells which file was read. The last row's id is a number where a string belongs,
    // and nothing is sent.
    const struct {
        const char* name;
        std::string file, backup, temp;  // JSON texts signed; "" none; a leading "-" cut short
        std::vector<std::string> sent;
        const char* logged;
    } cases[] = {
        {"forged",
         json(R"("Marathon Speedrun":-5,"Impossible Speedrun":0,"Marathon":-1,"Endless":1e12,"Intense":"x",)"
              R"("Impossible":[1],"Rush":900,"Other":5)"),
         "", "", {"Rush 900"},
         "\"Endless\" is out of its range; \"Impossible\" is out of its range; \"Impossible Speedrun\" is out of its "
         "range; \"Intense\" is out of its range; \"Marathon\" is out of its range; \"Marathon Speedrun\" is out of "
         "its range; \"Other\" is no board; the rest is kept"},
        {"cut short", "-" + json(R"("Rush":800)"), json(R"("Rush":700)"), "", {"Rush 700"},
         "fails its signature check; kept as"},
        {"temp cut short", json(R"("Rush":700)"), "", "-" + json(R"("Rush":800)"), {"Rush 700"},
         "fails its signature check; kept as"},
        {"an id of the wrong kind", R"({"id":5,"Rush":900})", "", "", {}, "has no user id; kept as"},
    };
    Run(1, [&](ksl::Frame& c, int) {
        // Writes one file of a row in the pending-score format: the body, "#", its keyed SHA-1 and
        // "#", encoded as base64 and closed with a zero byte. The old file is removed first, so an
        // empty text leaves none and nothing carries over from the row before.
        const auto place = [&](const std::string& name, const std::string& text) {
            std::remove(name.c_str());
            if (text.empty()) return;
            // The JSON texts begin with a brace, so a leading "-" can only be the mark for a
            // damaged file; it is stripped before signing.
            const bool cut = text[0] == '-';
            const std::string body = cut ? text.substr(1) : text;
            const std::string encoded =
                ksl::base64_encode(c, body + "#" + Call(c, "sha1_string_utf8_hmac", kTestKey, body).str() + "#").str();
            // Half of the encoded text is enough to lose the signature, as a write that stopped
            // midway would.
            WriteFile(name, (cut ? encoded.substr(0, encoded.size() / 2) : encoded) + std::string(1, '\0'));
        };
        for (const auto& k : cases) {
            SCOPED_TRACE(k.name);
            place(path, k.file);
            place(path + ".backup", k.backup);
            place(path + ".temp", k.temp);
            upload.calls.clear();
            log.calls.clear();
            Call(c, "steam_update_offline_score");
            EXPECT_EQ(Uploads(upload), k.sent);
            // Fatal because the next lines index the first message; with none logged they would
            // read past the end. It also demands that one file's problems are reported in a single
            // message.
            ASSERT_EQ(log.calls.size(), 1u);
            // Position 0 means that the message starts with this prefix, while the row's own text
            // may stand anywhere after it.
            EXPECT_EQ(log.calls[0].args.at(0).find("Pending-score file " + path + ": "), 0u) << log.calls[0].args.at(0);
            EXPECT_NE(log.calls[0].args.at(0).find(k.logged), std::string::npos) << log.calls[0].args.at(0);
            // Skipped for the row that sends nothing. For the others the backup must go as well,
            // or its value could be sent a second time on the next update.
            if (!k.sent.empty()) {
                EXPECT_FALSE(Exists(path) || Exists(path + ".backup")) << "sent values are not kept";
            }
        }
        // Values the game itself hands over are held to the same ranges.
        upload.calls.clear();
        log.calls.clear();
        // Removed so that the check below can only find a file written by the two calls that
        // follow.
        std::remove(path.c_str());
        // A negative time and an unknown board are each refused before sending and before storing,
        // with one message apiece.
        Call(c, "steam_upload_score_failsafe", "Marathon Speedrun", -5);
        Call(c, "steam_upload_score_failsafe", "Nowhere", 5);
        EXPECT_TRUE(upload.calls.empty());
        EXPECT_FALSE(Exists(path));
        EXPECT_EQ(log.calls.size(), 2u);
    });
}

TEST_F(ScoreUploadTest, AnIdPastDoublePrecisionNamesTheFileWhole)
{
    // A double cannot hold this number and rounds it to 9007199254740992. An id that passed
    // through one would give another file name and another id in the JSON, and both are checked.
    constexpr uint64_t kId = 9007199254740993ull;  // 2^53 + 1
    steam::testing::Account account;
    account.steamId = kId;
    // Logged off, so the upload fails and the score lands in the file whose name is under test.
    account.loggedOn = false;
    Account(account);
    PlaceGame();
    Run(1, [&](ksl::Frame& c, int) { Call(c, "steam_upload_score_failsafe", "Rush", 900); });
    EXPECT_EQ(DecodePending(PendingPath(kId)), "{\"Rush\": 900, \"id\": \"9007199254740993\"}");
}

// Covers both ways in: the upload that would fall back to the file, and the direct save. A missing
// folder proves that neither wrote a file.
TEST_F(ScoreUploadTest, WithSteamOffNothingIsWrittenAndNoFolderMade)
{
    steamAppId = 0;
    PlaceGame();
    Run(1, [&](ksl::Frame& c, int) {
        Call(c, "steam_upload_score_failsafe", "Marathon", 4000);
        Call(c, "steam_save_offline_score", "Marathon", 4000);
    });
    EXPECT_FALSE(Exists(saveDir + "profiles"));
}

// What an earlier run, an editor or another user left in the current user's pending file.
TEST_F(ScoreUploadTest, DamagedOrForeignFilesAreReplacedOrLeftAloneAndNeverSent)
{
    PlaceGame();
    gametest::Recorder& upload = ReplaceBuiltin("steam_upload_score");
    upload.answer = 7;
    const std::string path = PendingPath(), fresh = "{\"Endless\": 100, \"id\": \"" + Id() + "\"}";
    // Apart from the foreign row, storing must yield a file holding only the new Endless value,
    // with the old Marathon value dropped, and re-sending must remove the file. The foreign row is
    // correctly signed but carries another user's id, so its bytes must survive both.
    const struct {
        const char* name;
        std::string json;
        const char* key;
        bool edited;
        bool foreign;  // left unchanged by storing and re-sending
    } cases[] = {
        {"edited", "{\"id\":\"" + Id() + "\",\"Marathon\":5000}", kTestKey, true, false},
        {"other key", "{\"id\":\"" + Id() + "\",\"Marathon\":5000}", "OtherKey0123456789abcdefghijKLMN", false, false},
        {"other user", "{\"id\":\"76561197960287931\",\"Marathon\":5000}", kTestKey, false, true},
        {"not a map", "[5000]", kTestKey, false, false},
        {"no id", "{\"Marathon\":5000}", kTestKey, false, false},
    };
    Run(1, [&](ksl::Frame& c, int) {
        // Signs the text with the row's key, writes it and returns the bytes as read back, for
        // comparison after each step.
        const auto place = [&](const auto& k) {
            std::string text = k.json + "#" + Call(c, "sha1_string_utf8_hmac", k.key, k.json).str() + "#";
            // Changed after signing and before encoding, so the signature still belongs to 5000
            // while the text says 9000.
            if (k.edited) text.replace(text.find("5000"), 4, "9000");
            WriteFile(path, ksl::base64_encode(c, text).str() + std::string(1, '\0'));
            return ReadFile(path).value_or("");
        };
        for (const auto& k : cases) {
            const std::string bytes = place(k);
            Call(c, "steam_save_offline_score", "Endless", 100);
            if (k.foreign)
                EXPECT_EQ(ReadFile(path), bytes) << k.name << ": storing";
            else
                EXPECT_EQ(DecodePending(path), fresh) << k.name << ": storing";

            // The store step may have replaced the file, so the row is written again. The same
            // text and key give the same bytes, which is why the earlier copy still serves for the
            // comparison below.
            place(k);
            upload.calls.clear();
            Call(c, "steam_update_offline_score");
            // Holds for each row, the foreign one included: its score belongs to another user and
            // must not go out under the current one.
            EXPECT_TRUE(upload.calls.empty()) << k.name;
            if (k.foreign)
                EXPECT_EQ(ReadFile(path), bytes) << k.name << ": re-sending";
            else
                EXPECT_FALSE(Exists(path)) << k.name << ": re-sending";
        }
    });
}

}  // namespace
}  // namespace steamtest
