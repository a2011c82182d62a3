// Unlockable entries: one entry's steps through Update, SetSeen, SetState and Reset, and the
// game's nine entries against a profile's statistics.
#include <string>
#include <vector>

#include "tests/game/GameHarness.h"

using ksl::Value;

KSL_VAR(scaffolding)
KSL_VAR(player_data)
KSL_VAR(user_settings)
KSL_VAR(localized)
KSL_VAR(create_notification)
KSL_VAR(entries_array)
KSL_VAR(name)
KSL_VAR(state)
KSL_VAR(seen)
KSL_VAR(Update)
KSL_VAR(Reset)
KSL_VAR(GetState)
KSL_VAR(SetState)
KSL_VAR(SetSeen)
KSL_VAR(Add)
KSL_VAR(new_mode_unlocked_notification)
KSL_VAR(notification_track_unlocked)
KSL_STRUCT(scaftest_texts, v::new_mode_unlocked_notification, v::notification_track_unlocked)
KSL_DECLARE_CONSTRUCTOR(ScaffoldEntry)
KSL_DECLARE_CONSTRUCTOR(ScaffoldManager)
KSL_DECLARE_SCRIPT(standin_game_obj_add_scaffolding)

namespace {
// The conditions are plain script routines that can capture nothing, so the test steers them
// through these globals. They outlive a test and must be set before use.
bool g_unlocked = false, g_seenCondition = false;
int g_callbacks = 0;
// The entries that reached state 2 since the last notification, in the order notified.
std::vector<std::string> g_notified;
}  // namespace

KSL_SCRIPT(scaftest_unlocked) { return g_unlocked; }
KSL_SCRIPT(scaftest_seen) { return g_seenCondition; }
KSL_SCRIPT(scaftest_callback)
{
    // The count is what shows whether an Update ran the callback again for an entry that was
    // already new.
    ++g_callbacks;
    return {};
}
// create_notification: notes which entries of game_obj's manager are new and not yet noted.
KSL_SCRIPT(scaftest_notification)
{
    // The notification receives a text and not the entry, so the list is searched for what has
    // just changed.
    const Value list = ksl::at(ksl::at(Value(obj::game_obj), v::scaffolding), v::entries_array);
    for (int i = 0; i < list.length(); ++i) {
        const std::string name = ksl::at(list[i], v::name).str();
        bool noted = false;
        // Only the start of the note is compared, and the colon ends the name, so a name that
        // merely begins with another one does not count as noted.
        for (const std::string& n : g_notified) noted = noted || n.rfind(name + ":", 0) == 0;
        // This walk goes from the first entry to the last, while the test expects the reverse
        // order. That order can only arise if each callback runs before the next entry changes its
        // state: with all states set first, the first notification would note every new entry in
        // list order.
        if (!noted && ksl::at(list[i], v::state) == Value(2)) g_notified.push_back(name + ":" + c.arg(0).str());
    }
    return {};
}

namespace gametest {
namespace {

using ScaffoldingTest = GameHarness;

// Runs one list of steps on a single manager. Each row starts from the state the row before it
// left, so rows cannot be moved or taken out without working out the later ones again.
TEST_F(ScaffoldingTest, AnEntryStepsThroughItsStates)
{
    // Three of the actions, kUnlock, kLock and kSeeCondition, change only what the conditions
    // answer; the others call the manager. This separates a condition that holds from the call
    // that acts on it.
    enum Action { kUpdate, kUnlock, kLock, kSeeCondition, kSetSeen, kSetStateLocked, kReset };
    struct Step {
        Action action;
        int state;      // the entry's GetState afterwards
        int callbacks;  // unlock callbacks run so far
        const char* what;
    };
    // The callback count rises only in the two rows where an Update leads from 1 to 2. Reset also
    // finds the unlock condition met, but goes straight to 3 and leaves the count at 2.
    const Step steps[] = {
        {kUpdate, 1, 0, "a locked entry stays locked while its condition does not hold"},
        {kUnlock, 1, 0, "a condition that comes to hold changes nothing by itself"},
        {kUpdate, 2, 1, "the next Update makes it new and runs the callback"},
        {kUpdate, 2, 1, "new stays new without being seen; the callback does not run again"},
        {kSetSeen, 2, 1, "SetSeen leaves it new until the next Update"},
        {kUpdate, 3, 1, "the Update after SetSeen makes it seen"},
        {kUpdate, 3, 1, "seen is final for Update"},
        {kSetStateLocked, 1, 1, "SetState 1 locks it again"},
        {kUpdate, 2, 2, "and the next Update runs the callback again"},
        {kSeeCondition, 2, 2, "a seen condition that comes to hold changes nothing by itself"},
        {kUpdate, 3, 2, "the next Update makes it seen"},
        {kReset, 3, 2, "Reset with the condition met gives 3 without a callback"},
        {kLock, 3, 2, "a condition that stops holding changes nothing by itself"},
        {kReset, 1, 2, "Reset with the condition not met gives the default state"},
    };
    std::vector<std::string> seen;
    std::vector<std::string> results, other;
    Run(1, [&](ksl::Frame& c, int) {
        g_unlocked = g_seenCondition = false;
        g_callbacks = 0;
        const Value manager = ScaffoldManager(c);
        // The 1 is the default state that the last Reset returns to. The unlock condition comes
        // first, then the callback, then the seen condition; swapping the two conditions would
        // still compile.
        ksl::callMember(c, manager, v::Add,
                        ScaffoldEntry(c, "mode", 1, c.method(ksl_Script_scaftest_unlocked),
                                      c.method(ksl_Script_scaftest_callback), c.method(ksl_Script_scaftest_seen)));
        // Has no conditions and no callback. It shares the manager with the other entry to show
        // that Update and Reset leave it alone.
        ksl::callMember(c, manager, v::Add, ScaffoldEntry(c, "plain"));
        for (const Step& s : steps) {
            switch (s.action) {
            case kUpdate: ksl::callMember(c, manager, v::Update); break;
            case kUnlock: g_unlocked = true; break;
            case kLock: g_unlocked = false; break;
            case kSeeCondition: g_seenCondition = true; break;
            case kSetSeen: ksl::callMember(c, manager, v::SetSeen, "mode"); break;
            case kSetStateLocked: ksl::callMember(c, manager, v::SetState, "mode", 1); break;
            case kReset: ksl::callMember(c, manager, v::Reset); break;
            }
            const std::string state = ksl::callMember(c, manager, v::GetState, "mode").str();
            // State and count are checked after each step, and a mismatch is only noted, so the
            // later steps still run. The first mismatch is the one to look at, since the rest may
            // follow from it.
            if (state != std::to_string(s.state) || g_callbacks != s.callbacks)
                results.push_back(std::string(s.what) + ": state " + state + ", callbacks " +
                                  std::to_string(g_callbacks));
            other.push_back(ksl::callMember(c, manager, v::GetState, "plain").str());
        }
        // The entry added first is at index 0, which is "mode".
        const Value entry = Value(ksl::at(manager, v::entries_array))[0];
        seen.push_back(ksl::at(entry, v::seen).str());
        for (const char* missing : {"GetState", "SetState", "SetSeen"}) {
            // The list holds names so that the answers can be told apart, and each is mapped to
            // its member here. All three get the same two arguments, although GetState and SetSeen
            // are called with the name alone above.
            const ksl::Var& method = std::string(missing) == "GetState"   ? v::GetState
                                     : std::string(missing) == "SetState" ? v::SetState
                                                                          : v::SetSeen;
            seen.push_back(std::string(missing) + " " + ksl::callMember(c, manager, method, "never_added", 3).str());
        }
    });
    EXPECT_TRUE(results.empty()) << results.front();
    EXPECT_EQ(other, std::vector<std::string>(std::size(steps), "3")) << "a name-only entry is 3 and stays 3";
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "GetState -1", "SetState -1", "SetSeen -1"}))
        << "Reset keeps seen; a name never added answers -1";
}

// Builds the manager anew for each case over an empty profile, fills in the statistics, runs one
// Update and compares the order of the notifications.
TEST_F(ScaffoldingTest, TheGamesEntriesFollowTheProfilesStatistics)
{
    struct Stat {
        const char* key;
        double value;
    };
    struct Case {
        const char* what;
        std::vector<Stat> stats;
        bool impossible;
        std::vector<std::string> notified;
    };
    // These match the notes of scaftest_notification, name and colon and text. The texts are those
    // put into localized below, so the suffix also shows which of the two an entry uses.
    const std::string mode = ":mode unlocked", track = ":track unlocked";
    // After the first case each one sets a single statistic, so an unlocked entry can be traced to
    // it: games_played 2 gives relaxed alone, and 3 adds rush. Rush stands before relaxed because
    // the entry added later is notified first.
    const std::vector<Case> cases = {
        {"everything met at once: callbacks from the entry added last",
         {{"games_played", 3}, {"completed_marathon", 3}, {"scored", 4000000}},
         true,
         {"soundpack_quasar" + track, "soundpack_dissolve" + track, "soundpack_summershower" + track,
          "impossible" + mode, "intense" + mode, "endless" + mode, "rush" + mode, "relaxed" + mode}},
        {"games_played 2 leaves rush locked", {{"games_played", 2}}, false, {"relaxed" + mode}},
        {"games_played 3 unlocks rush", {{"games_played", 3}}, false, {"rush" + mode, "relaxed" + mode}},
        {"scored exactly 1000000 unlocks summershower", {{"scored", 1000000}}, false,
         {"soundpack_summershower" + track}},
        {"completed_marathon 2 unlocks endless only", {{"completed_marathon", 2}}, false, {"endless" + mode}},
    };
    Place(obj::game_obj);
    std::vector<std::vector<std::string>> notified;
    std::vector<std::string> lockedAtStart;
    Run(1, [&](ksl::Frame& c, int) {
        c.global()[v::create_notification] = c.method(ksl_Script_scaftest_notification);
        const Value game = obj::game_obj;
        ksl::at(game, v::localized) = scaftest_texts(c, "mode unlocked", "track unlocked");
        for (const Case& k : cases) {
            // Each case has its own map, destroyed after the last call that reads it, so no
            // statistic leaks into the next case.
            const Value data = ksl::ds_map_create(c);
            ksl::at(game, v::player_data) = data;
            ksl::at(game, v::user_settings) = ksl::array_create(c, 23, 0);
            // Runs the script once with game_obj as self. It replaces the manager, so states
            // reached in the case before are gone.
            for (auto _ : ksl::With(c, game)) standin_game_obj_add_scaffolding(c);
            const Value manager = ksl::at(game, v::scaffolding);
            std::string states;
            // The order of the names gives the digits their meaning: in 311110111 the 3 is
            // marathon and the 0, sixth, is impossible.
            for (const char* name : {"marathon", "relaxed", "rush", "endless", "intense", "impossible",
                                     "soundpack_summershower", "soundpack_dissolve", "soundpack_quasar"})
                states += ksl::callMember(c, manager, v::GetState, name).str();
            lockedAtStart.push_back(states);
            // Filled in only after the starting states were read, so those describe a profile
            // without statistics.
            for (const Stat& s : k.stats) ksl::ds_map_set(c, data, s.key, s.value);
            if (k.impossible) {
                // Slot 16 is what opens impossible in the first case; the array is taken out,
                // changed and stored back on game_obj.
                Value slots = ksl::at(game, v::user_settings);
                slots[16] = true;
                ksl::at(game, v::user_settings) = slots;
            }
            // Old notes would also suppress new ones, because an entry already in the list is not
            // noted again.
            g_notified.clear();
            ksl::callMember(c, manager, v::Update);
            notified.push_back(g_notified);
            ksl::ds_map_destroy(c, data);
        }
    });
    // The loop indexes the results by case. Both lists grow once per case, so checking one of them
    // is enough.
    ASSERT_EQ(notified.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(lockedAtStart[i], "311110111") << "a new profile: marathon open, impossible 0, the rest 1";
        EXPECT_EQ(notified[i], cases[i].notified) << cases[i].what;
    }
}

}  // namespace
}  // namespace gametest
