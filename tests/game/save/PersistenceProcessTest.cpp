// The persistence scripts across two runs of the game in processes of their own: what the
// first writes into the save area, the second reads back under the same key from the
// environment.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/TestSupport/ChildProcess.h"
#include "tests/game/save/SaveGame.h"

using ksl::Value;

namespace savetest {
namespace {

constexpr char kEnvironmentKey[] = "Env0Key1Of2The3Test4Processes567";

using PersistenceProcessTest = SaveTest;

TEST_F(PersistenceProcessTest, ScoresRecordedInOneRunAreReadBackByTheNext)
{
    // Each run plays as a fresh process: the key comes from the environment only.
    auto play = [&](const std::function<void(ksl::Frame&)>& body) {
        return RunInChild([&] {
            setenv("PRISMVALE_SAVE_SIGNING_KEY", kEnvironmentKey, 1);
            const int exitCode = Run(1, [&](ksl::Frame& c, int) { body(c); });
            std::fflush(nullptr);
            _exit(exitCode == 0 && !::testing::Test::HasFailure() ? 0 : 1);
        });
    };
    // As selecting a profile does: its settings, then its save or a fresh one.
    auto select = [&](ksl::Frame& c) {
        Set(Value(obj::game_obj), "current_player", "Ann-Marie");
        Call(c, "load_settings");
        Call(c, "save_settings");
        Value data = Call(c, "verify_savefile");
        if (data.isUndefined()) {
            Call(c, "create_savefile", Path(c, kSave));
            data = Call(c, "verify_savefile");
        }
        Set(Value(obj::game_obj), "player_data", data);
        Call(c, "update_save_version");
    };
    const ChildResult first = play([&](ksl::Frame& c) {
        // As the controller's start-up does: the profile list first.
        Set(Value(obj::game_obj), "profile_map", Call(c, "load_players"));
        Call(c, "load_settings");
        Call(c, "save_settings");
        select(c);
        Value stats = Get(Value(obj::game_obj), "game_stats");
        stats[2] = 1234;
        Set(Value(obj::game_obj), "game_stats", stats);
        Call(c, "record_score");
    });
    ASSERT_TRUE(first.exited && first.exitCode == 0) << first.out << first.err;
    for (const char* name : {"game_settings.ini", "profiles/annRmarie_settings.ini", kSave})
        EXPECT_TRUE(Exists(File(name))) << name;

    const ChildResult second = play([&](ksl::Frame& c) {
        const Value verified = Call(c, "file_get_verified", Path(c, kSave));
        std::printf("verified: %s\n", verified.isUndefined() ? "no" : "yes");
        std::printf("key from the environment: %s\n",
                    Value(c.global()[v::SaveSigningKey]).str() == kEnvironmentKey ? "yes" : "no");
        select(c);
        std::printf("best: %s\n", Call(c, "get_highscore", 0).str().c_str());
    });
    ASSERT_TRUE(second.exited && second.exitCode == 0) << second.out << second.err;
    EXPECT_NE(second.out.find("verified: yes\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("key from the environment: yes\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("best: 1234\n"), std::string::npos) << second.out;
}

}  // namespace
}  // namespace savetest
