// Game modes and unlocks: the current mode's name, the nine entries through a profile's games,
// and the impossible mode's own unlock.
#include <string>
#include <vector>

#include "game/scripts/game/game.h"
#include "tests/game/game/ControllerGame.h"

using ksl::Value;

KSL_VAR(GetState)
KSL_VAR(Reset)
KSL_VAR(new_mode_unlocked_notification)
KSL_VAR(notification_track_unlocked)
KSL_VAR(notification_impossible_unlock)
KSL_STRUCT(unlocktest_texts, v::new_mode_unlocked_notification, v::notification_track_unlocked,
           v::notification_impossible_unlock)

KSL_VAR(create_notification)

namespace {
const char* const kEntries[] = {"marathon", "relaxed", "rush", "endless", "intense", "impossible",
                                "soundpack_summershower", "soundpack_dissolve", "soundpack_quasar"};

// The entries' states in table order, one digit each.
std::string States(ksl::Frame& c)
{
    std::string states;
    for (const char* entry : kEntries)
        states += std::to_string(ksl::callMember(c, game::Controller(v::scaffolding), v::GetState, entry).i32());
    return states;
}

// Each notification's text, and the entries' states when it was made.
std::vector<std::string> g_notes, g_statesAtNote;
}  // namespace

KSL_SCRIPT(unlocktest_notification)
{
    g_notes.push_back(c.arg(0).str());
    g_statesAtNote.push_back(States(c));
    return {};
}

namespace gametest {
namespace {

class UnlocksTest : public ControllerGame {
protected:
    // A new profile's data (a JSON object), the texts of the notifications, the entries reset.
    void NewProfile(ksl::Frame& c, const char* json = "{}", const char* name = "Ann")
    {
        const Value game = obj::game_obj;
        Set(game, "current_player", name);
        Set(game, "player_data", ksl::json_decode(c, json));
        Set(game, "localized", unlocktest_texts(c, "mode", "track", "impossible"));
        ksl::callMember(c, Get(game, "scaffolding"), v::Reset);
    }
    // create_notification noted by the test.
    void NoteNotifications(ksl::Frame& c)
    {
        g_notes.clear();
        g_statesAtNote.clear();
        c.global()[v::create_notification] = c.method(ksl_Script_unlocktest_notification);
    }
    // The texts notified since the last call.
    std::vector<std::string> Notified()
    {
        std::vector<std::string> texts(g_notes.begin() + long(m_seen), g_notes.end());
        m_seen = g_notes.size();
        return texts;
    }
    // Notifications noted, the mode page not rebuilt, the settings' saves recorded.
    Recorder& QuietImpossibleMode(ksl::Frame& c)
    {
        NoteNotifications(c);
        Rebind(c, "create_game_mode_menu");
        return Rebind(c, "save_settings");
    }
    void GameEnd(ksl::Frame& c) { Call(c, "notify", "game_end"); }
    void SetStat(ksl::Frame& c, const char* key, double value)
    {
        ksl::ds_map_set(c, Get(Value(obj::game_obj), "player_data"), key, value);
    }

private:
    size_t m_seen = 0;
};

TEST_F(UnlocksTest, ModeNameFollowsTheChosenMode)
{
    PlaceController();
    Place(obj::menu_obj);
    Run(1, [&](ksl::Frame& c, int) {
        EXPECT_EQ(Call(c, "get_game_mode_name").str(), "endless");
        Call(c, "set_game_mode", 4);
        EXPECT_EQ(Call(c, "get_game_mode_name").str(), "rush");
        EXPECT_EQ(Get(Value(obj::menu_obj), "page").real(), 11);
    });
}

TEST_F(UnlocksTest, GamesOfAProfileUnlockModesAndPacks)
{
    PlaceController();
    Run(1, [&](ksl::Frame& c, int) {
        NoteNotifications(c);
        Recorder& menu = Rebind(c, "create_game_mode_menu");
        // The title start's menu goes: these games end with no mode page showing.
        ksl::instance_destroy(c, obj::menu_obj);
        NewProfile(c);
        EXPECT_EQ(States(c), "311110111") << "a new profile has only marathon";
        const struct {
            const char* stat;
            double value;
            std::vector<std::string> notified;
            const char* states;
        } steps[] = {
            {"games_played", 1, {"mode"}, "321110111"},
            {"games_played", 2, {}, "321110111"},
            {"games_played", 3, {"mode"}, "322110111"},
            {"completed_marathon", 1, {"mode"}, "322210111"},
            {"completed_marathon", 2, {}, "322210111"},
            {"completed_marathon", 3, {"mode"}, "322220111"},
            {"scored", 999999, {}, "322220111"},
            {"scored", 1000000, {"track"}, "322220211"},
            {"games_played_relaxed", 1, {}, "332220211"},
        };
        for (const auto& s : steps) {
            SetStat(c, s.stat, s.value);
            GameEnd(c);
            EXPECT_EQ(Notified(), s.notified) << s.stat << " " << s.value;
            EXPECT_EQ(States(c), s.states) << s.stat << " " << s.value;
        }
        EXPECT_TRUE(menu.calls.empty()) << "no menu object, no page rebuilt";

        // One game end from below 1,000,000 to 4,000,000: the last added is announced first.
        NewProfile(c, "{\"scored\": 999999}");
        SetStat(c, "scored", 4000000);
        GameEnd(c);
        EXPECT_EQ(Notified(), (std::vector<std::string>{"track", "track", "track"}));
        EXPECT_EQ(States(c), "311110222");
        ASSERT_EQ(g_statesAtNote.size(), 8u);
        EXPECT_EQ(std::vector<std::string>(g_statesAtNote.begin() + 5, g_statesAtNote.end()),
                  (std::vector<std::string>{"311110112", "311110122", "311110222"}))
            << "quasar, dissolve, summershower";
    });
}

TEST_F(UnlocksTest, ImpossibleModeUnlocksFromTheIntenseBestOrTheName)
{
    PlaceController();
    Run(1, [&](ksl::Frame& c, int) {
        Recorder& saves = QuietImpossibleMode(c);
        const Value game = obj::game_obj;
        const auto setting = [&] { return Value(Get(game, "user_settings")[16]); };
        const struct {
            const char* json;
            const char* name;
            bool available;
        } cases[] = {
            {"{\"high_scores\": {\"intense\": [3999999]}}", "Ann", false},
            {"{\"high_scores\": {\"intense\": [4000000]}}", "Ann", true},
            {"{\"high_scores\": {\"rush\": [5000000], \"intense\": []}}", "Ann", false},
            {"{}", "tulvenmarbock", true},
            {"{}", "Tulvenmarbock", false},
        };
        for (const auto& k : cases) {
            game::Controller(v::user_settings)[16] = 0;
            NewProfile(c, k.json, k.name);
            EXPECT_EQ(bool(Call(c, "check_impossible")), k.available) << k.json << " " << k.name;
        }

        // A full-board end: "game_end" comes before the score is stored, so only the next one
        // sees the 4,000,000.
        game::Controller(v::user_settings)[16] = 0;
        NewProfile(c, "{\"high_scores\": {\"intense\": [3000000]}}");
        Notified();
        GameEnd(c);
        EXPECT_FALSE(bool(Get(game, "impossible")));
        ksl::ds_list_insert(c, ksl::ds_map_find_value(c, ksl::ds_map_find_value(c, Get(game, "player_data"), "high_scores"),
                                                      "intense"),
                            0, 4000000);
        GameEnd(c);
        EXPECT_EQ(Notified(), std::vector<std::string>{"impossible"}) << "one notification, not the entry's too";
        EXPECT_TRUE(bool(setting()));
        EXPECT_EQ(saves.calls.size(), 1u);
        EXPECT_TRUE(bool(Get(game, "impossible")));
        EXPECT_EQ(States(c).substr(5, 1), "2") << "marked new";
        GameEnd(c);
        EXPECT_TRUE(Notified().empty()) << "recorded: no second unlock";
    });
}

// Profile selection's part in the mode, as the profile scripts run it: the mode hidden, made
// available when check_impossible holds, then every entry reset.
TEST_F(UnlocksTest, SelectingAProfileShowsOrHidesTheImpossibleMode)
{
    PlaceController();
    Run(1, [&](ksl::Frame& c, int) {
        Recorder& saves = QuietImpossibleMode(c);
        const Value game = obj::game_obj;
        const auto select = [&](const char* name, int setting) {
            game::Controller(v::user_settings)[16] = setting;
            Set(game, "impossible", false);
            NewProfile(c, "{}", name);
            if (bool(Call(c, "check_impossible"))) Call(c, "enable_impossible");
            ksl::callMember(c, Get(game, "scaffolding"), v::Reset);
        };
        const struct {
            const char* name;
            int setting;
            bool impossible;
            std::vector<std::string> notified;
            size_t saves;
        } cases[] = {
            {"tulvenmarbock", 0, true, {"impossible"}, 1},  // first time: announced and recorded
            {"Bea", 1, true, {}, 1},                        // recorded before: listed, not announced
            {"Cid", 0, false, {}, 1},                       // after one with it: hidden again
        };
        for (const auto& k : cases) {
            select(k.name, k.setting);
            EXPECT_EQ(bool(Get(game, "impossible")), k.impossible) << k.name;
            EXPECT_EQ(Notified(), k.notified) << k.name;
            EXPECT_EQ(saves.calls.size(), k.saves) << k.name;
            if (k.impossible) { EXPECT_EQ(States(c).substr(5, 1), "3") << k.name << ": no new mark after the reset"; }
        }
    });
}

}  // namespace
}  // namespace gametest
