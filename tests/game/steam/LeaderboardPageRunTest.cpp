// The leaderboard page in the shipped game on the headless device with the local Steam service,
// its "Marathon" board seeded with twelve entries, driven by keys: the main menu's leaderboards
// entry opens it, the first page of ten arrives, the list focused and paged down shows the last
// two, cancel returns to the main menu without a state object; the first page matches its golden
// image (PRISMVALE_UPDATE_GOLDEN=1 writes it again). A name holding markup is drawn as its
// characters by the text library. A rush game ended with the player's own "Rush" entry on the
// service shows that entry, escaped, on the end page.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "runner/Graphics/Surface.h"
#include "runner/IO/IO_Input.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Run/Run_Commands.h"
#include "tests/TestSupport/GoldenImage.h"
#include "tests/game/menu/TextLog.h"
#include "tests/game/steam/SteamGame.h"

using ksl::Value;

namespace steamtest {
namespace {

constexpr char kGolden[] = "game/golden/leaderboard_page.png";
constexpr int kVerbs = 14, kDown = 1, kSpinRight = 7, kSpinLeft = 8, kConfirm = 10;
constexpr int kRush = 4, kFalling = 7, kNearTheEnd = 118000;
constexpr int kRightKey = 39, kDownKey = 40, kXKey = 88, kZKey = 90;
constexpr int kLeaderboardEntry = 4;

class LeaderboardPageRun : public SteamGame {
protected:
    void SetUp() override
    {
        SteamGame::SetUp();
        if (IsSkipped()) return;
        m_step = std::make_unique<xvfbtest::EnvValue>("PRISMVALE_FIXED_STEP", "1");
        UseShippedGame();
        headlessDevice = true;
    }
    void TearDown() override
    {
        m_step.reset();
        SteamGame::TearDown();
    }
    void Press(ksl::Frame& c, int verb) { Verbs(c, "pressed", {verb}); }
    void Verbs(ksl::Frame& c, const char* array, const std::vector<int>& verbs)
    {
        Value states = ksl::array_create(c, kVerbs, false);
        for (int verb : verbs)
            if (verb >= 0) states[verb] = true;
        Set(Value(obj::input_obj), array, states);
    }
    // The application surface as the last frame's drawing left it.
    static Image Drawn()
    {
        Image shot;
        uint32_t* texels = nullptr;
        if (Surface_ReadPixels(Surface_GetApplicationId(), &shot.width, &shot.height, &texels) != 1 || !texels) return {};
        shot.pixels.assign(texels, texels + size_t(shot.width) * size_t(shot.height));
        MemoryManager::Free(texels);
        return shot;
    }

private:
    std::unique_ptr<xvfbtest::EnvValue> m_step;
};

TEST_F(LeaderboardPageRun, TwelveEntriesShowAsAPageOfTenThenTwoAndCancelLeaves)
{
    ShipSteamFiles();
    Account(steam::testing::Account{});
    steam::testing::Board marathon;
    for (int i = 1; i <= 12; ++i)
        marathon.entries.push_back({uint64_t(1000 + i), 1300 - 100 * i, {}, i == 3 ? "[superfont_0]Eve" : "p" + std::to_string(i)});
    ASSERT_TRUE(steam::testing::WriteBoard("Marathon", marathon));

    // One key a frame (0 none), each held for that frame only: a key down at the end of a frame
    // is seen by the next.
    std::deque<int> keys;
    int held = 0;
    const auto play = [&] {
        if (held) IO_KeyUp(held);
        held = 0;
        if (keys.empty()) return;
        held = keys.front();
        keys.pop_front();
        if (held) IO_KeyDown(held, false);
    };
    enum class Step { open, button, first, second, left, done } step = Step::open;
    int since = 0, firstRows = -1, secondRows = -1;
    std::string entry;
    Image shot;
    Run(600, [&](ksl::Frame& c, int frame) {
        const Value state = obj::steam_leaderboards_obj, menu = obj::menu_obj;
        const auto arrived = [&] {
            return bool(ksl::instance_exists(c, state)) && Get(state, "status").real() == 1;
        };
        const double page = Get(menu, "page").real();
        switch (step) {
        case Step::open:
            for (auto _ : ksl::With(c, obj::menu_obj)) Call(c, "load_last_profile");
            // The main menu on its first entry, then down to the leaderboards and confirmed.
            Set(menu, "page", 9);
            Set(menu, "selected", ksl::array_create(c, 2, 0));
            for (int k = 0; k < kLeaderboardEntry; ++k) keys.insert(keys.end(), {kDownKey, 0});
            keys.insert(keys.end(), {kXKey, 0});
            step = Step::button;
            break;
        case Step::button:
            // The label of the entry the main menu has selected, as it leaves.
            if (page == 9) {
                const Value buttons = Value(Value(Get(menu, "pages"))[9])[2];
                entry = Value(buttons[Value(Get(menu, "selected"))[1].i32()])[0].str();
            }
            if (!keys.empty() || page != 14) break;
            step = Step::first;
            [[fallthrough]];
        case Step::first:
            if (!arrived()) break;
            if (since == 0) since = frame;
            if (frame < since + 3) break;
            firstRows = ksl::ds_list_size(c, Get(state, "leaderboard_list")).i32();
            shot = Drawn();
            // The list focused, then its next page.
            keys.insert(keys.end(), {kRightKey, 0, kDownKey, 0});
            step = Step::second;
            break;
        case Step::second:
            if (!keys.empty() || !arrived() || Get(state, "scroll").real() != 1) break;
            secondRows = ksl::ds_list_size(c, Get(state, "leaderboard_list")).i32();
            keys.insert(keys.end(), {kZKey, 0});
            step = Step::left;
            break;
        case Step::left:
            if (!keys.empty() || page == 14) break;
            EXPECT_EQ(page, 9);
            EXPECT_EQ(ksl::instance_number(c, state).real(), 0);
            step = Step::done;
            Game_End(0, nullptr);
            break;
        case Step::done: break;
        }
        play();
    });
    if (held) IO_KeyUp(held);
    ASSERT_EQ(step, Step::done) << "the page went through both pages and back";
    EXPECT_EQ(entry, "Leaderboards") << "the entry that opened the page";
    EXPECT_EQ(firstRows, 10);
    EXPECT_EQ(secondRows, 2);
    ASSERT_FALSE(shot.pixels.empty());
    goldentest::ExpectMatchesGolden(shot.pixels, shot.width, shot.height, kGolden, {8, 0});
}

TEST_F(LeaderboardPageRun, AMarkupNameIsDrawnAsTheCharactersItHolds)
{
    gametest::Recorder& log = ReplaceBuiltin("show_debug_message");
    // The row as the page hands it to the text library, and the same characters without markup.
    const std::string row = "[superfont_small]1. [[c_red]Eve[[", plain = "[superfont_small]1. (c_red]Eve(";
    double rowGlyphs = -1, plainGlyphs = -1;
    std::vector<std::string> traced;
    Run(4, [&](ksl::Frame& c, int frame) {
        const Value state = obj::steam_leaderboards_obj, menu = obj::menu_obj;
        const auto glyphs = [&](const std::string& text) {
            const Value element = Call(c, "lettering", text);
            return ksl::CallValue(c, Get(element, "get_glyph_count"), element.object(), 0, nullptr).real();
        };
        if (frame == 1) {
            Set(menu, "page", 14);
            Set(menu, "selected", ksl::array_create(c, 2, 0));
        } else if (frame == 2) {
            // One entry arrived, named with markup; the next frame draws it.
            const Value list = Get(state, "leaderboard_list");
            Value entry = ksl::array_create(c, 3, 0);
            entry[0] = 1;
            entry[1] = "[c_red]Eve[";
            entry[2] = "100";
            ksl::ds_list_add(c, list, entry);
            Set(state, "status", Value::Int64(1));
            log.calls.clear();
        } else if (frame == 4) {
            for (const gametest::RecordedCall& call : log.calls) traced.push_back(call.args.at(0));
            rowGlyphs = glyphs(row);
            plainGlyphs = glyphs(plain);
        }
    });
    EXPECT_EQ(traced, std::vector<std::string>{}) << "nothing traced while the row was drawn";
    EXPECT_EQ(rowGlyphs, 14) << "every character of \"1. [c_red]Eve[\" a glyph";
    EXPECT_EQ(rowGlyphs, plainGlyphs);
}

TEST_F(LeaderboardPageRun, TheEndPageShowsThePlayersOwnRushEntryAsText)
{
    ShipSteamFiles();
    // The service names the player's own entry by the account's name.
    Substitute(obj::input_obj, "verbs_by_test_input_obj");
    steam::testing::Account account;
    account.personaName = "[x]Me";
    Account(account);
    steam::testing::Board rush;
    rush.entries.push_back({account.steamId, 999999, {}, "[x]Me"});
    rush.entries.push_back({account.steamId + 1, 5, {}, "other"});
    ASSERT_TRUE(steam::testing::WriteBoard("Rush", rush));

    enum class Step { start, playing, ended, shown, back, done } step = Step::start;
    std::string line;
    Run(2400, [&](ksl::Frame& c, int frame) {
        const Value game = obj::game_obj, state = obj::steam_leaderboards_obj;
        const double page = bool(ksl::instance_exists(c, obj::menu_obj)) ? Get(Value(obj::menu_obj), "page").real() : -1;
        switch (step) {
        case Step::start:
            for (auto _ : ksl::With(c, obj::menu_obj)) Call(c, "load_last_profile");
            Set(game, "game_mode", kRush);
            Call(c, "start_gameplay");
            step = Step::playing;
            return;
        case Step::playing:
            // The play clock moved on near the end once pieces fall, then both spins held on the card.
            if (Get(game, "state").real() == kFalling && Value(Get(game, "game_stats"))[0].real() < kNearTheEnd) {
                Value stats = Get(game, "game_stats");
                stats[0] = kNearTheEnd;
                Set(game, "game_stats", stats);
            }
            if (bool(ksl::instance_exists(c, obj::gameover_obj))) Verbs(c, "check", {kSpinRight, kSpinLeft});
            if (page != 22) return;
            Verbs(c, "check", {});
            step = Step::ended;
            return;
        case Step::ended:
            if (!bool(ksl::instance_exists(c, state)) || Get(state, "status").real() != 1) return;
            menutest::RecordTexts(c);
            step = Step::shown;
            return;
        case Step::shown:
            for (const std::string& note : menutest::TextLog())
                if (note.starts_with("[superfont_small]1. ") && note.find(".draw(") != std::string::npos)
                    line = note.substr(0, note.find(".draw("));
            // Down to "back to menu", then confirmed.
            Press(c, kDown);
            step = Step::back;
            return;
        case Step::back:
            if (Get(Value(obj::menu_obj), "selected").str() == "[ 0,3 ]") Press(c, kConfirm);
            else if (page == 22) Press(c, kDown);
            if (page != 10) return;
            Press(c, -1);
            EXPECT_EQ(ksl::instance_number(c, state).real(), 0);
            step = Step::done;
            Game_End(0, nullptr);
            return;
        case Step::done: return;
        }
    });
    ASSERT_EQ(step, Step::done) << "the run reached the game-mode page again";
    EXPECT_EQ(line, "[superfont_small]1. [[x]Me    999,999");
}

}  // namespace
}  // namespace steamtest
