#pragma once
// What the Steam tests share: the light controller, the event manager and the Steam object in
// a game with a Steam app id (the local service in the test's folder), the tests' signing key,
// the pending-score file's path, and that file read by a decoder independent of the game.
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/steam/SteamTesting.h"
#include "runner/Steam/Steam_Bridge.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/TestSupport/Xvfb.h"
#include "tests/game/save/SaveGame.h"

namespace steamtest {

using savetest::Exists;
using savetest::kTestKey;
using savetest::ReadFile;
using savetest::WriteFile;

inline constexpr uint32_t kAppId = 480;
inline constexpr int kMarathon = 0, kEndless = 1, kIntense = 2, kRelaxed = 3, kRush = 4, kImpossible = 5;

// The file's decoded JSON with sorted keys, or "error: ..." when it is not Base64 text and one
// zero byte decoding to JSON "#" 40 lower-case hex digits "#" that are its HMAC-SHA1 under key.
inline std::string DecodePending(const std::string& path, const std::string& key = kTestKey)
{
    static const char kScript[] = R"(
import base64, hmac, json, re, sys
data = open(sys.argv[1], 'rb').read()
if not data.endswith(b'\0') or data.count(b'\0') != 1: print('error: not one closing zero byte'); sys.exit()
text = base64.b64decode(data[:-1], validate=True).decode('utf-8')
m = re.fullmatch(r'(.*)#([0-9a-f]{40})#', text, re.S)
if not m: print('error: not json#signature#'); sys.exit()
if hmac.new(sys.argv[2].encode(), m.group(1).encode(), 'sha1').hexdigest() != m.group(2): print('error: signature'); sys.exit()
# Whole numbers as integers: the engine writes them with a fraction.
number = lambda t: int(float(t)) if float(t).is_integer() else float(t)
print(json.dumps(json.loads(m.group(1), parse_float=number), sort_keys=True))
)";
    const ChildResult r = RunProgram("/usr/bin/python3", {"-c", kScript, path, key});
    if (r.exitCode != 0) return "error: " + r.err;
    return r.out.substr(0, r.out.find_last_not_of('\n') + 1);
}

class SteamGame : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
        m_key = std::make_unique<xvfbtest::EnvValue>("PRISMVALE_SAVE_SIGNING_KEY", kTestKey);
        steamAppId = kAppId;
    }
    void TearDown() override
    {
        m_key.reset();
        GameHarness::TearDown();
        Steam_ResetForTests();
    }
    // A run as the harness makes it, with Steam started afresh: the bridge keeps itself enabled
    // once a run with an app id started it, and a later run without one would start it again.
    int Run(int frames, FrameHook hook = nullptr)
    {
        Steam_ResetForTests();
        return GameHarness::Run(frames, std::move(hook));
    }
    // The controller and the event manager, then (when asked) the Steam object.
    void PlaceGame(bool steamObject = true)
    {
        PlaceLightController();
        Place(obj::event_manager_obj);
        if (steamObject) Place(obj::steam_obj);
    }
    // The running game's mode, play time and score, and its score log.
    void SetGame(ksl::Frame& c, int mode, double time, double score, const std::vector<double>& log)
    {
        const ksl::Value game = obj::game_obj;
        Set(game, "game_mode", mode);
        ksl::Value stats = Get(game, "game_stats");
        stats[0] = time;
        stats[2] = score;
        Set(game, "game_stats", stats);
        const ksl::Value list = ksl::ds_list_create(c);
        for (const double points : log) ksl::ds_list_add(c, list, points);
        Set(game, "score_log", list);
    }
    // The event announced on the event bus with up to three arguments.
    void Notify(ksl::Frame& c, const char* event, const std::vector<ksl::Value>& a)
    {
        switch (a.size()) {
        case 0: Call(c, "notify", event); break;
        case 1: Call(c, "notify", event, a[0]); break;
        case 2: Call(c, "notify", event, a[0], a[1]); break;
        default: Call(c, "notify", event, a[0], a[1], a[2]); break;
        }
    }
    // The account the service runs with from the start of the next run.
    void Account(const steam::testing::Account& account)
    {
        mkdir(steamDir.c_str(), 0700);
        ASSERT_TRUE(steam::testing::WriteAccount(account));
    }
    // The game's shipped boards and achievements beside the data file, as the build puts them.
    void ShipSteamFiles()
    {
        for (const char* name : {"steam_leaderboards.json", "stats_schema.json"})
            WriteFile(programDir + "/" + name, ReadFile(shipped::BuildDir() + "/" + name).value_or(""));
    }
    std::string PendingPath(uint64_t id = steam::testing::Account{}.steamId) const
    {
        return saveDir + "profiles/" + std::to_string(id) + ".json";
    }
    static std::string Id(uint64_t id = steam::testing::Account{}.steamId) { return std::to_string(id); }

private:
    std::unique_ptr<xvfbtest::EnvValue> m_key;
};

}  // namespace steamtest
