// The console layer: the account structs with the console's account built-ins answering -1 (as
// on this platform) and answering for three accounts; the two hooks, and the commit hook's calls
// from the settings save and a profile's deletion.
#include <string>
#include <vector>

#include "game/ksl/ksl.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Instance.h"
#include "tests/game/GameHarness.h"

using ksl::Value;

KSL_DECLARE_CONSTRUCTOR(NintendoAccounts)
KSL_DECLARE_CONSTRUCTOR(NintendoPlayer)
KSL_VAR(SetPlayerID)
KSL_VAR(SetCurrentPlayer)
KSL_VAR(GetCurrentNickname)
KSL_VAR(GetCurrentID)

namespace gametest {
namespace {

// A console with three accounts named "player0" to "player2"; open are 1 and 2, or none.
bool s_anyOpen = true;
// Account indices in the order IsOpen was asked about them. It outlives a test, so a test that
// reads it clears it first.
std::vector<int> s_asked;

void ThreeAccounts(RValue* result, CInstance*, CInstance*, int, RValue*)
{
    *result = ksl::Value(3).Release();
}
// Account 0 is closed even when s_anyOpen is true, so a search that wrongly settles for the first
// account gives 0 where 1 is expected.
void IsOpen(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const int index = ksl::Value::Copy(args[0]).i32();
    s_asked.push_back(index);
    *result = ksl::Value(s_anyOpen && index >= 1).Release();
}
void Nickname(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    *result = ksl::Value("player" + std::to_string(ksl::Value::Copy(args[0]).i32())).Release();
}

// The console's account built-ins replaced for the scope.
class Console {
public:
    Console()
    {
        // Function_Replace returns the routine it displaced; storing these in row order lets the
        // destructor pair them up by index.
        for (const Row& row : m_rows) m_saved.push_back(Function_Replace(row.name, row.routine));
    }
    ~Console()
    {
        for (size_t i = 0; i < m_rows.size(); ++i) Function_Replace(m_rows[i].name, m_saved[i]);
    }

private:
    struct Row {
        const char* name;
        BuiltinRoutine routine;
    };
    // Declared before m_saved and filled before the constructor's body runs, which loops over it.
    const std::vector<Row> m_rows = {{"switch_accounts_get_accounts", ThreeAccounts},
                                     {"switch_accounts_is_user_open", IsOpen},
                                     {"switch_accounts_get_nickname", Nickname}};
    std::vector<BuiltinRoutine> m_saved;
};

using NintendoScriptsTest = GameHarness;

// With a count of -1 there is no account to visit: the player list stays empty, current stays
// undefined and the open check is not called once.
TEST_F(NintendoScriptsTest, AccountsOnAConsoleThatAnswersMinusOne)
{
    Recorder& open = ReplaceBuiltin("switch_accounts_is_user_open");
    std::string accounts, player, current, names;
    Run(1, [&](ksl::Frame& c, int) {
        const Value list = NintendoAccounts(c);
        accounts = Get(list, "count").str() + " " + ksl::array_length(c, Get(list, "players")).str() + " " +
                   Get(list, "current").str();
        current = Call(c, "nintendo_get_current_account").str();
        names = ksl::instanceof(c, list).str() + " " + ksl::instanceof(c, NintendoPlayer(c)).str();
    });
    EXPECT_EQ(accounts, "-1 0 undefined");
    EXPECT_EQ(current, "undefined");
    EXPECT_TRUE(open.calls.empty());
    EXPECT_EQ(names, "NintendoAccounts NintendoPlayer");
}

TEST_F(NintendoScriptsTest, AccountsOfThreeWithTwoOpen)
{
    s_asked.clear();
    std::vector<std::string> players, others, noneOpen;
    std::string current, asked, shared;
    // The console lives inside the callback, so the old built-ins are back as soon as the frame's
    // checks are done.
    Run(1, [&](ksl::Frame& c, int) {
        const Console console;
        // Set here because the flag is static and this test leaves it false at its end.
        s_anyOpen = true;
        const Value list = NintendoAccounts(c);
        asked.clear();
        // Joined before any other struct is built, since later ones may query accounts too and
        // lengthen the log. Account 0 answers closed and account 1 open, which gives "01"; a
        // search that went on would give "012".
        for (const int i : s_asked) asked += std::to_string(i);
        current = Get(list, "current").str();
        const Value all = Get(list, "players");
        for (int i = 0; i < ksl::array_length(c, all).i32(); ++i)
            players.push_back(Get(all[i], "player_id").str() + " " + Get(all[i], "nickname").str());
        others.push_back(ksl::callMember(c, list, v::GetCurrentNickname).str() + " " +
                         ksl::callMember(c, list, v::GetCurrentID).str());

        // A player without an index, or with undefined, describes account 0.
        for (const Value& made : {NintendoPlayer(c), NintendoPlayer(c, Value())})
            others.push_back(Get(made, "player_id").str() + " " + Get(made, "nickname").str());
        const Value one = NintendoPlayer(c);
        ksl::callMember(c, one, v::SetPlayerID, 2);
        others.push_back(Get(one, "player_id").str() + " " + Get(one, "nickname").str());
        // Moves the player from account 2 to the open account 1, so the new nickname shows that
        // both fields were updated.
        ksl::callMember(c, one, v::SetCurrentPlayer);
        others.push_back(Get(one, "player_id").str() + " " + Get(one, "nickname").str());

        // Two separately built lists must hold equal GetAccounts values, which shows that the
        // method is not made anew for each list.
        const Value second = NintendoAccounts(c);
        shared = bool(Value(Get(list, "GetAccounts")) == Value(Get(second, "GetAccounts"))) ? "shared" : "apart";

        // With no account open the search finds nothing, and both getters must answer undefined
        // instead of falling back to account 0.
        s_anyOpen = false;
        const Value closed = NintendoAccounts(c);
        noneOpen = {Get(closed, "current").str(), ksl::callMember(c, closed, v::GetCurrentNickname).str(),
                    ksl::callMember(c, closed, v::GetCurrentID).str()};
    });
    EXPECT_EQ(current, "1");
    EXPECT_EQ(asked, "01") << "the search stops at the first open account";
    EXPECT_EQ(players, (std::vector<std::string>{"0 player0", "1 player1", "2 player2"}));
    EXPECT_EQ(others, (std::vector<std::string>{"player1 1", "0 player0", "0 player0", "2 player2", "1 player1"}));
    EXPECT_EQ(shared, "shared");
    EXPECT_EQ(noneOpen, (std::vector<std::string>{"undefined", "undefined", "undefined"}));
}

// The hooks are called three times each, giving six undefined answers, so a repeated call is
// covered as well as the first.
TEST_F(NintendoScriptsTest, HooksDoNothingAndTheCommitHookFollowsSettingsAndDeletions)
{
    PlaceLightController();
    std::vector<std::string> answers;
    size_t settings = 0, deletion = 0;
    Run(1, [&](ksl::Frame& c, int) {
        for (int i = 0; i < 3; ++i)
            for (const char* hook : {"init_nintendo", "nintendo_save"}) answers.push_back(Call(c, hook).str());
        // Rebound only after the loop above; earlier, the answers would come from the recorder and
        // not from the real hook.
        Recorder& commit = Rebind(c, "nintendo_save");
        Call(c, "save_settings");
        settings = commit.calls.size();
        Call(c, "delete_player_files", "ann");
        // The recorder is not cleared between the two actions, so the settings save's call is
        // subtracted to leave the deletion's own.
        deletion = commit.calls.size() - settings;
    });
    EXPECT_EQ(answers, std::vector<std::string>(6, "undefined"));
    EXPECT_EQ(settings, 1u);
    EXPECT_EQ(deletion, 1u);
}

}  // namespace
}  // namespace gametest
